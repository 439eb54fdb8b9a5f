#include "tests/support/corefixture.h"
#include "tests/support/xsession.h"
#include "turtle/palette.h"

#include <QtTest>

using namespace ortix;
using ortix::test::OrtixProgram;
using ortix::test::XSession;

namespace {

const int kOptionsMenuX = 30;
const int kFileMenuX = 80;

// The drawing area as the view shows it: the canvas image with the sprite over it, each
// visible segment a one-pixel line, dotted or solid, cut to the area.
QImage withSprite(const QImage& canvas, const Sprite& sprite) {
    QImage shown = canvas.convertToFormat(QImage::Format_RGB32);
    QPainter p(&shown);
    p.setClipRect(shown.rect());
    for (const SpriteSegment& s : sprite.segments) {
        if (!s.visible) continue;
        double x1 = s.X1, y1 = s.Y1, x2 = s.X2, y2 = s.Y2;
        if (!clipLine(x1, y1, x2, y2, shown.width(), shown.height(), 4.0)) continue;
        p.setPen(QPen(s.color, 1, s.dotted ? Qt::DotLine : Qt::SolidLine));
        p.drawLine(QPointF(x1, y1), QPointF(x2, y2));
    }
    return shown;
}

int differingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kArrow = qRgb(128, 255, 128);

bool columnIs(const QImage& image, int x, int y0, int y1, QRgb colour) {
    for (int y = y0; y <= y1; ++y)
        if (image.pixel(x, y) != colour) return false;
    return true;
}

}  // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        if (XSession::display().isEmpty())
            QSKIP("no X server for end-to-end tests (ORTIX_TEST_DISPLAY is not set)");
    }

    void typedAxiomRunsAndDraws() {
        XSession x(XSession::display());
        OrtixProgram ortix(x, QStringLiteral(ORTIX_EXECUTABLE));
        QVERIFY(ortix.start());
        ortix.click(700, 291);  // the axiom field
        x.type(QStringLiteral("F"));
        QVERIFY(ortix.choose(30, 1));  // Opzioni, Run

        // A 30-pixel black line straight up from the origin (320.5, 416) to the turtle at row 386,
        // where the arrow stands: its tip at row 376, its notch at row 391 on the line.
        QImage drawing;
        int column = -1;
        QVERIFY(XSession::waitFor([&] {
            drawing = ortix.drawing();
            for (int c : {320, 321})
                if (columnIs(drawing, c, 393, 414, kBlack)) column = c;
            return column >= 0;
        }));
        auto arrowNear = [&](int row) {
            for (int y = row - 1; y <= row + 1; ++y)
                for (int x = 319; x <= 322; ++x)
                    if (drawing.pixel(x, y) == kArrow) return true;
            return false;
        };
        QVERIFY(arrowNear(376));
        QVERIFY(arrowNear(391));
        QVERIFY(drawing.pixel(column, 360) != kBlack);
        QVERIFY(drawing.pixel(column, 419) != kBlack);
        QVERIFY(drawing.pixel(column - 3, 400) != kBlack);
    }

    // After a pass, the screen shows exactly the canvas with the sprite over it, whatever the
    // pass ended with. Each program is a hundred thousand symbols that draw nothing, then its tail;
    // the canvas itself comes from SavePic, after the screen has been grabbed.
    void screenShowsTheCanvasAfterAPass_data() {
        QTest::addColumn<QString>("tail");
        QTest::newRow("flower u") << "u";
        QTest::newRow("flower q") << "q";
        QTest::newRow("flower Q") << "Q";
        QTest::newRow("leaf g") << "g";
        QTest::newRow("leaf G") << "G";
        QTest::newRow("line colour c") << "c";
        QTest::newRow("turn") << "F+";
        QTest::newRow("colour letter after a flower") << "qe";
    }
    void screenShowsTheCanvasAfterAPass() {
        QFETCH(QString, tail);
        QTemporaryDir dir;
        XSession x(XSession::display());
        OrtixProgram ortix(x, QStringLiteral(ORTIX_EXECUTABLE), dir.path());
        QVERIFY(ortix.start());
        ortix.typeInto(700, 291, QStringLiteral("A") + tail);
        ortix.typeInto(700, 355, QStringLiteral("AAAAAAAAAA"));
        for (int i = 0; i < 5; ++i) QVERIFY(ortix.choose(kOptionsMenuX, 1));  // Run
        // What the screen settles on, before SavePic, whose own repaint would hide a view
        // left behind: the same in two grabs a quarter of a second apart.
        QImage shown = ortix.drawing();
        QElapsedTimer since;
        since.start();
        QVERIFY(XSession::waitFor([&] {
            if (since.elapsed() < 250) return false;
            const QImage now = ortix.drawing();
            const bool settled = now == shown;
            shown = now;
            since.restart();
            return settled;
        }));
        QVERIFY(ortix.choose(kFileMenuX, 2));  // SavePic
        QVERIFY(ortix.answerFileDialog(QStringLiteral("canvas.bmp")));
        QImage canvas;
        QVERIFY(XSession::waitFor([&] {
            canvas = QImage(dir.filePath(QStringLiteral("canvas.bmp")), "BMP");
            return !canvas.isNull();
        }));

        // The sprite as the same string leaves it; only the colour that "c" draws at random
        // is unknown, so every palette colour it can take is a candidate.
        test::Core core;
        core.draw(QByteArray(100000, 'A') + tail.toLatin1());
        QList<QImage> candidates;
        if (tail.contains(QLatin1Char('c'))) {
            for (qint16 i = 1; i <= 15; ++i) {
                core.lsystem.turtle.SetLineColor(i);
                candidates.append(withSprite(canvas, core.sprite));
            }
        } else {
            candidates.append(withSprite(canvas, core.sprite));
        }
        bool same = false;
        for (const QImage& c : candidates) same = same || differingPixels(shown, c) == 0;
        QVERIFY2(same, qPrintable(QStringLiteral("%1 pixels differ")
                                      .arg(differingPixels(shown, candidates.front()))));
    }

    // A thousand RunStep presses during a long pass leave the window running; End then ends
    // the program with status 0.
    void thousandRunStepPressesDuringAPass() {
        XSession x(XSession::display());
        OrtixProgram ortix(x, QStringLiteral(ORTIX_EXECUTABLE));
        QVERIFY(ortix.start());
        // Run grows "A" tenfold; "B" (the production's symbol) is gone, so RunStep only redraws.
        ortix.typeInto(700, 291, QStringLiteral("A"));
        ortix.typeInto(700, 355, QStringLiteral("B=F+F-AAAAAAAAAA"));
        for (int i = 0; i < 6; ++i) QVERIFY(ortix.choose(kOptionsMenuX, 1));  // 1.5 million
        ortix.clickRepeatedly(724, 100, 1000, 2);
        QCOMPARE(ortix.process().state(), QProcess::Running);
        QVERIFY(ortix.choose(kOptionsMenuX, 4));  // End
        QVERIFY(ortix.process().waitForFinished(10000));
        QCOMPARE(ortix.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(ortix.process().exitCode(), 0);
    }

    void endStopsALongPassAtOnce() {
        XSession x(XSession::display());
        OrtixProgram ortix(x, QStringLiteral(ORTIX_EXECUTABLE));
        QVERIFY(ortix.start());
        ortix.click(700, 291);
        x.type(QStringLiteral("A"));
        ortix.click(700, 355);  // rule 1
        x.type(QStringLiteral("FAAAAAAAAA"));
        // Each Run chosen during the pass before it grows the string ten times; the last pass
        // has ten million symbols.
        for (int i = 0; i < 7; ++i) QVERIFY(ortix.choose(30, 1));
        QVERIFY(ortix.process().state() == QProcess::Running);
        QTest::qWait(300);  // let the longest pass get going
        QVERIFY(ortix.process().state() == QProcess::Running);

        QElapsedTimer clock;
        clock.start();
        QVERIFY(ortix.choose(30, 4));  // Opzioni, End
        QVERIFY(ortix.process().waitForFinished(5000));
        QCOMPARE(ortix.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(ortix.process().exitCode(), 0);
        qInfo("ended %lld ms after End was chosen", clock.elapsed());
    }
};

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "test_e2e.moc"
