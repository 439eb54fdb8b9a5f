// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "render/options.h"

#include "render/outputoptions.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QRegularExpression>

#include <array>
#include <cmath>
#include <optional>

namespace ortix {

namespace {

// Usage errors carry status 2 and a second line pointing at --help; main prints them on standard
// error because their status is not Done.
CommandLineExit usageError(const QString& message) {
    return {RenderStatus::Usage,
            QStringLiteral("ortix-render: %1\nTry 'ortix-render --help' for more.").arg(message)};
}

// What the program is and how it ends, for --help.
QString description() {
    // The listed statuses are those of RenderStatus. The last line's numbers are 128 plus the
    // signal number, as main adds the signal to Interrupted.
    return QStringLiteral(
        "Draws the program file's L-system without a window, exactly as Ortix draws it\n"
        "after the given number of Run (or RunStep) generations from \"L\", and writes the\n"
        "last generation as a PNG or BMP picture, an SVG drawing or a PDF page, or the\n"
        "turtle's walk as an animated WebP or GIF.\n"
        "\n"
        "Exit status:\n"
        "  0  written\n"
        "  1  the program file cannot be read\n"
        "  2  usage error\n"
        "  3  a generation or the picture refused (too large for the memory, or not\n"
        "     drawable by expansion)\n"
        "  4  the output cannot be written\n"
        "  130, 143, 129  stopped by SIGINT, SIGTERM or SIGHUP; nothing written");
}

// The options that say what to draw and where to write it: --help, --version, --runstep, -n,
// --size, --fit, --view, --seed and -o, in the help's order.
class DrawingOptions {
public:
    // Registers its options with the parser at once, so the object must exist before the parser
    // parses, and the help lists them in this order.
    explicit DrawingOptions(QCommandLineParser& parser);
    // Reads the program file, the output file and the options above into `options`; the usage
    // error's message (without the program's name) when one is missing or bad.
    [[nodiscard]] std::optional<QString> read(const QCommandLineParser& parser,
                                              RenderOptions& options) const;

    // help and version are public because parseCommandLine checks them itself before read runs, so
    // --help works with no program file and no -o.
    const QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help.")};
    const QCommandLineOption version{QStringLiteral("version"),
                                     QStringLiteral("Show the version.")};

private:
    [[nodiscard]] std::optional<QString> readView(const QCommandLineParser& parser,
                                                  RenderOptions& options) const;
    [[nodiscard]] std::optional<QString> readGenerations(const QCommandLineParser& parser,
                                                         RenderOptions& options) const;
    [[nodiscard]] std::optional<QString> readSize(const QCommandLineParser& parser,
                                                  RenderOptions& options) const;
    [[nodiscard]] std::optional<QString> readSeed(const QCommandLineParser& parser,
                                                  RenderOptions& options) const;

