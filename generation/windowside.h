// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>

namespace ortix {

// The six parameter fields, in the order of the window and of a program file.
enum class Field { Angle, Base, Axiom, Rule1, Rule2, Rule3 };
inline constexpr std::array<Field, 6> kFields = {Field::Angle, Field::Base,  Field::Axiom,
                                                 Field::Rule1, Field::Rule2, Field::Rule3};
constexpr std::size_t fieldIndex(Field f) {
    return std::size_t(f);
}

// What the drawing core and the file commands need of the main window: Text1 (any length,
// one byte per character), the parameter fields and the caption. The window implements it
// with its widgets; tests plug in a fake.
class WindowSide {
public:
    virtual ~WindowSide() = default;
    virtual QByteArray text1() const = 0;
    virtual void setText1(const QByteArray& text) = 0;
    // Setting a field runs its change handler when its text really changes.
    virtual QByteArray field(Field f) const = 0;
    virtual void setField(Field f, const QByteArray& text) = 0;
    virtual void setCaption(const QString& caption) = 0;
    // A drawing pass starts, ending the one under way if there is one; and the pass under way
    // ends, drawn to its end or ended by Clear or New.
    virtual void passStarted() {}
    virtual void passEnded() {}

    // Empties the parameter fields in order; emptying an empty field is no change.
    void clearParameterFields() {
        for (Field f : kFields) setField(f, QByteArray());
    }
};

}  // namespace ortix
