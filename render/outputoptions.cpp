// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "render/outputoptions.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <utility>

namespace ortix {

namespace {

// The format an extension or a --format value names (lower case), if any.
std::optional<OutputFormat> formatNamed(const QString& name) {
    // Only the lower-case spellings are listed. readFormat lowers both the extension and the
    // --format value, so 'OUT.PNG' and '--format PNG' match.
    static const std::pair<const char*, OutputFormat> names[] = {
        {"png", OutputFormat::Png}, {"bmp", OutputFormat::Bmp},   {"svg", OutputFormat::Svg},
        {"pdf", OutputFormat::Pdf}, {"webp", OutputFormat::WebP}, {"gif", OutputFormat::Gif}};
    for (const auto& [text, format] : names)
        if (name == QLatin1String(text)) return format;
    // An empty name, as from a file with no extension, also finds nothing.
    return std::nullopt;
}

bool isAnimation(OutputFormat format) {
    return format == OutputFormat::WebP || format == OutputFormat::Gif;
}

// When `option` is given, reads its whole number in least..most into `value`; the usage
// error's message when it is not one.
std::optional<QString> readWholeNumber(const QCommandLineParser& parser,
                                       const QCommandLineOption& option, int least, int most,
                                       int& value) {
    // An absent option leaves `value` untouched, so the default already in RenderOptions stays. A
    // given value is written only after it passes the range.
    if (!parser.isSet(option)) return std::nullopt;
    const QString text = parser.value(option);
    bool ok = false;
    const int number = text.toInt(&ok);
    // The message names the option by its first name and its own bounds, so one helper serves
    // --frames, --scale and --threads.
    if (!ok || number < least || number > most)
        return QStringLiteral("--%1 takes a whole number %2..%3, not '%4'.")
            .arg(option.names().first())
            .arg(least)
            .arg(most)
            .arg(text);
    value = number;
    return std::nullopt;
}

}  // namespace

// Every option is registered in the constructor, so one instance must exist before the parser
// parses; their help follows the drawing options, in this order.
OutputOptions::OutputOptions(QCommandLineParser& parser)
    : m_format(QStringLiteral("format"),
               QStringLiteral("The output's format: png, bmp, svg, pdf, webp or gif (default:\n"
                              "the output file's extension; needed with -o -)."),
               QStringLiteral("FORMAT")),
      m_animate(QStringLiteral("animate"),
                QStringLiteral("Write the turtle's walk through the last generation as an\n"
                               "animation (-o OUT.webp or OUT.gif); the finished drawing is\n"
                               "held for two seconds at the end.")),
      m_frames(QStringLiteral("frames"),
               QStringLiteral("Frames of each animated pass, spread evenly over its symbols\n"
                              "(1..%1, default 120).")
                   .arg(kMaxFrames),
               QStringLiteral("N")),
      m_fps(QStringLiteral("fps"),
            QStringLiteral("Frames per second of the animation (above 0, at most %1,\n"
                           "default 30); a frame lasts at most 655.35 s in a GIF, and a WebP\n"
                           "lasts at most 596 hours.")
                .arg(kMaxFps),
            QStringLiteral("F")),
      m_passes(QStringLiteral("passes"),
               QStringLiteral("Animate every generation's pass in turn, not the last only.")),
      m_scale(QStringLiteral("scale"),
              QStringLiteral("Draw the picture K times larger in each direction, every length\n"
                             "and pen width with it (1..%1, default 1).")
                  .arg(kMaxScale),
              QStringLiteral("K")),
      m_antialias(QStringLiteral("antialias"), QStringLiteral("Smooth lines and circles.")),
      m_threads(QStringLiteral("threads"),
                QStringLiteral("Paint a PNG, BMP or animation on N threads, each painting\n"
                               "bands of the picture (1..%1, default the number of cores).")
                    .arg(kMaxThreads),
                QStringLiteral("N")) {
    parser.addOptions(
        {m_format, m_animate, m_frames, m_fps, m_passes, m_scale, m_antialias, m_threads});
}

std::optional<QString> OutputOptions::readFormat(const QCommandLineParser& parser,
                                                 RenderOptions& options) const {
    // An explicit --format overrides the output file's extension, which is what makes '-o -'
    // usable at all.
    const bool named = parser.isSet(m_format);
    const QString name =
        named ? parser.value(m_format).toLower() : QFileInfo(options.outputPath).suffix().toLower();
    // '-' has no suffix, so without --format this message replaces the vaguer one about
    // extensions.
    if (!named && options.outputPath == QLatin1String("-"))
        return QStringLiteral("writing to standard output (-o -) needs --format.");
    const std::optional<OutputFormat> format = formatNamed(name);
    // A --format value that names nothing is reported as such. An unknown extension is only
    // reported below, with a message that depends on --animate.
    if (named && !format)
        return QStringLiteral("--format takes png, bmp, svg, pdf, webp or gif, not '%1'.")
            .arg(parser.value(m_format));
    // With --animate only WebP or GIF will do, and --fit is refused. Without --animate, an
    // animated format asks for --animate, so 'tree.gif' alone is refused with that hint, and any
    // other format must be named.
    if (options.animate) {
        if (!format || !isAnimation(*format))
            return QStringLiteral("an animation's file must end in .webp or .gif: '%1'.")
                .arg(options.outputPath);
        if (options.fit) return QStringLiteral("--animate and --fit cannot be used together.");
    } else if (format && isAnimation(*format)) {
        return QStringLiteral("'%1' is an animation: add --animate.").arg(options.outputPath);
    } else if (!format) {
        return QStringLiteral(
                   "the output file must end in .png, .bmp, .svg or .pdf (or .webp or .gif "
                   "with --animate): '%1'.")
            .arg(options.outputPath);
    }
    // Every path that leaves format empty has returned above, so this line is reached only with a
    // value.
    options.format = *format;
    return std::nullopt;
}

std::optional<QString> OutputOptions::read(const QCommandLineParser& parser,
                                           RenderOptions& options) const {
    // animate is set first because readFormat depends on it.
    options.animate = parser.isSet(m_animate);
    if (auto failure = readFormat(parser, options)) return failure;

    // Animation timing options given without --animate are usage errors rather than ignored.
    if (!options.animate) {
        for (const QCommandLineOption* option : {&m_frames, &m_fps, &m_passes})
            if (parser.isSet(*option))
                return QStringLiteral("--%1 needs --animate.").arg(option->names().first());
    }
    if (auto failure = readWholeNumber(parser, m_frames, 1, kMaxFrames, options.frames))
        return failure;
    if (parser.isSet(m_fps)) {
        bool ok = false;
        // A value that converts but is not finite, or is zero or negative, is refused. Only 0 <
        // fps <= kMaxFps passes, so frameMs in animationTiming is finite and positive.
        options.fps = parser.value(m_fps).toDouble(&ok);
        if (!ok || !std::isfinite(options.fps) || options.fps <= 0 || options.fps > kMaxFps)
            return QStringLiteral("--fps takes a number above 0 and at most %1, not '%2'.")
                .arg(kMaxFps)
                .arg(parser.value(m_fps));
    }
    options.passes = parser.isSet(m_passes);
    options.antialias = parser.isSet(m_antialias);
    if (auto failure = readWholeNumber(parser, m_scale, 1, kMaxScale, options.scale))
        return failure;
    // The thread default is the reported number of cores clamped into 1..kMaxThreads, since
    // hardware_concurrency may report 0. An explicit --threads then replaces it.
    options.threads =
        int(std::clamp(std::thread::hardware_concurrency(), 1u, unsigned(kMaxThreads)));
    if (auto failure = readWholeNumber(parser, m_threads, 1, kMaxThreads, options.threads))
        return failure;
    // imageSize was already read by the drawing options, and the scaled size must still fit
    // kMaxImageSide: --size 9000x100 with --scale 2 becomes 18000x200 and is refused.
    const QSize scaled = options.imageSize * options.scale;
    if (scaled.width() > kMaxImageSide || scaled.height() > kMaxImageSide)
        return QStringLiteral("--scale %1 makes the picture %2x%3: at most %4 pixels a side.")
            .arg(options.scale)
            .arg(scaled.width())
            .arg(scaled.height())
            .arg(kMaxImageSide);
    // WebP has its own, separate limit on each side, checked on the scaled size.
    if (options.format == OutputFormat::WebP &&
        (scaled.width() > kMaxWebPSide || scaled.height() > kMaxWebPSide))
        return QStringLiteral("a WebP is at most %1 pixels a side, not %2x%3.")
            .arg(kMaxWebPSide)
            .arg(scaled.width())
            .arg(scaled.height());
    // Timing is checked last, once frames, fps, passes and format are all final.
    if (options.animate) return animationTiming(options);
    return std::nullopt;
}

std::optional<QString> animationTiming(const RenderOptions& options) {
    // Counted as a double so frames times generations cannot overflow int before the comparison:
    // 120 frames with --passes and -n 10 make 1200.
    const double frames = double(options.frames) * double(options.passes ? options.generations : 1);
    if (frames > double(std::numeric_limits<int>::max()))
        return QStringLiteral("%1 frames in all are too many: at most %2.")
            .arg(frames, 0, 'f', 0)
            .arg(std::numeric_limits<int>::max());
    // A frame lasts until the next is due, rounded to the millisecond (and for a GIF to the
    // hundredth of a second): up to 20 ms longer than 1000 / fps.
    const double frameMs = 1000.0 / options.fps;
    const bool gif = options.format == OutputFormat::Gif;
    const qint64 longest = gif ? kMaxGifDelayMs : kMaxWebPDelayMs;
    // The 20 ms margin covers the rounding, so the smallest fps allowed is 1000 / (longest - 20),
    // which is the value shown in the message.
    if (frameMs + 20 > double(longest)) {
        const double least = 1000.0 / double(longest - 20);
        return QStringLiteral(
                   "a %1 frame lasts at most %2 s: --fps takes at least %3 here, not "
                   "'%4'.")
            .arg(gif ? QStringLiteral("GIF") : QStringLiteral("WebP"))
            .arg(double(longest) / 1000.0, 0, 'f', gif ? 2 : 3)
            .arg(least, 0, 'g', 6)
            .arg(options.fps, 0, 'g', 6);
    }
    // Only WebP has a total limit. Each frame counts one extra millisecond of rounding, and 2000
    // ms are added for the final hold: 120 frames at 30 fps give 120 × 34.33 + 2000, about 6120
    // ms.
    if (!gif && frames * (frameMs + 1) + 2000 > double(kMaxWebPTimeMs))
        return QStringLiteral("%1 frames at %2 a second last longer than a WebP may (596 hours).")
            .arg(frames, 0, 'f', 0)
            .arg(options.fps, 0, 'g', 6);
    return std::nullopt;
}

}  // namespace ortix
