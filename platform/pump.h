// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtGlobal>

#include <functional>

namespace ortix {

// Long work that runs from the top of the event loop, a little at a time.
class Job {
public:
    virtual ~Job() = default;
    virtual bool pending() const = 0;
    // Carries out at most `units` units of the work (symbols of a drawing pass) and returns
    // how many it carried out. Nothing else runs meanwhile.
    virtual int step(int units) = 0;
    // Units the job may carry out in one display frame while the screen shows
    // `framesPerSecond` frames; 0 for no limit (as fast as the machine goes).
    virtual qint64 unitsPerFrame(double /*framesPerSecond*/) const { return 0; }
};

// Steps a Job until it has no work left. The window's pump steps it frame by frame from its
// event loop, so that every command runs from the top of the loop between two slices and
// nothing nests the loop; a test's pump steps it at once and can run a command between steps.
class Pump {
public:
    virtual ~Pump() = default;
    // The job has work: it is stepped until it has none. While the pump is already stepping
    // it, this changes nothing; the work added is stepped in turn.
    virtual void schedule(Job& job) = 0;
    // The job goes away: it is never stepped again.
    virtual void forget(Job& job) = 0;
};

// Keeps a job to its share of each display frame. The share is asked of the job before every
// step, so a pass started, or a speed chosen, in the middle of a frame counts at once; what a
// frame leaves unspent is not carried over, so a job that cannot keep up simply runs flat out.
class FramePacer {
public:
    // Units carried out between two clock readings of the caller.
    static constexpr int kUnitsPerStep = 256;

    // The frame now under way; a frame other than the last one starts a fresh share.
    void enterFrame(qint64 frame) {
        if (frame == m_frame) return;
        m_frame = frame;
        m_done = 0;
    }
    // Steps the job while it has work, its share of the frame is left and `goOn` says there
    // is time; true when the share is spent and the job should wait for the next frame.
    bool run(Job& job, double framesPerSecond, const std::function<bool()>& goOn);
    qint64 doneInFrame() const { return m_done; }

private:
    qint64 m_frame = -1;
    qint64 m_done = 0;
};

}  // namespace ortix
