// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The command-line options of ortix-render's animations, PDF pages and print-quality
// pictures, and the output file's format by its extension.
#pragma once

#include "render/options.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

#include <optional>

namespace ortix {

constexpr int kMaxFrames = 10000;
constexpr double kMaxFps = 100.0;  // a GIF counts time in hundredths of a second
constexpr int kMaxScale = 8;
constexpr int kMaxThreads = 256;
constexpr int kMaxWebPSide = 16383;
constexpr qint64 kMaxGifDelayMs = 655350;      // 65535 hundredths of a second
constexpr qint64 kMaxWebPDelayMs = 16777215;   // 24 bits of milliseconds
constexpr qint64 kMaxWebPTimeMs = 2147483647;  // the encoder's timestamps are ints

class OutputOptions {
public:
    // Adds --format, --animate, --frames, --fps, --passes, --scale, --antialias and --threads
    // to the parser.
    explicit OutputOptions(QCommandLineParser& parser);

    // Reads the format (from --format, else from options.outputPath's extension) and the
    // options above into `options`; the usage error's message (without the program's name)
    // when a value is bad or the animation's frames cannot be stored in its format.
    [[nodiscard]] std::optional<QString> read(const QCommandLineParser& parser,
                                              RenderOptions& options) const;

private:
    [[nodiscard]] std::optional<QString> readFormat(const QCommandLineParser& parser,
                                                    RenderOptions& options) const;

    QCommandLineOption m_format;
    QCommandLineOption m_animate;
    QCommandLineOption m_frames;
    QCommandLineOption m_fps;
    QCommandLineOption m_passes;
    QCommandLineOption m_scale;
    QCommandLineOption m_antialias;
    QCommandLineOption m_threads;
};

// The usage error's message when the animation's frames cannot be timed in its format: more
// frames than an int counts, a frame longer than the format stores, a WebP longer than its
// millisecond timestamps reach.
[[nodiscard]] std::optional<QString> animationTiming(const RenderOptions& options);

}  // namespace ortix
