#pragma once

#include <QByteArray>
#include <QString>

namespace ortix {

// What the drawing core and the file commands need of the main window: Text1 (any length,
// one byte per character), the parameter fields Text2 to Text7 and the caption. The window
// implements it with its widgets; tests plug in a fake.
class WindowSide {
public:
    virtual ~WindowSide() = default;
    virtual QByteArray text1() const = 0;
    virtual void setText1(const QByteArray& text) = 0;
    // n is 2..7. Setting a field runs its change handler when its text really changes.
    virtual QByteArray field(int n) const = 0;
    virtual void setField(int n, const QByteArray& text) = 0;
    virtual void setCaption(const QString& caption) = 0;

    // Empties Text2 to Text7 in order; emptying an empty field is no change.
    void clearParameterFields() {
        for (int n = 2; n <= 7; ++n) setField(n, QByteArray());
    }
};

}  // namespace ortix
