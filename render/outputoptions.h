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

class OutputOptions {
public:
    // Adds --animate, --frames, --fps, --passes, --scale, --antialias and --threads to the
    // parser.
    explicit OutputOptions(QCommandLineParser& parser);

    // Reads the format from options.outputPath and the options above into `options`; the
    // usage error's message (without the program's name) when a value is bad.
    [[nodiscard]] std::optional<QString> read(const QCommandLineParser& parser,
                                              RenderOptions& options) const;

private:
    QCommandLineOption m_animate;
    QCommandLineOption m_frames;
    QCommandLineOption m_fps;
    QCommandLineOption m_passes;
    QCommandLineOption m_scale;
    QCommandLineOption m_antialias;
    QCommandLineOption m_threads;
};

}  // namespace ortix
