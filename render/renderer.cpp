// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "render/renderer.h"

#include "render/animation.h"
#include "render/bandpainter.h"
#include "render/mirroroutput.h"
#include "render/picturememory.h"

#include "files/programfiles.h"
#include "files/textfile.h"
#include "generation/headlesswindow.h"
#include "generation/lsystem.h"
#include "generation/windowside.h"
#include "platform/canvas.h"
#include "platform/commondialog.h"
#include "platform/drawingrecord.h"
#include "platform/memorybudget.h"
#include "platform/messagebox.h"
#include "platform/outputfile.h"
#include "platform/pump.h"
#include "platform/randomsource.h"
#include "platform/sprite.h"
#include "platform/svgwriter.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QLocale>
#include <QMargins>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace ortix {

namespace {

// Splitting a program text needs neither dialogs nor message boxes.
class NoDialog final : public CommonDialog {
public:
    bool ShowOpen() override { return false; }
    bool ShowSave() override { return false; }
    bool ShowColor() override { return false; }
};

class NoMessages final : public MessageBoxes {
public:
    MessageAnswer show(const Message& message) override { return message.defaultAnswer; }
};

// Steps every pass to its end at once, counting its symbols for the progress bar.
class CountingPump final : public Pump {
public:
    explicit CountingPump(ProgressBar* bar) : m_bar(bar) {}

    // The string whose passes are counted.
    void watch(const QByteArray& string) { m_string = &string; }

    void beginGeneration(int generation, int generations) {
        m_generation = generation;
        m_generations = generations;
        m_done = 0;
    }

    // Null, or the animation told where every pass it shows stands; the pass is then stepped
    // up to each frame's symbol exactly.
    void setAnimation(Animation* animation) { m_animation = animation; }

    void schedule(Job& job) override {
        if (m_bar && m_done == 0) m_bar->startPass(m_generation, m_generations, m_string->size());
        while (job.pending()) {
            int units = kSymbolsPerUpdate;
            if (m_animation)
                units = int(std::clamp<qsizetype>(m_animation->nextDue(m_string->size()) - m_done,
                                                  1, kSymbolsPerUpdate));
            m_done += job.step(units);
            if (m_animation) m_animation->symbolsDone(m_done, m_string->size());
            if (m_bar) m_bar->update(m_done);
        }
    }
    void forget(Job&) override {}

private:
    static constexpr int kSymbolsPerUpdate = 1024;
    const QByteArray* m_string = nullptr;
    ProgressBar* m_bar;
    Animation* m_animation = nullptr;
    int m_generation = 0;
    int m_generations = 0;
    qsizetype m_done = 0;
};

// Counts what a pass paints; for --fit, measures its extent (first run) or paints it again,
// fitted, on another canvas with the settings it was painted with (second run).
class PassRecorder final : public CanvasObserver {
public:
    qint64 lines = 0;
    qint64 circles = 0;
    Extent extent;

    // Counting only, measuring, or painting fitted on `target`.
    void start(bool measure, Canvas* target = nullptr,
               std::optional<Placement> fit = std::nullopt) {
        lines = circles = 0;
        extent = Extent();
        m_measure = measure;
        m_target = target;
        m_fit = fit;
    }

    void lineDrawn(const Canvas& canvas, float x1, float y1, float x2, float y2,
                   const QColor& color) override {
        if (canvas.drawMode() != DrawMode::CopyPen) return;
        ++lines;
        if (m_measure) extent.addLine(x1, y1, x2, y2, canvas.drawWidth());
        if (m_target) {
            settle(canvas);
            m_target->line(m_fit->x(x1), m_fit->y(y1), m_fit->x(x2), m_fit->y(y2), color);
        }
    }
    void circleDrawn(const Canvas& canvas, float x, float y, float radius, const QColor& outline,
                     float aspect) override {
        if (canvas.drawMode() != DrawMode::CopyPen) return;
        ++circles;
        if (m_measure) extent.addCircle(x, y, radius, aspect, canvas.drawWidth());
        if (m_target) {
            settle(canvas);
            m_target->circle(m_fit->x(x), m_fit->y(y), float(radius * m_fit->scale), outline,
                             aspect);
        }
    }

private:
    void settle(const Canvas& canvas) {
        m_target->setDrawWidth(canvas.drawWidth());
        m_target->setDrawStyle(canvas.drawStyle());
        m_target->setFillStyle(canvas.fillStyle());
        m_target->setFillColor(canvas.fillColor());
    }

