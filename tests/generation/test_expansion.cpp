// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "generation/expansion.h"
#include "tests/render/likeness.h"
#include "tests/support/corefixture.h"
#include "turtle/palette.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <sys/resource.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <random>

using namespace ortix;
using ortix::test::Core;

// ExpansionView is used as a QTest data column in againstTheWalk_data, which needs it registered
// as a metatype.
Q_DECLARE_METATYPE(ortix::ExpansionView)

namespace {

// A line or ellipse as a canvas was asked to paint it, with the settings then in force.
struct Painted {
    // True for a line; false for a circle, or for a pixel fill when `pixels` is not empty.
    bool line;
    float x1, y1, x2, y2;  // a circle: centre, radius in x2, aspect in y2
    QColor color;
    qint16 width;
    DrawStyle style;
    FillStyle fill;
    QColor fillColor;
    // When not empty, paint() replays this entry with fillPixels at these rectangles and ignores
    // the coordinates and the map.
    std::vector<QRect> pixels;  // whole pixels set, in place of a line or circle
};

// Records each shape with the pen and fill settings in force when it was drawn, so paint() can
// replay it on a fresh canvas. Only shapes drawn in CopyPen mode are kept, so a replay holds none
// of the painting done in other draw modes.
class Recorder final : public CanvasObserver {
public:
    std::vector<Painted> painted;
    void lineDrawn(const Canvas& c, float x1, float y1, float x2, float y2,
                   const QColor& color) override {
        if (c.drawMode() == DrawMode::CopyPen)
            painted.push_back({true,
                               x1,
                               y1,
                               x2,
                               y2,
                               color,
                               c.drawWidth(),
                               c.drawStyle(),
                               c.fillStyle(),
                               c.fillColor(),
                               {}});
    }
    void circleDrawn(const Canvas& c, float x, float y, float radius, const QColor& color,
                     float aspect) override {
        if (c.drawMode() == DrawMode::CopyPen)
            painted.push_back({false,
                               x,
                               y,
                               radius,
                               aspect,
                               color,
                               c.drawWidth(),
                               c.drawStyle(),
                               c.fillStyle(),
                               c.fillColor(),
                               {}});
    }
    void pixelsFilled(const Canvas& c, const std::vector<QRect>& rects,
                      const QColor& color) override {
        // A pixel fill carries no pen settings of its own, so it is stored with width 1, solid
        // styles, and its own colour as the fill colour.
        if (c.drawMode() == DrawMode::CopyPen)
            painted.push_back(
                {false, 0, 0, 0, 0, color, 1, DrawStyle::Solid, FillStyle::Solid, color, rects});
    }
};

// Canvas points become drawing coordinates as x − 320.5 and 416 − y, so y grows upwards. For
// example, the canvas point (330.5, 406) is the drawing point (10, 10).
constexpr float kOriginX = 320.5f;  // the designed canvas's origin
constexpr qint16 kOriginY = 416;
// Every canvas here is this size grown by one pixel on each side, 162 × 122, and viewOf puts a
// view's centre at the device's middle, (80, 60).
const QSize kDevice(160, 120);

// One sample program grown by the window's own walk, its last pass recorded.
struct Walked {
    std::vector<Replacement> sequence;
    double angle = 0;
    PenState first;
    std::vector<Painted> painted;
    // Entry k is the number of shapes painted after k symbols of the last pass. Entry 0 is pushed
    // before the pass, so there is one entry more than there are symbols.
    std::vector<std::size_t> shapesAfter;  // shapes painted after each number of symbols
    bool randomFree = true;
    // Set to opposite extremes, so the first line end sets every side. When no line is painted,
    // left stays above right.
    double left = 1e300, right = -1e300, bottom = 1e300, top = -1e300;
};

// A program given by its six lines (angle, base, axiom, three rules), grown by the walk;
// `bySymbol`: the last pass is stepped one symbol at a time, its shapes counted after each.
std::unique_ptr<Walked> walkProgram(const QList<QByteArray>& lines, bool runStep, int generations,
                                    bool bySymbol = false) {
    // One large slice per yield lets the earlier generations run without stopping. Only in a
    // bySymbol pass is the slice cut to one symbol, so onYield runs after each symbol.
    auto core = std::make_unique<Core>();
    core->pump.symbolsPerSlice = 1 << 20;
    const Field fields[6] = {Field::Angle, Field::Base,  Field::Axiom,
                             Field::Rule1, Field::Rule2, Field::Rule3};
    // value() gives an empty array for a line past the end, so a shorter list leaves the remaining
    // fields empty.
    for (int i = 0; i < 6; ++i) core->lsystem.fieldChanged(fields[i], lines.value(i));
    auto walked = std::make_unique<Walked>();
    walked->angle = core->lsystem.Angle;
    walked->first.base = core->lsystem.Base;
    // The sequence is taken from the fields before any generation runs. ExpansionEngine gets this
    // same sequence, so both grow the same program.
    walked->sequence = core->lsystem.generationSequence(runStep);
    Recorder recorder;
    for (int g = 1; g <= generations; ++g) {
        // Only the last pass is watched. The earlier passes draw without the recorder, so
        // `painted` holds only the final generation.
        if (g == generations) {
            core->canvas.setObserver(&recorder);
            if (bySymbol) {
                core->pump.symbolsPerSlice = 1;
                walked->shapesAfter.push_back(0);
                core->pump.onYield = [&](int) {
                    walked->shapesAfter.push_back(recorder.painted.size());
                };
            }
        }
        // A true result from run() or runStep() counts as a failure, and the caller gets nullptr,
        // which each caller checks with QVERIFY.
        if (runStep ? core->lsystem.runStep() : core->lsystem.run()) return nullptr;
    }
    // The hook and the observer both refer to locals of this function, so they are cleared before
    // the core outlives the calls.
    core->pump.onYield = nullptr;
    core->canvas.setObserver(nullptr);
    // A final string holding any of these symbols marks the program as not random-free. The
    // comparisons then leave out circles by default, as walkPicture's default shows.
    for (char c : core->lsystem.CurrentString)
        if (c == 'c' || c == 'o' || c == 'q' || c == 'Q' || c == 'u' || c == 'g' || c == 'G')
            walked->randomFree = false;
    walked->painted = std::move(recorder.painted);
    // Only line ends widen the box. Circles and pixel fills do not, so the extent is that of the
    // lines.
    for (const Painted& p : walked->painted) {
        if (!p.line) continue;
        for (const auto& [px, py] : {std::pair{p.x1, p.y1}, std::pair{p.x2, p.y2}}) {
            const double x = double(px) - kOriginX, y = double(kOriginY) - double(py);
            walked->left = std::min(walked->left, x);
            walked->right = std::max(walked->right, x);
            walked->bottom = std::min(walked->bottom, y);
            walked->top = std::max(walked->top, y);
        }
    }
    return walked;
}

// Drops every LF and splits on CR, so "90\r\n10\r\n" gives {"90", "10", ""}. A file that cannot be
// opened gives an empty list, and walkExample then returns nullptr.
QList<QByteArray> exampleLines(const QString& name) {
    QFile file(QStringLiteral(ORTIX_SOURCE_DIR "/examples/") + name);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray text = file.readAll();
    text.replace('\n', "");
    return text.split('\r');
}

std::unique_ptr<Walked> walkExample(const QString& name, bool runStep, int generations,
                                    bool bySymbol = false) {
    const QList<QByteArray> lines = exampleLines(name);
    if (lines.isEmpty()) return nullptr;
    return walkProgram(lines, runStep, generations, bySymbol);
}

// Paints recorded shapes on a fresh canvas of the device's size; `toDevice` maps their points.
template <typename Map>
QImage paint(const std::vector<Painted>& painted, bool withCircles, double scale, Map toDevice) {
    // A fresh cleared canvas, so the replay depends only on the recorded shapes and their
    // settings. Each shape's settings are applied before it is drawn.
    Canvas canvas(kDevice.grownBy(QMargins(1, 1, 1, 1)));
    canvas.clear();
    for (const Painted& p : painted) {
        canvas.setDrawWidth(p.width);
        canvas.setDrawStyle(p.style);
        canvas.setFillStyle(p.fill);
        canvas.setFillColor(p.fillColor);
        if (!p.pixels.empty()) {
            canvas.fillPixels(p.pixels, p.color);
            continue;
        }
        const QPointF a = toDevice(p.x1, p.y1);
        if (p.line) {
            const QPointF b = toDevice(p.x2, p.y2);
            canvas.line(float(a.x()), float(a.y()), float(b.x()), float(b.y()), p.color);
        } else if (withCircles) {
            // The circle's radius is in x2 and is scaled with the map, and its aspect is in y2, as
            // Recorder stored them.
            canvas.circle(float(a.x()), float(a.y()), float(p.x2 * scale), p.color, p.y2);
        }
    }
    // copy() gives an image of its own, which stays valid after the local canvas goes.
    return canvas.image().copy();
}

// `circles`: flowers and leaves too (by default only where their random numbers are the same).
QImage walkPicture(const Walked& walked, const ExpansionView& v, std::optional<bool> circles = {}) {
    // A drawing point maps to ((x − centreX)·scale + deviceX, deviceY − (y − centreY)·scale). With
    // a view centred at (0, 0) at scale 2, the drawing point (10, 10) lands at (100, 40).
    return paint(walked.painted, circles.value_or(walked.randomFree), v.scale,
                 [&](float px, float py) {
                     const double x = double(px) - kOriginX, y = double(kOriginY) - double(py);
                     return QPointF((x - v.centreX) * v.scale + v.deviceX,
                                    v.deviceY - (y - v.centreY) * v.scale);
                 });
}

QImage enginePicture(const Walked& walked, bool runStep, int generations, const ExpansionView& v,
                     ExpansionEngine::Stats* stats = nullptr, std::optional<bool> circles = {}) {
    // The engine already draws in device coordinates, so its recorded shapes are replayed with the
    // identity map and a scale of 1. Going through the same paint() as the walk means both
    // pictures drop circles by the same rule.
    ExpansionEngine engine(walked.sequence, runStep, QByteArray("\n\r"), walked.angle, 7, kOriginX,
                           kOriginY);
    Canvas canvas(kDevice.grownBy(QMargins(1, 1, 1, 1)));
    Recorder recorder;
    canvas.setObserver(&recorder);
    const auto s = engine.draw(generations, walked.first, v, canvas);
    canvas.setObserver(nullptr);
    if (stats) *stats = s;
    return paint(recorder.painted, circles.value_or(walked.randomFree), 1.0,
                 [](float x, float y) { return QPointF(x, y); });
}

// The view is centred on the drawing point (cx, cy), with `scale` device pixels per drawing unit.
ExpansionView viewOf(double cx, double cy, double scale) {
    return {cx, cy, scale, kDevice.width() / 2.0, kDevice.height() / 2.0};
}

struct Example {
    const char* file;
    bool runStep;
    int generations;
};
// Tests refer to these by index: 0 is the dragon, 1 the bush, 2 the Koch island, 3 the snowflake
// and 4 the flowering plant.
constexpr Example kExamples[] = {
    {"dragon-run.orx", false, 11},         {"bush-runstep.orx", true, 4},
    {"koch-island-runstep.orx", true, 3},  {"koch-snowflake-run.orx", false, 4},
    {"flowering-plant-run.orx", false, 4}, {"vine-arcs-run.orx", false, 5},
};

bool paintsSomething(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) | 0xFF000000u) != qRgb(255, 255, 255)) return true;
    return false;
}

