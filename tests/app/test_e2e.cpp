#include "tests/support/xsession.h"

#include <QtTest>

using ortix::test::XSession;

namespace {

const QRgb kNavy = qRgb(0, 0, 128);
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kArrow = qRgb(128, 255, 128);

// The running program and its main window.
class Program {
public:
    explicit Program(const XSession& x) : m_x(x) {
        m_process.setProcessEnvironment(x.environment());
        m_process.setProgram(QStringLiteral(ORTIX_EXECUTABLE));
        m_process.start();
    }
    ~Program() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    bool waitForWindow() {
        const qint64 pid = m_process.processId();
        if (!XSession::waitFor(
                [&] { return !m_x.windows(pid, QStringLiteral("Ortix")).isEmpty(); }))
            return false;
        m_window = m_x.windows(pid, QStringLiteral("Ortix")).constFirst();
        const QByteArray where =
            m_x.run(QStringLiteral("xdotool"),
                    {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), m_window});
        for (const QByteArray& line : where.split('\n')) {
            if (line.startsWith("X=")) m_origin.setX(line.mid(2).toInt());
            if (line.startsWith("Y=")) m_origin.setY(line.mid(2).toInt());
        }
        // The client area starts where the navy background does, below the menu bar.
        return XSession::waitFor([&] {
            const QImage shot = m_x.grab(m_window);
            for (int y = 0; y < std::min(shot.height(), 80); ++y)
                if (shot.pixel(4, y) == kNavy) {
                    m_top = y;
                    return true;
                }
            return false;
        });
    }

    // A click at a point of the client area, as laid out in the window's design.
    void click(int x, int y) { m_x.click(m_window, x, m_top + y); }

    // Opens a menu of the bar and chooses its n-th item (1-based) with the keyboard; true once
    // the menu has closed again (or at once, for a command that closes the window). An open
    // menu covers the navy strip under the bar.
    bool choose(int menuX, int item, bool waitForClose = true) {
        auto menuOpen = [&] {
            const QImage screen = m_x.grab(QStringLiteral("root"));
            return screen.pixel(m_origin.x() + menuX, m_origin.y() + m_top + 12) != kNavy;
        };
        if (!XSession::waitFor([&] { return !menuOpen(); })) return false;
        // A click can reach the bar before it is ready for it; try again while no menu opens.
        bool open = false;
        for (int attempt = 0; attempt < 3 && !open; ++attempt) {
            m_x.click(m_window, menuX, m_top / 2);
            open = XSession::waitFor(menuOpen, 8000);
        }
        if (!open) return false;
        QStringList keys;
        for (int i = 0; i < item; ++i) keys << QStringLiteral("Down");
        m_x.keys(keys << QStringLiteral("Return"));
        return !waitForClose || XSession::waitFor([&] { return !menuOpen(); });
    }

    // The canvas's drawing area, grabbed from the screen.
    QImage drawing() const { return m_x.grab(m_window).copy(8 + 1, m_top + 56 + 1, 639, 471); }

    QProcess& process() { return m_process; }

private:
    const XSession& m_x;
    QProcess m_process;
    QString m_window;
    QPoint m_origin;
    int m_top = 0;
};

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
        Program ortix(x);
        QVERIFY(ortix.waitForWindow());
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

    void endStopsALongPassAtOnce() {
        XSession x(XSession::display());
        Program ortix(x);
        QVERIFY(ortix.waitForWindow());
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
        QVERIFY(ortix.choose(30, 4, false));  // Opzioni, End
        QVERIFY(ortix.process().waitForFinished(5000));
        QCOMPARE(ortix.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(ortix.process().exitCode(), 0);
        qInfo("ended %lld ms after End was chosen", clock.elapsed());
    }
};

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "test_e2e.moc"
