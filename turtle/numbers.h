// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtGlobal>

#include <cmath>
#include <optional>

namespace ortix {

// Nearest 16-bit integer, ties to even; nothing when the value is not finite or out of range.
inline std::optional<qint16> toInt16(double value) {
    const double r = std::nearbyint(value);
    if (!(r >= -32768.0 && r <= 32767.0)) return std::nullopt;
    return qint16(r);
}

// The same, clamped into the 16-bit range (NaN gives 0).
inline qint16 toInt16Clamped(double value) {
    if (std::isnan(value)) return 0;
    const double r = std::nearbyint(value);
    if (r < -32768.0) return -32768;
    if (r > 32767.0) return 32767;
    return qint16(r);
}

// A double handed to the turtle as a 32-bit float; nothing when it lies beyond the float range.
inline std::optional<float> toFloat(double value) {
    const float f = float(value);
    if (std::isinf(f) && !std::isinf(value)) return std::nullopt;
    return f;
}

}  // namespace ortix
