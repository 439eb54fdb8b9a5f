// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/qtpump.h"

#include <QThread>

#include <cmath>

namespace ortix {

namespace {
// How often a slice held back by a modal dialog looks again, in milliseconds.
constexpr int kHeldBackPoll = 10;
}  // namespace

QtPump::QtPump() {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { slice(); });
    m_clock.start();
}

double QtPump::framesPerSecond() const {
    const double rate = m_frameRate ? m_frameRate() : 60.0;
    return rate >= 20.0 && rate <= 500.0 ? rate : 60.0;
}

void QtPump::schedule(Job& job) {
    m_job = &job;
    if (m_loopLevel < 0) m_loopLevel = QThread::currentThread()->loopLevel();
    if (!m_stopped && !m_timer.isActive()) m_timer.start(0);
}

void QtPump::forget(Job& job) {
    if (m_job != &job) return;
    m_job = nullptr;
    m_timer.stop();
}

void QtPump::stop() {
    m_stopped = true;
    m_timer.stop();
}

void QtPump::slice() {
    if (m_stopped || !m_job || !m_job->pending()) return;
    if (QThread::currentThread()->loopLevel() > m_loopLevel) {
        m_timer.start(kHeldBackPoll);
        return;
    }
    const double fps = framesPerSecond();
    const double frameNs = 1e9 / fps;
    const qint64 start = m_clock.nsecsElapsed();
    const qint64 frame = qint64(double(start) / frameNs);
    m_pacer.enterFrame(frame);
    if (m_job->unitsPerFrame(fps) > 0 && m_pacer.doneInFrame() >= m_job->unitsPerFrame(fps)) {
        // Woken before the frame's end: the share of this frame is spent already.
    } else {
        const bool spent = m_pacer.run(*m_job, fps, [&] {
            return m_job && m_clock.nsecsElapsed() - start < kSliceMicroseconds * 1000LL;
        });
        if (!spent) {
            if (!m_stopped && m_job && m_job->pending()) m_timer.start(0);
            return;
        }
        if (m_frameDone) m_frameDone();
    }
    if (m_stopped || !m_job || !m_job->pending()) return;
    // The next frame begins at a whole multiple of the frame time.
    const double wait = (double(frame + 1) * frameNs - double(m_clock.nsecsElapsed())) / 1e6;
    m_timer.start(std::max(0, int(std::ceil(wait))));
}

}  // namespace ortix
