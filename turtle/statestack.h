// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <span>

namespace ortix {

class Turtle;

// Saved turtle states, three float slots each (x, y, heading) from slot 2 up.
// StackTop is the highest occupied slot: 1 when empty, 1000 when 333 states are saved.
class TurtleStack {
public:
    static constexpr qint16 kEmpty = 1;
    static constexpr qint16 kFull = 1000;
    static constexpr int kStates = (kFull - kEmpty) / 3;  // 333

    std::array<float, 1001> StateStack{};
    qint16 StackTop = kEmpty;
    float SavedX = 0;
    float SavedY = 0;
    float SavedHeading = 0;

    // Pushes three values; refuses (returns false, nothing touched) when they do not fit.
    bool StackPush(float a, float b, float c);
    // Pops into SavedHeading, SavedY, SavedX; refuses when no state is saved.
    bool StackPop();
    // Saves the turtle's x, y and heading; refuses on a full stack.
    bool PushState(const Turtle& turtle);
    bool PopState() { return StackPop(); }
    // The values of the saved states, the oldest first.
    std::span<const float> savedValues() const {
        const int n = std::clamp(StackTop - kEmpty, 0, kFull - kEmpty);
        return {StateStack.data() + kEmpty + 1, std::size_t(n)};
    }
    // Zeroes slots 1..1000; slot 0 is left alone.
    void clearSlots();
};

}  // namespace ortix
