// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "render/renderer.h"

#include "render/animation.h"
#include "render/bandpainter.h"
#include "render/mirroroutput.h"
#include "render/picturememory.h"

#include "files/programfiles.h"
#include "files/textfile.h"
#include "generation/expansion.h"
#include "generation/headlesswindow.h"
#include "generation/lsystem.h"
#include "generation/windowside.h"
#include "platform/canvas.h"
#include "platform/commondialog.h"
#include "platform/memorybudget.h"
#include "platform/messagebox.h"
#include "platform/outputfile.h"
#include "platform/placement.h"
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
#include <QPointF>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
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

// Steps every pass to its end at once, counting its symbols for the progress bar; once `stop`
// holds, the pass is left where it is.
class CountingPump final : public Pump {
public:
    CountingPump(ProgressBar* bar, const std::atomic<bool>* stop) : m_bar(bar), m_stop(stop) {}

    // The string whose passes are counted.
    void watch(const QByteArray& string) { m_string = &string; }

    // `note` (or nothing) is shown beside the pass's generation: what the pass is for.
    void beginGeneration(int generation, int generations, const QByteArray& note = {}) {
        m_generation = generation;
        m_generations = generations;
        m_note = note;
        m_done = 0;
    }

    // Null, or the animation told where every pass it shows stands; the pass is then stepped
    // up to each frame's symbol exactly.
    void setAnimation(Animation* animation) { m_animation = animation; }

