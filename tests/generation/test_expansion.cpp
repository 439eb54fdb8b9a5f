// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "generation/expansion.h"
#include "tests/render/likeness.h"
#include "tests/support/corefixture.h"
#include "turtle/palette.h"

#include <QFile>
#include <QtTest>

#include <sys/resource.h>

#include <cmath>
#include <memory>
#include <random>

using namespace ortix;
using ortix::test::Core;

Q_DECLARE_METATYPE(ortix::ExpansionView)

namespace {

// A line or ellipse as a canvas was asked to paint it, with the settings then in force.
struct Painted {
    bool line;
    float x1, y1, x2, y2;  // a circle: centre, radius in x2, aspect in y2
    QColor color;
    qint16 width;
    DrawStyle style;
    FillStyle fill;
    QColor fillColor;
};

class Recorder final : public CanvasObserver {
public:
    std::vector<Painted> painted;
    void lineDrawn(const Canvas& c, float x1, float y1, float x2, float y2,
                   const QColor& color) override {
        if (c.drawMode() == DrawMode::CopyPen)
            painted.push_back({true, x1, y1, x2, y2, color, c.drawWidth(), c.drawStyle(),
                               c.fillStyle(), c.fillColor()});
    }
    void circleDrawn(const Canvas& c, float x, float y, float radius, const QColor& color,
                     float aspect) override {
        if (c.drawMode() == DrawMode::CopyPen)
            painted.push_back({false, x, y, radius, aspect, color, c.drawWidth(), c.drawStyle(),
                               c.fillStyle(), c.fillColor()});
    }
};

constexpr float kOriginX = 320.5f;  // the designed canvas's origin
constexpr qint16 kOriginY = 416;
const QSize kDevice(160, 120);

// One sample program grown by the window's own walk, its last pass recorded.
struct Walked {
    std::vector<Replacement> sequence;
    double angle = 0;
    PenState first;
    std::vector<Painted> painted;
    bool randomFree = true;
    double left = 1e300, right = -1e300, bottom = 1e300, top = -1e300;
};

std::unique_ptr<Walked> walkExample(const QString& name, bool runStep, int generations) {
    QFile file(QStringLiteral(ORTIX_SOURCE_DIR "/examples/") + name);
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    QByteArray text = file.readAll();
    text.replace('\n', "");
    const QList<QByteArray> lines = text.split('\r');
    auto core = std::make_unique<Core>();
    core->pump.symbolsPerSlice = 1 << 20;
    const Field fields[6] = {Field::Angle, Field::Base,  Field::Axiom,
                             Field::Rule1, Field::Rule2, Field::Rule3};
    for (int i = 0; i < 6; ++i) core->lsystem.fieldChanged(fields[i], lines.value(i));
    auto walked = std::make_unique<Walked>();
    walked->angle = core->lsystem.Angle;
    walked->first.base = core->lsystem.Base;
    walked->sequence = core->lsystem.generationSequence(runStep);
    Recorder recorder;
    for (int g = 1; g <= generations; ++g) {
        if (g == generations) core->canvas.setObserver(&recorder);
        if (runStep ? core->lsystem.runStep() : core->lsystem.run()) return nullptr;
    }
    core->canvas.setObserver(nullptr);
    for (char c : core->lsystem.CurrentString)
        if (c == 'c' || c == 'o' || c == 'q' || c == 'Q' || c == 'u' || c == 'g' || c == 'G')
            walked->randomFree = false;
    walked->painted = std::move(recorder.painted);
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

// Paints recorded shapes on a fresh canvas of the device's size; `toDevice` maps their points.
template <typename Map>
QImage paint(const std::vector<Painted>& painted, bool withCircles, double scale, Map toDevice) {
    Canvas canvas(kDevice.grownBy(QMargins(1, 1, 1, 1)));
    canvas.clear();
    for (const Painted& p : painted) {
        canvas.setDrawWidth(p.width);
        canvas.setDrawStyle(p.style);
        canvas.setFillStyle(p.fill);
        canvas.setFillColor(p.fillColor);
        const QPointF a = toDevice(p.x1, p.y1);
        if (p.line) {
            const QPointF b = toDevice(p.x2, p.y2);
            canvas.line(float(a.x()), float(a.y()), float(b.x()), float(b.y()), p.color);
        } else if (withCircles) {
            canvas.circle(float(a.x()), float(a.y()), float(p.x2 * scale), p.color, p.y2);
        }
    }
    return canvas.image().copy();
}

QImage walkPicture(const Walked& walked, const ExpansionView& v) {
    return paint(walked.painted, walked.randomFree, v.scale, [&](float px, float py) {
        const double x = double(px) - kOriginX, y = double(kOriginY) - double(py);
        return QPointF((x - v.centreX) * v.scale + v.deviceX,
                       v.deviceY - (y - v.centreY) * v.scale);
    });
}

QImage enginePicture(const Walked& walked, bool runStep, int generations, const ExpansionView& v,
                     ExpansionEngine::Stats* stats = nullptr) {
    ExpansionEngine engine(walked.sequence, runStep, QByteArray("\n\r"), walked.angle, 7, kOriginX,
                           kOriginY);
    Canvas canvas(kDevice.grownBy(QMargins(1, 1, 1, 1)));
    Recorder recorder;
    canvas.setObserver(&recorder);
    const auto s = engine.draw(generations, walked.first, v, canvas);
    canvas.setObserver(nullptr);
    if (stats) *stats = s;
    return paint(recorder.painted, walked.randomFree, 1.0,
                 [](float x, float y) { return QPointF(x, y); });
}

ExpansionView viewOf(double cx, double cy, double scale) {
    return {cx, cy, scale, kDevice.width() / 2.0, kDevice.height() / 2.0};
}

struct Example {
    const char* file;
    bool runStep;
    int generations;
};
constexpr Example kExamples[] = {
    {"dragon-run.orx", false, 11},         {"bush-runstep.orx", true, 4},
    {"koch-island-runstep.orx", true, 3},  {"koch-snowflake-run.orx", false, 4},
    {"flowering-plant-run.orx", false, 4}, {"vine-arcs-run.orx", false, 5},
};

// Pixels coloured in `walk` that are background in `engine`.
qint64 uncovered(const QImage& walk, const QImage& engine) {
    const QRgb white = qRgb(255, 255, 255);
    qint64 n = 0;
    for (int y = 0; y < walk.height(); ++y)
        for (int x = 0; x < walk.width(); ++x)
            if ((walk.pixel(x, y) | 0xFF000000u) != white &&
                (engine.pixel(x, y) | 0xFF000000u) == white)
                ++n;
    return n;
}

bool paintsSomething(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) | 0xFF000000u) != qRgb(255, 255, 255)) return true;
    return false;
}

