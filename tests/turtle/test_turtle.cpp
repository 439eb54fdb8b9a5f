// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tests/support/corefixture.h"
#include "turtle/palette.h"

#include <QtTest>

#include <cmath>
#include <deque>

using namespace ortix;
using ortix::test::Core;

namespace {

// Hands out the numbers it is given, then 0.
class FixedRandom : public RandomSource {
public:
    std::deque<float> values;
    float next() override {
        if (values.empty()) return 0.0f;
        const float v = values.front();
        values.pop_front();
        return v;
    }
    // Left empty so a reseed leaves the queued values in place for the calls that follow.
    void reseedFromTimeOfDay() override {}
};

// Gives where a segment's first end (or its second end, with second set) lies relative to the
// first end of segment 0, the arrow's anchor; at heading 0 segment 1 starts at the tip, (0, -10).
QPointF offset(const Sprite& sprite, int segment, bool second = false) {
    const SpriteSegment& s = sprite[segment];
    return second ? QPointF(s.X2 - sprite[0].X1, s.Y2 - sprite[0].Y1)
                  : QPointF(s.X1 - sprite[0].X1, s.Y1 - sprite[0].Y1);
}

// Both coordinates must lie within eps; rotated points come from sine and cosine, so an exact
// comparison would fail on rounding.
bool near(QPointF a, QPointF b, double eps = 1e-3) {
    return std::abs(a.x() - b.x()) < eps && std::abs(a.y() - b.y()) < eps;
}

// Segments 1 to 4 must form the closed outline tip, left, notch, right and back to tip, each
// ending where the next begins; negative y points up the screen, so the tip is above the anchor.
void verifyHomeArrow(const Sprite& sprite) {
    const QPointF tip(0, -10), left(-10, 10), notch(0, 5), right(10, 10);
    const QPointF expected[4][2] = {{tip, left}, {left, notch}, {notch, right}, {right, tip}};
    for (int i = 1; i <= 4; ++i) {
        QCOMPARE(offset(sprite, i), expected[i - 1][0]);
        QCOMPARE(offset(sprite, i, true), expected[i - 1][1]);
    }
}

// Both edges of the area are included: QRect's bottom and right are the last row and column, so a
// 3 by 3 area is nine pixels.
int countPixels(const QImage& image, QRgb color, QRect area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) == color) ++n;
    return n;
}

}  // namespace