    void schedule(Job& job) override {
        if (m_bar && m_done == 0)
            m_bar->startPass(m_generation, m_generations, m_string->size(), m_note);
        while (job.pending() && !(m_stop && m_stop->load(std::memory_order_relaxed))) {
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
    const std::atomic<bool>* m_stop;
    Animation* m_animation = nullptr;
    int m_generation = 0;
    int m_generations = 0;
    QByteArray m_note;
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
    Core(QSize outerSize, RenderRandom& random, ProgressBar* progress,
         const std::atomic<bool>* stop)
        : canvas(outerSize),
          pump(progress, stop),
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

// Keeps the messages Qt's image plugins print while a picture is encoded (libpng says "Write
// Error" when the file cannot take the bytes): after a failure the program's own message
// tells what went wrong, after a success they are passed on as usual. One at a time.
class HeldMessages {
public:
    HeldMessages() : m_previous(qInstallMessageHandler(&HeldMessages::hold)) { s_held = this; }
    ~HeldMessages() {
        qInstallMessageHandler(m_previous);
        s_held = nullptr;
    }
    HeldMessages(const HeldMessages&) = delete;
    HeldMessages& operator=(const HeldMessages&) = delete;

    // Passes the messages held so far on to the handler that was there before.
    void release() {
        const QMessageLogContext context;
        for (const auto& [type, text] : m_messages)
            if (m_previous) m_previous(type, context, text);
        m_messages.clear();
    }

private:
    static void hold(QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (s_held) s_held->m_messages.push_back({type, text});
    }

    static inline HeldMessages* s_held = nullptr;
    QtMessageHandler m_previous;
    std::vector<std::pair<QtMsgType, QString>> m_messages;
};

RenderFailure outputFileFailure(const QString& path, const QString& reason) {
    return {RenderStatus::Output,
            QStringLiteral("cannot write the output file '%1': %2.").arg(path, reason)};
}

// The walk passes through every symbol of every generation. Past this many symbols in all, a
// generation that draws no random numbers is drawn by expansion wherever that gives the walk's
// picture: below it the walk is exact and takes a fraction of a second, above it the walk's
// cost grows with the string while the expansion's follows the pixels.
constexpr double kWalkedSymbolsBeforeExpansion = 4e6;

// An engine call's refusal, thrown or returned, as a value.
template <typename Call>
std::optional<ExpansionRefusal> engineRefusal(Call&& call) {
    try {
        return call();
    } catch (const ExpansionRefusal& refused) {
        return refused;
    }
}

// One render as a row of steps, run in order until one fails or a stop is asked for: read the
// program, check the pictures against the memory budget, open the output, make the devices it
// is written with, choose between growing the string and drawing by expansion (measuring the
// figure there for --fit), measure the figure of a walk for --fit, run the generations (or
// draw the last by expansion), finish the output and commit it. Each step leaves what the later
// ones need in the members. The output and its writers are declared before the canvases that
// paint on them, to outlive them.
class RenderPipeline {
public:
    RenderPipeline(const RenderOptions& options, ProgressBar* progress,
                   const std::atomic<bool>* stop)
        : m_options(options),
          m_progress(progress),
          m_stop(stop),
          m_outerSize(options.imageSize.grownBy(
              QMargins(Canvas::kBorder, Canvas::kBorder, Canvas::kBorder, Canvas::kBorder))) {
        m_clock.start();
    }

    std::variant<RenderSummary, RenderFailure> run() {
        using Step = std::optional<RenderFailure> (RenderPipeline::*)();
        static constexpr std::array<Step, 8> steps = {
            &RenderPipeline::readProgram,    &RenderPipeline::checkMemory,
            &RenderPipeline::openOutput,     &RenderPipeline::makeOutputs,
            &RenderPipeline::choosePath,     &RenderPipeline::measureForFit,
            &RenderPipeline::runGenerations, &RenderPipeline::finishAndCommit};
        for (const Step step : steps) {
            if (stopped()) return interrupted();
            if (auto failure = (this->*step)()) return *failure;
        }
        return summary();
    }

private:
    // A hook of the generation loop, given the generation (1-based) about to run or just run.
    using GenerationStep = std::optional<RenderFailure> (RenderPipeline::*)(int generation);

    // --- the steps ---

    std::optional<RenderFailure> readProgram() {
        auto content = readProgramFile(m_options.programPath);
        if (RenderFailure* failure = std::get_if<RenderFailure>(&content)) return *failure;
        m_program = std::get<QByteArray>(std::move(content));
        return std::nullopt;
    }

    // Fewer painting threads when the memory does not hold as many as asked (the picture is
    // the same for any number); a refusal when it does not hold the pictures.
    std::optional<RenderFailure> checkMemory() {
        const qint64 budget = memoryBudget();
        m_options.threads = threadsWithin(m_options, budget);
        if (auto refusal = pictureRefusal(m_options, budget))
            return RenderFailure{RenderStatus::Refused, *refusal};
        return std::nullopt;
    }

    // The walk grows the string and passes through every generation; expansion draws the last
    // generation from the rules at the cost of its pixels. Expansion is taken with --view, when
    // the last generation's string would not fit in the memory, and, where it draws the walk's
    // very picture (a PNG or BMP at the canvas's own pixels, not an animation, no random numbers
    // in the last pass), when the walk would pass through more than a few million symbols.
    // Expansion chosen for its cost gives way to the walk when the engine cannot draw the
    // generation; chosen because nothing else can draw it, its refusal is the render's.
    std::optional<RenderFailure> choosePath() {
        m_random.emplace(m_options.seed, nullptr, nullptr);
        if (auto failure = makeCore(false)) return failure;
        LSystem& lsystem = m_core->lsystem;
        lsystem.Form_Load();
        m_core->window.setText1(m_program);
        m_core->files.Caricaorx();
        const int n = m_options.generations;
        m_engine = std::make_unique<ExpansionEngine>(
            lsystem.generationSequence(m_options.runStep), m_options.runStep, lsystem.LineBreak,
            lsystem.Angle, m_options.seed.value_or(ClockRandomSource::timeOfDaySeed()),
            lsystem.turtle.OriginX, lsystem.turtle.OriginY);
        m_firstPen = {lsystem.Base, lsystem.turtle.SavedBase, m_core->canvas.drawWidth(), 0,
                      lsystem.turtle.PenColor};
        m_background = m_core->canvas.backgroundColor();
        m_backgroundPicture = m_core->canvas.backgroundPicture();
        m_origin = {lsystem.turtle.OriginX, double(lsystem.turtle.OriginY)};

        const bool forced = m_options.view.has_value() || m_options.expand;
        bool fits = !forced, cheaper = false;
        // A length the engine cannot count is left to the walk, which refuses it if need be.
        const auto measured = engineStep("generation " + QByteArray::number(n) + '/' +
                                             QByteArray::number(n) + ", counting its symbols",
                                         [&]() -> std::optional<ExpansionRefusal> {
                                             if (forced) return std::nullopt;
                                             fits = stringFits(n);
                                             cheaper =
                                                 fits && !m_options.walk && expansionCheaper(n);
                                             return std::nullopt;
                                         });
        if (stopped()) return interrupted();
        if (!forced && (measured || (fits && !cheaper))) return chooseWalk();
        if (m_options.animate)
            return RenderFailure{RenderStatus::Refused,
                                 QStringLiteral("generation %1 is too large for the memory, and "
                                                "an animation cannot be drawn by expansion.")
                                     .arg(n)};
        const auto refused = planExpansion();
        if (stopped()) return interrupted();
        if (!refused) return std::nullopt;
        if (fits) return chooseWalk();
        return expansionRefused(*refused);
    }

    std::optional<RenderFailure> chooseWalk() {
        m_engine.reset();
        m_core.reset();
        return std::nullopt;
    }

    // Whether the last generation and the one before it fit in the memory as strings.
    bool stringFits(int n) {
        const double budget = double(std::max<qint64>(memoryBudget(), 0));
        const double needed = double(m_engine->length(n)) + double(m_engine->length(n - 1));
        return needed <= std::min(budget, 0.25 * double(std::numeric_limits<qsizetype>::max()));
    }

    // Whether expansion draws the walk's picture at less cost.
    bool expansionCheaper(int n) {
        if (m_options.animate || !m_rasterOutput) return false;
        double walked = 0;
        for (int g = 1; g <= n && walked <= kWalkedSymbolsBeforeExpansion; ++g)
            walked += double(m_engine->length(g));
        return walked > kWalkedSymbolsBeforeExpansion && !m_engine->usesRandom(n);
    }

    // Why the engine cannot draw the last generation, or nothing, with the view it is drawn
    // through decided: the one asked for, the fitted one (the figure measured first) or the
    // window's own frame.
    std::optional<ExpansionRefusal> planExpansion() {
        const int n = m_options.generations;
        const QSize area = m_options.imageSize;
        const QByteArray generation =
            "generation " + QByteArray::number(n) + '/' + QByteArray::number(n);
        if (auto refused = engineStep(generation + ", checking it can be expanded", [&] {
                return m_engine->refusal(n, m_firstPen, 2000000000ull, m_stop);
            }))
            return refused;
        m_view = {0, 0, 1, m_origin.x(), m_origin.y()};
        if (m_options.view) {
            const auto& [x0, y0, x1, y1] = *m_options.view;
            m_view = {(x0 + x1) / 2, (y0 + y1) / 2,
                      std::min(area.width() / (x1 - x0), area.height() / (y1 - y0)),
                      area.width() / 2.0, area.height() / 2.0};
        } else if (m_options.fit) {
            std::optional<ExpansionEngine::Extent> box;
            if (auto refused = engineStep(generation + ", measuring the figure", [&] {
                    // A tenth of a pixel of the picture: finer than that changes no pixel.
                    const double pixels = std::max(area.width(), area.height());
                    box = m_engine->extent(n, m_firstPen, 0.1 / pixels, m_stop);
                    return box->refused;
                }))
                return refused;
            if (stopped()) return std::nullopt;
            // The window's picture fitted the same way: canvas rows grow downwards.
            Extent extent;
            if (!box->empty) {
                extent.add(box->left, -box->top);
                extent.add(box->right, -box->bottom);
                extent.widest = box->widest;
            }
            const Placement fit = fitPlacement(extent, area);
            m_view = {fit.cx, -fit.cy, fit.scale, fit.ix, fit.iy};
        }
        return engineStep(generation + ", checking the view",
                          [&] { return m_engine->viewRefusal(n, m_firstPen, m_view, area); });
    }

    // An engine call shown as a step of the progress line.
    template <typename Call>
    std::optional<ExpansionRefusal> engineStep(const QByteArray& what, Call&& call) {
        if (m_progress) m_progress->startStep(what);
        auto refused = engineRefusal(std::forward<Call>(call));
        if (m_progress) m_progress->endPass();
        return refused;
    }

    RenderFailure expansionRefused(const ExpansionRefusal& refused) const {
        return {RenderStatus::Refused, QStringLiteral("generation %1 cannot be drawn by "
                                                      "expansion: %2.")
                                           .arg(m_options.generations)
                                           .arg(refused.message)};
    }

    // The output is opened before anything is drawn, so that a long render is not made for
    // nothing.
    std::optional<RenderFailure> openOutput() {
        m_file.emplace(m_options.outputPath, OutputFile::Dash::IsStandardOutput);
        if (!m_file->open()) return outputFailure(m_file->errorString());
        return std::nullopt;
    }

    // The SVG writer; the mirror that paints a PDF page or a larger or smoothed picture; an
    // animation's encoder.
    std::optional<RenderFailure> makeOutputs() {
        if (m_options.format == OutputFormat::Svg)
            m_svg.emplace(
                *m_file, m_options.imageSize * m_options.scale,
                documentTitle(m_options.programPath),
                QStringLiteral("Drawn by ortix-render: %1 %2 generation(s)")
                    .arg(m_options.generations)
                    .arg(m_options.runStep ? QStringLiteral("RunStep") : QStringLiteral("Run")));
        m_bands.emplace(m_options.threads);
        m_mirror.emplace(m_options, *m_file);
        if (m_mirror->image() && m_mirror->image()->isNull()) return unavailable();
        if (m_options.format == OutputFormat::WebP)
            m_encoder = makeWebPEncoder(*m_file, m_options.imageSize * m_options.scale);
        else if (m_options.format == OutputFormat::Gif)
            m_encoder = makeGifEncoder(*m_file, m_options.imageSize * m_options.scale);
        m_rasterOutput = m_options.format != OutputFormat::Svg &&
                         m_options.format != OutputFormat::Pdf && !m_mirror->image();
        return std::nullopt;
    }

    // For --fit, a first run on a core of its own that only measures the last pass, keeping
    // the random seeds for the second run to take again.
    std::optional<RenderFailure> measureForFit() {
        if (!m_options.fit || m_engine) return std::nullopt;
        m_random.emplace(m_options.seed, &m_seeds, nullptr);
        if (auto failure = makeCore(false)) return failure;
        m_passNote = "measuring the figure";
        auto failure = growGenerations(&RenderPipeline::measureLastPass, nullptr);
        m_passNote.clear();
        if (failure) return failure;
        m_fit = fitPlacement(m_core->recorder.extent, m_core->canvas.innerSize());
        m_core.reset();  // its canvas's memory is the fitted canvas's
        return std::nullopt;
    }

    // The run whose last pass is written: painted on the core's canvas, or, with --fit, again
    // on a fitted canvas; with an animation, its passes go frame by frame to the encoder.
    std::optional<RenderFailure> runGenerations() {
        if (m_engine) return drawByExpansion();
        m_random.emplace(m_options.seed, nullptr, m_options.fit ? &m_seeds : nullptr);
        if (auto failure = makeCore(!m_fit)) return failure;
        m_result = &m_core->canvas;
        if (m_encoder)
            m_animation.emplace(*m_encoder, m_core->canvas, m_core->sprite, m_options.frames,
                                m_options.passes ? m_options.generations : 1, m_options.fps,
                                m_progress, m_mirror->image(), m_options.scale,
                                m_options.antialias);
        auto failure =
            growGenerations(&RenderPipeline::beforeGeneration, &RenderPipeline::afterGeneration);
        if (failure) {
            m_core->canvas.setMirror(nullptr);
            if (m_fitted) m_fitted->setMirror(nullptr);
        }
        return failure;
    }

    // Ends the SVG or PDF document, or the animation, or encodes the picture, and commits the
    // file. Nothing is committed after a failure: a temporary file is then removed and the old
    // file stays.
    std::optional<RenderFailure> finishAndCommit() {
        if (m_progress) m_progress->startStep("writing the output");
        std::optional<RenderFailure> notWritten = finishOutput();
        if (!notWritten && stopped()) notWritten = interrupted();
        if (!notWritten && !m_file->commit()) notWritten = outputFailure(m_file->errorString());
        if (m_progress) m_progress->endPass();
        if (notWritten) m_file->cancel();
        return notWritten;
    }

    // The last generation drawn by the engine on a canvas of its own, through the view planned.
    std::optional<RenderFailure> drawByExpansion() {
        m_fitted = std::make_unique<Canvas>(m_outerSize);
        if (m_fitted->image().isNull()) return unavailable();
        paintImage(*m_fitted, true);
        m_result = m_fitted.get();
        m_fitted->setBackgroundColor(m_background);
        m_fitted->setBackgroundPicture(m_backgroundPicture);
        if (auto failure = startSvg(*m_fitted)) return failure;
        if (auto failure = startMirror(*m_fitted)) return failure;
        m_fitted->clear();
        m_core.reset();  // the walk's core only read the program
        ExpansionControl control;
        control.stop = m_stop;
        if (m_progress)
            control.progress = [progress = m_progress](double share) { progress->setShare(share); };
        const int n = m_options.generations;
        ExpansionEngine::Stats stats;
        const auto refused = engineStep(
            "generation " + QByteArray::number(n) + '/' + QByteArray::number(n) + " by expansion",
            [&] {
                stats = m_engine->draw(n, m_firstPen, m_view, *m_fitted, control);
                return stats.refused;
            });
        if (stopped()) return interrupted();
        if (refused) return expansionRefused(*refused);
        if (m_bands->failed() || m_mirror->paintingFailed()) return unavailable();
        m_expandedLines = qint64(stats.lines + stats.dots);
        m_expandedCircles = qint64(stats.circles);
        return std::nullopt;
    }

    // --- the generations ---

    // Runs every generation the options ask for on the core, as the window grows them (a
    // pass changes Base, SavedBase, the pen width and the colours for the passes after it).
    // `before` runs just before each generation's pass and `after` (if any) just after an
    // accepted one; a failure of either ends the run.
    std::optional<RenderFailure> growGenerations(GenerationStep before, GenerationStep after) {
        Core& core = *m_core;
        core.lsystem.Form_Load();
        core.window.setText1(m_program);
        core.files.Caricaorx();
        for (int generation = 1; generation <= m_options.generations; ++generation) {
            if (auto failure = (this->*before)(generation)) return failure;
            core.pump.beginGeneration(generation, m_options.generations, m_passNote);
            if (m_progress)
                m_progress->startStep("generation " + QByteArray::number(generation) + '/' +
                                      QByteArray::number(m_options.generations) +
                                      ", rewriting the string");
            const std::optional<TooLarge> refusal =
                m_options.runStep ? core.lsystem.runStep() : core.lsystem.run();
            if (m_progress) m_progress->endPass();
            if (stopped()) return interrupted();
            if (refusal)
                return RenderFailure{RenderStatus::Refused,
                                     QStringLiteral("generation %1 of %2 refused: %3")
                                         .arg(generation)
                                         .arg(m_options.generations)
                                         .arg(tooLargeMessage(*refusal))};
            if (after)
                if (auto failure = (this->*after)(generation)) return failure;
        }
        return std::nullopt;
    }

    std::optional<RenderFailure> measureLastPass(int generation) {
        if (generation == m_options.generations) m_core->recorder.start(true);
        return std::nullopt;
    }

    // The last pass is mirrored onto the output's device (with --fit, from a fitted canvas);
    // an animated pass begins on the cleared canvas with the turtle at home.
    std::optional<RenderFailure> beforeGeneration(int generation) {
        const bool last = generation == m_options.generations;
        if (last && m_fit) {
            if (auto failure = makeFittedCanvas()) return failure;
        } else if (last) {
            m_core->recorder.start(false);
            if (auto failure = startSvg(m_core->canvas)) return failure;
        }
        if (!m_fit && (last || animated(generation)))
            if (auto failure = startMirror(m_core->canvas)) return failure;
        if (animated(generation)) {
            m_core->canvas.clear();
            m_core->lsystem.turtle.HomeTurtle();
            m_animation->beginPass();
        }
        m_core->pump.setAnimation(animated(generation) ? &*m_animation : nullptr);
        return std::nullopt;
    }

    // A pass painted on bands one of which could not be had is incomplete: the picture is
    // refused.
    std::optional<RenderFailure> afterGeneration(int generation) {
        if (animated(generation)) m_animation->endPass();
        if (m_bands->failed() || m_mirror->paintingFailed()) return unavailable();
        if (m_animation && m_animation->failure()) return encodeFailure(*m_animation->failure());
        return std::nullopt;
    }

    bool animated(int generation) const {
        return m_animation && (generation == m_options.generations || m_options.passes);
    }

    // --- the canvases ---

    // A fresh core; its canvas's own image is painted only when it is the picture written
    // (`output`), on bands of --threads threads when there are more than one.
    std::optional<RenderFailure> makeCore(bool output) {
        m_core = std::make_unique<Core>(m_outerSize, *m_random, m_progress, m_stop);
        if (m_core->canvas.image().isNull()) return unavailable();
        paintImage(m_core->canvas, output);
        return std::nullopt;
    }

    // The canvas the last pass is painted on again, fitted, with the settings of the core's.
    std::optional<RenderFailure> makeFittedCanvas() {
        m_fitted = std::make_unique<Canvas>(m_outerSize);
        if (m_fitted->image().isNull()) return unavailable();
        paintImage(*m_fitted, true);
        m_result = m_fitted.get();
        m_fitted->setBackgroundColor(m_core->canvas.backgroundColor());
        m_fitted->setBackgroundPicture(m_core->canvas.backgroundPicture());
        if (auto failure = startSvg(*m_fitted)) return failure;
        if (auto failure = startMirror(*m_fitted)) return failure;
        m_fitted->clear();
        m_core->recorder.start(false, m_fitted.get(), m_fit);
        return std::nullopt;
    }

    void paintImage(Canvas& canvas, bool output) {
        if (!output || !m_rasterOutput)
            canvas.setImagePainter(&m_unseen);
        else if (m_options.threads > 1)
            canvas.setImagePainter(&*m_bands);
    }

    std::optional<RenderFailure> startSvg(Canvas& canvas) {
        if (!m_svg || canvas.setMirror(&*m_svg, m_options.scale)) return std::nullopt;
        return outputFailure(
            m_svg->failure().value_or(QStringLiteral("the SVG cannot be started")));
    }

    std::optional<RenderFailure> startMirror(Canvas& canvas) {
        if (!m_mirror->wanted() || m_mirror->attach(canvas)) return std::nullopt;
        return outputFailure(QStringLiteral("the page cannot be started"));
    }

    // --- the output ---

    std::optional<RenderFailure> finishOutput() {
        if (m_svg || m_mirror->wanted()) m_result->setMirror(nullptr);  // ends an SVG or a PDF
        if (m_svg) {
            if (auto failure = m_svg->failure()) return outputFailure(*failure);
        } else if (m_encoder) {
            if (auto failure = m_encoder->finish()) return encodeFailure(*failure);
        } else if (m_options.format == OutputFormat::Pdf) {
            if (auto failure = m_mirror->failure()) return outputFailure(*failure);
        } else {
            return writePicture();
        }
        return std::nullopt;
    }

    std::optional<RenderFailure> writePicture() {
        const QImage& picture = m_mirror->image() ? *m_mirror->image() : m_result->image();
        QImageWriter writer(&*m_file, m_options.format == OutputFormat::Png ? "PNG" : "BMP");
        HeldMessages messages;
        const bool written = writer.write(picture);
        if (written) messages.release();
        if (written || m_file->failed()) return std::nullopt;
        const bool outOfMemory = writer.error() == QImageWriter::UnknownError;
        return encodeFailure(
            {QStringLiteral("the picture cannot be encoded (%1)")
                 .arg(outOfMemory ? QStringLiteral("out of memory") : writer.errorString()),
             outOfMemory});
    }

    RenderFailure outputFailure(const QString& reason) const {
        return outputFileFailure(m_options.outputPath, reason);
    }

    // A write that failed names its own reason; an encoder out of memory is a refusal.
    RenderFailure encodeFailure(const EncodeFailure& failure) const {
        if (m_file->failed()) return outputFailure(m_file->errorString());
        if (failure.outOfMemory)
            return {RenderStatus::Refused, pictureUnavailable(m_options, failure.reason)};
        return outputFailure(failure.reason);
    }

    bool stopped() const { return m_stop && m_stop->load(std::memory_order_relaxed); }

    // Ended on request: a regular output file stays as it was, a direct one keeps what it got.
    RenderFailure interrupted() const {
        if (m_file && m_file->isOpen() && m_file->isDirect())
            return {RenderStatus::Interrupted,
                    QStringLiteral("what '%1' received is incomplete").arg(m_options.outputPath)};
        return {RenderStatus::Interrupted,
                QStringLiteral("'%1' was left as it was").arg(m_options.outputPath)};
    }

    // The budget allowed every picture; one that still cannot be had is refused all the same.
    RenderFailure unavailable() const {
        return {RenderStatus::Refused, pictureUnavailable(m_options)};
    }

    RenderSummary summary() const {
        RenderSummary summary;
        if (m_engine) {
            summary.expanded = true;
            summary.expandedLength = double(m_engine->length(m_options.generations));
            summary.linesDrawn = m_expandedLines;
            summary.circlesDrawn = m_expandedCircles;
            summary.milliseconds = m_clock.elapsed();
            return summary;
        }
        summary.stringLength = m_core->lsystem.CurrentString.size();
        summary.linesDrawn = m_core->recorder.lines;
        summary.circlesDrawn = m_core->recorder.circles;
        summary.milliseconds = m_clock.elapsed();
        return summary;
    }

    RenderOptions m_options;  // with as many threads as the memory holds
    ProgressBar* m_progress;
    const std::atomic<bool>* m_stop;
    QElapsedTimer m_clock;
    QByteArray m_program;
    const QSize m_outerSize;
    std::optional<OutputFile> m_file;
    std::optional<SvgWriter> m_svg;
    std::optional<MirrorOutput> m_mirror;
    std::unique_ptr<FrameEncoder> m_encoder;
    std::optional<BandPainter> m_bands;
    DiscardingPainter m_unseen;
    bool m_rasterOutput = false;
    RenderRandom::Seeds m_seeds;
    std::optional<Placement> m_fit;
    std::optional<RenderRandom> m_random;
    QByteArray m_passNote;  // what the walk's passes are for, on the progress line
    std::unique_ptr<Core> m_core;
    std::optional<Animation> m_animation;
    std::unique_ptr<Canvas> m_fitted;
    Canvas* m_result = nullptr;
    std::unique_ptr<ExpansionEngine> m_engine;  // drawing by expansion
    PenState m_firstPen;
    ExpansionView m_view;
    QColor m_background;
    std::optional<QImage> m_backgroundPicture;
    QPointF m_origin;
    qint64 m_expandedLines = 0, m_expandedCircles = 0;
};

}  // namespace

std::variant<RenderSummary, RenderFailure> render(const RenderOptions& options,
                                                  ProgressBar* progress,
                                                  const std::atomic<bool>* stop) {
    return RenderPipeline(options, progress, stop).run();
}

}  // namespace ortix