qint64 peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // The peak resident size of the whole process so far, in kilobytes on Linux. A test that reads
    // it measures everything run before it in the process.
    return usage.ru_maxrss;
}

}  // namespace

class TestExpansion : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // First, so that the process's peak memory is its own.
    void deepGenerations_data();
    void deepGenerations();
    void summaries_data();
    void summaries();
    void lengthStates_data();
    void lengthStates();
    void againstTheWalk_data();
    void againstTheWalk();
    void nearTheWalk_data();
    void nearTheWalk();
    void prefixIsTheWalkSoFar_data();
    void prefixIsTheWalkSoFar();
    void stepsAddUpToTheWhole_data();
    void stepsAddUpToTheWhole();
    void sharedOutPaintsTheWhole_data();
    void sharedOutPaintsTheWhole();
    void costFollowsThePixels_data();
    void costFollowsThePixels();
    void refusalsAreTold_data();
    void refusalsAreTold();
    void smallViewsDrawWhereThePartsArePlaced_data();
    void smallViewsDrawWhereThePartsArePlaced();
    void walkedSymbolsAreBoundedByTheirCount_data();
    void walkedSymbolsAreBoundedByTheirCount();
    void overlapBeyondThePixelsIsRefused_data();
    void overlapBeyondThePixelsIsRefused();
    void extentIsTheWalks_data();
    void extentIsTheWalks();
    void lineBreaksAreRefused();
    void topStandsForAString_data();
    void topStandsForAString();
};

void TestExpansion::summaries_data() {
    // Every row is read with base 10. The net move (dx, dy) and the turn are those of the
    // summarised symbol. `deepest` is the deepest nesting of saved states it reaches. `exact`
    // false means the other columns are not checked.
    QTest::addColumn<QByteArray>("rule");  // what "A" becomes, by Run; "F=..." rewrites F
    QTest::addColumn<double>("angle");
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<double>("dx");
    QTest::addColumn<double>("dy");
    QTest::addColumn<double>("turn");
    QTest::addColumn<QList<QPointF>>("painted");  // points its lines reach
    QTest::addColumn<double>("radius");           // at most: the farthest point from the start
    QTest::addColumn<int>("deepest");
    const auto path = [](std::initializer_list<QPointF> points) { return QList<QPointF>(points); };
    // Base 10 throughout.
    QTest::newRow("square") << QByteArray("F+F+F+F+") << 90.0 << 1 << true << 0.0 << 0.0 << 0.0
                            << path({{0, 0}, {0, 10}, {-10, 10}, {-10, 0}}) << std::sqrt(200.0)
                            << 0;
    // Depth 2 applies the Koch rule of F twice. One application spans 30 along y, and each of its
    // four sides is itself 30 long, so the whole spans 90.
    QTest::newRow("Koch side of Koch sides")
        << QByteArray("F=F+F--F+F") << 60.0 << 2 << true << 0.0 << 90.0 << 0.0
        << path({{0, 0}, {0, 10}, {0, 80}, {0, 90}}) << 90.0 << 0;
    QTest::newRow("Koch side") << QByteArray("F+F--F+F") << 60.0 << 1 << true << 0.0 << 30.0 << 0.0
                               << path({{0, 0}, {0, 10}, {-std::sqrt(75.0), 15}, {0, 20}, {0, 30}})
                               << 30.0 << 0;
    // One left turn of 90° shows up as a turn of 270.
    QTest::newRow("turn left") << QByteArray("F+") << 90.0 << 1 << true << 0.0 << 10.0 << 270.0
                               << path({{0, 0}, {0, 10}}) << 10.0 << 0;
    QTest::newRow("bracketed branch")
        << QByteArray("F[+F]F") << 90.0 << 1 << true << 0.0 << 20.0 << 0.0
        << path({{0, 0}, {0, 10}, {-10, 10}, {0, 20}}) << 20.0 << 1;
    QTest::newRow("nested branches")
        << QByteArray("[-F[+F]]") << 90.0 << 1 << true << 0.0 << 0.0 << 0.0
        << path({{0, 0}, {10, 0}, {10, 10}}) << std::sqrt(200.0) << 2;
    QTest::newRow("flower borrows a state")
        << QByteArray("Fq") << 90.0 << 1 << true << 0.0 << 10.0 << 0.0
        << path({{0, 0}, {0, 10}, {0, 10 + 31}, {-31, 10}}) << 42.0 << 1;
    // The digit 2 halves the base of 10 to 5 before F.
    QTest::newRow("halved") << QByteArray("2F") << 90.0 << 1 << true << 0.0 << 5.0 << 0.0
                            << path({{0, 0}, {0, 5}}) << 5.0 << 0;
    // The expected step is 10 / 3 rounded to a float, the precision at which the summary's third
    // comes out.
    const double third = double(float(10.0 / 3));
    QTest::newRow("third then restored")
        << QByteArray("3FbF") << 90.0 << 1 << true << 0.0 << third + 10.0 << 0.0
        << path({{0, 0}, {0, third}, {0, third + 10}}) << third + 10.0 << 0;
    // 4 quarters 10 to 2.5, then quarters again to 0.625: the two steps together are 3.125.
    QTest::newRow("quarter") << QByteArray("4F4F") << 90.0 << 1 << true << 0.0 << 2.5 + 0.625 << 0.0
                             << path({{0, 0}, {0, 3.125}}) << 3.125 << 0;
    // Going home (H), centring (h) and brackets that do not balance cannot be summarised exactly.
    QTest::newRow("home") << QByteArray("FH") << 90.0 << 1 << false << 0.0 << 0.0 << 0.0 << path({})
                          << 0.0 << 0;
    QTest::newRow("centre") << QByteArray("hF") << 90.0 << 1 << false << 0.0 << 0.0 << 0.0
                            << path({}) << 0.0 << 0;
    QTest::newRow("closes what it did not open")
        << QByteArray("F]") << 90.0 << 1 << false << 0.0 << 0.0 << 0.0 << path({}) << 0.0 << 0;
    QTest::newRow("leaves a state open")
        << QByteArray("[F") << 90.0 << 1 << false << 0.0 << 0.0 << 0.0 << path({}) << 0.0 << 0;
}

