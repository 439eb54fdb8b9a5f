// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Sizes at which the window's text controls change how they serve a text.
#pragma once

#include <QtGlobal>

namespace ortix {

// A change of more bytes than this is told to screen readers as a move of the cursor alone,
// and a control's Value is served only up to it; a selection of at least this many bytes goes
// to the clipboards shared with the text, not copied.
inline constexpr qsizetype kLongTextBytes = 1024 * 1024;

// Characters on each side of the cursor that an input method sees of a long line.
inline constexpr qsizetype kInputMethodContext = 500;

}  // namespace ortix
