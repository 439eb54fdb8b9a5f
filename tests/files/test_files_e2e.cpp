#include "tests/support/xsession.h"

#include <QtTest>

using ortix::test::XSession;

namespace {

const QRgb kNavy = qRgb(0, 0, 128);
const QRgb kBlack = qRgb(0, 0, 0);
const int kFileMenuX = 80;  // "File" on the menu bar
const int kOptionsMenuX = 30;

// The program running in `folder`, and its main window.
class Program {
public:
    Program(const XSession& x, const QString& folder) : m_x(x) {
        m_process.setProcessEnvironment(x.environment());
        m_process.setWorkingDirectory(folder);
        m_process.setProgram(QStringLiteral(ORTIX_EXECUTABLE));
    }
    ~Program() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // Starts the program and waits for its window. A start that finds the X server busy (the
    // program then ends at once) is tried again.
    bool start() {
        for (int attempt = 0; attempt < 3 && m_window.isEmpty(); ++attempt) {
            m_process.start();
            if (!m_process.waitForStarted()) return false;
            // The search can also report the root window, which has no name.
            XSession::waitFor([&] {
                const QStringList named = windows(QStringLiteral("Ortix"));
                for (const QString& w : named)
                    if (windowName(w) == "Ortix") m_window = w;
                return !m_window.isEmpty() || m_process.state() == QProcess::NotRunning;
            });
            if (m_window.isEmpty() && m_process.state() == QProcess::NotRunning)
                qWarning("the program ended at start: %s",
                         m_process.readAllStandardError().constData());
        }
        if (m_window.isEmpty()) return false;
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

    QStringList windows(const QString& name) const {
        return m_x.windows(m_process.processId(), name);
    }
    QString windowName(const QString& window) const {
        return QString::fromUtf8(
                   m_x.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), window}))
            .trimmed();
    }
    QString title() const { return windowName(m_window); }

    // A click at a point of the client area, as laid out in the window's design.
    void click(int x, int y) { m_x.click(m_window, x, m_top + y); }
    void typeInto(int x, int y, const QString& text) {
        click(x, y);
        m_x.type(text);
    }

    // Opens a menu of the bar and chooses its n-th item (1-based) with the keyboard. An open
    // menu covers the navy strip under the bar.
    bool choose(int menuX, int item) {
        auto menuOpen = [&] {
            const QImage screen = m_x.grab(QStringLiteral("root"));
            return screen.pixel(m_origin.x() + menuX, m_origin.y() + m_top + 12) != kNavy;
        };
        if (!XSession::waitFor([&] { return !menuOpen(); })) return false;
        bool open = false;
        for (int attempt = 0; attempt < 3 && !open; ++attempt) {
            m_x.click(m_window, menuX, m_top / 2);
            open = XSession::waitFor(menuOpen, 8000);
        }
        if (!open) return false;
        QStringList keys;
        for (int i = 0; i < item; ++i) keys << QStringLiteral("Down");
        m_x.keys(keys << QStringLiteral("Return"));
        return true;
    }

    // Waits for a file dialog over the window, types `name` into it and confirms.
    bool answerFileDialog(const QString& name) {
        // The dialog is the visible window with a title of its own (menus are named after the
        // program, and the search can also report the root window, which has no name).
        QString dialog;
        const bool shown = XSession::waitFor([&] {
            const QStringList all = windows(QStringLiteral(".+"));
            for (const QString& w : all)
                if (w != m_window && windowName(w) != "Ortix") dialog = w;
            return !dialog.isEmpty();
        });
        if (!shown) return false;
        // Typing goes to the focused window; the dialog's file name field has the focus once
        // the dialog has it.
        const bool focused = XSession::waitFor([&] {
            return m_x.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")})
                       .trimmed() == dialog.toLatin1();
        });
        if (!focused) return false;
        m_x.type(name);
        m_x.keys({QStringLiteral("Return")});
        return XSession::waitFor([&] { return !windows(QStringLiteral(".+")).contains(dialog); });
    }

    // The canvas's drawing area, grabbed from the screen.
    QImage drawing() const { return m_x.grab(m_window).copy(8 + 1, m_top + 56 + 1, 639, 471); }

private:
    const XSession& m_x;
    QProcess m_process;
    QString m_window;
    QPoint m_origin;
    int m_top = 0;
};

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool blackAt(const QImage& image, int x, int y) {
    return image.pixel(x, y) == kBlack;
}

}  // namespace

class TestFilesEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        if (XSession::display().isEmpty())
            QSKIP("no X server for end-to-end tests (ORTIX_TEST_DISPLAY is not set)");
    }

    // Typed fields saved through the real save dialog, New, then loaded back through the real
    // open dialog: the file holds the program's exact bytes, the caption names it, and
    // RunStep draws what the loaded fields say.
    void saveThenLoadThroughTheRealDialogs() {
        QTemporaryDir dir;
        XSession x(XSession::display());
        Program ortix(x, dir.path());
        QVERIFY(ortix.start());
        ortix.typeInto(700, 163, QStringLiteral("90"));
        ortix.typeInto(700, 227, QStringLiteral("10"));
        ortix.typeInto(700, 291, QStringLiteral("F"));
        ortix.typeInto(700, 355, QStringLiteral("F+F-F"));

        QVERIFY(ortix.choose(kFileMenuX, 1));  // File, SaveProg
        QVERIFY(ortix.answerFileDialog(QStringLiteral("prova.orx")));
        const QString path = QDir(dir.path()).filePath(QStringLiteral("prova.orx"));
        const QByteArray saved =
            QByteArray::fromHex("39300a0d31300a0d460a0d462b462d460a0d0a0d0d0a");
        QVERIFY(XSession::waitFor([&] { return fileBytes(path) == saved; }));

        QVERIFY(ortix.choose(kOptionsMenuX, 3));  // Opzioni, New
        QVERIFY(XSession::waitFor([&] { return ortix.title() == "File del programma:"; }));

        QVERIFY(ortix.choose(kFileMenuX, 3));  // File, LoadProg
        QVERIFY(ortix.answerFileDialog(QStringLiteral("prova.orx")));
        QVERIFY(XSession::waitFor(
            [&] { return ortix.title() == QStringLiteral("File del programma: ") + path; }));
        QCOMPARE(fileBytes(path), saved);

        // RunStep: L becomes F, and the rule read as a production (F, separator "+", "F-F")
        // makes F-F: 10 pixels up from the origin (320.5, 416), then 10 to the right.
        ortix.click(724, 100);
        QImage drawing;
        QVERIFY(XSession::waitFor([&] {
            drawing = ortix.drawing();
            const bool up = blackAt(drawing, 320, 410) || blackAt(drawing, 321, 410);
            const bool right = blackAt(drawing, 323, 406) || blackAt(drawing, 323, 405);
            return up && right;
        }));
        QVERIFY(!blackAt(drawing, 315, 406) && !blackAt(drawing, 315, 405));
        QVERIFY(!blackAt(drawing, 320, 396) && !blackAt(drawing, 321, 396));
    }
};

QTEST_GUILESS_MAIN(TestFilesEndToEnd)
#include "test_files_e2e.moc"
