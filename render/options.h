// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The command line of ortix-render (see renderer.h).
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <variant>

namespace ortix {

class RasterPainter;

enum class OutputFormat { Png, Bmp, Svg, Pdf, WebP, Gif };

struct RenderOptions {
    QString programPath;
    QString outputPath;
    OutputFormat format = OutputFormat::Png;
    bool runStep = false;  // RunStep generations instead of Run
    int generations = 1;
    QSize imageSize{639, 471};  // the window's drawing area
    bool fit = false;           // scale and centre the figure into the image
    // The world region drawn (turtle units, y up, the origin at home): left, bottom, right,
    // top. The generation is then drawn by expansion, without its string.
    std::optional<std::array<double, 4>> view;
    // Drawn by expansion even where the walk would be chosen (the benchmarks compare the two
    // ways), or by the walk wherever the string fits (`walk`).
    bool expand = false;
    bool walk = false;
    std::optional<std::uint32_t> seed;
    bool animate = false;  // WebP or GIF: the turtle's walk, frame by frame
    int frames = 120;      // per animated pass
    double fps = 30;
    bool passes = false;  // every generation's pass animated, not the last only
    int scale = 1;        // every length and pen width times this
    bool antialias = false;
    int threads = 1;  // painting a PNG, BMP or animation; 1: on the thread that walks the turtle
    // A larger or smoothed picture painted through a QPainter scaled by `scale`, not in its own
    // pixels: the slower way pictures were painted before, kept to compare with.
    bool scaledPainter = false;
    // Null, or what a larger or smoothed picture's lines and ellipses are handed to, in its
    // pixels, in place of the bands (the benchmarks record them to paint them again).
    RasterPainter* rasterPainter = nullptr;
};

// Exit statuses of ortix-render.
enum class RenderStatus : int {
    Done = 0,
    ProgramFile = 1,  // the program file cannot be read
    Usage = 2,        // unknown option, bad value, missing argument
    Refused = 3,      // a generation too large for the memory
    Output = 4,       // the output cannot be written
    // Ended by a signal before the end, nothing committed: 128 plus the signal's number (130
    // for SIGINT, 143 for SIGTERM, 129 for SIGHUP), as shells report a command a signal ended.
    Interrupted = 128,
};

// Help or the version asked for (Done, text for standard output) or a usage error (Usage, message).
struct CommandLineExit {
    RenderStatus status;
    QString text;
};

// The largest image side --size accepts.
constexpr int kMaxImageSide = 16384;

// arguments[0] is the program's name.
std::variant<RenderOptions, CommandLineExit> parseCommandLine(const QStringList& arguments);

}  // namespace ortix
