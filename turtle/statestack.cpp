// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "turtle/statestack.h"

#include "turtle/turtle.h"

namespace ortix {

bool TurtleStack::StackPush(float a, float b, float c) {
    // The push needs three free slots, so StackTop must be at most 997. Each value is written
    // after its increment, so the first state fills slots 2 to 4.
    if (StackTop < kEmpty || StackTop > kFull - 3) return false;
    for (float v : {a, b, c}) {
        ++StackTop;
        StateStack[std::size_t(StackTop)] = v;
    }
    return true;
}

bool TurtleStack::StackPop() {
    // Values come off in reverse push order. At least three values above slot 1 are required.
    if (StackTop < kEmpty + 3 || StackTop > kFull) return false;
    SavedHeading = StateStack[std::size_t(StackTop--)];
    SavedY = StateStack[std::size_t(StackTop--)];
    SavedX = StateStack[std::size_t(StackTop--)];
    return true;
}

bool TurtleStack::PushState(const Turtle& turtle) {
    // The check comes first, so a refused push leaves SavedX, SavedY and SavedHeading unchanged.
    if (StackTop < kEmpty || StackTop > kFull - 3) return false;
    SavedX = turtle.TurtleX;
    SavedY = turtle.TurtleY;
    SavedHeading = turtle.Heading;
    return StackPush(SavedX, SavedY, SavedHeading);
}

void TurtleStack::clearSlots() {
    // The loop starts at slot 1, so slot 0 is not touched.
    for (std::size_t i = 1; i < StateStack.size(); ++i) StateStack[i] = 0.0f;
}

}  // namespace ortix
