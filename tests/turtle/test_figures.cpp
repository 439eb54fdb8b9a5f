// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tests/support/corefixture.h"
#include "turtle/figures.h"
#include "turtle/palette.h"

#include <QtTest>

#include <cmath>
#include <deque>
#include <vector>

using namespace ortix;
using ortix::test::Core;
using ortix::test::ScriptedPump;

namespace {

// Checks how the turtle's figures come out: S-curves, arcs, flowers and leaves, and what each
// leaves behind on the canvas, turtle and stack. Most tests build a Core, whose ScriptedPump
// carries out one symbol per slice, attach a Recorder that keeps every line and circle with the
// canvas settings of that moment, and then either run symbols through a drawing pass or call
// Figures directly. FixedRandom stands in for the random source where a test needs a known draw or
// a count of reseeds. The Recorder is always declared after the Core, so it is destroyed first and
// detaches itself while the canvas still exists.
struct DrawnCircle {
    QPointF centre;
    float radius;
    QColor outline;
    float aspect;
    qint16 width;
    DrawStyle style;
    FillStyle fillStyle;
    QColor fill;
};

// One lineDrawn call: the endpoints and the pen width in force; the colour argument is not kept.
struct DrawnLine {
    QPointF from, to;
    qint16 width;
};

// Keeps every line and circle the canvas is asked to draw, with the settings in force.
class Recorder : public CanvasObserver {
public:
    // Attaching happens in the constructor and detaching in the destructor, so the canvas must
    // outlive the Recorder.
    explicit Recorder(Canvas& canvas) : m_canvas(canvas) { canvas.setObserver(this); }
    ~Recorder() override { m_canvas.setObserver(nullptr); }
    // A copy would detach the observer when it was destroyed, leaving the original recording
    // nothing.
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    std::vector<DrawnCircle> circles;
    std::vector<DrawnLine> lines;

    // The width is read from the canvas at the moment of the call, so a test sees the width each
    // line was really drawn with.
    void lineDrawn(const Canvas& c, float x1, float y1, float x2, float y2,
                   const QColor&) override {
        lines.push_back({QPointF(x1, y1), QPointF(x2, y2), c.drawWidth()});
    }
    // Style, fill style and fill colour are read at the call too, which lets flowerShape tell the
    // solid first dot from the dotted ones.
    void circleDrawn(const Canvas& c, float x, float y, float radius, const QColor& outline,
                     float aspect) override {
        circles.push_back({QPointF(x, y), radius, outline, aspect, c.drawWidth(), c.drawStyle(),
                           c.fillStyle(), c.fillColor()});
    }

private:
    Canvas& m_canvas;
};

// Hands out the numbers it is given, then repeats the last; counts reseeds.
class FixedRandom : public RandomSource {
public:
    // Handed out front first; with {0.5} queued, every draw of a figure returns 0.5, and an empty
    // queue gives 0.
    std::deque<float> values;
    float last = 0.0f;
    int reseeds = 0;
    float next() override {
        if (!values.empty()) {
            last = values.front();
            values.pop_front();
        }
        return last;
    }
    // Counting only, without touching the queued values, so a test keeps its fixed draws and can
    // still check that a figure reseeded.
    void reseedFromTimeOfDay() override { ++reseeds; }
};

// The largest float below 1, to probe the top of a random range: 0.99999994 × 15 truncates to 14,
// not 15.
constexpr float kLargestBelowOne = 0.99999994f;

// Tolerance is per axis, not a distance.
bool near(QPointF a, QPointF b, double eps = 1e-3) {
    return std::abs(a.x() - b.x()) < eps && std::abs(a.y() - b.y()) < eps;
}

// Any symbol other than u and q maps to Large, so 'Q' does.
FlowerSize flowerOf(char symbol) {
    return symbol == 'u'   ? FlowerSize::Small
           : symbol == 'q' ? FlowerSize::Medium
                           : FlowerSize::Large;
}

}  // namespace

