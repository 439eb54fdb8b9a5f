#include "render/renderer.h"

#include "files/programfiles.h"
#include "files/textfile.h"
#include "generation/headlesswindow.h"
#include "generation/lsystem.h"
#include "generation/windowside.h"
#include "platform/canvas.h"
#include "platform/commondialog.h"
#include "platform/messagebox.h"
#include "platform/pump.h"
#include "platform/randomsource.h"
#include "platform/sprite.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QMargins>
#include <QSaveFile>
#include <QSvgGenerator>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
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

    void schedule(Job& job) override {
        if (m_bar && m_done == 0) m_bar->startPass(m_generation, m_generations, m_string->size());
        while (job.pending()) {
            m_done += job.step(kSymbolsPerUpdate);
            if (m_bar) m_bar->update(m_done);
        }
    }
    void forget(Job&) override {}

private:
    static constexpr int kSymbolsPerUpdate = 1024;
    const QByteArray* m_string = nullptr;
    ProgressBar* m_bar;
    int m_generation = 0;
    int m_generations = 0;
    qsizetype m_done = 0;
};

// One line or circle that a pass painted, with the settings it was painted with.
struct Drawn {
    bool circle;
    float a, b, c, d;  // line: x1, y1, x2, y2; circle: x, y, radius, aspect
    QRgb color;
    QRgb fillColor;
    qint16 width;
    DrawStyle style;
    FillStyle fill;
};

// Counts what a pass paints and, when asked, keeps it for a second, fitted pass.
class PassRecorder final : public CanvasObserver {
public:
    qint64 lines = 0;
    qint64 circles = 0;
    std::vector<Drawn> drawn;

    void start(bool keep) {
        lines = circles = 0;
        drawn.clear();
        m_keep = keep;
    }

    void lineDrawn(const Canvas& canvas, float x1, float y1, float x2, float y2,
                   const QColor& color) override {
        if (canvas.drawMode() != DrawMode::CopyPen) return;
        ++lines;
        if (m_keep) drawn.push_back(with(canvas, false, x1, y1, x2, y2, color));
    }
    void circleDrawn(const Canvas& canvas, float x, float y, float radius, const QColor& outline,
                     float aspect) override {
        if (canvas.drawMode() != DrawMode::CopyPen) return;
        ++circles;
        if (m_keep) drawn.push_back(with(canvas, true, x, y, radius, aspect, outline));
    }

private:
    static Drawn with(const Canvas& canvas, bool circle, float a, float b, float c, float d,
                      const QColor& color) {
        return {circle,
                a,
                b,
                c,
                d,
                color.rgba(),
                canvas.fillColor().rgba(),
                canvas.drawWidth(),
                canvas.drawStyle(),
                canvas.fillStyle()};
    }

    bool m_keep = false;
};

std::unique_ptr<RandomSource> makeRandom(std::optional<std::uint32_t> seed) {
    if (seed) return std::make_unique<SeededRandomSource>(*seed);
    return std::make_unique<ClockRandomSource>();
}

// The window's drawing core without the window: the canvas, the sprite beside it, the
// L-system with its fields, and the program-file commands that fill them.
struct Core {
    Core(QSize outerSize, std::optional<std::uint32_t> seed, ProgressBar* progress)
        : canvas(outerSize),
          random(makeRandom(seed)),
          pump(progress),
          lsystem(canvas, sprite, pump, *random, window),
          files(window, dialog, messages) {
        window.lsystem = &lsystem;
        pump.watch(lsystem.CurrentString);
        canvas.setObserver(&recorder);
    }
    ~Core() { canvas.setObserver(nullptr); }

    Canvas canvas;
    Sprite sprite;
    std::unique_ptr<RandomSource> random;
    HeadlessWindow window;
    CountingPump pump;
    LSystem lsystem;
    NoDialog dialog;
    NoMessages messages;
    ProgramFiles files;
    PassRecorder recorder;
};

