#include "render/outputoptions.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <thread>

namespace ortix {

OutputOptions::OutputOptions(QCommandLineParser& parser)
    : m_animate(QStringLiteral("animate"),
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
                           "default 30).")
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
    parser.addOptions({m_animate, m_frames, m_fps, m_passes, m_scale, m_antialias, m_threads});
}

std::optional<QString> OutputOptions::read(const QCommandLineParser& parser,
                                           RenderOptions& options) const {
    options.animate = parser.isSet(m_animate);
    const QString suffix = QFileInfo(options.outputPath).suffix().toLower();
    if (options.animate) {
        if (suffix == QLatin1String("webp"))
            options.format = OutputFormat::WebP;
        else if (suffix == QLatin1String("gif"))
            options.format = OutputFormat::Gif;
        else
            return QStringLiteral("an animation's file must end in .webp or .gif: '%1'.")
                .arg(options.outputPath);
        if (options.fit) return QStringLiteral("--animate and --fit cannot be used together.");
    } else if (suffix == QLatin1String("png")) {
        options.format = OutputFormat::Png;
    } else if (suffix == QLatin1String("bmp")) {
        options.format = OutputFormat::Bmp;
    } else if (suffix == QLatin1String("svg")) {
        options.format = OutputFormat::Svg;
    } else if (suffix == QLatin1String("pdf")) {
        options.format = OutputFormat::Pdf;
    } else if (suffix == QLatin1String("webp") || suffix == QLatin1String("gif")) {
        return QStringLiteral("'%1' is an animation: add --animate.").arg(options.outputPath);
    } else {
        return QStringLiteral(
                   "the output file must end in .png, .bmp, .svg or .pdf (or .webp or .gif "
                   "with --animate): '%1'.")
            .arg(options.outputPath);
    }

    if (!options.animate) {
        for (const QCommandLineOption* option : {&m_frames, &m_fps, &m_passes})
            if (parser.isSet(*option))
                return QStringLiteral("--%1 needs --animate.").arg(option->names().first());
    }
    if (parser.isSet(m_frames)) {
        bool ok = false;
        options.frames = parser.value(m_frames).toInt(&ok);
        if (!ok || options.frames < 1 || options.frames > kMaxFrames)
            return QStringLiteral("--frames takes a whole number 1..%1, not '%2'.")
                .arg(kMaxFrames)
                .arg(parser.value(m_frames));
    }
    if (parser.isSet(m_fps)) {
        bool ok = false;
        options.fps = parser.value(m_fps).toDouble(&ok);
        if (!ok || !std::isfinite(options.fps) || options.fps <= 0 || options.fps > kMaxFps)
            return QStringLiteral("--fps takes a number above 0 and at most %1, not '%2'.")
                .arg(kMaxFps)
                .arg(parser.value(m_fps));
    }
    options.passes = parser.isSet(m_passes);
    options.antialias = parser.isSet(m_antialias);
    if (parser.isSet(m_scale)) {
        bool ok = false;
        options.scale = parser.value(m_scale).toInt(&ok);
        if (!ok || options.scale < 1 || options.scale > kMaxScale)
            return QStringLiteral("--scale takes a whole number 1..%1, not '%2'.")
                .arg(kMaxScale)
                .arg(parser.value(m_scale));
    }
    options.threads =
        int(std::clamp(std::thread::hardware_concurrency(), 1u, unsigned(kMaxThreads)));
    if (parser.isSet(m_threads)) {
        bool ok = false;
        options.threads = parser.value(m_threads).toInt(&ok);
        if (!ok || options.threads < 1 || options.threads > kMaxThreads)
            return QStringLiteral("--threads takes a whole number 1..%1, not '%2'.")
                .arg(kMaxThreads)
                .arg(parser.value(m_threads));
    }
    const QSize scaled = options.imageSize * options.scale;
    if (scaled.width() > kMaxImageSide || scaled.height() > kMaxImageSide)
        return QStringLiteral("--scale %1 makes the picture %2x%3: at most %4 pixels a side.")
            .arg(options.scale)
            .arg(scaled.width())
            .arg(scaled.height())
            .arg(kMaxImageSide);
    return std::nullopt;
}

}  // namespace ortix
