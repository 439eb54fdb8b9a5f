#pragma once

#include "generation/headlesswindow.h"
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

using FakeWindow = HeadlessWindow;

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
