// The drawing core as the fuzz targets run it: the real canvas at its designed size, a seeded
// random source, a stand-in for the window that keeps its texts, and a pump that runs no
// events but checks the state stack at every yield and can end a long pass early.
#pragma once

#include "generation/lsystem.h"
#include "generation/windowside.h"
#include "platform/canvas.h"
#include "platform/pump.h"
#include "platform/randomsource.h"
#include "platform/sprite.h"
#include "turtle/statestack.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace ortix::fuzz {

// Stops the run like a crash, so that libFuzzer keeps the input.
[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// Between operations StackTop is one of 1, 4, ..., 1000.
inline void checkStack(const TurtleStack& stack) {
    const int top = stack.StackTop;
    if (top < TurtleStack::kEmpty || top > TurtleStack::kFull || (top - 1) % 3 != 0)
        fail("StackTop left 1, 4, ..., 1000");
}

inline QByteArray bytes(std::string_view s) {
    return QByteArray(s.data(), qsizetype(s.size()));
}

class FuzzWindow final : public WindowSide {
public:
    LSystem* lsystem = nullptr;
    QByteArray text1Text;
    std::array<QByteArray, 6> fields;  // Text2..Text7

    QByteArray text1() const override { return text1Text; }
    void setText1(const QByteArray& text) override { text1Text = text; }
    QByteArray field(int n) const override { return fields[std::size_t(n - 2)]; }
    void setCaption(const QString&) override {}
    void setField(int n, const QByteArray& text) override {
        QByteArray& f = fields[std::size_t(n - 2)];
        if (f == text) return;
        f = text;
        switch (n) {
            case 2:
                lsystem->Text2_Change(text);
                break;
            case 3:
                lsystem->Text3_Change(text);
                break;
            case 4:
                lsystem->Text4_Change(text);
                break;
            case 5:
                lsystem->Text5_Change(text);
                break;
            case 6:
                lsystem->Text6_Change(text);
                break;
            case 7:
                lsystem->Text7_Change(text);
                break;
        }
    }
};

class CheckingPump final : public Pump {
public:
    const TurtleStack* stack = nullptr;
    long yields = 0;
    long maxYields = -1;  // no limit

    void focusText1() override {}
    void processEvents() override {
        ++yields;
        checkStack(*stack);
    }
    bool stopRequested() const override { return maxYields >= 0 && yields >= maxYields; }
};

// One canvas for all inputs, put back to its first state for each: a new image per input
// would spend most of the time mapping and unmapping its memory.
inline Canvas& freshCanvas() {
    static Canvas canvas{QSize(641, 473)};
    canvas.setBackgroundPicture(std::nullopt);
    canvas.setBackgroundColor(Qt::white);
    canvas.setDrawWidth(1);
    canvas.setDrawStyle(DrawStyle::Solid);
    canvas.setDrawMode(DrawMode::CopyPen);
    canvas.setFillStyle(FillStyle::Solid);
    canvas.setFillColor(Qt::black);
    return canvas;
}

struct FuzzCore {
    Canvas& canvas = freshCanvas();
    Sprite sprite;
    CheckingPump pump;
    SeededRandomSource random{20240601u};
    FuzzWindow window;
    LSystem lsystem{canvas, sprite, pump, random, window};

    FuzzCore() {
        window.lsystem = &lsystem;
        pump.stack = &lsystem.stack;
        lsystem.Form_Load();
    }
};

}  // namespace ortix::fuzz