class TestTurtle : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The origin starts at (320.5, 416) with the anchor there and hidden. "h" lifts the origin 180
    // rows to 236 and sends the turtle home with heading 0, and "H" puts it back at 416; the arrow
    // keeps its home shape after each.
    void homeAndCentre() {
        Core core;
        Turtle& t = core.lsystem.turtle;
        QCOMPARE(t.OriginX, 320.5f);
        QCOMPARE(t.OriginY, qint16(416));
        QCOMPARE(core.sprite[0].X1, 320.5f);
        QCOMPARE(core.sprite[0].Y1, 416.0f);
        QVERIFY(!core.sprite[0].visible);
        QCOMPARE(core.sprite[1].color, QColor(128, 255, 128));
        verifyHomeArrow(core.sprite);

        core.draw("F+Fh");
        QCOMPARE(t.OriginY, qint16(236));
        QCOMPARE(t.OriginX, 320.5f);
        QCOMPARE(t.TurtleX, 0.0f);
        QCOMPARE(t.TurtleY, 0.0f);
        QCOMPARE(t.Heading, 0.0f);
        verifyHomeArrow(core.sprite);
        core.draw("F-FH");
        QCOMPARE(t.OriginY, qint16(416));
        QCOMPARE(core.sprite[0].Y1, 416.0f);
        verifyHomeArrow(core.sprite);
    }

    // Left turns subtract and right turns add, and the heading is then brought into [0, 360] with
    // both ends allowed. For example, left 400 from 0 gives -400, which reduces to -40 and then to
    // 320. Right 360 stays 360 rather than wrapping to 0, and 10 plus 3600090 is 3600100, which is
    // 10000 turns plus 100.
    void turns_data() {
        QTest::addColumn<float>("start");
        QTest::addColumn<bool>("left");
        QTest::addColumn<float>("angle");
        QTest::addColumn<float>("expected");
        QTest::newRow("left 30 wraps to 330") << 0.0f << true << 30.0f << 330.0f;
        QTest::newRow("right 30") << 0.0f << false << 30.0f << 30.0f;
        QTest::newRow("left 400") << 0.0f << true << 400.0f << 320.0f;
        QTest::newRow("right 360 stays 360") << 0.0f << false << 360.0f << 360.0f;
        QTest::newRow("left -30 is right 30") << 0.0f << true << -30.0f << 30.0f;
        QTest::newRow("right 720 lands on 360") << 0.0f << false << 720.0f << 360.0f;
        QTest::newRow("left 360 from 0 stays 0") << 0.0f << true << 360.0f << 0.0f;
        QTest::newRow("left to exactly 0") << 90.0f << true << 90.0f << 0.0f;
        QTest::newRow("large angle reduced by whole turns")
            << 10.0f << false << 3600090.0f << 100.0f;
        // 1e30 has no exact float value, so the expected heading is worked out from the float
        // actually passed, widened to double.
        QTest::newRow("1e30 ends")
            << 0.0f << true << 1e30f << float(360.0 - std::fmod(double(1e30f), 360.0));
        QTest::newRow("-1e30 ends")
            << 0.0f << true << -1e30f << float(std::fmod(double(1e30f), 360.0));
    }
    void turns() {
        QFETCH(float, start);
        QFETCH(bool, left);
        QFETCH(float, angle);
        QFETCH(float, expected);
        Core core;
        Turtle& t = core.lsystem.turtle;
        t.SetHeading(start);
        left ? t.TurnLeft(angle) : t.TurnRight(angle);
        QCOMPARE(t.Heading, expected);
        // Every row must also end inside the closed range, whatever the angle.
        QVERIFY(t.Heading >= 0.0f && t.Heading <= 360.0f);
    }

    // At heading 90 each arrow point (x, y) moves to (-y, x) about the anchor: the tip (0, -10)
    // goes to (10, 0) and the notch (0, 5) to (-5, 0). The anchor itself stays where it was.
    void setHeadingTurnsTheArrowAboutItsAnchor() {
        Core core;
        core.lsystem.turtle.SetHeading(90);
        QVERIFY(near(offset(core.sprite, 1), {10, 0}));
        QVERIFY(near(offset(core.sprite, 2), {-10, -10}));
        QVERIFY(near(offset(core.sprite, 3), {-5, 0}));
        QVERIFY(near(offset(core.sprite, 4), {-10, 10}));
        QCOMPARE(core.sprite[0].X1, 320.5f);
        QCOMPARE(core.sprite[0].Y1, 416.0f);
        // SetHeading keeps 450 as given, not reduced, yet the arrow is drawn as for 90.
        core.lsystem.turtle.SetHeading(450);  // a full turn more
        QCOMPARE(core.lsystem.turtle.Heading, 450.0f);
        QVERIFY(near(offset(core.sprite, 1), {10, 0}));
    }

    // A walk that nobody watches keeps only the arrow's anchor; it must take the values the
    // whole arrow's anchor takes, far off the canvas and beyond the float range too.
    void anchorAloneFollowsAsTheWholeArrow_data() {
        QTest::addColumn<double>("base");
        QTest::addColumn<QByteArray>("symbols");
        QTest::newRow("branches") << 37.0 << QByteArray("F[+F-F]-F[-Fq+F]F+gF");
        QTest::newRow("far") << 1e30 << QByteArray("F+F[-F]F-F+F");
        QTest::newRow("beyond") << 3e38 << QByteArray("FFFF+F-F[+F]Fq");
    }
    // Each prefix of the symbols is drawn on a fresh pair of cores, so a failure reports the first
    // symbol count at which the two anchors part. "same" counts two NaNs as equal, which == alone
    // would not.
    void anchorAloneFollowsAsTheWholeArrow() {
        QFETCH(double, base);
        QFETCH(QByteArray, symbols);
        const auto same = [](float a, float b) {
            return (std::isnan(a) && std::isnan(b)) || a == b;
        };
        for (qsizetype n = 1; n <= symbols.size(); ++n) {
            Core whole, alone;
            alone.sprite.anchorOnly = true;
            whole.lsystem.Base = alone.lsystem.Base = base;
            whole.lsystem.Angle = alone.lsystem.Angle = 25.0;
            whole.draw(symbols.left(n));
            alone.draw(symbols.left(n));
            QVERIFY2(same(whole.sprite[0].X1, alone.sprite[0].X1) &&
                         same(whole.sprite[0].Y1, alone.sprite[0].Y1),
                     qPrintable(QStringLiteral("after %1 symbols").arg(n)));
            QCOMPARE(alone.lsystem.turtle.Heading, whole.lsystem.turtle.Heading);
            QCOMPARE(alone.canvas.image(), whole.canvas.image());
        }
    }

    // With Angle 90 and the default length of 30, the far corner is 30 pixels from the origin
    // (320.5, 416) on both axes. Four left turns go 270, 180, 90 and then 0. Four right turns
    // reach 360, which the turn rule keeps rather than wrapping.
    void squares_data() {
        QTest::addColumn<QByteArray>("symbols");
        QTest::addColumn<float>("heading");
        QTest::addColumn<QPoint>("corner");  // pixel of the far corner of the square
        QTest::newRow("counter-clockwise") << QByteArray("F+F+F+F+") << 0.0f << QPoint(290, 386);
        QTest::newRow("clockwise") << QByteArray("F-F-F-F-") << 360.0f << QPoint(350, 386);
    }
    void squares() {
        QFETCH(QByteArray, symbols);
        QFETCH(float, heading);
        QFETCH(QPoint, corner);
        Core core;
        core.lsystem.Angle = 90;
        core.draw(symbols);
        const Turtle& t = core.lsystem.turtle;
        // After four sides the turtle is back home within float rounding.
        QVERIFY(std::abs(t.TurtleX) < 1e-3f && std::abs(t.TurtleY) < 1e-3f);
        QCOMPARE(t.Heading, heading);
        const QImage image = core.canvas.image();
        QVERIFY(countPixels(image, qRgb(0, 0, 0), QRect(corner - QPoint(1, 1), QSize(3, 3))) > 0);
        verifyHomeArrow(core.sprite);  // back at heading 0 (or a full turn), same shape
    }

    // At heading 0, F adds Base (30 by default) to TurtleY, which is up on the screen; TurtleX may
    // carry a tiny rounding residue. "H-F" goes home, turns right 90 and moves +30 in X, and a
    // negative Base moves the turtle backwards.
    void forwardFacts() {
        Core core;
        Turtle& t = core.lsystem.turtle;
        core.draw("F");
        QVERIFY(std::abs(t.TurtleX) < 2e-6f);
        QCOMPARE(t.TurtleY, 30.0f);
        core.lsystem.Angle = 90;
        core.draw("H-F");
        QVERIFY(std::abs(t.TurtleX - 30.0f) < 1e-4f);
        QVERIFY(std::abs(t.TurtleY) < 1e-4f);
        core.lsystem.Base = -10;
        core.draw("HF");
        QVERIFY(std::abs(t.TurtleY + 10.0f) < 1e-4f);
    }

    // "f" advances TurtleY by 30 and moves the anchor from row 416 to 386 without drawing
    // anything. The turtle is not reset between draw calls, so "fF" moves on to 60 and then draws
    // to 90. The rows from 360 down to the origin must therefore stay blank, while a 20-row band
    // of the new line is filled.
    void penUpMovesWithoutDrawing() {
        Core core;
        const QImage before = core.canvas.image().copy();
        core.draw("f");
        QCOMPARE(core.canvas.image(), before);
        QCOMPARE(core.lsystem.turtle.TurtleY, 30.0f);
        QVERIFY(std::abs(core.sprite[0].Y1 - 386.0f) < 1e-4f);
        QCOMPARE(core.canvas.drawMode(), DrawMode::CopyPen);
        core.draw("fF");  // draws from the moved position: rows 326..356
        const QImage image = core.canvas.image();
        QCOMPARE(countPixels(image, qRgb(0, 0, 0), QRect(300, 360, 40, 57)), 0);
        QVERIFY(countPixels(image, qRgb(0, 0, 0), QRect(300, 330, 40, 20)) >= 20);
    }

    // With "h" everything is drawn 180 rows higher, so image a's top rows match image b shifted
    // down by 180. The pixel count makes sure the images being compared are not blank.
    void centreDrawsEverythingAfterIt180PixelsHigher() {
        Core a, b;
        a.draw("hF-F[+F]");
        b.draw("HF-F[+F]");
        const QImage ia = a.canvas.image(), ib = b.canvas.image();
        const int rows = ia.height() - 180;
        QVERIFY(countPixels(ia, qRgb(0, 0, 0), ia.rect()) > 40);
        QCOMPARE(ia.copy(0, 0, ia.width(), rows), ib.copy(0, 180, ib.width(), rows));
    }

    // "[" saves the home state, the branch is drawn, and "]" returns home without a joining line
    // before the trunk F. StackTop comes back to its starting value of 1.
    void branchJumpsBackWithoutALine() {
        Core core;
        core.draw("[+F+F]F");
        const Turtle& t = core.lsystem.turtle;
        QCOMPARE(core.lsystem.stack.StackTop, qint16(1));
        QVERIFY(std::abs(t.TurtleX) < 1e-3f);
        QCOMPARE(t.Heading, 0.0f);
        const QImage image = core.canvas.image();
        // The branch ends at about (-40.98, 10.98) from the origin; the middle of a joining
        // chord would be near (300, 410).
        QCOMPARE(countPixels(image, qRgb(0, 0, 0), QRect(297, 408, 7, 5)), 0);
        QVERIFY(countPixels(image, qRgb(0, 0, 0), QRect(304, 390, 3, 3)) > 0);  // branch
        QVERIFY(countPixels(image, qRgb(0, 0, 0), QRect(319, 395, 4, 4)) > 0);  // trunk
    }

    // Each save takes three slots, so 333 saves take StackTop from 1 to 1 + 333 × 3 = 1000. When
    // the stack is full, a further save and a figure are both skipped, and SavedX stays 0 because
    // the figure never ran. Restores on an empty stack leave the turtle as it was.
    void stackFillsAt333AndRefusesMore() {
        Core core;
        core.draw(QByteArray(333, '['));
        TurtleStack& s = core.lsystem.stack;
        QCOMPARE(s.StackTop, qint16(1000));
        core.lsystem.turtle.TurtleX = 7;
        core.draw("[q");  // a 334th save and a figure: both skipped
        QCOMPARE(s.StackTop, qint16(1000));
        QCOMPARE(s.SavedX, 0.0f);
        core.draw(QByteArray(333, ']'));
        QCOMPARE(s.StackTop, qint16(1));
        core.lsystem.turtle.TurtleX = 5;
        core.draw("]]");  // restores from the empty stack are skipped
        QCOMPARE(s.StackTop, qint16(1));
        QCOMPARE(core.lsystem.turtle.TurtleX, 5.0f);
    }

    // An angle of 17.3 gives coordinates with many bits, so equality shows the stack copies floats
    // without rounding. The first save's X sits at index 2.
    void saveAndRestoreAreExact() {
        Core core;
        Turtle& t = core.lsystem.turtle;
        core.lsystem.Angle = 17.3;
        core.draw("F+F+F");
        const float x = t.TurtleX, y = t.TurtleY, h = t.Heading;
        core.draw("[F-F+F]");
        QCOMPARE(t.TurtleX, x);
        QCOMPARE(t.TurtleY, y);
        QCOMPARE(t.Heading, h);
        QCOMPARE(core.lsystem.stack.StateStack[2], x);
        core.draw("g");  // a figure leaves the turtle's state in the transfer fields
        QCOMPARE(core.lsystem.stack.StackTop, qint16(1));
        QCOMPARE(core.lsystem.stack.SavedX, x);
        QCOMPARE(core.lsystem.stack.SavedHeading, h);
    }

    // A digit divides Base by itself after storing the current Base in SavedBase, and "b" puts
    // SavedBase back. SavedBase is a 16-bit integer, so the stored value is rounded (7.5 gives 8,
    // and 2.5 ties to 2) and clamped to -32768..32767. With "22b" the second halving overwrites
    // the slot, so "b" restores 15, not 30.
    void baseDivisions_data() {
        QTest::addColumn<double>("base");
        QTest::addColumn<QByteArray>("symbols");
        QTest::addColumn<double>("expectedBase");
        QTest::addColumn<int>("savedBase");
        QTest::newRow("halve") << 30.0 << QByteArray("2") << 15.0 << 30;
        QTest::newRow("halve and restore") << 30.0 << QByteArray("2b") << 30.0 << 30;
        QTest::newRow("third") << 10.0 << QByteArray("3") << 10.0 / 3 << 10;
        QTest::newRow("restore gives the rounded value") << 7.5 << QByteArray("2b") << 8.0 << 8;
        QTest::newRow("ties to even") << 2.5 << QByteArray("4") << 0.625 << 2;
        QTest::newRow("two halvings keep one save") << 30.0 << QByteArray("22b") << 15.0 << 15;
        QTest::newRow("beyond 16 bits clamps") << 1e6 << QByteArray("2") << 5e5 << 32767;
        QTest::newRow("below 16 bits clamps") << -1e9 << QByteArray("2") << -5e8 << -32768;
    }
    void baseDivisions() {
        QFETCH(double, base);
        QFETCH(QByteArray, symbols);
        QFETCH(double, expectedBase);
        QFETCH(int, savedBase);
        Core core;
        core.lsystem.Base = base;
        core.draw(symbols);
        QCOMPARE(core.lsystem.Base, expectedBase);
        QCOMPARE(int(core.lsystem.turtle.SavedBase), savedBase);
    }

    // SavedBase starts at 0, so "b" before any division sets Base to 0 and the F that follows
    // moves nothing.
    void restoreBeforeAnyDivisionGivesZero() {
        Core core;
        core.draw("bF");
        QCOMPARE(core.lsystem.Base, 0.0);
        QCOMPARE(core.lsystem.turtle.TurtleY, 0.0f);
    }

    // A Base or Angle beyond the float range makes F, f, + and - do nothing at all. A Base of 3e38
    // does fit, so the first segment still crosses pixel (320, 300), 116 rows above the origin.
    void valuesBeyondTheFloatRangeSkipTheirSymbol() {
        Core core;
        core.lsystem.Base = 1e300;
        core.lsystem.Angle = -1e300;
        const QImage before = core.canvas.image().copy();
        core.draw("Ff+-");
        QCOMPARE(core.lsystem.turtle.TurtleY, 0.0f);
        QCOMPARE(core.lsystem.turtle.Heading, 0.0f);
        QCOMPARE(core.canvas.image(), before);
        core.lsystem.Base = 3e38;  // fits a float: the turtle walks far off the canvas
        core.draw("FFFF+F");
        QCOMPARE(core.canvas.image().pixel(320, 300), qRgb(0, 0, 0));
    }

    // T, t and R set the pen to 10, 5 and 3 pixels, and the default pen is 1. The width is
    // measured as black pixels along row 400, across the vertical line.
    void penWidths_data() {
        QTest::addColumn<QByteArray>("symbols");
        QTest::addColumn<int>("width");
        QTest::newRow("T") << QByteArray("TF") << 10;
        QTest::newRow("t") << QByteArray("tF") << 5;
        QTest::newRow("R") << QByteArray("RF") << 3;
        QTest::newRow("default") << QByteArray("F") << 1;
    }
    void penWidths() {
        QFETCH(QByteArray, symbols);
        QFETCH(int, width);
        Core core;
        core.draw(symbols);
        const QImage image = core.canvas.image();
        QCOMPARE(countPixels(image, qRgb(0, 0, 0), QRect(300, 400, 41, 1)), width);
    }

    // The LSystem is built by hand rather than through Core so that its random source is a
    // FixedRandom. The values it is given script the colours that are picked.
    void lineColourFromTheRandomSource() {
        Canvas canvas;
        Sprite sprite;
        test::ScriptedPump pump;
        FixedRandom random;
        test::FakeWindow window;
        LSystem l(canvas, sprite, pump, random, window);
        window.lsystem = &l;
        l.Form_Load();

        // While the line colour is white, arrow segments 1 to 4 turn black and dotted, and the
        // line at (320, 400) is drawn white.
        random.values = {0.99999994f};  // the top of [0, 1): index 15, white
        l.CurrentString = "cF";
        l.drawingPass();
        QCOMPARE(l.turtle.LineColor, QColor(255, 255, 255));
        for (int i = 1; i <= 4; ++i) {
            QCOMPARE(sprite[i].color, QColor(0, 0, 0));
            QVERIFY(sprite[i].dotted);
        }
        QCOMPARE(canvas.image().pixelColor(320, 400), QColor(255, 255, 255));

        // The same LSystem runs a second pass. "c" takes palette entry 1 as the line colour, and
        // "o" takes two values, 1 and 15. F is drawn in the line colour, entry 1, even though
        // PenColor ends at 15.
        random.values = {0.0f, 0.0f, 0.99999994f};  // "c" -> 1, "o" -> 1 and 15
        l.CurrentString = "cHoFHo";
        l.drawingPass();
        QCOMPARE(l.turtle.LineColor, PaletteColor(1));
        QCOMPARE(sprite[2].color, PaletteColor(1));
        QVERIFY(!sprite[2].dotted);
        QCOMPARE(l.turtle.PenColor, qint16(15));
        QCOMPARE(canvas.image().pixelColor(320, 400), PaletteColor(1));
        QCOMPARE(sprite[0].color, QColor(128, 255, 128));  // segment 0 is never touched
    }

    // Each of these letters sets PenColor to its palette index and nothing else; F after it is
    // still drawn in black.
    void colourLettersSetOnlyThePenColour_data() {
        QTest::addColumn<char>("symbol");
        QTest::addColumn<int>("index");
        const char symbols[] = "edaijklmn";
        const int indices[] = {12, 5, 4, 14, 1, 9, 2, 3, 6};
        for (int i = 0; i < 9; ++i)
            QTest::newRow(QByteArray(1, symbols[i]).constData()) << symbols[i] << indices[i];
    }
    void colourLettersSetOnlyThePenColour() {
        QFETCH(char, symbol);
        QFETCH(int, index);
        Core core;
        core.draw(QByteArray(1, symbol) + "F");
        QCOMPARE(int(core.lsystem.turtle.PenColor), index);
        QCOMPARE(core.canvas.image().pixel(320, 400), qRgb(0, 0, 0));
    }

    // Spot-checks four palette entries by index.
    void palette() {
        QCOMPARE(PaletteColor(7), QColor(192, 192, 192));
        QCOMPARE(PaletteColor(15), QColor(255, 255, 255));
        QCOMPARE(PaletteColor(2), QColor(0, 128, 0));
        QCOMPARE(PaletteColor(12), QColor(255, 0, 0));
    }

    // The string has 15 characters plus a NUL appended separately, so that QByteArray keeps it: 16
    // symbols in all. The pump counts every one of them, even though none changes the canvas, the
    // arrow or Base; digits other than 2, 3 and 4 have no effect.
    void symbolsWithoutMeaningChangeNothing() {
        Core core;
        const QImage before = core.canvas.image().copy();
        const Sprite sprite = core.sprite;
        core.draw(QByteArray("LABCxyz=0159 \n\r") + QByteArray(1, '\0'));
        QCOMPARE(core.canvas.image(), before);
        for (int i = 0; i < 5; ++i) QCOMPARE(core.sprite[i].X1, sprite[i].X1);
        QCOMPARE(core.lsystem.Base, 30.0);
        QCOMPARE(core.pump.symbols, 16);
    }
};

// Runs without a GUI application object; drawing goes to the canvas image.
QTEST_GUILESS_MAIN(TestTurtle)
#include "test_turtle.moc"