    const QCommandLineOption m_runStep{QStringLiteral("runstep"),
                                       QStringLiteral("Grow with RunStep instead of Run.")};
    const QCommandLineOption m_generations{QStringLiteral("n"),
                                           QStringLiteral("Number of generations (default 1)."),
                                           QStringLiteral("generations")};
    const QCommandLineOption m_size{
        QStringLiteral("size"),
        QStringLiteral("Image size in pixels (default 639x471, the window's drawing area)."),
        QStringLiteral("WxH")};
    const QCommandLineOption m_fit{QStringLiteral("fit"),
                                   QStringLiteral("Scale and centre the figure into the image.")};
    const QCommandLineOption m_seed{
        QStringLiteral("seed"),
        QStringLiteral("Seed for the random colours, flowers and leaves (0..4294967295)."),
        QStringLiteral("N")};
    const QCommandLineOption m_output{
        QStringLiteral("o"),
        QStringLiteral("Output file: .png, .bmp, .svg or .pdf; .webp or .gif with --animate; "
                       "- for standard output (with --format)."),
        QStringLiteral("file")};
    const QCommandLineOption m_view{
        QStringLiteral("view"),
        QStringLiteral("Draw this region of the world (turtle units, y up, the origin at "
                       "home) into the picture, aspect kept, expanding only what shows."),
        QStringLiteral("X0,Y0,X1,Y1")};
};

DrawingOptions::DrawingOptions(QCommandLineParser& parser) {
    parser.addOptions(
        {help, version, m_runStep, m_generations, m_size, m_fit, m_view, m_seed, m_output});
}

// Stops at the first problem and returns its message. Fields already written into `options` stay
// written, and the caller discards them on failure.
std::optional<QString> DrawingOptions::read(const QCommandLineParser& parser,
                                            RenderOptions& options) const {
    const QStringList positional = parser.positionalArguments();
    // Exactly one positional argument is accepted. With none, or with 'a.orx b.orx', the message
    // says so and gives the count.
    if (positional.isEmpty()) return QStringLiteral("no program file given.");
    if (positional.size() > 1)
        return QStringLiteral("one program file only, got %1.").arg(positional.size());
    options.programPath = positional.first();

    // -o is required. It is checked after the program file, so a bare invocation reports the
    // missing program file first.
    if (!parser.isSet(m_output)) return QStringLiteral("no output file given (-o).");
    options.outputPath = parser.value(m_output);
    options.runStep = parser.isSet(m_runStep);
    options.fit = parser.isSet(m_fit);
    // fit is set before readView runs, because readView refuses --view together with --fit.
    if (auto failure = readView(parser, options)) return failure;
    if (auto failure = readGenerations(parser, options)) return failure;
    if (auto failure = readSize(parser, options)) return failure;
    return readSeed(parser, options);
}

std::optional<QString> DrawingOptions::readView(const QCommandLineParser& parser,
                                                RenderOptions& options) const {
    if (!parser.isSet(m_view)) return std::nullopt;
    // Splitting on commas and trimming each part accepts '-10, -10, 10, 10'. Three or five parts
    // leave ok false before any number is read.
    const QStringList parts = parser.value(m_view).split(QLatin1Char(','));
    std::array<double, 4> corners{};
    bool ok = parts.size() == 4;
    for (int i = 0; ok && i < 4; ++i) {
        corners[std::size_t(i)] = parts[i].trimmed().toDouble(&ok);
        // A corner that converts but is not finite is refused as well; the loop stops at the first
        // failure.
        ok = ok && std::isfinite(corners[std::size_t(i)]);
    }
    if (!ok)
        return QStringLiteral("--view takes four finite numbers X0,Y0,X1,Y1, not '%1'.")
            .arg(parser.value(m_view));
    // Equal corners are refused too: '0,0,0,5' fails because 0 < 0 is false, so the region has a
    // positive width and height.
    if (!(corners[0] < corners[2]) || !(corners[1] < corners[3]))
        return QStringLiteral("--view needs X0 < X1 and Y0 < Y1, not '%1'.")
            .arg(parser.value(m_view));
    if (options.fit) return QStringLiteral("--view and --fit cannot be used together.");
    options.view = corners;
    return std::nullopt;
}

std::optional<QString> DrawingOptions::readGenerations(const QCommandLineParser& parser,
                                                       RenderOptions& options) const {
    if (!parser.isSet(m_generations)) return std::nullopt;
    bool ok = false;
    // toInt fails on anything but a whole number that fits in int, so '2.5', 'ten' and 99999999999
    // are refused. '0' and '-3' convert but fail the lower bound.
    options.generations = parser.value(m_generations).toInt(&ok);
    if (!ok || options.generations < 1)
        return QStringLiteral("-n takes a whole number of at least 1, not '%1'.")
            .arg(parser.value(m_generations));
    return std::nullopt;
}

std::optional<QString> DrawingOptions::readSize(const QCommandLineParser& parser,
                                                RenderOptions& options) const {
    if (!parser.isSet(m_size)) return std::nullopt;
    // At most nine digits on each side keeps toInt from overflowing, so the range check below sees
    // the real value. '640 x 480' does not match, gives 0x0, and the check then refuses it.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,9})[xX](\\d{1,9})$"));
    const QRegularExpressionMatch match = pattern.match(parser.value(m_size));
    const int w = match.hasMatch() ? match.captured(1).toInt() : 0;
    const int h = match.hasMatch() ? match.captured(2).toInt() : 0;
    // Both sides are bounded by kMaxImageSide before any scaling; the output options check the
    // size multiplied by --scale against the same limit.
    if (w < 1 || h < 1 || w > kMaxImageSide || h > kMaxImageSide)
        return QStringLiteral("--size takes WIDTHxHEIGHT, each 1..%1 pixels, not '%2'.")
            .arg(kMaxImageSide)
            .arg(parser.value(m_size));
    options.imageSize = QSize(w, h);
    return std::nullopt;
}

std::optional<QString> DrawingOptions::readSeed(const QCommandLineParser& parser,
                                                RenderOptions& options) const {
    if (!parser.isSet(m_seed)) return std::nullopt;
    bool ok = false;
    // toUInt refuses text beyond the unsigned range, so 4294967296 is a usage error rather than
    // wrapping to 0.
    const uint value = parser.value(m_seed).toUInt(&ok);
    if (!ok)
        return QStringLiteral("--seed takes a whole number 0..4294967295, not '%1'.")
            .arg(parser.value(m_seed));
    // seed is left unset when --seed is absent, so the optional tells an explicit seed 0 apart
    // from no seed.
    options.seed = std::uint32_t(value);
    return std::nullopt;
}

}  // namespace

// Parses with parse, not process, so a bad option comes back as a CommandLineExit instead of
// ending the program inside Qt.
std::variant<RenderOptions, CommandLineExit> parseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(description());
    // The drawing options are built and read before the output options. OutputOptions::read relies
    // on outputPath, fit, imageSize and generations already being in `options`.
    const DrawingOptions drawing(parser);
    const OutputOptions outputOptions(parser);
    parser.addPositionalArgument(QStringLiteral("program"),
                                 QStringLiteral("The program file (.orx) to draw."));

    // Unknown options and missing option values fail here, before help or version are looked at.
    if (!parser.parse(arguments)) return usageError(parser.errorText());
    // --help wins over --version and over every missing argument; both end with status Done and
    // their text goes to standard output.
    if (parser.isSet(drawing.help)) return CommandLineExit{RenderStatus::Done, parser.helpText()};
    if (parser.isSet(drawing.version))
        return CommandLineExit{RenderStatus::Done, QStringLiteral("ortix-render " ORTIX_VERSION)};

    // Starts from RenderOptions' defaults, which stand for every option not given.
    RenderOptions options;
    if (auto failure = drawing.read(parser, options)) return usageError(*failure);
    if (auto failure = outputOptions.read(parser, options)) return usageError(*failure);
    // This pair is checked here because animate is only known after the output options are read,
    // while view comes from the drawing options.
    if (options.view && options.animate)
        return usageError(QStringLiteral("--view and --animate cannot be used together."));
    return options;
}

}  // namespace ortix
