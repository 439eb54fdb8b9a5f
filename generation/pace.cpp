// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "generation/pace.h"

#include <algorithm>
#include <cmath>

namespace ortix {

qint64 symbolsPerFrame(Speed speed, qint64 length, double framesPerSecond) {
    switch (speed) {
        case Speed::Slow: return 1;
        case Speed::Normal: {
            // A rate outside 1 to 1000 frames a second, NaN included since every comparison with
            // NaN fails, falls back to 60.
            if (!(framesPerSecond >= 1.0 && framesPerSecond <= 1000.0)) framesPerSecond = 60.0;
            const qint64 frames =
                std::max<qint64>(1, qint64(std::llround(kNormalPassSeconds * framesPerSecond)));
            // Rounds up, so the pass ends within the frames: 1000 symbols at 60 fps gives 120
            // frames, 1000/120 = 8 with 40 left over, so 9 a frame; length 0 still gives 1.
            return std::max<qint64>(1, length / frames + (length % frames != 0));
        }
        case Speed::Full: return 0;
    }
    // Reached only by a value outside the three named speeds, which gets 0, no limit.
    return 0;
}

std::optional<Speed> speedNamed(std::string_view name) {
    if (name == "lenta") return Speed::Slow;
    if (name == "normale") return Speed::Normal;
    if (name == "massima") return Speed::Full;
    // Matching is exact and case-sensitive, so any other spelling gives no speed.
    return std::nullopt;
}

}  // namespace ortix
