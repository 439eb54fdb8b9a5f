// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The walk index paints again exactly what the canvas drew: every pass is walked in slices, as
// the window's frames walk it, and the index's painting at the canvas's own place must equal the
// canvas pixel for pixel, whole and in pieces.
#include "generation/walkindex.h"
#include "tests/support/corefixture.h"

#include <QtTest>

using namespace ortix;
using namespace ortix::test;

namespace {

// The clock's seeds without the clock: a new seed every third flower or leaf.
class StepClockRandom final : public ClockRandomSource {
public:
    void reseedFromTimeOfDay() override { reseedFromClock(0x5EED0000u + (++m_ticks) / 3); }

private:
    std::uint32_t m_ticks = 0;
};

struct IndexedCore {
    Canvas canvas{QSize(641, 473)};
    Sprite sprite;
    ScriptedPump pump;
    StepClockRandom random;
    FakeWindow window;
    LSystem lsystem{canvas, sprite, pump, random, window};
    WalkIndex index;

    IndexedCore() {
        window.lsystem = &lsystem;
        lsystem.Form_Load();
        canvas.setSecondObserver(&index);
        lsystem.setWalkIndex(&index);
    }
    ~IndexedCore() { canvas.setSecondObserver(nullptr); }

    void draw(const QByteArray& symbols) {
        lsystem.CurrentString = symbols;
        lsystem.drawingPass();
    }

    // The index painted at the canvas's own place, in pieces split at `cuts`.
    QImage painted(const std::vector<qsizetype>& cuts = {}) {
        QImage image(canvas.innerSize(), QImage::Format_RGB32);
        image.fill(canvas.backgroundColor());
        QPainter p(&image);
        qsizetype from = index.begin();
        for (qsizetype cut : cuts) {
            index.paint(p, Placement{}, image.size(), from, cut);
            from = cut;
        }
        index.paint(p, Placement{}, image.size(), from);
        return image;
    }
};

QByteArray repeated(const char* piece, int times) {
    QByteArray s;
    for (int i = 0; i < times; ++i) s += piece;
    return s;
}

QByteArray plant(int generations) {
    QByteArray s("A");
    for (int g = 0; g < generations; ++g) s.replace('A', QByteArrayView("F[+A]F[-A]+A"));
    return s;
}

}  // namespace

class TestWalkIndex : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void paintsWhatTheCanvasDrew_data() {
        QTest::addColumn<QByteArray>("string");
        QTest::addColumn<double>("angle");
        QTest::addColumn<double>("base");
        QTest::addColumn<int>("slice");
        // Yield at which a new angle and a new base are typed (0: none), and at which the
        // background colour is changed, which erases the canvas mid-pass (0: never).
        QTest::addColumn<int>("editAt");
        QTest::addColumn<int>("eraseAt");

        QTest::newRow("plant") << plant(7) << 25.0 << 3.0 << 997 << 0 << 0;
        QTest::newRow("flowers, leaves and random colours")
            << repeated("F[+Fq]F[-FQ]u-Fg+FGo[cF]F", 700) << 17.0 << 9.0 << 1201 << 0 << 0;
        QTest::newRow("arcs, pens and lengths")
            << repeated("pF[PTF]tF+RF[2F3F-4F]bF+F", 600) << 23.0 << 12.0 << 509 << 0 << 0;
        QTest::newRow("home and centre")
            << repeated("FF+F[H-F]F-FhF+F", 900) << 13.0 << 5.0 << 733 << 0 << 0;
        QTest::newRow("stack beyond its 333 states")
            << repeated("[", 340) + repeated("F+", 600) + repeated("]F-", 340) << 7.0 << 2.0 << 311
            << 0 << 0;
        QTest::newRow("angle and base typed mid-pass") << plant(7) << 25.0 << 3.0 << 1500 << 3 << 0;
        QTest::newRow("erased mid-pass")
            << repeated("F[+Fq]F[-FQ]u-Fg+FGo[cF]F", 700) << 17.0 << 9.0 << 1201 << 0 << 4;
    }
    void paintsWhatTheCanvasDrew() {
        QFETCH(QByteArray, string);
        QFETCH(double, angle);
        QFETCH(double, base);
        QFETCH(int, slice);
        QFETCH(int, editAt);
        QFETCH(int, eraseAt);
        IndexedCore core;
        core.lsystem.Angle = angle;
        core.lsystem.Base = base;
        core.pump.symbolsPerSlice = slice;
        core.pump.onYield = [&](int yield) {
            if (yield == editAt) {
                core.lsystem.fieldChanged(Field::Angle, "41");
                core.lsystem.fieldChanged(Field::Base, "6");
            }
            if (editAt && yield == editAt + 2) core.lsystem.fieldChanged(Field::Angle, "-7.5");
            if (yield == eraseAt) core.canvas.setBackgroundColor(QColor(250, 240, 200));
        };
        core.draw(string);
        QVERIFY(!core.lsystem.passUnderWay());
        QCOMPARE(core.index.end(), string.size());
        if (eraseAt) QVERIFY(core.index.begin() > 0);

        const QImage canvas = core.canvas.image().convertToFormat(QImage::Format_RGB32);
        const QImage whole = core.painted();
        QCOMPARE(whole, canvas);
        const qsizetype b = core.index.begin(), n = core.index.size();
        QCOMPARE(core.painted({b + n / 3, b + n / 3 + 1, b + 2 * n / 3 + 17}), canvas);
    }

    // The index takes at most half the bytes of the string, however deep the stack it saves.
    void staysWithinHalfTheString_data() {
        QTest::addColumn<QByteArray>("string");
        QTest::newRow("plant") << plant(9);
        QTest::newRow("deep stack")
            << repeated("[", 330) + repeated("F+F-", 60000) + repeated("]", 330);
    }
    void staysWithinHalfTheString() {
        QFETCH(QByteArray, string);
        IndexedCore core;
        core.lsystem.Angle = 25;
        core.lsystem.Base = 2;
        core.pump.symbolsPerSlice = 4096;
        core.draw(string);
        QVERIFY(core.index.bytes() > 0);
        QVERIFY2(2 * core.index.bytes() <= string.size(),
                 qPrintable(QString::number(core.index.bytes())));
    }

    // Clear empties the index; a new pass starts a new drawing.
    void clearEmpties() {
        IndexedCore core;
        core.draw(plant(4));
        const quint64 epoch = core.index.epoch();
        QVERIFY(core.index.size() > 0);
        QVERIFY(!core.index.extent().empty());
        core.lsystem.clear();
        QCOMPARE(core.index.size(), 0);
        QVERIFY(core.index.extent().empty());
        QVERIFY(core.index.epoch() > epoch);
        QImage image(core.canvas.innerSize(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        core.index.paint(p, Placement{}, image.size());
        p.end();
        QCOMPARE(image, core.canvas.image().convertToFormat(QImage::Format_RGB32));
    }
};

QTEST_MAIN(TestWalkIndex)
#include "test_walkindex.moc"