// The net move and turn are exact; the bound holds every painted point and is no larger than
// the disc about the start through the farthest one.
void TestExpansion::summaries() {
    QFETCH(QByteArray, rule);
    QFETCH(double, angle);
    QFETCH(int, depth);
    QFETCH(bool, exact);
    const bool ofF = rule.startsWith("F=");
    // A rule that starts with "F=" rewrites F itself. Otherwise the rule is for A. In both cases L
    // becomes A, as at the start of every sequence here.
    ExpansionEngine engine({{'L', "A"}, {ofF ? 'F' : 'A', ofF ? rule.mid(2) : rule}}, false, "\n\r",
                           angle, 1, kOriginX, kOriginY);
    // The symbol is summarised at the given depth from a base of 10, with no length saved.
    const Summary s = engine.summaryOf(ofF ? 'F' : 'A', depth, 10.0, 0);
    QCOMPARE(s.exact, exact);
    if (!exact) return;
    QFETCH(double, dx);
    QFETCH(double, dy);
    QFETCH(double, turn);
    QFETCH(QList<QPointF>, painted);
    QFETCH(double, radius);
    QFETCH(int, deepest);
    QVERIFY2(std::abs(s.dx - dx) < 1e-9, qPrintable(QString::number(s.dx)));
    QVERIFY2(std::abs(s.dy - dy) < 1e-9, qPrintable(QString::number(s.dy)));
    QVERIFY2(std::abs(s.turn - turn) < 1e-9, qPrintable(QString::number(s.turn)));
    // The bound's centre (cx, cy) need not be the start. Each listed point must lie inside it,
    // while its radius may not exceed the distance from the start to the farthest point.
    for (const QPointF& p : painted)
        QVERIFY2(std::hypot(p.x() - s.cx, p.y() - s.cy) <= s.radius + 1e-9,
                 qPrintable(QStringLiteral("(%1, %2) outside").arg(p.x()).arg(p.y())));
    QVERIFY2(s.radius <= radius + 1e-9, qPrintable(QString::number(s.radius)));
    QCOMPARE(s.deepest, deepest);
}

void TestExpansion::lengthStates_data() {
    QTest::addColumn<QByteArray>("rule");
    QTest::addColumn<double>("base");
    QTest::addColumn<qint16>("saved");
    QTest::addColumn<double>("baseOut");
    QTest::addColumn<qint16>("savedOut");
    // 2 saves the length before halving it, so 30 is kept and the base becomes 15.
    QTest::newRow("2 saves and halves")
        << QByteArray("2") << 30.0 << qint16(0) << 15.0 << qint16(30);
    // The saved length is a rounded qint16: 7.5 is kept as 8 while the base halves to 3.75, and b
    // then restores 8.
    QTest::newRow("b restores the rounded length")
        << QByteArray("2b") << 7.5 << qint16(0) << 8.0 << qint16(8);
    // The second 2 saves 15 over the 30, so b gives back 15, not 30.
    QTest::newRow("2 2 b gives half")
        << QByteArray("22b") << 30.0 << qint16(0) << 15.0 << qint16(15);
    // With nothing divided yet, b restores the saved 0.
    QTest::newRow("b before any division")
        << QByteArray("b") << 30.0 << qint16(0) << 0.0 << qint16(0);
    // 3 saves 24 and leaves 8. 4 then saves that 8 and leaves 2.
    QTest::newRow("3 and 4 divide") << QByteArray("34") << 24.0 << qint16(0) << 2.0 << qint16(8);
}

void TestExpansion::lengthStates() {
    QFETCH(QByteArray, rule);
    QFETCH(double, base);
    QFETCH(qint16, saved);
    QFETCH(double, baseOut);
    QFETCH(qint16, savedOut);
    ExpansionEngine engine({{'L', "A"}, {'A', rule}}, false, "\n\r", 90, 1, kOriginX, kOriginY);
    const Summary s = engine.summaryOf('A', 1, base, saved);
    // baseOut is an index into the engine's length states, and baseState() turns it into a base
    // and a saved length.
    QCOMPARE(engine.baseState(s.baseOut).base, baseOut);
    QCOMPARE(engine.baseState(s.baseOut).saved, savedOut);
}

void TestExpansion::againstTheWalk_data() {
    QTest::addColumn<int>("example");
    QTest::addColumn<ExpansionView>("view");
    // A fixed seed gives the same random view centres on every run.
    std::mt19937 pick(2026);
    for (int e = 0; e < int(std::size(kExamples)); ++e) {
        const auto walked = walkExample(QString::fromLatin1(kExamples[e].file),
                                        kExamples[e].runStep, kExamples[e].generations);
        QVERIFY(walked);
        const double w = walked->right - walked->left, h = walked->top - walked->bottom;
        const double cx = (walked->left + walked->right) / 2,
                     cy = (walked->top + walked->bottom) / 2;
        // The scale that fits the whole drawing into the device. For example, a box 320 × 100
        // gives min(160 / 320, 120 / 100) = 0.5. The floor of 1 unit keeps a flat drawing from
        // dividing by zero.
        const double whole =
            std::min(kDevice.width() / std::max(w, 1.0), kDevice.height() / std::max(h, 1.0));
        std::uniform_real_distribution<double> u(0, 1);
        const QByteArray name(kExamples[e].file);
        QTest::addRow("%s whole", name.constData()) << e << viewOf(cx, cy, whole * 0.9);
        for (double zoom : {4.0, 32.0}) {
            const double x = walked->left + u(pick) * w, y = walked->bottom + u(pick) * h;
            QTest::addRow("%s inside at %gx", name.constData(), zoom)
                << e << viewOf(x, y, whole * zoom);
        }
        QTest::addRow("%s across the left edge at 8x", name.constData())
            << e << viewOf(walked->left, cy, whole * 8);
        // Centred one box width and height beyond the top-right corner, at twice the fit, so the
        // view falls past the drawing's box.
        QTest::addRow("%s outside", name.constData())
            << e << viewOf(walked->right + w, walked->top + h, whole * 2);
        // A few segments: about ten base lengths across.
        QTest::addRow("%s a few segments", name.constData())
            << e
            << viewOf(walked->left + u(pick) * w, walked->bottom + u(pick) * h,
                      kDevice.width() / (10 * walked->first.base));
    }
}

