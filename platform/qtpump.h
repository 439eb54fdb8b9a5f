// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/pump.h"

#include <QElapsedTimer>
#include <QTimer>

#include <functional>

namespace ortix {

// The window's pump: steps its job from the top of the application's event loop, frame by
// frame of the screen. Within a frame it carries out the job's share of that frame in time
// slices of about four milliseconds, reading the clock every few hundred units, and returns
// to the loop between slices, so that a key press or a command waits at most one slice; once
// the share is spent it waits for the next frame. While a modal dialog runs its own loop, and
// once the program is ending, no slice runs.
class QtPump final : public Pump {
public:
    static constexpr int kSliceMicroseconds = 4000;

    QtPump();
    void schedule(Job& job) override;
    void forget(Job& job) override;
    // Runs once a frame's share is carried out (the view shows the frame at once).
    void setFrameDone(std::function<void()> hook) { m_frameDone = std::move(hook); }
    // The screen's frames per second; 60 until set, and wherever it gives a rate outside
    // 20..500.
    void setFrameRate(std::function<double()> rate) { m_frameRate = std::move(rate); }
    double framesPerSecond() const;
    // Slices run while at most this many event loops are running; by default the loop in
    // which the first job was scheduled. A deeper loop belongs to a modal dialog.
    void setLoopLevel(int level) { m_loopLevel = level; }
    // The program is ending: no slice runs again.
    void stop();
    bool stopped() const { return m_stopped; }

private:
    void slice();

    Job* m_job = nullptr;
    QTimer m_timer;
    QElapsedTimer m_clock;
    FramePacer m_pacer;
    std::function<void()> m_frameDone;
    std::function<double()> m_frameRate;
    int m_loopLevel = -1;
    bool m_stopped = false;
};

}  // namespace ortix