// The smallest rectangle holding every painted line's end points and every circle's box.
struct Extent {
    double left = std::numeric_limits<double>::infinity();
    double top = left;
    double right = -left;
    double bottom = -left;
    qint16 widest = 1;

    void add(double x, double y) {
        if (!std::isfinite(x) || !std::isfinite(y)) return;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    bool empty() const { return left > right; }
};

Extent measure(const std::vector<Drawn>& drawn) {
    Extent extent;
    for (const Drawn& d : drawn) {
        extent.widest = std::max(extent.widest, d.width);
        if (!d.circle) {
            extent.add(d.a, d.b);
            extent.add(d.c, d.d);
            continue;
        }
        // The semi-axes as the canvas draws them.
        double rx = d.c, ry = d.c;
        if (d.d < 1.0f)
            ry = double(d.c) * d.d;
        else if (d.d > 1.0f)
            rx = double(d.c) / d.d;
        rx = std::abs(rx);
        ry = std::abs(ry);
        extent.add(d.a - rx, d.b - ry);
        extent.add(d.a + rx, d.b + ry);
    }
    return extent;
}

// The second pass of --fit: every painted line and circle again, with its own settings, its
// geometry scaled about the figure's centre and moved to the image's centre. Pen widths stay
// as they were, so a thin line stays one pixel wide at any scale.
void replayFitted(const std::vector<Drawn>& drawn, Canvas& target) {
    const Extent extent = measure(drawn);
    if (extent.empty()) return;
    const QSize area = target.innerSize();
    const double margin =
        extent.widest / 2.0 + std::max(4.0, 0.03 * std::min(area.width(), area.height()));
    const double roomX = std::max(1.0, area.width() - 2.0 * margin);
    const double roomY = std::max(1.0, area.height() - 2.0 * margin);
    const double w = extent.right - extent.left, h = extent.bottom - extent.top;
    double scale = 1.0;
    if (w > 0 && h > 0)
        scale = std::min(roomX / w, roomY / h);
    else if (w > 0)
        scale = roomX / w;
    else if (h > 0)
        scale = roomY / h;
    const double cx = (extent.left + extent.right) / 2.0;
    const double cy = (extent.top + extent.bottom) / 2.0;
    const auto x = [&](float v) { return float((v - cx) * scale + area.width() / 2.0); };
    const auto y = [&](float v) { return float((v - cy) * scale + area.height() / 2.0); };

    for (const Drawn& d : drawn) {
        target.setDrawWidth(d.width);
        target.setDrawStyle(d.style);
        target.setFillStyle(d.fill);
        target.setFillColor(QColor::fromRgba(d.fillColor));
        if (d.circle)
            target.circle(x(d.a), y(d.b), float(d.c * scale), QColor::fromRgba(d.color), d.d);
        else
            target.line(x(d.a), y(d.b), x(d.c), y(d.d), QColor::fromRgba(d.color));
    }
}

QString programFileMessage(const QString& path, FileFailure failure) {
    const QFileInfo info(path);
    QString reason;
    if (!info.exists())
        reason = QStringLiteral("no such file");
    else if (info.isDir())
        reason = QStringLiteral("it is a folder");
    else if (failure == FileFailure::Open)
        reason = QStringLiteral("it cannot be opened");
    else
        reason = QStringLiteral("it cannot be read");
    return QStringLiteral("cannot read the program file '%1': %2.").arg(path, reason);
}

QString symbolCount(quint64 symbols) {
    const QString count = QLocale(QLocale::English, QLocale::UnitedStates).toString(symbols);
    return symbols == std::numeric_limits<quint64>::max() ? QStringLiteral("more than ") + count
                                                          : count;
}

RenderFailure outputFailure(const QString& path, const QString& reason) {
    return {RenderStatus::Output,
            QStringLiteral("cannot write the output file '%1': %2.").arg(path, reason)};
}

}  // namespace