// The engine's picture of a view equals the walk's picture of the same view: no shape moved by
// more than a pixel, appeared or vanished (strays), and nearly every pixel the same. Programs
// with random colours, flowers or leaves are compared by their lines only.
void TestExpansion::againstTheWalk() {
    QFETCH(int, example);
    QFETCH(ExpansionView, view);
    // Kept across rows, so each example is walked once for every view of it.
    static std::map<int, std::unique_ptr<Walked>> walks;
    const Example& e = kExamples[example];
    auto& walked = walks[example];
    if (!walked) walked = walkExample(QString::fromLatin1(e.file), e.runStep, e.generations);
    QVERIFY(walked);
    const QImage walk = walkPicture(*walked, view);
    const QImage engine = enginePicture(*walked, e.runStep, e.generations, view);
    const auto alike = test::likeness(walk, engine);
    // On a mismatch both pictures are saved under /tmp before the checks below fail, so the
    // difference can be looked at.
    if (alike.strayShare > 0.002 || alike.closeShare < 0.97) {
        walk.save(QStringLiteral("/tmp/expansion-walk.png"));
        engine.save(QStringLiteral("/tmp/expansion-engine.png"));
    }
    QVERIFY2(alike.strayShare <= 0.002, qPrintable(QString::number(alike.strayShare)));
    QVERIFY2(alike.closeShare >= 0.97, qPrintable(QString::number(alike.closeShare)));
}

namespace {

// The share of the pixels inked in `a` that have a pixel inked in `b` within one pixel.
double nearShare(const QImage& a, const QImage& b) {
    // Ink is any pixel that is not white once its alpha is forced opaque. A pixel of `a` counts as
    // near when one of the 3 × 3 pixels around it in `b` is inked, so a shift of one pixel still
    // scores 1.
    const QRgb white = qRgb(255, 255, 255);
    const auto inked = [&](const QImage& image, int x, int y) {
        return x >= 0 && y >= 0 && x < image.width() && y < image.height() &&
               (image.pixel(x, y) | 0xFF000000u) != white;
    };
    qint64 ink = 0, near = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (!inked(a, x, y)) continue;
            ++ink;
            bool found = false;
            for (int dy = -1; dy <= 1 && !found; ++dy)
                for (int dx = -1; dx <= 1 && !found; ++dx) found = inked(b, x + dx, y + dy);
            near += found;
        }
    // A picture with no ink counts as fully covered. The measure is one-sided, so callers check
    // both directions.
    return ink == 0 ? 1.0 : double(near) / double(ink);
}

// The share of the pixels inked in either picture whose colours differ.
double differingShare(const QImage& a, const QImage& b) {
    // Both images must be the same size, since `b` is read at each pixel of `a`. Pixels that are
    // white in both are not counted, and two blank pictures give 0.
    const QRgb white = qRgb(255, 255, 255);
    qint64 inked = 0, differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y) | 0xFF000000u, q = b.pixel(x, y) | 0xFF000000u;
            if (p == white && q == white) continue;
            ++inked;
            differing += p != q;
        }
    return inked == 0 ? 0.0 : double(differing) / double(inked);
}

QList<QByteArray> program(const char* angle, const char* base, const char* axiom,
                          const char* rule) {
    // A program with only rule 1; rules 2 and 3 are left empty.
    return {angle, base, axiom, rule, "", ""};
}

}  // namespace

void TestExpansion::nearTheWalk_data() {
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<bool>("runStep");
    QTest::addColumn<int>("generations");
    QTest::addColumn<double>("zoom");  // against the whole drawing fitted
    QTest::addColumn<QPointF>("at");   // the view's centre, in shares of the drawing's box
    const QPointF middle(0.5, 0.5);
    for (const Example& e : kExamples) {
        const QList<QByteArray> lines = exampleLines(QString::fromLatin1(e.file));
        QTest::addRow("%s whole", e.file) << lines << e.runStep << e.generations << 0.9 << middle;
        QTest::addRow("%s small", e.file) << lines << e.runStep << e.generations << 0.1 << middle;
    }
    // The programs with 0.3 steps make parts smaller than a pixel when fitted. The zoomed rows
    // look at them up close away from the middle.
    QTest::newRow("dragon 15 whole")
        << exampleLines("dragon-run.orx") << false << 15 << 0.9 << middle;
    const auto koch = program("60", "0.3", "AF--AF--AF", "AF+AF--AF+A");
    QTest::newRow("Koch of 0.3 steps, generation 6, whole") << koch << false << 6 << 0.9 << middle;
    QTest::newRow("Koch of 0.3 steps, generation 6, at 3x")
        << koch << false << 6 << 3.0 << QPointF(0.3, 0.7);
    const QList<QByteArray> fine = {"90", "0.3", "FB", "-FC-A", "B+AF+", "B"};
    QTest::newRow("dragon of 0.3 steps, generation 16, whole")
        << fine << false << 16 << 0.9 << middle;
    QTest::newRow("dragon of 0.3 steps, generation 16, at 4x")
        << fine << false << 16 << 4.0 << QPointF(0.6, 0.4);
    QTest::newRow("dragon of 0.3 steps, generation 16, at 16x")
        << fine << false << 16 << 16.0 << QPointF(0.45, 0.55);
}

// Drawn by expansion, a drawing has the walk's pixels, also where its parts are under a pixel:
// nearly every pixel either inks lies within a pixel of one the other inks, both ways.
void TestExpansion::nearTheWalk() {
    QFETCH(QList<QByteArray>, lines);
    QFETCH(bool, runStep);
    QFETCH(int, generations);
    QFETCH(double, zoom);
    QFETCH(QPointF, at);
    const auto walked = walkProgram(lines, runStep, generations);
    QVERIFY(walked);
    const double w = walked->right - walked->left, h = walked->top - walked->bottom;
    // The floor is far below one unit, so a drawing narrower than a unit is still fitted to the
    // device rather than capped.
    const double whole =
        std::min(kDevice.width() / std::max(w, 1e-9), kDevice.height() / std::max(h, 1e-9));
    const ExpansionView view =
        viewOf(walked->left + at.x() * w, walked->bottom + at.y() * h, whole * zoom);
    ExpansionEngine::Stats stats;
    // Circles are kept in both pictures here, whatever randomFree says, unlike in againstTheWalk.
    const QImage engine = enginePicture(*walked, runStep, generations, view, &stats, true);
    const QImage walk = walkPicture(*walked, view, true);
    QVERIFY(paintsSomething(walk));
    // `covered` asks how much of the walk the engine reaches, and `placed` asks how much of the
    // engine's ink the walk supports. A picture with strays passes one direction and fails the
    // other.
    const double covered = nearShare(walk, engine), placed = nearShare(engine, walk);
    if (covered < 0.995 || placed < 0.995) {
        walk.save(QStringLiteral("/tmp/expansion-walk.png"));
        engine.save(QStringLiteral("/tmp/expansion-engine.png"));
    }
    QVERIFY2(covered >= 0.995, qPrintable(QString::number(covered)));
    QVERIFY2(placed >= 0.995, qPrintable(QString::number(placed)));
}

