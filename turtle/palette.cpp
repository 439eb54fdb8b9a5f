// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "turtle/palette.h"

#include <array>

namespace ortix {

// Looks up a fixed 16-entry RGB table. An index outside 0..15 takes entry 0 (black), so a random
// or stored index cannot read past the table.
QColor PaletteColor(int index) {
    static constexpr std::array<QRgb, 16> kColors = {
        qRgb(0, 0, 0),       qRgb(0, 0, 128),   qRgb(0, 128, 0),   qRgb(0, 128, 128),
        qRgb(128, 0, 0),     qRgb(128, 0, 128), qRgb(128, 128, 0), qRgb(192, 192, 192),
        qRgb(128, 128, 128), qRgb(0, 0, 255),   qRgb(0, 255, 0),   qRgb(0, 255, 255),
        qRgb(255, 0, 0),     qRgb(255, 0, 255), qRgb(255, 255, 0), qRgb(255, 255, 255),
    };
    if (index < 0 || index > 15) return QColor(kColors[0]);
    return QColor(kColors[std::size_t(index)]);
}

}  // namespace ortix