std::variant<RenderSummary, RenderFailure> render(const RenderOptions& options,
                                                  ProgressBar* progress) {
    QElapsedTimer clock;
    clock.start();

    auto content = readTextFile(options.programPath);
    if (const FileFailure* failure = std::get_if<FileFailure>(&content))
        return RenderFailure{RenderStatus::ProgramFile,
                             programFileMessage(options.programPath, *failure)};

    // The output goes to a temporary file that takes the place of the named one only once it
    // is complete. It is opened first, so that a long render is not made for nothing; it and
    // the SVG generator are declared before the canvases that paint on them, to outlive them.
    QSaveFile file(options.outputPath);
    if (!file.open(QIODevice::WriteOnly))
        return outputFailure(options.outputPath, file.errorString());
    const bool svg = options.format == OutputFormat::Svg;
    QSvgGenerator generator;
    if (svg) {
        generator.setOutputDevice(&file);
        generator.setSize(options.imageSize);
        generator.setViewBox(QRect(QPoint(0, 0), options.imageSize));
        generator.setResolution(96);
        generator.setTitle(QFileInfo(options.programPath).fileName());
        generator.setDescription(
            QStringLiteral("Drawn by ortix-render: %1 %2 generation(s)")
                .arg(options.generations)
                .arg(options.runStep ? QStringLiteral("RunStep") : QStringLiteral("Run")));
    }

    const QSize outerSize = options.imageSize.grownBy(
        QMargins(Canvas::kBorder, Canvas::kBorder, Canvas::kBorder, Canvas::kBorder));
    auto core = std::make_unique<Core>(outerSize, options.seed, progress);
    core->lsystem.Form_Load();
    core->window.setText1(std::get<QByteArray>(content));
    core->files.Caricaorx();

    // Every generation is drawn as the window draws it: a pass changes Base, SavedBase, the
    // pen width and the colours for the passes after it.
    for (int generation = 1; generation <= options.generations; ++generation) {
        const bool last = generation == options.generations;
        core->recorder.start(last && options.fit);
        if (last && svg && !options.fit && !core->canvas.setMirror(&generator))
            return outputFailure(options.outputPath, QStringLiteral("the SVG cannot be started"));
        core->pump.beginGeneration(generation, options.generations);
        const std::optional<TooLarge> refusal =
            options.runStep ? core->lsystem.runStep() : core->lsystem.run();
        if (progress) progress->endPass();
        if (refusal) {
            core->canvas.setMirror(nullptr);
            return RenderFailure{RenderStatus::Refused,
                                 QStringLiteral("generation %1 of %2 refused: it would have "
                                                "%3 symbols, too many for the available memory.")
                                     .arg(generation)
                                     .arg(options.generations)
                                     .arg(symbolCount(refusal->symbols))};
        }
    }

    Canvas* result = &core->canvas;
    std::unique_ptr<Canvas> fitted;
    if (options.fit) {
        fitted = std::make_unique<Canvas>(outerSize);
        fitted->setBackgroundColor(core->canvas.backgroundColor());
        fitted->setBackgroundPicture(core->canvas.backgroundPicture());
        if (svg && !fitted->setMirror(&generator))
            return outputFailure(options.outputPath, QStringLiteral("the SVG cannot be started"));
        fitted->clear();
        replayFitted(core->recorder.drawn, *fitted);
        result = fitted.get();
    }

    bool written = true;
    if (svg)
        result->setMirror(nullptr);  // ends the SVG document
    else
        written = result->image().save(&file, options.format == OutputFormat::Png ? "PNG" : "BMP");
    // Flushing first catches a short write that commit() alone can let through.
    if (!written || !file.flush() || !file.commit()) {
        const QString reason = file.errorString();
        return outputFailure(options.outputPath,
                             reason.isEmpty() ? QStringLiteral("writing failed") : reason);
    }

    RenderSummary summary;
    summary.stringLength = core->lsystem.CurrentString.size();
    summary.linesDrawn = core->recorder.lines;
    summary.circlesDrawn = core->recorder.circles;
    summary.milliseconds = clock.elapsed();
    return summary;
}

}  // namespace ortix