void TestExpansion::prefixIsTheWalkSoFar_data() {
    QTest::addColumn<int>("example");
    QTest::addColumn<int>("generations");
    QTest::addColumn<double>("share");  // of the pass's symbols
    // Pairs of an example index and the generation whose last pass is cut short.
    const struct { int example, generations; } programs[] = {{0, 9}, {1, 3}, {2, 2}, {3, 3}};
    for (const auto& p : programs)
        for (double share : {0.0, 0.33, 0.5, 0.999})
            QTest::addRow("%s %d, %g", kExamples[p.example].file, p.generations, share)
                << p.example << p.generations << share;
}

// The first P symbols of a pass drawn by the engine are the canvas after P symbols of the walk:
// the same pixels (programs without random numbers, whose pixels can be the same).
void TestExpansion::prefixIsTheWalkSoFar() {
    QFETCH(int, example);
    QFETCH(int, generations);
    QFETCH(double, share);
    const Example& e = kExamples[example];
    auto walked = walkExample(QString::fromLatin1(e.file), e.runStep, generations, true);
    QVERIFY(walked);
    // The number of symbols is one less than the entries, since entry 0 was pushed before the
    // pass. The prefix takes at least one symbol: share 0 gives 1, and 0.33 of 1000 symbols gives
    // 330.
    const std::size_t symbols = walked->shapesAfter.size() - 1;
    const std::size_t prefix = std::max<std::size_t>(1, std::size_t(share * double(symbols)));
    // Keeps only the shapes the walk had painted after `prefix` symbols.
    walked->painted.resize(walked->shapesAfter[prefix]);
    const double w = walked->right - walked->left, h = walked->top - walked->bottom;
    const ExpansionView view = viewOf(
        (walked->left + walked->right) / 2, (walked->top + walked->bottom) / 2,
        0.9 * std::min(kDevice.width() / std::max(w, 1.0), kDevice.height() / std::max(h, 1.0)));
    ExpansionEngine engine(walked->sequence, e.runStep, "\n\r", walked->angle, 7, kOriginX,
                           kOriginY);
    Canvas canvas(kDevice.grownBy(QMargins(1, 1, 1, 1)));
    Recorder recorder;
    canvas.setObserver(&recorder);
    ExpansionControl control;
    // Limits the engine's pass to the same first `prefix` symbols.
    control.symbols = prefix;
    engine.draw(generations, walked->first, view, canvas, control);
    canvas.setObserver(nullptr);
    const QImage walk = walkPicture(*walked, view, true);
    const QImage drawn =
        paint(recorder.painted, true, 1.0, [](float x, float y) { return QPointF(x, y); });
    QCOMPARE(paintsSomething(drawn), paintsSomething(walk));
    // The walk's 32-bit positions round a rare pixel differently; a symbol more or less changes
    // a whole segment.
    const double differing = differingShare(walk, drawn);
    if (differing > 0.01) {
        walk.save(QStringLiteral("/tmp/expansion-walk.png"));
        drawn.save(QStringLiteral("/tmp/expansion-engine.png"));
    }
    QVERIFY2(differing <= 0.01, qPrintable(QString::number(differing)));
}

void TestExpansion::stepsAddUpToTheWhole_data() {
    QTest::addColumn<int>("example");
    QTest::addColumn<int>("generations");
    QTest::addColumn<double>("zoom");
    QTest::newRow("dragon 12, whole") << 0 << 12 << 0.9;
    QTest::newRow("dragon 12, under a pixel") << 0 << 12 << 0.05;
    QTest::newRow("flowering plant 4") << 4 << 4 << 0.9;
    QTest::newRow("bush 4, small") << 1 << 4 << 0.2;
}

// A pass drawn in steps, each adding its symbols to the picture of the ones before, paints what
// the whole pass paints at once; a drawing that goes on from step to step paints it too, at
// about the cost of painting it at once.
void TestExpansion::stepsAddUpToTheWhole() {
    QFETCH(int, example);
    QFETCH(int, generations);
    QFETCH(double, zoom);
    const Example& e = kExamples[example];
    // One generation is enough to obtain the sequence, the angle and the first pen. The engine
    // grows the requested generations itself.
    const auto walked = walkExample(QString::fromLatin1(e.file), e.runStep, 1);
    QVERIFY(walked);
    ExpansionEngine engine(walked->sequence, e.runStep, "\n\r", walked->angle, 7, kOriginX,
                           kOriginY);
    // The whole drawing's box, used to fit the view. The same pattern recurs in the tests below.
    const auto box = engine.extent(generations, walked->first, 1e-6);
    QVERIFY(!box.empty);
    const ExpansionView view = viewOf((box.left + box.right) / 2, (box.top + box.bottom) / 2,
                                      zoom * std::min(kDevice.width() / (box.right - box.left),
                                                      kDevice.height() / (box.top - box.bottom)));
    Canvas whole(kDevice.grownBy(QMargins(1, 1, 1, 1))), stepped(whole.outerSize()),
        grown(whole.outerSize());
    whole.clear();
    stepped.clear();
    grown.clear();
    const auto once = engine.draw(generations, walked->first, view, whole);
    const Place length = engine.length(generations);
    ExpansionControl control;
    ExpansionEngine::Drawing drawing(engine, generations, walked->first, view, grown);
    ExpansionEngine::Stats steps;
    // Step k ends at length·k²/49, so with a length of 4900 the ends are 100, 400, 900, 1600, 2500
    // and 3600, and step 7 takes the rest through the all-ones limit. Each range starts where the
    // last one ended, and a previous limit of all ones starts it at 0. `stepped` adds each range
    // with a separate draw, while `grown` is one Drawing advanced to the same ends.
    for (int step = 1; step <= 7; ++step) {
        control.from = control.symbols == ~Place(0) ? 0 : control.symbols;
        control.symbols = step == 7 ? ~Place(0) : length * Place(step * step) / 49;
        engine.draw(generations, walked->first, view, stepped, control);
        // The Drawing must still be unfinished before each advance, which means it finishes only
        // with the last one.
        QVERIFY(!drawing.finished());
        steps = drawing.advance(control.symbols);
    }
    QVERIFY(drawing.finished());
    QVERIFY(paintsSomething(whole.image()));
    QCOMPARE(stepped.image(), whole.image());
    QCOMPARE(grown.image(), whole.image());
    const auto painted = [](const ExpansionEngine::Stats& s) {
        return s.lines + s.circles + s.dots + s.pixels;
    };
    // The Stats from the last advance may exceed one whole draw by at most a twentieth plus 64.
    // For example, 10000 shapes at once allow 10564.
    QVERIFY2(painted(steps) <= painted(once) + painted(once) / 20 + 64,
             qPrintable(QStringLiteral("%1 painted in steps, %2 at once")
                            .arg(painted(steps))
                            .arg(painted(once))));
}

void TestExpansion::sharedOutPaintsTheWhole_data() {
    QTest::addColumn<int>("example");
    QTest::addColumn<int>("generations");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<int>("helpers");
    QTest::addColumn<bool>("prefix");  // only the symbols from an eighth of the pass to its half
    QTest::newRow("dragon 17, whole, three helpers") << 0 << 17 << 0.9 << 3 << false;
    QTest::newRow("dragon 17, under a pixel, one helper") << 0 << 17 << 0.05 << 1 << false;
    QTest::newRow("flowering plant 9, two helpers") << 4 << 9 << 0.9 << 2 << false;
    QTest::newRow("flowering plant 10, a prefix, one helper") << 4 << 10 << 0.9 << 1 << true;
}

