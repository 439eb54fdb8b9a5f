// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The memory the pictures of a render take at once, asked of the memory budget before any of
// them is made: the canvas (two with --fit), the larger or smoothed copy it is mirrored onto,
// and an animation's frame with its encoder's working pictures; and the threads that paint a
// raster picture on bands, each with its stack and its bands' painters.
#pragma once

#include "render/options.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace ortix {

// Bytes the pictures of a render with these options hold at most at once.
[[nodiscard]] qint64 pictureBytes(const RenderOptions& options);

// Bytes of one thread painting bands: its stack (the system's default for new threads) and
// its bands' painters.
[[nodiscard]] qint64 paintingThreadBytes();

// The most painting threads, at most options.threads, whose memory fits in `budget` bytes with
// the pictures'; 1 (painting on the thread that walks the turtle) when not even two fit.
[[nodiscard]] int threadsWithin(const RenderOptions& options, qint64 budget);

// The refusal's message when pictureBytes(options) exceeds `budget` bytes.
[[nodiscard]] std::optional<QString> pictureRefusal(const RenderOptions& options, qint64 budget);

// The refusal's message when a picture the budget allowed cannot be had after all, or an
// encoder runs out of memory (`reason`).
[[nodiscard]] QString pictureUnavailable(const RenderOptions& options,
                                         const QString& reason = QString());

}  // namespace ortix