qint64 peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

class TestExpansion : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void summaries_data();
    void summaries();
    void lengthStates_data();
    void lengthStates();
    void againstTheWalk_data();
    void againstTheWalk();
    void detailNeverDropsAPixel_data();
    void detailNeverDropsAPixel();
    void extentIsTheWalks_data();
    void extentIsTheWalks();
    void lineBreaksAreRefused();
    void topStandsForAString_data();
    void topStandsForAString();
    void deepGenerations_data();
    void deepGenerations();
};

void TestExpansion::summaries_data() {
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
    QTest::newRow("Koch side of Koch sides")
        << QByteArray("F=F+F--F+F") << 60.0 << 2 << true << 0.0 << 90.0 << 0.0
        << path({{0, 0}, {0, 10}, {0, 80}, {0, 90}}) << 90.0 << 0;
    QTest::newRow("Koch side") << QByteArray("F+F--F+F") << 60.0 << 1 << true << 0.0 << 30.0 << 0.0
                               << path({{0, 0}, {0, 10}, {-std::sqrt(75.0), 15}, {0, 20}, {0, 30}})
                               << 30.0 << 0;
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
    QTest::newRow("halved") << QByteArray("2F") << 90.0 << 1 << true << 0.0 << 5.0 << 0.0
                            << path({{0, 0}, {0, 5}}) << 5.0 << 0;
    const double third = double(float(10.0 / 3));
    QTest::newRow("third then restored")
        << QByteArray("3FbF") << 90.0 << 1 << true << 0.0 << third + 10.0 << 0.0
        << path({{0, 0}, {0, third}, {0, third + 10}}) << third + 10.0 << 0;
    QTest::newRow("quarter") << QByteArray("4F4F") << 90.0 << 1 << true << 0.0 << 2.5 + 0.625 << 0.0
                             << path({{0, 0}, {0, 3.125}}) << 3.125 << 0;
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
    ExpansionEngine engine({{'L', "A"}, {ofF ? 'F' : 'A', ofF ? rule.mid(2) : rule}}, false, "\n\r",
                           angle, 1, kOriginX, kOriginY);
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
    QTest::newRow("2 saves and halves")
        << QByteArray("2") << 30.0 << qint16(0) << 15.0 << qint16(30);
    QTest::newRow("b restores the rounded length")
        << QByteArray("2b") << 7.5 << qint16(0) << 8.0 << qint16(8);
    QTest::newRow("2 2 b gives half")
        << QByteArray("22b") << 30.0 << qint16(0) << 15.0 << qint16(15);
    QTest::newRow("b before any division")
        << QByteArray("b") << 30.0 << qint16(0) << 0.0 << qint16(0);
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
    QCOMPARE(engine.baseState(s.baseOut).base, baseOut);
    QCOMPARE(engine.baseState(s.baseOut).saved, savedOut);
}

