#pragma once

namespace ortix {

// Long work that runs from the top of the event loop, a little at a time.
class Job {
public:
    virtual ~Job() = default;
    virtual bool pending() const = 0;
    // Carries out at most `units` units of the work (symbols of a drawing pass) and returns
    // how many it carried out. Nothing else runs meanwhile.
    virtual int step(int units) = 0;
};

// Steps a Job until it has no work left. The window's pump steps it in short time slices from
// its event loop, so that every command runs from the top of the loop between two slices and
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

}  // namespace ortix
