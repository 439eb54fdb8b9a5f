#include "platform/qtpump.h"

#include <QElapsedTimer>
#include <QThread>

namespace ortix {

namespace {
// How often a slice held back by a modal dialog looks again, in milliseconds.
constexpr int kHeldBackPoll = 10;
}  // namespace

QtPump::QtPump() {
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { slice(); });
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
    if (m_beforeSlice) m_beforeSlice();
    QElapsedTimer clock;
    clock.start();
    while (m_job && m_job->pending() && clock.nsecsElapsed() < kSliceMicroseconds * 1000LL)
        m_job->step(kUnitsPerClockReading);
    if (!m_stopped && m_job && m_job->pending()) m_timer.start(0);
}

}  // namespace ortix