void TestExpansion::againstTheWalk_data() {
    QTest::addColumn<int>("example");
    QTest::addColumn<ExpansionView>("view");
    std::mt19937 pick(2026);
    for (int e = 0; e < int(std::size(kExamples)); ++e) {
        const auto walked = walkExample(QString::fromLatin1(kExamples[e].file),
                                        kExamples[e].runStep, kExamples[e].generations);
        QVERIFY(walked);
        const double w = walked->right - walked->left, h = walked->top - walked->bottom;
        const double cx = (walked->left + walked->right) / 2,
                     cy = (walked->top + walked->bottom) / 2;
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
    static std::map<int, std::unique_ptr<Walked>> walks;
    const Example& e = kExamples[example];
    auto& walked = walks[example];
    if (!walked) walked = walkExample(QString::fromLatin1(e.file), e.runStep, e.generations);
    QVERIFY(walked);
    const QImage walk = walkPicture(*walked, view);
    const QImage engine = enginePicture(*walked, e.runStep, e.generations, view);
    const auto alike = test::likeness(walk, engine);
    if (alike.strayShare > 0.002 || alike.closeShare < 0.97) {
        walk.save(QStringLiteral("/tmp/expansion-walk.png"));
        engine.save(QStringLiteral("/tmp/expansion-engine.png"));
    }
    QVERIFY2(alike.strayShare <= 0.002, qPrintable(QString::number(alike.strayShare)));
    QVERIFY2(alike.closeShare >= 0.97, qPrintable(QString::number(alike.closeShare)));
}

void TestExpansion::detailNeverDropsAPixel_data() {
    QTest::addColumn<int>("example");
    QTest::addColumn<int>("generations");
    QTest::addColumn<double>("shrink");
    QTest::newRow("dragon 12, small") << 0 << 12 << 0.2;
    QTest::newRow("bush 4, small") << 1 << 4 << 0.02;
    QTest::newRow("Koch island 3, small") << 2 << 3 << 0.05;
    QTest::newRow("snowflake 4, small") << 3 << 4 << 0.1;
}

// Every pixel the walk colours, the engine colours too, where most of the drawing is below
// half a pixel.
void TestExpansion::detailNeverDropsAPixel() {
    QFETCH(int, example);
    QFETCH(int, generations);
    QFETCH(double, shrink);
    const Example& e = kExamples[example];
    const auto walked = walkExample(QString::fromLatin1(e.file), e.runStep, generations);
    QVERIFY(walked);
    const double w = walked->right - walked->left, h = walked->top - walked->bottom;
    const ExpansionView view = viewOf(
        (walked->left + walked->right) / 2, (walked->top + walked->bottom) / 2,
        shrink * std::min(kDevice.width() / std::max(w, 1.0), kDevice.height() / std::max(h, 1.0)));
    ExpansionEngine::Stats stats;
    const QImage engine = enginePicture(*walked, e.runStep, generations, view, &stats);
    QVERIFY(stats.dots > 0);
    const QImage walk = walkPicture(*walked, view);
    if (uncovered(walk, engine)) {
        walk.save(QStringLiteral("/tmp/expansion-walk.png"));
        engine.save(QStringLiteral("/tmp/expansion-engine.png"));
    }
    QCOMPARE(uncovered(walk, engine), 0);
}

void TestExpansion::extentIsTheWalks_data() {
    QTest::addColumn<int>("example");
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
    ExpansionEngine both({{'L', "F" + lf + "B"}, {'A', cr}, {'B', "A"}}, true, "\n\r", 90, 1,
                         kOriginX, kOriginY);
    QVERIFY(!both.refusal(1, PenState()));  // the carriage return comes in the second
    QVERIFY(both.refusal(2, PenState()));
    ExpansionEngine one({{'L', "A"}, {'A', "F" + lf + "A"}}, true, "\n\r", 90, 1, kOriginX,
                        kOriginY);
    QVERIFY(!one.refusal(20, PenState()));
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
    const Morphism morphism(walked->sequence);
    QByteArray string("L");
    for (int g = 0; g < grown; ++g) string = morphism.apply(string);
    ExpansionEngine whole(walked->sequence, e.runStep, "\n\r", walked->angle, 7, kOriginX,
                          kOriginY);
    ExpansionEngine topped(walked->sequence, e.runStep, "\n\r", walked->angle, 7, kOriginX,
                           kOriginY);
    topped.setTop('\x01', string);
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
    topped.draw(further + 1, start, view, drawn);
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
    QVERIFY2(peakKilobytes() < 200 * 1024, qPrintable(QString::number(peakKilobytes())));
}

QTEST_GUILESS_MAIN(TestExpansion)
#include "test_expansion.moc"
