// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "generation/lsystem.h"
#include "generation/windowside.h"

#include <QByteArray>
#include <QString>

#include <array>

namespace ortix {

// Text1, the parameter fields and the caption as plain data, for running the program without
// a window (the renderer, tests, fuzzing). A parameter field runs its change handler only
// when its text really changes, as the window's line edits do.
class HeadlessWindow : public WindowSide {
public:
    LSystem* lsystem = nullptr;  // receives the change handlers; none: fields are only kept
    QByteArray text1Text;
    std::array<QByteArray, 6> fields;  // in the order of kFields
    QString caption = QStringLiteral("Ortix");

    QByteArray text1() const override { return text1Text; }
    void setText1(const QByteArray& text) override { text1Text = text; }
    QByteArray field(Field f) const override { return fields[fieldIndex(f)]; }
    void setCaption(const QString& c) override { caption = c; }
    void setField(Field f, QByteArrayView text) override {
        QByteArray& kept = fields[fieldIndex(f)];
        if (kept == text) return;
        kept = text.toByteArray();
        if (lsystem) lsystem->fieldChanged(f, kept);
    }
};

}  // namespace ortix
