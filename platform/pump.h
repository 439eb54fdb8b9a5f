#pragma once

namespace ortix {

// What a drawing pass yields to. The window's pump gives Text1 the focus and runs pending
// events; a test's pump can run a command in the middle of a pass instead.
class Pump {
public:
    virtual ~Pump() = default;
    // Gives the string field the keyboard focus (after every symbol).
    virtual void focusText1() = 0;
    // Lets pending window events run; any command may run inside.
    virtual void processEvents() = 0;
    // True once the program is ending: passes and figures stop at their next yield.
    virtual bool stopRequested() const { return false; }
};

}  // namespace ortix
