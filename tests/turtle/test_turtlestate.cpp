// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A walk's state saved in one place and put back in another: the walk goes on there as it
// would have gone on where it was saved.

#include "tests/support/corefixture.h"
#include "turtle/turtlestate.h"

#include <QtTest>

#include <vector>

using namespace ortix;
using ortix::test::Core;

namespace {

// A line or circle as the canvas was asked to draw it, with the settings then in force.
struct Shape {
    // True for a line and false for a circle.
    bool line;
    // For a line these are the two end points; for a circle they are x, y, radius and aspect.
    float a, b, c, d;
    QRgb color;
    qint16 width;
    DrawStyle style;
    DrawMode mode;
    FillStyle fill;
    QRgb fillColor;
    // Defaulted, so two records are equal only when every field is, including the exact floats.
    bool operator==(const Shape&) const = default;
};

// Each shape is recorded together with the canvas's pen width, style, mode and fill at the moment
// it is drawn, so two walks compare on their settings as well as their geometry.
class Recorder final : public CanvasObserver {
public:
    std::vector<Shape> shapes;
    void lineDrawn(const Canvas& canvas, float x1, float y1, float x2, float y2,
                   const QColor& color) override {
        add(canvas, true, x1, y1, x2, y2, color);
    }
    void circleDrawn(const Canvas& canvas, float x, float y, float radius, const QColor& outline,
                     float aspect) override {
        add(canvas, false, x, y, radius, aspect, outline);
    }

private:
    void add(const Canvas& c, bool line, float a, float b, float d1, float d2, const QColor& col) {
        shapes.push_back({line, a, b, d1, d2, col.rgb(), c.drawWidth(), c.drawStyle(), c.drawMode(),
                          c.fillStyle(), c.fillColor().rgb()});
    }
};

// Feeds each byte straight to the interpreter, one symbol at a time.
void walk(LSystem& l, const QByteArray& symbols) {
    for (const char c : symbols) l.interpreter.ExecuteSymbol(c);
}

}  // namespace

class TestTurtleState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void restoredWalkGoesOnAlike_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("from home") << QByteArray() << QByteArray("F+F");
        QTest::newRow("moved and turned") << QByteArray("F+F-fF") << QByteArray("F[+F]F");
        QTest::newRow("states saved, restored after")
            << QByteArray("F[+F[-F") << QByteArray("F]F]F]F");
        QTest::newRow("pen width and line colour") << QByteArray("RcF") << QByteArray("FF");
        QTest::newRow("length divided, restored after") << QByteArray("3F") << QByteArray("FbF");
        QTest::newRow("origin at the centre") << QByteArray("hF+") << QByteArray("F");
        QTest::newRow("after a flower: its pen and styles") << QByteArray("TFq") << QByteArray("F");
        QTest::newRow("after a leaf") << QByteArray("tFG") << QByteArray("F-F");
        QTest::newRow("after a move without a line") << QByteArray("f") << QByteArray("F");
    }
    // Both walks then run the same symbols and must produce identical shapes and an identical
    // final turtle, Base and stack. Rows whose second part contains "]" pop states saved in the
    // first part, so the stack contents must carry over too.
    void restoredWalkGoesOnAlike() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        Core saved, restored;
        saved.lsystem.Angle = 25;
        saved.lsystem.Base = 14;
        walk(saved.lsystem, before);
        const TurtleState state = TurtleState::save(saved.lsystem.turtle, saved.lsystem.stack,
                                                    saved.lsystem.Base, saved.lsystem.Angle);
        // The span only views the stack, and the saved walk keeps changing that stack, so the
        // values are copied out first.
        const std::span<const float> values = saved.lsystem.stack.savedValues();
        const std::vector<float> kept(values.begin(), values.end());

        // The other walk is elsewhere, with other settings, until the state is put back.
        restored.lsystem.Angle = 40;
        restored.lsystem.Base = 9;
        // Sets pen width and colour, pushes states, moves the origin, divides Base and draws a
        // figure, so the restore has to overwrite all of these.
        walk(restored.lsystem, "TcF[-F[+F[h2Qf");
        state.restore(restored.lsystem.turtle, restored.lsystem.stack, restored.lsystem.Base,
                      restored.lsystem.Angle, kept);

        Recorder there, here;
        saved.canvas.setObserver(&there);
        restored.canvas.setObserver(&here);
        walk(saved.lsystem, after);
        walk(restored.lsystem, after);
        // The recorders are declared after the cores and are destroyed first, so the canvases are
        // detached from them here.
        saved.canvas.setObserver(nullptr);
        restored.canvas.setObserver(nullptr);
        // A walk that drew nothing would make the equality pass without proving anything.
        QVERIFY(!there.shapes.empty());
        QVERIFY(there.shapes == here.shapes);
        const Turtle &a = saved.lsystem.turtle, &b = restored.lsystem.turtle;
        QCOMPARE(b.TurtleX, a.TurtleX);
        QCOMPARE(b.TurtleY, a.TurtleY);
        QCOMPARE(b.Heading, a.Heading);
        QCOMPARE(b.OriginY, a.OriginY);
        QCOMPARE(b.SavedBase, a.SavedBase);
        QCOMPARE(restored.lsystem.Base, saved.lsystem.Base);
        QCOMPARE(restored.lsystem.stack.StackTop, saved.lsystem.stack.StackTop);
    }
};

QTEST_GUILESS_MAIN(TestTurtleState)
#include "test_turtlestate.moc"