// A pass shared out between threads, each painting its symbols on a layer of its own, paints
// what one thread paints alone, in order: the last painter of every pixel wins.
void TestExpansion::sharedOutPaintsTheWhole() {
    QFETCH(int, example);
    QFETCH(int, generations);
    QFETCH(double, zoom);
    QFETCH(int, helpers);
    QFETCH(bool, prefix);
    const Example& e = kExamples[example];
    const auto walked = walkExample(QString::fromLatin1(e.file), e.runStep, 1);
    QVERIFY(walked);
    // Each call builds a fresh engine. The counter checks that each helper asked for exactly one.
    const auto make = [&] {
        return std::make_unique<ExpansionEngine>(walked->sequence, e.runStep, "\n\r", walked->angle,
                                                 7, kOriginX, kOriginY);
    };
    const auto engine = make();
    const auto box = engine->extent(generations, walked->first, 1e-6);
    QVERIFY(!box.empty);
    const ExpansionView view = viewOf((box.left + box.right) / 2, (box.top + box.bottom) / 2,
                                      zoom * std::min(kDevice.width() / (box.right - box.left),
                                                      kDevice.height() / (box.top - box.bottom)));
    ExpansionControl control;
    if (prefix) {
        // Draws only the symbols from an eighth of the pass up to its half, on both canvases.
        control.from = engine->length(generations) / 8;
        control.symbols = engine->length(generations) / 2;
    }
    Canvas alone(kDevice.grownBy(QMargins(1, 1, 1, 1))), shared(alone.outerSize());
    alone.clear();
    shared.clear();
    // The reference is drawn by one engine alone, with the same control as the shared draw.
    const auto once = engine->draw(generations, walked->first, view, alone, control);
    std::atomic<int> made{0};  // the helpers make theirs on their own threads
    const auto sharedStats = engine->drawShared(
        generations, walked->first, view, shared, helpers,
        [&] {
            ++made;
            return make();
        },
        control);
    QCOMPARE(made.load(), helpers);
    QVERIFY(!once.refused && !sharedStats.refused);
    QVERIFY(paintsSomething(alone.image()));
    // A share painted alone may record the stamp of a part under a few pixels that the whole
    // pass presses from a painting nearby (an eighth of a pixel away): a pixel or so may move.
    const QImage a = shared.image(), b = alone.image();
    // The closeness is taken in both directions and the smaller kept, so neither missing nor extra
    // ink can pass on one side alone.
    const double near = std::min(nearShare(a, b), nearShare(b, a));
    QVERIFY2(near >= 0.995, qPrintable(QString::number(near)));
    QVERIFY2(differingShare(a, b) <= 0.01, qPrintable(QString::number(differingShare(a, b))));
}

void TestExpansion::costFollowsThePixels_data() {
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<int>("generations");
    QTest::addColumn<bool>("fewSegments");
    // A becomes four sides and two A's, so the square is drawn 2^40 times over the same place at
    // generation 40.
    const auto squares = program("90", "5", "A", "F+F+F+F+AA");
    QTest::newRow("squares on top of each other, 40, whole") << squares << 40 << false;
    QTest::newRow("squares on top of each other, 40, a few segments") << squares << 40 << true;
    const auto squaresTiny = program("90", "0.01", "A", "F+F+F+F+AA");
    QTest::newRow("squares under a pixel, 40, a few segments") << squaresTiny << 40 << true;
    // Each generation adds one turn and one step, so generation 20000 draws 20000 sides going
    // round and round one square of 5.
    const auto spiral = program("90", "5", "A", "+FA");
    QTest::newRow("one rule, 20000, whole") << spiral << 20000 << false;
    const auto shifted = program("90", "5", "A", "F+F+F+F+A[fA]A");
    QTest::newRow("squares in a row, 30, whole") << shifted << 30 << false;
    QTest::newRow("dragon 40, whole") << exampleLines("dragon-run.orx") << 40 << false;
}

// Whatever the generation, a picture costs about its pixels: parts painted, dots, parts passed
// over and symbols walked together stay within a multiple of the device's pixels.
void TestExpansion::costFollowsThePixels() {
    QFETCH(QList<QByteArray>, lines);
    QFETCH(int, generations);
    QFETCH(bool, fewSegments);
    const auto walked = walkProgram(lines, false, 1);
    QVERIFY(walked);
    ExpansionEngine engine(walked->sequence, false, "\n\r", walked->angle, 7, kOriginX, kOriginY);
    QVERIFY(!engine.refusal(generations, walked->first));
    // Ten base lengths across the device: 160 / (10 × 5) = 3.2 pixels per unit, centred on the
    // start.
    ExpansionView view = viewOf(0, 0, kDevice.width() / (10 * walked->first.base));
    if (!fewSegments) {
        const auto box = engine.extent(generations, walked->first, 1e-6);
        QVERIFY(!box.empty);
        view = viewOf((box.left + box.right) / 2, (box.top + box.bottom) / 2,
                      0.9 * std::min(kDevice.width() / std::max(box.right - box.left, 1e-9),
                                     kDevice.height() / std::max(box.top - box.bottom, 1e-9)));
    }
    QVERIFY(!engine.viewRefusal(generations, walked->first, view, kDevice));
    Canvas canvas(kDevice.grownBy(QMargins(1, 1, 1, 1)));
    canvas.clear();
    const auto stats = engine.draw(generations, walked->first, view, canvas);
    QVERIFY(paintsSomething(canvas.image()));
    // Every kind of work counted together must stay within 16 × 160 × 120 = 307200.
    const quint64 work =
        stats.lines + stats.dots + stats.circles + stats.repeats + stats.skipped + stats.walked;
    const quint64 pixels = quint64(kDevice.width()) * quint64(kDevice.height());
    QVERIFY2(work <= 16 * pixels, qPrintable(QStringLiteral("%1 lines, %2 dots, %3 repeats, %4 "
                                                            "skipped, %5 walked")
                                                 .arg(stats.lines)
                                                 .arg(stats.dots)
                                                 .arg(stats.repeats)
                                                 .arg(stats.skipped)
                                                 .arg(stats.walked)));
}

void TestExpansion::overlapBeyondThePixelsIsRefused_data() {
    QTest::addColumn<double>("viewWidth");  // 0: fitted
    QTest::newRow("fitted") << 0.0;
    QTest::newRow("the root, 200 wide") << 200.0;
    QTest::newRow("the root, 20 wide") << 20.0;
}

// The flowering plant at 40 lays its branches and flowers, in colours drawn at random, over
// each other in every place: past the pixels times the depth, the measure or the
// drawing ends with the reason, the work done bounded by the pixels, never a hang.
void TestExpansion::overlapBeyondThePixelsIsRefused() {
    QFETCH(double, viewWidth);
    const int generations = 40;
    const auto walked = walkProgram(exampleLines("flowering-plant-run.orx"), false, 1);
    QVERIFY(walked);
    ExpansionEngine engine(walked->sequence, false, "\n\r", walked->angle, 7, kOriginX, kOriginY);
    QVERIFY(!engine.refusal(generations, walked->first));
    // Fitting needs the extent, and the extent itself is refused with the overlap reason, so no
    // box comes back.
    if (viewWidth == 0) {
        const auto box = engine.extent(generations, walked->first, 1e-6);
        QVERIFY(box.empty);
        QVERIFY(box.refused);
        QVERIFY2(box.refused->message.contains("overlap"), qPrintable(box.refused->message));
        return;
    }
    // A view `viewWidth` units across, centred a quarter of its width above the start: 200 wide
    // gives 0.8 pixels per unit, centred at (0, 50).
    const ExpansionView view = viewOf(0, viewWidth / 4, kDevice.width() / viewWidth);
    QVERIFY(!engine.viewRefusal(generations, walked->first, view, kDevice));
    Canvas canvas(kDevice.grownBy(QMargins(1, 1, 1, 1)));
    canvas.clear();
    const auto stats = engine.draw(generations, walked->first, view, canvas);
    QVERIFY(stats.refused);
    QVERIFY2(stats.refused->message.contains("overlap"), qPrintable(stats.refused->message));
    // The device's 19200 pixels are raised to 65536, so the ceiling is 65536 × 41 shapes and
    // parts.
    const quint64 pixels = std::max<quint64>(quint64(kDevice.width()) * kDevice.height(), 65536);
    QVERIFY(stats.parts + stats.lines + stats.circles <= pixels * (generations + 1));
}

