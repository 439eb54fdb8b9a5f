// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// ortix-render: the drawing core run without a window. A program file is read into a
// headless window side by the program's own reading rule, grown for the asked number of Run
// or RunStep generations exactly as the window grows it (every pass drawn, so what a pass
// leaves for the next is the same), and the last generation's drawing is written as a PNG
// or BMP of the canvas, or as an SVG that the canvas mirrored its painting onto. --fit keeps
// the last pass's lines and circles and paints them again, scaled, on a fresh canvas.
// options.h reads the command line, progress.h reports long passes on a terminal.
// mirroroutput.h paints a PDF page or a larger or smoothed picture as a second device of the
// canvas; animation.h turns the passes into frames for the WebP or GIF encoder of
// frameencoder.h. Where the walk would pass through millions of symbols and a generation draws
// no random numbers, its picture is drawn by expansion instead (generation/expansion.h), from
// the rules, at the cost of the pixels it shows.
#pragma once

#include "render/options.h"
#include "render/progress.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <variant>

namespace ortix {

// What the last generation's pass did.
struct RenderSummary {
    qsizetype stringLength = 0;
    // Drawn by expansion: the string was never built; its length, as a real number.
    bool expanded = false;
    double expandedLength = 0;
    qint64 linesDrawn = 0;    // lines painted (moves of "f" paint none)
    qint64 circlesDrawn = 0;  // circles and ellipses of flowers and leaves
    qint64 milliseconds = 0;  // reading, growing, drawing and writing
};

struct RenderFailure {
    RenderStatus status;
    QString message;
};

// Reads the program file, runs every generation the options ask for on a canvas of the
// asked size, and writes the last one. progress may be null. Once `stop` (if any) holds, the
// render ends at its next step with RenderStatus::Interrupted and nothing committed.
[[nodiscard]] std::variant<RenderSummary, RenderFailure> render(
    const RenderOptions& options, ProgressBar* progress, const std::atomic<bool>* stop = nullptr);

}  // namespace ortix