    bool m_measure = false;
    Canvas* m_target = nullptr;
    std::optional<Placement> m_fit;
};

// The random source of a render. Seeded, every run draws alike. Unseeded, the clock reseeds it
// at every flower; for --fit, the first run keeps those seeds (each with how often it came in
// a row, so they take room by the time a pass takes, not by what it draws) and the second run
// takes them again in the same order.
class RenderRandom final : public ClockRandomSource {
public:
    using Seeds = std::vector<std::pair<std::uint32_t, quint64>>;

    RenderRandom(std::optional<std::uint32_t> seed, Seeds* record, const Seeds* replay)
        : ClockRandomSource(seed.value_or(0x0A7F1Cu)),
          m_seeded(seed.has_value()),
          m_record(record),
          m_replay(replay) {}

    void reseedFromTimeOfDay() override {
        if (m_seeded) return;
        if (m_replay && m_next < m_replay->size()) {
            reseed((*m_replay)[m_next].first);
            if (++m_used == (*m_replay)[m_next].second) {
                ++m_next;
                m_used = 0;
            }
            return;
        }
        const std::uint32_t seed = timeOfDaySeed();
        reseed(seed);
        if (!m_record) return;
        if (!m_record->empty() && m_record->back().first == seed)
            ++m_record->back().second;
        else
            m_record->push_back({seed, 1});
    }

private:
    bool m_seeded;
    Seeds* m_record;
    const Seeds* m_replay;
    std::size_t m_next = 0;
    quint64 m_used = 0;
};

// The window's drawing core without the window: the canvas, the sprite beside it, the
// L-system with its fields, and the program-file commands that fill them.
struct Core {
    Core(QSize outerSize, RenderRandom& random, ProgressBar* progress)
        : canvas(outerSize),
          pump(progress),
          lsystem(canvas, sprite, pump, random, window),
          files(window, dialog, messages) {
        window.lsystem = &lsystem;
        pump.watch(lsystem.CurrentString);
        canvas.setObserver(&recorder);
    }
    ~Core() { canvas.setObserver(nullptr); }

    Canvas canvas;
    Sprite sprite;
    HeadlessWindow window;
    CountingPump pump;
    LSystem lsystem;
    NoDialog dialog;
    NoMessages messages;
    ProgramFiles files;
    PassRecorder recorder;
};

QString programFileMessage(const QString& path, const QString& reason) {
    return QStringLiteral("cannot read the program file '%1': %2.").arg(path, reason);
}

// The program file's bytes, opened by the exact bytes of its name.
std::variant<QByteArray, RenderFailure> readProgramFile(const QString& path) {
    const auto failure = [&](const QString& reason) {
        return RenderFailure{RenderStatus::ProgramFile, programFileMessage(path, reason)};
    };
    const int fd = ::open(fileNameBytes(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return failure(errno == ENOENT ? QStringLiteral("no such file")
                                       : QStringLiteral("it cannot be opened (%1)")
                                             .arg(QString::fromLocal8Bit(std::strerror(errno))));
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        return failure(QStringLiteral("it is a folder"));
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return failure(QStringLiteral("it cannot be opened"));
    }
    auto content = readWhole(file, textFileLimit());
    if (const FileFailure* read = std::get_if<FileFailure>(&content))
        return failure(*read == FileFailure::TooLarge
                           ? QStringLiteral("it is larger than the memory allows")
                           : QStringLiteral("it cannot be read"));
    return std::get<QByteArray>(std::move(content));
}

// A title for the program's file name in an SVG or a PDF: the name's characters that XML
// cannot hold (controls, lone surrogates, U+FFFE and U+FFFF) are shown as U+FFFD.
QString documentTitle(const QString& programPath) {
    QString title = displayedFileName(QFileInfo(programPath).fileName());
    for (QChar& c : title) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != '\t') || u == 0x7F || u == 0xFFFE || u == 0xFFFF)
            c = QChar::ReplacementCharacter;
    }
    return title;
}

// The program's own refusal, worded as the window words it.
QString refusalMessage(quint64 symbols) {
    const QLocale italian(QLocale::Italian, QLocale::Italy);
    const QString count = symbols == std::numeric_limits<quint64>::max()
                              ? QStringLiteral("più di %1").arg(italian.toString(symbols))
                              : italian.toString(symbols);
    return QStringLiteral(
               "La prossima generazione avrebbe %1 simboli: troppi per la memoria "
               "disponibile.")
        .arg(count);
}

RenderFailure outputFailure(const QString& path, const QString& reason) {
    return {RenderStatus::Output,
            QStringLiteral("cannot write the output file '%1': %2.").arg(path, reason)};
}

