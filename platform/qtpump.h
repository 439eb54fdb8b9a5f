#pragma once

#include "platform/pump.h"

#include <QTimer>

#include <functional>

namespace ortix {

// The window's pump: steps its job from the top of the application's event loop in time
// slices of about four milliseconds, reading the clock every few hundred units, and returns
// to the loop between slices, so that a key press or a command waits at most one slice.
// While a modal dialog runs its own loop, and once the program is ending, no slice runs.
class QtPump final : public Pump {
public:
    static constexpr int kSliceMicroseconds = 4000;
    static constexpr int kUnitsPerClockReading = 256;

    QtPump();
    void schedule(Job& job) override;
    void forget(Job& job) override;
    // Runs before every slice (the window keeps its focus where it belongs).
    void setBeforeSlice(std::function<void()> hook) { m_beforeSlice = std::move(hook); }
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
    std::function<void()> m_beforeSlice;
    int m_loopLevel = -1;
    bool m_stopped = false;
};

}  // namespace ortix
