#pragma once

#include <QByteArray>
#include <QString>

namespace ortix {

// What the L-system needs of the main window. Tests plug in a fake.
class WindowSide {
public:
    virtual ~WindowSide() = default;
    // Shows a text in Text1 (bytes, one per character).
    virtual void setText1(const QByteArray& text) = 0;
    // Empties Text2 to Text7 in order; each field whose text changes runs its change handler.
    virtual void clearParameterFields() = 0;
    virtual void setCaption(const QString& caption) = 0;
};

}  // namespace ortix