void TestExpansion::refusalsAreTold_data() {
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<int>("generations");
    QTest::addColumn<double>("viewWidth");  // 0: the generation alone
    QTest::addColumn<QString>("reason");    // a word of the refusal; empty: none
    // A becomes 2FA, so each generation halves once more: 400 generations need 400 distinct
    // lengths, past the limit of 256 set below.
    QTest::newRow("more length states than the engine holds")
        << program("90", "5", "A", "2FA") << 400 << 0.0 << QStringLiteral("lengths");
    QTest::newRow("snowflake 20000")
        << exampleLines("koch-snowflake-run.orx") << 20000 << 0.0 << QStringLiteral("range");
    QTest::newRow("dragon 2100") << exampleLines("dragon-run.orx") << 2100 << 0.0
                                 << QStringLiteral("range");
    QTest::newRow("rows of 600") << program("90", "5", "A", "A[-F]fA[+F]fAfA") << 600 << 0.0
                                 << QStringLiteral("range");
    // 20000 generations of one rule stay within range and are not refused.
    QTest::newRow("one rule, 20000") << program("90", "5", "A", "+FA") << 20000 << 0.0 << QString();
    QTest::newRow("dragon 12, a view 1e-305 wide")
        << exampleLines("dragon-run.orx") << 12 << 1e-305 << QStringLiteral("small");
    QTest::newRow("dragon 12, a view 1e-300 wide")
        << exampleLines("dragon-run.orx") << 12 << 1e-300 << QStringLiteral("small");
    // About its start the dragon's parts are placed exactly, however deep.
    QTest::newRow("dragon 60, a view 1e-3 wide")
        << exampleLines("dragon-run.orx") << 60 << 1e-3 << QString();
    QTest::newRow("dragon 40, a view 1e-3 wide")
        << exampleLines("dragon-run.orx") << 40 << 1e-3 << QString();
}

// What cannot be drawn is refused at once with its reason; drawing it anyway paints nothing
// wrong and never throws.
void TestExpansion::refusalsAreTold() {
    QFETCH(QList<QByteArray>, lines);
    QFETCH(int, generations);
    QFETCH(double, viewWidth);
    QFETCH(QString, reason);
    const auto walked = walkProgram(lines, false, 1);
    QVERIFY(walked);
    ExpansionEngine engine(walked->sequence, false, "\n\r", walked->angle, 7, kOriginX, kOriginY);
    // A limit of 256 length states makes the 400 halvings above too many.
    engine.setLengthStateLimit(256);
    std::optional<ExpansionRefusal> refused = engine.refusal(generations, walked->first);
    // `view` is at least 100 units wide, while `tiny` has the requested width. A refused case is
    // still drawn, at the wider view, and one that is not refused is drawn at the requested one.
    const ExpansionView view = viewOf(0.5, 0.5, kDevice.width() / std::max(viewWidth, 100.0));
    const ExpansionView tiny = viewOf(0.5, 0.5, kDevice.width() / viewWidth);
    // The view is checked only when the generation alone is accepted, so the reason a row names is
    // the first that applies.
    if (!refused && viewWidth > 0)
        refused = engine.viewRefusal(generations, walked->first, tiny, kDevice);
    QCOMPARE(refused.has_value(), !reason.isEmpty());
    if (refused) QVERIFY2(refused->message.contains(reason), qPrintable(refused->message));
    if (!refused) QVERIFY(!engine.viewRefusal(generations, walked->first, view, kDevice));
    Canvas canvas(kDevice.grownBy(QMargins(1, 1, 1, 1)));
    std::atomic<bool> stop{false};
    ExpansionControl control;
    control.stop = &stop;
    quint64 told = 0;
    // After 200 progress reports the stop flag is raised, which ends both the draw and the extent.
    // The row passes if neither throws nor hangs.
    control.progress = [&](double) {
        if (++told > 200) stop = true;
    };
    engine.draw(generations, walked->first, refused ? view : tiny, canvas, control);
    engine.extent(generations, walked->first, 1e-6, &stop);
}

void TestExpansion::smallViewsDrawWhereThePartsArePlaced_data() {
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<bool>("runStep");
    QTest::addColumn<int>("generations");
    QTest::addColumn<int>("same");  // a generation with the same picture there; 0: refused
    // About its root the bush's parts are reached through first parts, which start where their
    // parent starts: rounding cannot move them, whatever the drawing's size (10^13 units).
    QTest::newRow("bush 40 about its root") << exampleLines("bush-runstep.orx") << true << 40 << 12;
    // The snowflake's last side comes home after two sides 10^19 units long.
    QTest::newRow("snowflake 40 about home")
        << exampleLines("koch-snowflake-run.orx") << false << 40 << 0;
}

// A view a few units wide of a deep generation is drawn wherever its parts can be placed to
// half a pixel, and refused where one in sight cannot be.
void TestExpansion::smallViewsDrawWhereThePartsArePlaced() {
    QFETCH(QList<QByteArray>, lines);
    QFETCH(bool, runStep);
    QFETCH(int, generations);
    QFETCH(int, same);
    const auto walked = walkProgram(lines, runStep, 1);
    QVERIFY(walked);
    // A view 6 units across, centred 3 units above the start, at 160 / 6 ≈ 26.7 pixels per unit.
    const ExpansionView view = viewOf(0, 3, kDevice.width() / 6.0);
    ExpansionEngine engine(walked->sequence, runStep, "\n\r", walked->angle, 7, kOriginX, kOriginY);
    std::optional<ExpansionRefusal> refused =
        engine.viewRefusal(generations, walked->first, view, kDevice);
    ExpansionEngine::Stats stats;
    const QImage deep = enginePicture(*walked, runStep, generations, view, &stats);
    if (!refused) refused = stats.refused;
    if (same == 0) {
        QVERIFY(refused);
        QVERIFY2(refused->message.contains("small"), qPrintable(refused->message));
        return;
    }
    QVERIFY2(!refused, qPrintable(refused ? refused->message : QString()));
    QVERIFY(paintsSomething(deep));
    // Where the parts can be placed, the deep generation must give exactly the picture of the
    // generation named in `same`.
    QCOMPARE(deep, enginePicture(*walked, runStep, same, view));
}

void TestExpansion::walkedSymbolsAreBoundedByTheirCount_data() {
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<int>("generations");
    // A part that saves states is taken whole only while the stack has room for them, so the
    // states the axiom saved first decide how much is walked.
    const QByteArray saved(300, '[');
    // From generation 34 on the parts save more states than the stack has left.
    for (int g : {34, 40})
        QTest::addRow("states saved before the parts, %d", g)
            << program("90", "5", (saved + "A").constData(), "[FA]FA") << g;
    QTest::newRow("states saved between the parts")
        << program("90", "5", (saved + "A[A[A[[[[[[[[[[A").constData(), "[FA]FA") << 40;
    QTest::newRow("homes") << program("90", "5", "A", "F[+A]H-A") << 12;
    QTest::newRow("brackets that do not balance") << program("90", "5", "A", "F[+A-A") << 10;
}

