#pragma once

#include "generation/lsystem.h"
#include "generation/windowside.h"
#include "platform/canvas.h"
#include "platform/pump.h"
#include "platform/randomsource.h"
#include "platform/sprite.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>

namespace ortix::test {

// Stands in for the main window: keeps Text1 to Text7 and the caption as plain data and runs
// the change handlers the way the real fields do (only when the text really changes).
class FakeWindow : public WindowSide {
public:
    LSystem* lsystem = nullptr;
    QByteArray text1Text;
    std::array<QByteArray, 6> fields;  // Text2..Text7
    QString caption = QStringLiteral("Ortix");
    int text1Sets = 0;

    QByteArray text1() const override { return text1Text; }
    void setText1(const QByteArray& text) override {
        text1Text = text;
        ++text1Sets;
    }
    QByteArray field(int n) const override { return fields[std::size_t(n - 2)]; }
    void setCaption(const QString& c) override { caption = c; }

    void setField(int n, const QByteArray& text) override {
        QByteArray& f = fields[std::size_t(n - 2)];
        if (f == text) return;
        f = text;
        switch (n) {
            case 2: lsystem->Text2_Change(text); break;
            case 3: lsystem->Text3_Change(text); break;
            case 4: lsystem->Text4_Change(text); break;
            case 5: lsystem->Text5_Change(text); break;
            case 6: lsystem->Text6_Change(text); break;
            case 7: lsystem->Text7_Change(text); break;
        }
    }
};

// A pump that counts yields and can run a command at a chosen yield.
class ScriptedPump : public Pump {
public:
    int focusChanges = 0;
    int yields = 0;
    std::function<void(int yield)> onYield;

    void focusText1() override { ++focusChanges; }
    void processEvents() override {
        ++yields;
        if (onYield) onYield(yields);
    }
};

// A whole drawing core at the designed canvas size, started up as the program starts.
struct Core {
    Canvas canvas{QSize(641, 473)};
    Sprite sprite;
    ScriptedPump pump;
    SeededRandomSource random{12345};
    FakeWindow window;
    LSystem lsystem{canvas, sprite, pump, random, window};

    Core() {
        window.lsystem = &lsystem;
        lsystem.Form_Load();
    }

    // Runs `symbols` as a drawing pass from home (without rewriting).
    void draw(const QByteArray& symbols) {
        lsystem.CurrentString = symbols;
        lsystem.drawingPass();
    }
};

}  // namespace ortix::test
