// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

#include <cstdio>

namespace ortix {

// A one-line progress bar for drawing passes, written to a terminal. It appears only once a
// pass has run for half a second, redraws at most ten times a second, and is wiped when the
// pass ends. Disabled, it writes nothing.
class ProgressBar {
public:
    ProgressBar(std::FILE* out, bool enabled) : m_out(out), m_enabled(enabled) {}

    // Pass `generation` of `generations` begins; symbols: its length.
    void startPass(int generation, int generations, qsizetype symbols);
    // `done` symbols of the pass have been carried out.
    void update(qsizetype done);
    void endPass();
    // An animation's frames made and encoded so far, of `total`, shown beside the bar.
    void setFrames(int made, int total) {
        m_framesMade = made;
        m_framesTotal = total;
    }

private:
    void draw(qsizetype done);

    std::FILE* m_out;
    bool m_enabled;
    int m_generation = 0;
    int m_generations = 0;
    qsizetype m_symbols = 0;
    QElapsedTimer m_passTime;
    qint64 m_lastDraw = -1;
    bool m_shown = false;
    int m_framesMade = 0;
    int m_framesTotal = 0;
};

}  // namespace ortix
