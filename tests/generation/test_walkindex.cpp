// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The walk index paints again exactly what the canvas drew: every pass is walked in slices, as
// the window's frames walk it, and the index's painting at the canvas's own place must equal the
// canvas pixel for pixel, whole and in pieces.
#include "generation/walkindex.h"
#include "tests/support/corefixture.h"

#include <QtTest>

#include <thread>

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

    // Between two steps of a pass, the index paints all that the canvas has drawn so far, the
    // shapes of the stretch still open included, whether a step ends inside a part of a stretch
    // or on its edge.
    void paintsMidPassWhatTheCanvasDrewSoFar_data() {
        QTest::addColumn<QByteArray>("string");
        QTest::addColumn<int>("slice");
        QTest::newRow("plant, steps inside the parts") << plant(6) << 307;
        QTest::newRow("plant, steps on the parts' edges") << plant(6) << 256;
        QTest::newRow("flowers and leaves, long steps")
            << repeated("F[+Fq]F[-FQ]u-Fg+FG[F]F", 300) << 1301;
    }
    void paintsMidPassWhatTheCanvasDrewSoFar() {
        QFETCH(QByteArray, string);
        QFETCH(int, slice);
        IndexedCore core;
        core.lsystem.Angle = 25;
        core.lsystem.Base = 4;
        core.pump.symbolsPerSlice = slice;
        int compared = 0;
        bool same = true;
        core.pump.onYield = [&](int) {
            if (!core.lsystem.passUnderWay()) return;
            const QImage canvas = core.canvas.image().convertToFormat(QImage::Format_RGB32);
            same = same && core.painted() == canvas;
            ++compared;
        };
        core.draw(string);
        QVERIFY(compared >= 3);
        QVERIFY(same);
    }

    // Zoomed in and out, on one thread or shared out in layers, at whole and fractional device
    // pixel ratios, the index paints what a painter told of every shape the canvas drew paints:
    // the stretches it passes over draw nothing there.
    void zoomedAndSharedPaintAsEveryShape_data() {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QPointF>("at");  // the drawing's point at the area's centre, in its box
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<int>("threads");
        QTest::newRow("whole, one thread") << 1.0 << QPointF(0.5, 0.5) << qreal(1) << 1;
        QTest::newRow("whole, two threads") << 1.0 << QPointF(0.5, 0.5) << qreal(1) << 2;
        QTest::newRow("2x at a corner, two threads") << 2.0 << QPointF(0.3, 0.3) << qreal(1) << 2;
        QTest::newRow("3x, ratio 1.25, two threads")
            << 3.0 << QPointF(0.6, 0.4) << qreal(1.25) << 2;
        QTest::newRow("half, ratio 2, three threads") << 0.5 << QPointF(0.5, 0.5) << qreal(2) << 3;
        QTest::newRow("8x on a branch") << 8.0 << QPointF(0.3, 0.6) << qreal(1) << 2;
        QTest::newRow("40x on the trunk") << 40.0 << QPointF(0.62, 0.97) << qreal(1) << 2;
    }
    void zoomedAndSharedPaintAsEveryShape() {
        QFETCH(double, zoom);
        QFETCH(QPointF, at);
        QFETCH(qreal, dpr);
        QFETCH(int, threads);
        // The plant with a random line colour at every tip, and a few flowers and leaves.
        const QByteArray string = plant(8).replace('A', "c") + "[+FFq]-FFG[-FFQ]+Fu";
        const QSize area(300, 220);
        const auto blank = [&] {
            QImage image(area * dpr, QImage::Format_RGB32);
            image.setDevicePixelRatio(dpr);
            image.fill(Qt::white);
            return image;
        };
        IndexedCore core;
        core.lsystem.Angle = 25;
        core.lsystem.Base = 3;
        core.pump.symbolsPerSlice = 2048;
        core.draw(string);
        const Extent e = core.index.extent();
        Placement placement = fitPlacement(e, area);
        placement.scale *= zoom;
        placement.cx = e.left + (e.right - e.left) * at.x();
        placement.cy = e.top + (e.bottom - e.top) * at.y();

        // The same pass again, every shape told to a painter as the canvas draws it.
        QImage expected = blank();
        {
            QPainter p(&expected);
            PlacedPainter every(p, placement, area);
            core.canvas.setObserver(&every);
            core.draw(string);
            core.canvas.setObserver(nullptr);
        }
        QImage shown = blank();
        const WalkIndex::Route route = core.index.route(placement, area);
        if (zoom > 4) QVERIFY(route.symbols < core.index.size());
        core.index.paint(shown, placement, area, route, threads);
        QVERIFY(shown != blank());
        QCOMPARE(shown, expected);
    }

    // A frame of the canvas's size whose walk goes back and forth along one short line: a share
    // helps only for every four stretches walked and within the threads and the layers' bytes
    // allowed, and each helper's layer holds the line's box, not the frame.
    void helpersAndLayersFollowTheWork_data() {
        QTest::addColumn<int>("rounds");  // of 100 steps there and 100 back, 204 symbols each
        QTest::addColumn<int>("threads");
        QTest::addColumn<qint64>("bytes");  // for the layers; -1: one layer's
        QTest::addColumn<int>("helpers");
        constexpr qint64 kAny = std::numeric_limits<qint64>::max();
        QTest::newRow("a short walk needs no helper") << 15 << 4 << kAny << 0;
        QTest::newRow("four threads, three helpers") << 200 << 4 << kAny << 3;
        QTest::newRow("threads beyond the walk's needs") << 200 << 64 << kAny << 8;
        QTest::newRow("no bytes for layers, no helper") << 200 << 4 << qint64(0) << 0;
        QTest::newRow("bytes for one layer, one helper") << 200 << 4 << qint64(-1) << 1;
    }
    void helpersAndLayersFollowTheWork() {
        QFETCH(int, rounds);
        QFETCH(int, threads);
        QFETCH(qint64, bytes);
        QFETCH(int, helpers);
        IndexedCore core;
        core.lsystem.Angle = 90;
        core.lsystem.Base = 2;
        core.pump.symbolsPerSlice = 4096;
        core.draw(
            repeated((repeated("F", 100) + "++" + repeated("F", 100) + "++").constData(), rounds));
        const QSize area = core.canvas.innerSize();
        const auto blank = [&] {
            QImage image(area, QImage::Format_RGB32);
            image.fill(Qt::white);
            return image;
        };
        const WalkIndex::Route route = core.index.route(Placement{}, area);
        QImage alone = blank();
        QCOMPARE(core.index.paint(alone, Placement{}, area, route, 1).helpers, 0);
        if (bytes < 0) {
            QImage two = blank();
            bytes = core.index.paint(two, Placement{}, area, route, 2).bytes;
            QVERIFY(bytes > 0);
        }

        QImage shared = blank();
        const WalkIndex::Shared used =
            core.index.paint(shared, Placement{}, area, route, {threads, bytes});
        QCOMPARE(shared, alone);
        QVERIFY(shared != blank());
        QCOMPARE(used.helpers, helpers);
        QVERIFY(used.bytes <= bytes);
        // A 200-pixel line with its pen and a margin: far less than a tenth of the frame each.
        const qint64 frameBytes = qint64(area.width()) * area.height() * 4;
        QVERIFY2(used.bytes * 10 <= used.helpers * frameBytes,
                 qPrintable(QString::number(used.bytes)));
        if (helpers > 0) QVERIFY(used.bytes > 0);
    }

    // A snapshot taken while the pass goes on is painted on another thread while the index
    // grows on, or is emptied and indexes a new drawing: it paints what was indexed when it
    // was taken.
    void snapshotPaintsWhatWasIndexed_data() {
        QTest::addColumn<int>("at");  // the slice after which the snapshot is taken
        QTest::addColumn<bool>("clear");
        QTest::newRow("early, the pass going on") << 3 << false;
        QTest::newRow("midway, the pass going on") << 12 << false;
        QTest::newRow("midway, then a new drawing") << 12 << true;
    }
    void snapshotPaintsWhatWasIndexed() {
        QFETCH(int, at);
        QFETCH(bool, clear);
        IndexedCore core;
        core.lsystem.Angle = 25;
        core.lsystem.Base = 3;
        core.pump.symbolsPerSlice = 2048;
        const QSize area(300, 220);
        const Placement placement = fitPlacement(Extent{0, 0, 640, 472}, area);
        const auto blank = [&] {
            QImage image(area, QImage::Format_RGB32);
            image.fill(Qt::white);
            return image;
        };
        QImage expected = blank();
        QImage painted = blank();
        std::shared_ptr<const WalkIndex::Snapshot> snapshot;
        std::thread painter;
        core.pump.onYield = [&](int yield) {
            if (yield != at) return;
            snapshot = core.index.snapshot();
            core.index.paint(expected, placement, area, core.index.route(placement, area), 1);
            painter = std::thread([&] {
                WalkIndex::paint(*snapshot, painted, placement, area, 2, [] { return false; });
            });
            if (clear) core.canvas.clear();
        };
        core.draw(plant(8) + plant(8));
        if (painter.joinable()) painter.join();
        QVERIFY(snapshot);
        QVERIFY(core.pump.yields > 2 * at);
        QVERIFY(expected != blank());
        QCOMPARE(painted, expected);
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

    // Random colours without flowers never reseed the source: a painting that starts at any
    // place puts the source there drawing again no more than a stride of numbers, however far
    // the place, and paints the canvas's pixels. The painting is cut into pieces so that each
    // piece starts a walk of its own further on.
    void randomReplayStaysShort_data() {
        QTest::addColumn<QByteArray>("string");
        QTest::addColumn<int>("drawnBefore");  // numbers the source drew before the pass
        QTest::newRow("20,000 colours") << repeated("Fc+Fo-F-", 10000) << 0;
        QTest::newRow("80,000 colours") << repeated("Fc+Fo-F-", 40000) << 0;
        QTest::newRow("after 50,000 numbers drawn") << repeated("Fc+Fo-F-", 10000) << 50000;
    }
    void randomReplayStaysShort() {
        QFETCH(QByteArray, string);
        QFETCH(int, drawnBefore);
        IndexedCore core;
        core.lsystem.Angle = 90;
        core.lsystem.Base = 5;
        core.pump.symbolsPerSlice = 4096;
        for (int i = 0; i < drawnBefore; ++i) core.random.next();
        core.draw(string);
        const QImage canvas = core.canvas.image().convertToFormat(QImage::Format_RGB32);
        std::vector<qsizetype> cuts;
        for (qsizetype at = core.index.begin() + 5000; at < core.index.end(); at += 5000)
            cuts.push_back(at);
        const WalkIndex::Replays before = WalkIndex::replays();
        QCOMPARE(core.painted(cuts), canvas);
        const WalkIndex::Replays after = WalkIndex::replays();
        const std::uint64_t restores = after.restores - before.restores;
        QVERIFY(restores >= cuts.size());
        const std::uint64_t perStretch = (after.draws - before.draws) / restores;
        QVERIFY2(perStretch <= WalkIndex::kRandomStride, qPrintable(QString::number(perStretch)));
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
