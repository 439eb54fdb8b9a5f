// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The drawing core as the fuzz targets run it: the real canvas at its designed size, a seeded
// random source, a stand-in for the window that keeps its texts, and a pump that steps passes
// one symbol at a time, checks the state stack after every step and can leave a long pass
// unfinished.
#pragma once

#include "generation/headlesswindow.h"
#include "generation/lsystem.h"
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

class CheckingPump final : public Pump {
public:
    const TurtleStack* stack = nullptr;
    long yields = 0;      // symbols carried out, one step each
    long maxYields = -1;  // no limit; beyond it passes are left waiting

    void schedule(Job& job) override {
        while (job.pending() && (maxYields < 0 || yields < maxYields)) {
            yields += job.step(1);
            checkStack(*stack);
        }
    }
    void forget(Job&) override {}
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
    HeadlessWindow window;
    LSystem lsystem{canvas, sprite, pump, random, window};

    FuzzCore() {
        window.lsystem = &lsystem;
        pump.stack = &lsystem.stack;
        lsystem.Form_Load();
    }
};

}  // namespace ortix::fuzz
