// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QColor>

namespace ortix {

// The 16 colours of the PC text palette, index 0..15 (other indices give black).
QColor PaletteColor(int index);

}  // namespace ortix
