// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtGlobal>

#include <optional>
#include <string_view>

namespace ortix {

// How fast a drawing pass grows on the screen.
enum class Speed {
    Slow,    // one symbol a frame: every line and every turn of the arrow is seen
    Normal,  // every pass spread over about two seconds, whatever its length
    Full,    // as fast as the machine draws
};

// The time a pass takes at Speed::Normal, when the machine keeps up.
inline constexpr double kNormalPassSeconds = 2.0;

// Symbols a pass of `length` symbols carries out in one frame of a screen showing
// `framesPerSecond` frames: at least one at Slow and Normal, 0 (no limit) at Full.
qint64 symbolsPerFrame(Speed speed, qint64 length, double framesPerSecond);

// The speed a name gives ("lenta", "normale", "massima", as the window's menu calls them).
std::optional<Speed> speedNamed(std::string_view name);

}  // namespace ortix
