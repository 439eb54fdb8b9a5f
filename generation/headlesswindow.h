#pragma once

#include "generation/lsystem.h"
#include "generation/windowside.h"

#include <QByteArray>
#include <QString>

#include <array>

namespace ortix {

// Text1 to Text7 and the caption as plain data, for running the program without a window
// (the renderer, tests, fuzzing). A parameter field runs its change handler only when its
// text really changes, as the window's line edits do.
class HeadlessWindow : public WindowSide {
public:
    LSystem* lsystem = nullptr;  // receives the change handlers; none: fields are only kept
    QByteArray text1Text;
    std::array<QByteArray, 6> fields;  // Text2..Text7
    QString caption = QStringLiteral("Ortix");

    QByteArray text1() const override { return text1Text; }
    void setText1(const QByteArray& text) override { text1Text = text; }
    QByteArray field(int n) const override {
        return n >= 2 && n <= 7 ? fields[std::size_t(n - 2)] : QByteArray();
    }
    void setCaption(const QString& c) override { caption = c; }
    void setField(int n, const QByteArray& text) override {
        if (n < 2 || n > 7) return;
        QByteArray& f = fields[std::size_t(n - 2)];
        if (f == text) return;
        f = text;
        if (lsystem) lsystem->TextChanged(n, text);
    }
};

}  // namespace ortix