// Runs every generation the options ask for on a fresh core, as the window grows them (a
// pass changes Base, SavedBase, the pen width and the colours for the passes after it).
// before runs just before each generation's pass and after just after an accepted one; a
// failure of either ends the run.
using GenerationHook = std::function<std::optional<RenderFailure>(int generation)>;
std::optional<RenderFailure> runGenerations(Core& core, const QByteArray& program,
                                            const RenderOptions& options, ProgressBar* progress,
                                            const GenerationHook& before,
                                            const GenerationHook& after = {}) {
    core.lsystem.Form_Load();
    core.window.setText1(program);
    core.files.Caricaorx();
    for (int generation = 1; generation <= options.generations; ++generation) {
        if (auto failure = before(generation)) return failure;
        core.pump.beginGeneration(generation, options.generations);
        const std::optional<TooLarge> refusal =
            options.runStep ? core.lsystem.runStep() : core.lsystem.run();
        if (progress) progress->endPass();
        if (refusal)
            return RenderFailure{RenderStatus::Refused,
                                 QStringLiteral("generation %1 of %2 refused: %3")
                                     .arg(generation)
                                     .arg(options.generations)
                                     .arg(refusalMessage(refusal->symbols))};
        if (after)
            if (auto failure = after(generation)) return failure;
    }
    return std::nullopt;
}

}  // namespace

