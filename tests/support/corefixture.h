// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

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
#include <vector>

namespace ortix::test {

using FakeWindow = HeadlessWindow;

// A pump that steps passes at once, in slices of `symbolsPerSlice` symbols, and returns to its
// caller's script between slices as the window's pump returns to the event loop: onYield runs
// after every slice and may run any command there. `stopAt` ends the program after that slice
// (as End does), leaving every pass unfinished.
class ScriptedPump : public Pump {
public:
    int symbolsPerSlice = 1;
    int yields = 0;   // slices run
    int symbols = 0;  // symbols carried out
    int stopAt = 0;   // none
    std::function<void(int yield)> onYield;

    bool stopped() const { return stopAt > 0 && yields >= stopAt; }
    void schedule(Job& job) override {
        if (m_stepping) return;
        m_stepping = true;
        while (job.pending() && !stopped()) {
            symbols += job.step(symbolsPerSlice);
            ++yields;
            if (onYield) onYield(yields);
        }
        m_stepping = false;
    }
    void forget(Job&) override {}

private:
    bool m_stepping = false;
};

// A pump that steps passes frame by frame as the window's pump does, on a test clock: each
// frame carries out the job's share of it, then onFrame runs and may run any command.
class FramePump : public Pump {
public:
    double framesPerSecond = 60.0;
    std::vector<qint64> perFrame;  // symbols carried out in each frame
    std::function<void(int frame)> onFrame;

    void schedule(Job& job) override {
        if (m_stepping) return;
        m_stepping = true;
        FramePacer pacer;
        for (qint64 frame = qint64(perFrame.size()); job.pending(); ++frame) {
            pacer.enterFrame(frame);
            pacer.run(job, framesPerSecond, [] { return true; });
            perFrame.push_back(pacer.doneInFrame());
            if (onFrame) onFrame(int(frame));
        }
        m_stepping = false;
    }
    void forget(Job&) override {}

private:
    bool m_stepping = false;
};

// A whole drawing core at the designed canvas size, started up as the program starts.
template <typename PumpType>
struct BasicCore {
    Canvas canvas{QSize(641, 473)};
    Sprite sprite;
    PumpType pump;
    SeededRandomSource random{12345};
    FakeWindow window;
    LSystem lsystem{canvas, sprite, pump, random, window};

    BasicCore() {
        window.lsystem = &lsystem;
        lsystem.Form_Load();
    }

    // Runs `symbols` as a drawing pass from home (without rewriting).
    void draw(const QByteArray& symbols) {
        lsystem.CurrentString = symbols;
        lsystem.drawingPass();
    }
};
using Core = BasicCore<ScriptedPump>;
using PacedCore = BasicCore<FramePump>;

}  // namespace ortix::test