class TestFigures : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The end point and heading are the same for Base 7, 30 and 500 and after halving or
    // quartering it, so the S-curve's size does not follow Base.
    void sCurves_data() {
        QTest::addColumn<QByteArray>("symbols");
        QTest::addColumn<double>("base");
        QTest::addColumn<double>("x");
        QTest::addColumn<float>("heading");
        QTest::newRow("p bends left first") << QByteArray("p") << 30.0 << -13.38 << 310.0f;
        QTest::newRow("P bends right first") << QByteArray("P") << 30.0 << 13.38 << 50.0f;
        QTest::newRow("p with Base 7") << QByteArray("p") << 7.0 << -13.38 << 310.0f;
        QTest::newRow("P with Base 500") << QByteArray("P") << 500.0 << 13.38 << 50.0f;
        QTest::newRow("p after halving Base") << QByteArray("2p") << 30.0 << -13.38 << 310.0f;
        QTest::newRow("P after quartering Base") << QByteArray("4P") << 30.0 << 13.38 << 50.0f;
    }
    // From home at (320.5, 416) the curve ends 40.55 up in turtle units, which is 416 − 40.55 on
    // the canvas, since the turtle's Y grows upward.
    void sCurves() {
        QFETCH(QByteArray, symbols);
        QFETCH(double, base);
        QFETCH(double, x);
        QFETCH(float, heading);
        Core core;
        core.lsystem.Base = base;
        Recorder recorder(core.canvas);
        core.draw(symbols);
        const Turtle& t = core.lsystem.turtle;
        QVERIFY2(std::abs(t.TurtleX - x) < 0.005, qPrintable(QString::number(t.TurtleX)));
        QVERIFY2(std::abs(t.TurtleY - 40.55) < 0.005, qPrintable(QString::number(t.TurtleY)));
        QCOMPARE(t.Heading, heading);
        QCOMPARE(recorder.lines.size(), std::size_t(22));
        // The curve is drawn from the turtle's place on, line joining line.
        QVERIFY(near(recorder.lines.front().from, {320.5, 416}));
        for (std::size_t i = 1; i < recorder.lines.size(); ++i)
            QCOMPARE(recorder.lines[i].from, recorder.lines[i - 1].to);
        QVERIFY(near(recorder.lines.back().to, {320.5 + x, 416 - 40.55}, 0.005));
    }

    // Heading 310 after p, then back to 360 rather than 0; a Y above 60 shows the second curve
    // carries on upward instead of undoing the first.
    void pThenPComesBackToTheStartingDirection() {
        Core core;
        core.draw("pP");
        QCOMPARE(core.lsystem.turtle.Heading, 360.0f);
        QVERIFY(core.lsystem.turtle.TurtleY > 60.0f);
    }

    // Segments go by whole 5-degree steps: 12 gives 2, 5 gives 1, 4, 0 and −10 give none; a left
    // arc from heading 0 wraps to 360 − 5 × segments, such as 350.
    void arcs_data() {
        QTest::addColumn<bool>("left");
        QTest::addColumn<float>("degrees");
        QTest::addColumn<int>("segments");
        QTest::addColumn<float>("heading");
        QTest::newRow("left 12 degrees: 2 segments") << true << 12.0f << 2 << 350.0f;
        QTest::newRow("left 4 degrees: nothing") << true << 4.0f << 0 << 0.0f;
        QTest::newRow("left 5 degrees: 1 segment") << true << 5.0f << 1 << 355.0f;
        QTest::newRow("right 12 degrees: 2 segments") << false << 12.0f << 2 << 10.0f;
        QTest::newRow("right 0 degrees: nothing") << false << 0.0f << 0 << 0.0f;
        QTest::newRow("right -10 degrees: nothing") << false << -10.0f << 0 << 0.0f;
    }
    void arcs() {
        QFETCH(bool, left);
        QFETCH(float, degrees);
        QFETCH(int, segments);
        QFETCH(float, heading);
        Core core;
        Recorder recorder(core.canvas);
        Figures& f = core.lsystem.figures;
        left ? f.ArcLeft(20, degrees) : f.ArcRight(20, degrees);
        const Turtle& t = core.lsystem.turtle;
        QCOMPARE(int(recorder.lines.size()), segments);
        QCOMPARE(t.Heading, heading);
        if (segments == 0) {
            QCOMPARE(t.TurtleX, 0.0f);
            QCOMPARE(t.TurtleY, 0.0f);
            return;
        }
        // Each segment is a 5-degree arc of radius 20 long, the first straight up.
        const double length = 20 * 6.28318530716 / 72;
        for (const DrawnLine& l : recorder.lines) {
            const QPointF d = l.to - l.from;
            QVERIFY(std::abs(std::hypot(d.x(), d.y()) - length) < 1e-4);
        }
        const DrawnLine& first = recorder.lines.front();
        // Straight up on the canvas means Y drops by one length.
        QVERIFY(near(first.to, first.from - QPointF(0, length)));
    }

    // The 43 circles are 3 rings of 7 dots, each dot drawn as a pair of circles, so 14 per ring,
    // plus the ellipse last; ring starts are at 0, 14 and 28, on the anchor's row.
    void firstDotOfEachRing_data() {
        QTest::addColumn<char>("symbol");
        QTest::addColumn<QPointF>("ring1");
        QTest::addColumn<QPointF>("ring2");
        QTest::addColumn<QPointF>("ring3");
        QTest::newRow("u") << 'u' << QPointF(96, 100) << QPointF(98, 100) << QPointF(100, 100);
        QTest::newRow("q") << 'q' << QPointF(98, 100) << QPointF(102, 100) << QPointF(106, 100);
        QTest::newRow("Q") << 'Q' << QPointF(89, 100) << QPointF(98, 100) << QPointF(107, 100);
    }
    void firstDotOfEachRing() {
        QFETCH(char, symbol);
        QFETCH(QPointF, ring1);
        QFETCH(QPointF, ring2);
        QFETCH(QPointF, ring3);
        Core core;
        Recorder recorder(core.canvas);
        core.lsystem.figures.DrawFlower(flowerOf(symbol), 100, 100);
        QCOMPARE(recorder.circles.size(), std::size_t(43));
        QVERIFY(near(recorder.circles[0].centre, ring1));
        QVERIFY(near(recorder.circles[14].centre, ring2));
        QVERIFY(near(recorder.circles[28].centre, ring3));
    }

    // Index 2 is the second dot of the first ring; index 14 × ring + 6 is the fourth dot of each
    // ring, with a tolerance of 0.044, 0.088 and 0.132 that grows with the ring.
    void secondDotOfTheMediumFlower() {
        Core core;
        Recorder recorder(core.canvas);
        core.lsystem.figures.DrawFlower(FlowerSize::Medium, 100, 100);
        QVERIFY(near(recorder.circles[2].centre, {97.012, 101.725}));
        // The fourth dot of every ring lies where the rings touch.
        for (std::size_t ring = 0; ring < 3; ++ring)
            QVERIFY(near(recorder.circles[14 * ring + 6].centre, {94, 100},
                         0.011 * 4.0 * double(ring + 1)));
    }

    // With the anchor at (320, 416), the ellipse sits at +10, +12 for u and +12, +15 for q and Q;
    // only Q outlines it solid.
    void flowerShape_data() {
        QTest::addColumn<char>("symbol");
        QTest::addColumn<float>("dotRadius");
        QTest::addColumn<QPointF>("ellipseCentre");
        QTest::addColumn<float>("ellipseRadius");
        QTest::addColumn<float>("aspect");
        QTest::addColumn<DrawStyle>("ellipseStyle");
        // At home the anchor (320.5, 416) is passed as (320, 416).
        QTest::newRow("u") << 'u' << 2.0f << QPointF(330, 428) << 7.0f << 0.2f << DrawStyle::Dotted;
        QTest::newRow("q") << 'q' << 4.0f << QPointF(332, 431) << 10.0f << 0.3f
                           << DrawStyle::Dotted;
        QTest::newRow("Q") << 'Q' << 9.0f << QPointF(332, 431) << 15.0f << 0.3f << DrawStyle::Solid;
    }
    void flowerShape() {
        QFETCH(char, symbol);
        QFETCH(float, dotRadius);
        QFETCH(QPointF, ellipseCentre);
        QFETCH(float, ellipseRadius);
        QFETCH(float, aspect);
        QFETCH(DrawStyle, ellipseStyle);
        Core core;
        // A width of 10 set beforehand proves the dots are drawn at width 1 and that the flower
        // leaves the pen at 1.
        core.canvas.setDrawWidth(10);
        Recorder recorder(core.canvas);
        core.draw(QByteArray(1, symbol));
        const auto& c = recorder.circles;
        QCOMPARE(c.size(), std::size_t(43));
        // In each pair the first circle is filled with palette colour 0 at width 1, solid only for
        // the very first dot, and the second is a dotted outline in the fore colour.
        for (std::size_t i = 0; i < 42; i += 2) {
            QCOMPARE(c[i].centre, c[i + 1].centre);
            QCOMPARE(c[i].radius, dotRadius);
            QCOMPARE(c[i + 1].radius, dotRadius);
            QCOMPARE(c[i].aspect, 1.0f);
            QCOMPARE(c[i].width, qint16(1));
            QCOMPARE(c[i].fill, PaletteColor(0));
            QCOMPARE(c[i].fillStyle, FillStyle::Solid);
            QCOMPARE(c[i].style, i == 0 ? DrawStyle::Solid : DrawStyle::Dotted);
            QCOMPARE(c[i + 1].style, DrawStyle::Dotted);
            QCOMPARE(c[i + 1].outline, core.canvas.foreColor());
        }
        const DrawnCircle& e = c.back();
        QCOMPARE(e.centre, ellipseCentre);
        QCOMPARE(e.radius, ellipseRadius);
        QCOMPARE(e.aspect, aspect);
        QCOMPARE(e.outline, PaletteColor(2));
        QCOMPARE(e.fill, PaletteColor(2));
        QCOMPARE(e.fillStyle, FillStyle::Solid);
        QCOMPARE(e.style, ellipseStyle);
        // One yield for one symbol: all 43 circles are drawn inside a single slice.
        QCOMPARE(core.pump.yields, 1);  // drawn whole within its symbol
        QCOMPARE(core.canvas.drawWidth(), qint16(1));
        QCOMPARE(core.canvas.drawStyle(), DrawStyle::Solid);
        QCOMPARE(core.canvas.fillStyle(), FillStyle::Solid);
        QCOMPARE(core.canvas.fillColor(), PaletteColor(2));
        // The ellipse is green on the canvas, and wide and flat.
        const QImage image = core.canvas.image();
        const QPoint centre = ellipseCentre.toPoint();
        // Half the ellipse's height is radius × aspect, truncated: 15 × 0.3 = 4.5 gives 4 for Q,
        // so 6 pixels below the centre lies outside it and stays white.
        const int halfHeight = int(ellipseRadius * aspect);
        QCOMPARE(QColor(image.pixel(centre)), PaletteColor(2));
        QCOMPARE(QColor(image.pixel(centre + QPoint(int(ellipseRadius) - 2, 0))), PaletteColor(2));
        QCOMPARE(QColor(image.pixel(centre + QPoint(0, halfHeight + 2))), QColor(Qt::white));
    }

    // The rows fit an index of random × 15 truncated: 0.5 × 15 = 7.5 gives 7.
    void dotOutlineIndex_data() {
        QTest::addColumn<float>("random");
        QTest::addColumn<int>("index");
        QTest::newRow("0 gives 0") << 0.0f << 0;
        QTest::newRow("0.5 gives 7") << 0.5f << 7;
        QTest::newRow("just below 1 gives 14, never 15") << kLargestBelowOne << 14;
    }
    void dotOutlineIndex() {
        QFETCH(float, random);
        QFETCH(int, index);
        Core core;
        FixedRandom fixed;
        fixed.values = {random};
        // A separate Figures on the core's turtle and canvas but the fixed source, so the core's
        // seeded source is not drawn from.
        Figures figures(core.lsystem.turtle, core.canvas, fixed);
        Recorder recorder(core.canvas);
        figures.DrawFlower(FlowerSize::Medium, 100, 100);
        // One flower reseeds exactly once.
        QCOMPARE(fixed.reseeds, 1);
        // Since FixedRandom repeats its one value, every dot's filled circle gets the same
        // outline.
        for (std::size_t i = 0; i < 42; i += 2)
            QCOMPARE(recorder.circles[i].outline, PaletteColor(index));
    }

    // Forty seeded flowers, 840 dots, none outlined in palette colour 15, which the index range 0
    // to 14 never reaches.
    void seededOutlinesStayBelowWhite() {
        Core core;
        Recorder recorder(core.canvas);
        core.draw(QByteArray(40, 'u'));
        QCOMPARE(recorder.circles.size(), std::size_t(40 * 43));
        for (std::size_t i = 0; i < recorder.circles.size(); i += 43)
            for (std::size_t d = 0; d < 42; d += 2)
                QVERIFY(recorder.circles[i + d].outline != PaletteColor(15));
    }

    // The rows expect e to leave pen colour 12 and dg to leave 5, and a leaf or an earlier flower
    // between them and the flower not to change the colour the dots are filled with.
    void dotsFilledWithPenColor_data() {
        QTest::addColumn<QByteArray>("symbols");
        QTest::addColumn<int>("penColor");
        QTest::newRow("before any colour: black") << QByteArray("q") << 0;
        QTest::newRow("after e") << QByteArray("eq") << 12;
        QTest::newRow("after e and a leaf") << QByteArray("eGq") << 12;
        QTest::newRow("after a small leaf") << QByteArray("dgq") << 5;
        QTest::newRow("after another flower") << QByteArray("eqq") << 12;
    }
    void dotsFilledWithPenColor() {
        QFETCH(QByteArray, symbols);
        QFETCH(int, penColor);
        Core core;
        Recorder recorder(core.canvas);
        core.draw(symbols);
        const auto& c = recorder.circles;
        QVERIFY(c.size() >= 43);
        // The last 43 circles are the last flower's; the range stops before its ellipse, whose
        // fill is green.
        for (std::size_t i = c.size() - 43; i < c.size() - 1; ++i)
            QCOMPARE(c[i].fill, PaletteColor(penColor));
        // After a flower the fill colour is always green, whatever the pen colour was.
        QCOMPARE(core.canvas.fillColor(), PaletteColor(2));
        // The first dot of the third ring, at (x + 6, y), is filled on the canvas.
        const QImage image = core.canvas.image();
        // At home the anchor is (320, 416), and q's third ring starts 6 to the right of it, at x
        // 326.
        QCOMPARE(QColor(image.pixel(326, 416)), PaletteColor(penColor));
    }

    // The rows fit a radius of 1 + random × 10 truncated for g and 1 + random × 20 for G: 0.55
    // gives 1 + 5 = 6, 0.5 gives 1 + 10 = 11; the centre is 6 right and 6 or 12 down.
    void leaves_data() {
        QTest::addColumn<char>("symbol");
        QTest::addColumn<float>("random");
        QTest::addColumn<float>("radius");
        QTest::addColumn<int>("dy");
        QTest::newRow("g smallest") << 'g' << 0.0f << 1.0f << 6;
        QTest::newRow("g middle") << 'g' << 0.55f << 6.0f << 6;
        QTest::newRow("g largest") << 'g' << kLargestBelowOne << 10.0f << 6;
        QTest::newRow("G smallest") << 'G' << 0.0f << 1.0f << 12;
        QTest::newRow("G middle") << 'G' << 0.5f << 11.0f << 12;
        QTest::newRow("G largest") << 'G' << kLargestBelowOne << 20.0f << 12;
    }
    void leaves() {
        QFETCH(char, symbol);
        QFETCH(float, random);
        QFETCH(float, radius);
        QFETCH(int, dy);
        Core core;
        FixedRandom fixed;
        fixed.values = {random};
        Figures figures(core.lsystem.turtle, core.canvas, fixed);
        core.canvas.setDrawWidth(5);
        core.canvas.setDrawStyle(DrawStyle::Dotted);
        core.canvas.setFillColor(PaletteColor(12));
        Recorder recorder(core.canvas);
        // Width 5, dotted style and fill colour 12 set beforehand show which settings a leaf keeps
        // and which it replaces.
        figures.DrawLeaf(symbol == 'g' ? LeafSize::Small : LeafSize::Large, 200, 100);
        QCOMPARE(fixed.reseeds, 1);
        QCOMPARE(recorder.circles.size(), std::size_t(1));
        const DrawnCircle& leaf = recorder.circles.front();
        QCOMPARE(leaf.centre, QPointF(206, 100 + dy));
        QCOMPARE(leaf.radius, radius);
        QCOMPARE(leaf.aspect, 3.0f);
        QCOMPARE(leaf.outline, PaletteColor(2));
        QCOMPARE(leaf.fill, PaletteColor(2));
        QCOMPARE(core.canvas.drawWidth(), qint16(5));
        QCOMPARE(core.canvas.drawStyle(), DrawStyle::Dotted);
        QCOMPARE(core.canvas.fillStyle(), FillStyle::Solid);
        QCOMPARE(core.canvas.fillColor(), PaletteColor(2));
        // Figures is called directly here, not through a pass, so the pump never runs.
        QCOMPARE(core.pump.yields, 0);
        // Only radii of 10 and up leave a green inside that the width-5 outline does not cover;
        // the last pixel probes just beyond the narrow side of the upright ellipse.
        if (radius >= 10) {  // wide enough to be filled inside its width-5 outline
            const QImage image = core.canvas.image();
            QCOMPARE(QColor(image.pixel(206, 100 + dy)), PaletteColor(2));
            QCOMPARE(QColor(image.pixel(206, 100 + dy - int(radius) + 4)), PaletteColor(2));
            QCOMPARE(QColor(image.pixel(206 + int(radius) / 2 + 4, 100 + dy)), QColor(Qt::white));
        }
    }

    // 300 seeded leaves each get a whole radius between 1 and the largest.
    void seededLeafRadiiAreWholeAndInRange_data() {
        QTest::addColumn<char>("symbol");
        QTest::addColumn<int>("largest");
        QTest::newRow("g") << 'g' << 10;
        QTest::newRow("G") << 'G' << 20;
    }
    void seededLeafRadiiAreWholeAndInRange() {
        QFETCH(char, symbol);
        QFETCH(int, largest);
        Core core;
        Recorder recorder(core.canvas);
        core.draw(QByteArray(300, symbol));
        QCOMPARE(recorder.circles.size(), std::size_t(300));
        for (const DrawnCircle& leaf : recorder.circles) {
            QCOMPARE(leaf.radius, std::floor(leaf.radius));
            QVERIFY(leaf.radius >= 1.0f && leaf.radius <= float(largest));
        }
    }

    // The rows expect T to leave a width-10 pen; a q between T and F sets it back to 1, so row 396
    // is crossed by one black pixel on the thin canvas and by at least nine on the wide one.
    void flowerEndsAWidePen() {
        Core wide, thin;
        Recorder wideLines(wide.canvas), thinLines(thin.canvas);
        wide.draw("TF");
        thin.draw("TqF");
        QCOMPARE(wideLines.lines.back().width, qint16(10));
        QCOMPARE(thinLines.lines.back().width, qint16(1));
        auto blackInRow = [](Canvas& canvas, int row) {
            const QImage image = canvas.image();
            int n = 0;
            for (int x = 290; x <= 350; ++x)
                if (image.pixel(x, row) == qRgb(0, 0, 0)) ++n;
            return n;
        };
        QCOMPARE(blackInRow(thin.canvas, 396), 1);
        QVERIFY(blackInRow(wide.canvas, 396) >= 9);
    }

    void figuresLeaveTheTurtleAndStack_data() {
        QTest::addColumn<char>("symbol");
        for (char s : {'u', 'q', 'Q', 'g', 'G'}) QTest::newRow(QByteArray(1, s)) << s;
    }
    // Angle 37 and two open branches leave the turtle, stack and sprite in a state that is neither
    // home nor empty; a figure run directly must leave every one of them as it was.
    void figuresLeaveTheTurtleAndStack() {
        QFETCH(char, symbol);
        Core core;
        core.lsystem.Angle = 37;
        core.draw("F+F[-F[+f");
        const Turtle& t = core.lsystem.turtle;
        const TurtleStack& stack = core.lsystem.stack;
        const float x = t.TurtleX, y = t.TurtleY, heading = t.Heading;
        const qint16 top = stack.StackTop;
        const SpriteSegment tip = core.sprite[1];
        core.lsystem.interpreter.ExecuteSymbol(symbol);
        QCOMPARE(t.TurtleX, x);
        QCOMPARE(t.TurtleY, y);
        QCOMPARE(t.Heading, heading);
        QCOMPARE(stack.StackTop, top);
        QCOMPARE(stack.SavedX, x);
        QCOMPARE(stack.SavedY, y);
        QCOMPARE(stack.SavedHeading, heading);
        QCOMPARE(core.sprite[1].X1, tip.X1);
        QCOMPARE(core.sprite[1].Y1, tip.Y1);
    }

    // A flower is drawn whole within its symbol; a command in the slice after it finds it
    // complete.
    void commandRightAfterAFlower_data() {
        // Lines counts what the Recorder sees in the whole pass: the two F before the figure, plus
        // the F after ] when the pass goes on.
        QTest::addColumn<char>("symbol");
        QTest::addColumn<bool>("clear");
        QTest::addColumn<int>("lines");
        // Clear ends the pass: the "]F" after the flower is never drawn.
        QTest::newRow("Clear after q") << 'q' << true << 2;
        QTest::newRow("Clear after Q") << 'Q' << true << 2;
        QTest::newRow("stack emptied after u") << 'u' << false << 3;
    }
    // Slices go F, [, F, figure, so the fourth yield follows the figure; emptying the stack there
    // makes the ] find nothing to restore.
    void commandRightAfterAFlower() {
        QFETCH(char, symbol);
        QFETCH(bool, clear);
        QFETCH(int, lines);
        Core core;
        Recorder recorder(core.canvas);
        core.pump.onYield = [&](int yield) {
            if (yield != 4) return;  // the slice that carried out the figure
            if (clear)
                core.lsystem.clear();
            else
                core.lsystem.stack.StackTop = TurtleStack::kEmpty;
        };
        core.draw(QByteArray("F[F") + symbol + "]F");
        QCOMPARE(core.lsystem.stack.StackTop, TurtleStack::kEmpty);
        QCOMPARE(recorder.circles.size(), std::size_t(43));
        QCOMPARE(core.canvas.drawStyle(), DrawStyle::Solid);
        QCOMPARE(core.canvas.drawWidth(), qint16(1));
        QVERIFY(std::isfinite(core.lsystem.turtle.TurtleY));
        QCOMPARE(int(recorder.lines.size()), lines);
        // Cleared so the second pass runs undisturbed and shows that a plain branch around a
        // flower leaves the stack balanced.
        core.pump.onYield = {};
        core.draw("F[q]");
        QCOMPARE(core.lsystem.stack.StackTop, TurtleStack::kEmpty);
    }

    // End in the slice that carries out a figure: the figure is whole, nothing follows it.
    void endAtAFigureLeavesItWhole_data() {
        QTest::addColumn<char>("symbol");
        QTest::addColumn<int>("circles");
        QTest::newRow("u") << 'u' << 43;
        QTest::newRow("q") << 'q' << 43;
        QTest::newRow("Q") << 'Q' << 43;
        QTest::newRow("G") << 'G' << 1;
    }
    // StopAt 2 ends the program after F and the figure: two symbols, one line, and the figure
    // complete with its settings restored.
    void endAtAFigureLeavesItWhole() {
        QFETCH(char, symbol);
        QFETCH(int, circles);
        Core core;
        Recorder recorder(core.canvas);
        core.pump.stopAt = 2;
        core.draw(QByteArray("F") + symbol + "FqF");
        QCOMPARE(int(recorder.circles.size()), circles);
        QCOMPARE(int(recorder.lines.size()), 1);
        QCOMPARE(core.pump.symbols, 2);
        QCOMPARE(core.canvas.drawStyle(), DrawStyle::Solid);
    }

    // Each DrawFlower and DrawLeaf reseeds once; the curves p and p1 do not reseed at all.
    void reseededBeforeEveryFigure() {
        Core core;
        FixedRandom fixed;
        Figures figures(core.lsystem.turtle, core.canvas, fixed);
        figures.DrawFlower(FlowerSize::Small, 100, 100);
        figures.DrawLeaf(LeafSize::Small, 100, 100);
        figures.DrawFlower(FlowerSize::Large, 100, 100);
        figures.DrawLeaf(LeafSize::Large, 100, 100);
        QCOMPARE(fixed.reseeds, 4);
        figures.p();
        figures.p1();
        QCOMPARE(fixed.reseeds, 4);
    }

    // An anchor at ±40000 does not fit 16 bits: nothing is drawn, the turtle stays put and the
    // stack stays empty.
    void figureAtAnAnchorBeyond16BitsIsSkipped_data() {
        QTest::addColumn<char>("symbol");
        QTest::addColumn<float>("x");
        QTest::addColumn<float>("y");
        QTest::newRow("q far right") << 'q' << 40000.0f << 0.0f;
        QTest::newRow("Q far up") << 'Q' << 0.0f << 40000.0f;
        QTest::newRow("g far down") << 'g' << 0.0f << -40000.0f;
        QTest::newRow("G far left") << 'G' << -40000.0f << 0.0f;
    }
    void figureAtAnAnchorBeyond16BitsIsSkipped() {
        QFETCH(char, symbol);
        QFETCH(float, x);
        QFETCH(float, y);
        Core core;
        Recorder recorder(core.canvas);
        core.lsystem.turtle.MoveTurtle(x, y);
        core.lsystem.interpreter.ExecuteSymbol(symbol);
        QVERIFY(recorder.circles.empty());
        QCOMPARE(core.lsystem.stack.StackTop, TurtleStack::kEmpty);
        QCOMPARE(core.lsystem.turtle.TurtleX, x);
        QCOMPARE(core.lsystem.turtle.TurtleY, y);
    }

    // The leaf's centre, not the anchor, must fit 16 bits: 32761 + 6 = 32767 is drawn, 32762 + 6 =
    // 32768 is not; for G the Y offset is 12, so 32755 is the limit, and the lowest corner plus
    // the offsets still fits.
    void leafCentreBeyond16BitsIsSkipped_data() {
        QTest::addColumn<bool>("large");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("g at x 32761") << false << 32761 << 0 << true;
        QTest::newRow("g at x 32762") << false << 32762 << 0 << false;
        QTest::newRow("g at y 32761") << false << 0 << 32761 << true;
        QTest::newRow("g at y 32762") << false << 0 << 32762 << false;
        QTest::newRow("G at y 32755") << true << 0 << 32755 << true;
        QTest::newRow("G at y 32756") << true << 0 << 32756 << false;
        QTest::newRow("G at the lowest corner") << true << -32768 << -32768 << true;
    }
    void leafCentreBeyond16BitsIsSkipped() {
        QFETCH(bool, large);
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(bool, drawn);
        Core core;
        Recorder recorder(core.canvas);
        core.lsystem.figures.DrawLeaf(large ? LeafSize::Large : LeafSize::Small, qint16(x),
                                      qint16(y));
        QCOMPARE(recorder.circles.size(), std::size_t(drawn ? 1 : 0));
        if (drawn) QCOMPARE(recorder.circles.front().centre, QPointF(x + 6, y + (large ? 12 : 6)));
        QCOMPARE(core.canvas.fillColor(), PaletteColor(2));
    }

    // Six F lines plus two 22-line curves, one flower and one leaf; both branches close and p then
    // P bring the heading to 360.
    void branchesFlowersLeavesAndCurves() {
        Core core;
        Recorder recorder(core.canvas);
        core.draw("F[+Fq]F[-FG]FpFP");
        QCOMPARE(recorder.circles.size(), std::size_t(43 + 1));
        QCOMPARE(recorder.lines.size(), std::size_t(6 + 22 + 22));
        QCOMPARE(core.lsystem.stack.StackTop, TurtleStack::kEmpty);
        QCOMPARE(core.lsystem.turtle.Heading, 360.0f);
    }
};

// No GUI application is needed: the canvas draws into a QImage.
QTEST_GUILESS_MAIN(TestFigures)
#include "test_figures.moc"