std::variant<RenderSummary, RenderFailure> render(const RenderOptions& options,
                                                  ProgressBar* progress) {
    QElapsedTimer clock;
    clock.start();

    auto content = readProgramFile(options.programPath);
    if (const RenderFailure* failure = std::get_if<RenderFailure>(&content)) return *failure;
    const QByteArray& program = std::get<QByteArray>(content);

    if (auto refusal = pictureRefusal(options, memoryBudget()))
        return RenderFailure{RenderStatus::Refused, *refusal};

    // The output is opened first, so that a long render is not made for nothing; it and the
    // SVG writer are declared before the canvases that paint on them, to outlive them.
    OutputFile file(options.outputPath, OutputFile::Dash::IsStandardOutput);
    if (!file.open()) return outputFailure(options.outputPath, file.errorString());
    const bool svg = options.format == OutputFormat::Svg;
    std::optional<SvgWriter> writer;
    if (svg)
        writer.emplace(
            file, options.imageSize * options.scale, documentTitle(options.programPath),
            QStringLiteral("Drawn by ortix-render: %1 %2 generation(s)")
                .arg(options.generations)
                .arg(options.runStep ? QStringLiteral("RunStep") : QStringLiteral("Run")));
    const auto startSvg = [&](Canvas& canvas) -> std::optional<RenderFailure> {
        if (!svg || canvas.setMirror(&*writer, options.scale)) return std::nullopt;
        return outputFailure(options.outputPath, writer->failure().value_or(
                                                     QStringLiteral("the SVG cannot be started")));
    };

    // PDF pages and larger or smoothed pictures are painted on a mirror of the canvas;
    // animations go frame by frame to their encoder.
    MirrorOutput mirror(options, file);
    const auto startMirror = [&](Canvas& canvas) -> std::optional<RenderFailure> {
        if (!mirror.wanted() || mirror.attach(canvas)) return std::nullopt;
        return outputFailure(options.outputPath, QStringLiteral("the page cannot be started"));
    };
    // The budget allowed every picture; one that still cannot be had is refused all the same.
    const RenderFailure unavailable{RenderStatus::Refused, pictureUnavailable(options)};
    const auto missing = [](Canvas& canvas) { return canvas.image().isNull(); };
    if (mirror.image() && mirror.image()->isNull()) return unavailable;
    std::unique_ptr<FrameEncoder> encoder;
    if (options.format == OutputFormat::WebP)
        encoder = makeWebPEncoder(file, options.imageSize * options.scale);
    else if (options.format == OutputFormat::Gif)
        encoder = makeGifEncoder(file, options.imageSize * options.scale);

    // A canvas's own image is painted only when it is the picture written, on bands of
    // --threads threads when there are more than one.
    const bool rasterOutput = options.format != OutputFormat::Svg &&
                              options.format != OutputFormat::Pdf && !mirror.image();
    BandPainter bands(options.threads);
    DiscardingPainter unseen;
    const auto paintImage = [&](Canvas& canvas, bool output) {
        if (!output || !rasterOutput)
            canvas.setImagePainter(&unseen);
        else if (options.threads > 1)
            canvas.setImagePainter(&bands);
    };

    const QSize outerSize = options.imageSize.grownBy(
        QMargins(Canvas::kBorder, Canvas::kBorder, Canvas::kBorder, Canvas::kBorder));
    RenderRandom::Seeds seeds;
    std::optional<Placement> fit;
    if (options.fit) {
        // The first run only measures the last pass; the second paints it again, fitted.
        RenderRandom random(options.seed, &seeds, nullptr);
        auto core = std::make_unique<Core>(outerSize, random, progress);
        if (missing(core->canvas)) return unavailable;
        paintImage(core->canvas, false);
        if (auto failure = runGenerations(*core, program, options, progress, [&](int generation) {
                if (generation == options.generations) core->recorder.start(true);
                return std::optional<RenderFailure>();
            }))
            return *failure;
        fit = fitPlacement(core->recorder.extent, core->canvas.innerSize());
    }

    RenderRandom random(options.seed, nullptr, options.fit ? &seeds : nullptr);
    auto core = std::make_unique<Core>(outerSize, random, progress);
    if (missing(core->canvas)) return unavailable;
    paintImage(core->canvas, !fit);
    std::optional<Animation> animation;
    if (encoder)
        animation.emplace(*encoder, core->canvas, core->sprite, options.frames,
                          options.passes ? options.generations : 1, options.fps, progress,
                          mirror.image(), options.scale, options.antialias);
    const auto animated = [&](int generation) {
        return animation && (generation == options.generations || options.passes);
    };
    std::unique_ptr<Canvas> fitted;
    Canvas* result = &core->canvas;
    // A write that failed names its own reason; an encoder out of memory is a refusal.
    const auto encodeFailure = [&](const EncodeFailure& failure) {
        if (file.failed()) return outputFailure(options.outputPath, file.errorString());
        if (failure.outOfMemory)
            return RenderFailure{RenderStatus::Refused,
                                 pictureUnavailable(options, failure.reason)};
        return outputFailure(options.outputPath, failure.reason);
    };
    const auto before = [&](int generation) -> std::optional<RenderFailure> {
        const bool last = generation == options.generations;
        if (last && fit) {
            fitted = std::make_unique<Canvas>(outerSize);
            if (missing(*fitted)) return unavailable;
            paintImage(*fitted, true);
            result = fitted.get();
            fitted->setBackgroundColor(core->canvas.backgroundColor());
            fitted->setBackgroundPicture(core->canvas.backgroundPicture());
            if (auto failure = startSvg(*fitted)) return failure;
            if (auto failure = startMirror(*fitted)) return failure;
            fitted->clear();
            core->recorder.start(false, fitted.get(), fit);
        } else if (last) {
            core->recorder.start(false);
            if (auto failure = startSvg(core->canvas)) return failure;
        }
        if (!fit && (last || animated(generation)))
            if (auto failure = startMirror(core->canvas)) return failure;
        if (animated(generation)) {
            // The pass begins on the cleared canvas with the turtle at home.
            core->canvas.clear();
            core->lsystem.turtle.HomeTurtle();
            animation->beginPass();
        }
        core->pump.setAnimation(animated(generation) ? &*animation : nullptr);
        return std::nullopt;
    };
    const auto after = [&](int generation) -> std::optional<RenderFailure> {
        if (animated(generation)) animation->endPass();
        if (animation && animation->failure()) return encodeFailure(*animation->failure());
        return std::nullopt;
    };
    if (auto failure = runGenerations(*core, program, options, progress, before, after)) {
        core->canvas.setMirror(nullptr);
        if (fitted) fitted->setMirror(nullptr);
        return *failure;
    }

    std::optional<RenderFailure> notWritten;
    if (svg || mirror.wanted()) result->setMirror(nullptr);  // ends the SVG or PDF document
    if (svg) {
        if (auto failure = writer->failure())
            notWritten = outputFailure(options.outputPath, *failure);
    } else if (encoder) {
        if (auto failure = encoder->finish()) notWritten = encodeFailure(*failure);
    } else if (options.format == OutputFormat::Pdf) {
        if (auto failure = mirror.failure())
            notWritten = outputFailure(options.outputPath, *failure);
    } else {
        const QImage& picture = mirror.image() ? *mirror.image() : result->image();
        QImageWriter pictureWriter(&file, options.format == OutputFormat::Png ? "PNG" : "BMP");
        if (!pictureWriter.write(picture) && !file.failed())
            notWritten = encodeFailure({QStringLiteral("the picture cannot be encoded (%1)")
                                            .arg(pictureWriter.error() == QImageWriter::UnknownError
                                                     ? QStringLiteral("out of memory")
                                                     : pictureWriter.errorString()),
                                        pictureWriter.error() == QImageWriter::UnknownError});
    }
    // Nothing is committed after a failure: a temporary file is then removed, the old file stays.
    if (!notWritten && !file.commit())
        notWritten = outputFailure(options.outputPath, file.errorString());
    if (notWritten) {
        file.cancel();
        return *notWritten;
    }

    RenderSummary summary;
    summary.stringLength = core->lsystem.CurrentString.size();
    summary.linesDrawn = core->recorder.lines;
    summary.circlesDrawn = core->recorder.circles;
    summary.milliseconds = clock.elapsed();
    return summary;
}

}  // namespace ortix