// The count of symbols to walk one by one, which a refusal compares with its limit, is never
// below what a walk that paints nothing then takes one by one.
void TestExpansion::walkedSymbolsAreBoundedByTheirCount() {
    QFETCH(QList<QByteArray>, lines);
    QFETCH(int, generations);
    const auto walked = walkProgram(lines, false, 1);
    QVERIFY(walked);
    ExpansionEngine engine(walked->sequence, false, "\n\r", walked->angle, 7, kOriginX, kOriginY);
    // A limit of 0 makes every program refused, so the message always carries the count to be read
    // below.
    const std::optional<ExpansionRefusal> refused = engine.refusal(generations, walked->first, 0);
    QVERIFY(refused);
    const QRegularExpressionMatch count =
        QRegularExpression(QStringLiteral("^(\\d+) of its symbols")).match(refused->message);
    QVERIFY2(count.hasMatch(), qPrintable(refused->message));
    Canvas canvas(kDevice.grownBy(QMargins(1, 1, 1, 1)));
    canvas.clear();
    // Far from the drawing, where nothing is opened to be painted.
    const auto stats = engine.draw(generations, walked->first, viewOf(1e6, 1e6, 1), canvas);
    QVERIFY(stats.walked > 0);
    QVERIFY2(stats.walked <= count.captured(1).toULongLong(),
             qPrintable(QString::number(stats.walked) + " > " + count.captured(1)));
}

void TestExpansion::extentIsTheWalks_data() {
    QTest::addColumn<int>("example");
    // The first four examples, without the flowering plant.
    for (int e = 0; e < 4; ++e) QTest::newRow(kExamples[e].file) << e;
}

void TestExpansion::extentIsTheWalks() {
    QFETCH(int, example);
    const Example& e = kExamples[example];
    const auto walked = walkExample(QString::fromLatin1(e.file), e.runStep, e.generations);
    QVERIFY(walked);
    ExpansionEngine engine(walked->sequence, e.runStep, "\n\r", walked->angle, 7, kOriginX,
                           kOriginY);
    const auto box = engine.extent(e.generations, walked->first, 1e-6);
    QVERIFY(!box.empty);
    // The walk's own positions are 32-bit floats.
    const double slack = 1e-3 * std::max(walked->right - walked->left, 1.0);
    QVERIFY(std::abs(box.left - walked->left) < slack);
    QVERIFY(std::abs(box.right - walked->right) < slack);
    QVERIFY(std::abs(box.bottom - walked->bottom) < slack);
    QVERIFY(std::abs(box.top - walked->top) < slack);
}

void TestExpansion::lineBreaksAreRefused() {
    const QByteArray lf("\n"), cr("\r");
    // Under RunStep, L makes a line feed and A makes a carriage return. Generation 1 is accepted,
    // and generation 2 is refused.
    ExpansionEngine both({{'L', "F" + lf + "B"}, {'A', cr}, {'B', "A"}}, true, "\n\r", 90, 1,
                         kOriginX, kOriginY);
    QVERIFY(!both.refusal(1, PenState()));  // the carriage return comes in the second
    QVERIFY(both.refusal(2, PenState()));
    // A line feed alone, repeated for 20 generations, is accepted.
    ExpansionEngine one({{'L', "A"}, {'A', "F" + lf + "A"}}, true, "\n\r", 90, 1, kOriginX,
                        kOriginY);
    QVERIFY(!one.refusal(20, PenState()));
    // Under Run, a line feed followed by a carriage return in one rule is accepted.
    ExpansionEngine byRun({{'L', "A"}, {'A', "F" + lf + cr + "A"}}, false, "\n\r", 90, 1, kOriginX,
                          kOriginY);
    QVERIFY(!byRun.refusal(20, PenState()));
}

void TestExpansion::topStandsForAString_data() {
    QTest::addColumn<int>("example");
    QTest::addColumn<int>("grown");    // generations held as a string
    QTest::addColumn<int>("further");  // generations grown from it by the engine
    QTest::newRow("dragon 5, then 6 more") << 0 << 5 << 6;
    QTest::newRow("bush 2, then 2 more (RunStep)") << 1 << 2 << 2;
    QTest::newRow("Koch island 1, then 2 more (RunStep)") << 2 << 1 << 2;
}

// A top symbol standing for generation n's string, grown k + 1 generations, draws generation
// n + k, with the pen generation n + k starts with.
void TestExpansion::topStandsForAString() {
    QFETCH(int, example);
    QFETCH(int, grown);
    QFETCH(int, further);
    const Example& e = kExamples[example];
    const auto walked = walkExample(QString::fromLatin1(e.file), e.runStep, grown + further);
    QVERIFY(walked);
    // Grows "L" `grown` times into generation n's string. setTop then lets the symbol '\x01' stand
    // for that whole string in `topped`.
    const Morphism morphism(walked->sequence);
    QByteArray string("L");
    for (int g = 0; g < grown; ++g) string = morphism.apply(string);
    ExpansionEngine whole(walked->sequence, e.runStep, "\n\r", walked->angle, 7, kOriginX,
                          kOriginY);
    ExpansionEngine topped(walked->sequence, e.runStep, "\n\r", walked->angle, 7, kOriginX,
                           kOriginY);
    topped.setTop('\x01', string);
    // The pen that generation `grown` starts with, taken from the engine without a top.
    const PenState start = whole.passStart(grown, walked->first);
    QVERIFY(!topped.refusal(further + 1, start));
    const double w = walked->right - walked->left, h = walked->top - walked->bottom;
    const ExpansionView view = viewOf(
        (walked->left + walked->right) / 2, (walked->top + walked->bottom) / 2,
        0.9 * std::min(kDevice.width() / std::max(w, 1.0), kDevice.height() / std::max(h, 1.0)));
    Canvas expected(kDevice.grownBy(QMargins(1, 1, 1, 1))), drawn(expected.outerSize());
    expected.clear();
    drawn.clear();
    whole.draw(grown + further, walked->first, view, expected);
    // For the dragon, 5 then 6 more: `topped` draws 7 generations from the top, and `whole` draws
    // 11.
    topped.draw(further + 1, start, view, drawn);
    // Only programs without random numbers can match pixel for pixel.
    QVERIFY(walked->randomFree);
    QVERIFY(paintsSomething(drawn.image()));
    QCOMPARE(drawn.image(), expected.image());
}

void TestExpansion::deepGenerations_data() {
    QTest::addColumn<int>("example");
    QTest::addColumn<int>("generations");
    QTest::addColumn<bool>("fewSegments");
    QTest::newRow("dragon 40 whole") << 0 << 40 << false;
    QTest::newRow("dragon 40, a few segments") << 0 << 40 << true;
    QTest::newRow("bush 30, a few segments") << 1 << 30 << true;
}

// Generations of 10^12 and 10^27 symbols draw where the drawing is, in little memory.
void TestExpansion::deepGenerations() {
    QFETCH(int, example);
    QFETCH(int, generations);
    QFETCH(bool, fewSegments);
    const Example& e = kExamples[example];
    const auto walked = walkExample(QString::fromLatin1(e.file), e.runStep, 1);
    QVERIFY(walked);
    ExpansionEngine engine(walked->sequence, e.runStep, "\n\r", walked->angle, 7, kOriginX,
                           kOriginY);
    QVERIFY(!engine.refusal(generations, walked->first));
    // Close to where the drawing starts, which every drawing here passes through.
    ExpansionView view = viewOf(walked->first.base * 2, walked->first.base * 2,
                                kDevice.width() / (10 * walked->first.base));
    if (!fewSegments) {
        const auto box = engine.extent(generations, walked->first, 1e-6);
        QVERIFY(!box.empty);
        const double w = box.right - box.left, h = box.top - box.bottom;
        view = viewOf((box.left + box.right) / 2, (box.top + box.bottom) / 2,
                      0.9 * std::min(kDevice.width() / w, kDevice.height() / h));
    }
    Canvas canvas(kDevice.grownBy(QMargins(1, 1, 1, 1)));
    canvas.clear();
    const auto stats = engine.draw(generations, walked->first, view, canvas);
    QVERIFY(paintsSomething(canvas.image()));
    QVERIFY(stats.lines + stats.dots > 0);
    // The process's peak must stay under 200 × 1024 kilobytes.
    QVERIFY2(peakKilobytes() < 200 * 1024, qPrintable(QString::number(peakKilobytes())));
}

QTEST_GUILESS_MAIN(TestExpansion)
#include "test_expansion.moc"
