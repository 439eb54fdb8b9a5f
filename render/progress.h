// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace ortix {

// A one-line progress report of a render's steps, written to a terminal: the step's name, then
// a bar and a percentage where the step tells its share done, or its time so far where it
// cannot (a refusal's computation, an encoding). The line appears once a step has run for half
// a second, is redrawn ten times a second by a thread of its own, so that a step busy in one
// long call still shows, and is wiped when the step ends. Disabled, it writes nothing and
// starts no thread. Every member may be called from any thread.
class ProgressBar {
public:
    ProgressBar(std::FILE* out, bool enabled) : m_out(out), m_enabled(enabled) {}
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Pass `generation` of `generations` of a walk begins; symbols: its length; `note`, if any,
    // says what the pass is for.
    void startPass(int generation, int generations, qsizetype symbols, const QByteArray& note = {});
    // `done` symbols of the pass have been carried out.
    void update(qsizetype done);
    // Any other step begins, named `what` ("generation 30/30 by expansion"); its share done is
    // unknown until setShare() tells it.
    void startStep(const QByteArray& what);
    // The step's share done, from 0 to 1.
    void setShare(double share);
    // The pass or step has ended: its line is wiped. Nothing is shown until the next begins.
    void endPass();
    // An animation's frames made and encoded so far, of `total`, shown beside the bar.
    void setFrames(int made, int total) {
        m_framesMade = made;
        m_framesTotal = total;
    }

private:
    void begin(const QByteArray& what, qsizetype symbols);
    void tick();
    void draw();  // with m_mutex held

    std::FILE* m_out;
    const bool m_enabled;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_ticker;
    bool m_quit = false;
    bool m_active = false;
    bool m_shown = false;
    QByteArray m_what;
    qsizetype m_symbols = 0;  // of a pass; 0 for a step told by its share
    QElapsedTimer m_stepTime;
    std::atomic<qsizetype> m_done{0};
    std::atomic<double> m_share{-1};  // -1: unknown
    std::atomic<int> m_framesMade{0};
    std::atomic<int> m_framesTotal{0};
};

}  // namespace ortix
