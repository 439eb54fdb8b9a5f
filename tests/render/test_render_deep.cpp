// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Deep generations with ortix-render: the way each is drawn chosen by its cost, every one ending
// with a picture or a reason (never a signal), progress on a terminal only, and a render stopped
// by SIGINT or SIGTERM ending cleanly with the old output kept.
#include "render/renderer.h"
#include "tests/render/likeness.h"
#include "tests/render/renderrun.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

using namespace ortix;
using namespace ortix::test;

namespace {

// One rule, each generation two symbols longer: 20000 generations walk 4·10^8 symbols.
const QByteArray kTurningLine = programText("90", "5", "A", "+FA");
// Squares drawn on top of each other, twice as many every generation.
const QByteArray kStackedSquares = programText("90", "5", "A", "F+F+F+F+AA");
// A random line colour before every line.
const QByteArray kRandomColours = programText("90", "5", "A", "cFAA");
const QByteArray kOldOutput = "the file that was there";

// A run of ortix-render that may be stopped: standard output on a pipe, standard error on a
// pipe or on a pseudo-terminal of its own.
class Renderer {
public:
    Renderer(const QString& folder, const QStringList& arguments, bool terminal)
        : m_onTerminal(terminal) {
        m_process.setWorkingDirectory(folder);
        // A shell's background job starts with SIGINT ignored, and the renderer keeps a signal
        // ignored from the start ignored: the child takes the signals as a command typed in a
        // terminal does.
        m_process.setChildProcessModifier([] {
            for (const int signal : {SIGINT, SIGTERM}) ::signal(signal, SIG_DFL);
        });
        if (terminal) {
            m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
            if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) return;
            m_process.setStandardErrorFile(QString::fromLocal8Bit(ptsname(m_master)));
        }
        m_process.start(QStringLiteral(ORTIX_RENDER_EXECUTABLE), arguments);
    }
    ~Renderer() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
        if (m_master >= 0) ::close(m_master);
    }

    bool started() { return m_process.waitForStarted() && (m_master >= 0 || !m_onTerminal); }
    void signal(int number) { ::kill(pid_t(m_process.processId()), number); }

    // What has come on the terminal so far.
    const QByteArray& terminal() {
        char buffer[4096];
        ssize_t n;
        while (m_master >= 0 && (n = ::read(m_master, buffer, sizeof buffer)) > 0)
            m_terminal.append(buffer, n);
        return m_terminal;
    }

    // Seconds of processor time the renderer has used so far.
    double processorSeconds() const {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(m_process.processId()));
        if (!stat.open(QIODevice::ReadOnly)) return 0;
        const QByteArray line = stat.readAll();
        // Fields after the command's name in parentheses: utime and stime are the 12th and 13th.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13) return 0;
        return double(fields[11].toLongLong() + fields[12].toLongLong()) /
               double(sysconf(_SC_CLK_TCK));
    }

    // Waits for the end: false when it did not end by itself within `ms` or was ended by a
    // signal.
    bool finished(int ms) {
        if (!m_process.waitForFinished(ms)) return false;
        terminal();
        return m_process.exitStatus() == QProcess::NormalExit;
    }
    int exitCode() const { return m_process.exitCode(); }
    QByteArray output() { return m_process.readAllStandardOutput(); }
    QByteArray error() { return m_process.readAllStandardError(); }

private:
    QProcess m_process;
    bool m_onTerminal;
    int m_master = -1;
    QByteArray m_terminal;
};

}  // namespace

class TestRenderDeep : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        return writeBytes(path, bytes) ? path : QString();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Generations far deeper than any string: each ends with a picture (0) or a refusal with its
    // reason (3), never by a signal. The stacked squares draw 2^40 squares on one another.
    void endsWithAReason_data() {
        QTest::addColumn<QByteArray>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("mustDraw");
        const QString n = QStringLiteral("-n");
        QTest::newRow("turning line, 20000 Run")
            << kTurningLine << QStringList{n, QStringLiteral("20000")} << false;
        QTest::newRow("Koch snowflake, 20000 Run")
            << example("koch-snowflake-run.orx") << QStringList{n, QStringLiteral("20000")}
            << false;
        // Without --view or --fit the picture is the window's canvas, whose turtle starts near
        // its bottom: only the full size shows it.
        const QStringList small{QStringLiteral("--size"), QStringLiteral("320x200")};
        QTest::newRow("stacked squares, 40 Run, a view")
            << kStackedSquares
            << QStringList{n, QStringLiteral("40"), QStringLiteral("--view"),
                           QStringLiteral("-20,-20,20,20")} +
                   small
            << true;
        QTest::newRow("stacked squares, 40 Run, fitted")
            << kStackedSquares
            << QStringList{n, QStringLiteral("40"), QStringLiteral("--fit")} + small << true;
        QTest::newRow("stacked squares, 40 Run")
            << kStackedSquares << QStringList{n, QStringLiteral("40")} << true;
    }
    void endsWithAReason() {
        QFETCH(QByteArray, program);
        QFETCH(QStringList, arguments);
        QFETCH(bool, mustDraw);
        const QString programPath = write(QStringLiteral("deep.orx"), program);
        const QString out = m_dir.filePath(QStringLiteral("deep.png"));
        QFile::remove(out);
        // runLimited reports a run ended by a signal as -1 and one that did not end in four
        // minutes likewise.
        const Finished f = runLimited(
            m_dir.path(), arguments + QStringList{QStringLiteral("-o"), out, programPath}, -1, 0);
        QVERIFY2(f.exitCode == 0 || (!mustDraw && f.exitCode == 3),
                 qPrintable(QStringLiteral("exit %1: %2").arg(f.exitCode).arg(f.err)));
        if (f.exitCode == 3) {
            QVERIFY2(f.err.startsWith("ortix-render: "), f.err.constData());
            QVERIFY(!QFile::exists(out));
        } else {
            QVERIFY(!drawnArea(QImage(out)).isNull());
        }
    }

    // The summary tells how each was drawn: by expansion where the walk would pass through
    // millions of symbols of a program without random numbers, by the walk where it is cheap
    // or the program draws random numbers and its string fits.
    void pathByCost_data() {
        QTest::addColumn<QByteArray>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("length");  // as the summary gives it
        QTest::addColumn<QString>("output");
        const QString n = QStringLiteral("-n");
        const QString fit = QStringLiteral("--fit");
        // 4,294,967,294 symbols: the walk grew a string of 4.3 GB for this.
        QTest::newRow("dragon 30 fitted")
            << example("dragon-run.orx") << QStringList{n, QStringLiteral("30"), fit}
            << QByteArray("4.295e+09 (drawn by expansion)") << QStringLiteral("path.png");
        QTest::newRow("dragon 20")
            << example("dragon-run.orx") << QStringList{n, QStringLiteral("20")}
            << QByteArray("4.194e+06 (drawn by expansion)") << QStringLiteral("path.png");
        QTest::newRow("dragon 12, cheap to walk")
            << example("dragon-run.orx") << QStringList{n, QStringLiteral("12")}
            << QByteArray("16382,") << QStringLiteral("path.bmp");
        QTest::newRow("dragon 20 as an SVG, walked for its lines")
            << example("dragon-run.orx") << QStringList{n, QStringLiteral("20")}
            << QByteArray("4194302,") << QStringLiteral("path.svg");
        QTest::newRow("flowering plant 9, cheap to walk")
            << example("flowering-plant-run.orx")
            << QStringList{n, QStringLiteral("9"), QStringLiteral("--seed"), QStringLiteral("1")}
            << QByteArray("285393,") << QStringLiteral("path.png");
        // 1.3·10^7 symbols walked, but every line's colour is random.
        QTest::newRow("random colours 21") << kRandomColours << QStringList{n, QStringLiteral("21")}
                                           << QByteArray("6291454,") << QStringLiteral("path.png");
    }
    void pathByCost() {
        QFETCH(QByteArray, program);
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, length);
        QFETCH(QString, output);
        const QString programPath = write(QStringLiteral("path.orx"), program);
        const QString out = m_dir.filePath(output);
        const Finished f =
            runRenderer(arguments + QStringList{QStringLiteral("-o"), out, programPath});
        QVERIFY2(f.exitCode == 0, f.err.constData());
        QVERIFY2(f.out.contains(": string length " + length), f.out.constData());
    }

    // Drawn by expansion because the walk would cost more, a picture is the walk's: no line
    // more than a pixel away from the walk's (whose 32-bit turns move lines by one pixel after
    // a million steps), none appeared or vanished.
    void expansionDrawsTheWalksPicture_data() {
        QTest::addColumn<QString>("example");
        QTest::addColumn<int>("generations");
        QTest::addColumn<bool>("fit");
        QTest::newRow("dragon 20") << QStringLiteral("dragon-run.orx") << 20 << false;
        QTest::newRow("dragon 20 fitted") << QStringLiteral("dragon-run.orx") << 20 << true;
        QTest::newRow("Koch snowflake 10 fitted")
            << QStringLiteral("koch-snowflake-run.orx") << 10 << true;
    }
    void expansionDrawsTheWalksPicture() {
        QFETCH(QString, example);
        QFETCH(int, generations);
        QFETCH(bool, fit);
        RenderOptions options;
        options.programPath = QStringLiteral(ORTIX_SOURCE_DIR "/examples/") + example;
        options.generations = generations;
        options.fit = fit;
        options.threads = 1;
        QImage pictures[2];
        for (int walk = 0; walk < 2; ++walk) {
            options.walk = walk == 1;
            options.outputPath = m_dir.filePath(QStringLiteral("same%1.png").arg(walk));
            const auto result = render(options, nullptr);
            if (const RenderFailure* failure = std::get_if<RenderFailure>(&result))
                QFAIL(qPrintable(failure->message));
            const RenderSummary* summary = std::get_if<RenderSummary>(&result);
            QVERIFY2(summary->expanded == (walk == 0),
                     walk == 0 ? "the walk was chosen" : "expansion was chosen");
            pictures[walk] = QImage(options.outputPath);
        }
        QVERIFY(!drawnArea(pictures[1]).isNull());
        const Likeness like = likeness(pictures[0], pictures[1]);
        QVERIFY2(like.strayShare <= 0.001, qPrintable(QString::number(like.strayShare)));
    }

    // On a terminal the progress of a long step shows on standard error; SIGINT or SIGTERM then
    // ends the render at once: the progress line wiped, a short message, status 128 plus the
    // signal's number, no temporary file left and the old output as it was. On a pipe nothing
    // but the message is written. The walk of the flowering plant's 14th generation takes
    // minutes, and so does its 40th drawn by expansion at its root on a large picture.
    void stopped_data() {
        QTest::addColumn<QByteArray>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<int>("signal");
        const QByteArray plant = example("flowering-plant-run.orx");
        const QStringList walk{QStringLiteral("-n"), QStringLiteral("14"), QStringLiteral("--seed"),
                               QStringLiteral("1")};
        QTest::newRow("walk, terminal, SIGINT") << plant << walk << true << int(SIGINT);
        QTest::newRow("walk, pipe, SIGTERM") << plant << walk << false << int(SIGTERM);
        const QStringList expansion{QStringLiteral("-n"),     QStringLiteral("40"),
                                    QStringLiteral("--seed"), QStringLiteral("1"),
                                    QStringLiteral("--view"), QStringLiteral("-100,0,100,100"),
                                    QStringLiteral("--size"), QStringLiteral("3000x3000")};
        QTest::newRow("expansion, terminal, SIGTERM") << plant << expansion << true << int(SIGTERM);
        QTest::newRow("expansion, pipe, SIGINT") << plant << expansion << false << int(SIGINT);
    }
    void stopped() {
        QFETCH(QByteArray, program);
        QFETCH(QStringList, arguments);
        QFETCH(bool, terminal);
        QFETCH(int, signal);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QVERIFY(writeBytes(folder.filePath(QStringLiteral("p.orx")), program));
        QVERIFY(writeBytes(folder.filePath(QStringLiteral("out.png")), kOldOutput));

        Renderer renderer(folder.path(),
                          arguments + QStringList{QStringLiteral("-o"), QStringLiteral("out.png"),
                                                  QStringLiteral("p.orx")},
                          terminal);
        QVERIFY(renderer.started());
        // Stopped in the middle of its long step: once it shows, or once it has worked a while.
        if (terminal)
            QTRY_VERIFY_WITH_TIMEOUT(
                renderer.terminal().contains("%") || renderer.terminal().contains(" s\033[K"),
                120000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(renderer.processorSeconds() >= 1.5, 120000);
        renderer.signal(signal);
        QVERIFY2(renderer.finished(60000), "the render did not end by itself");
        QCOMPARE(renderer.exitCode(), 128 + signal);

        const QByteArray name = signal == SIGINT ? "SIGINT" : "SIGTERM";
        const QByteArray message =
            "ortix-render: stopped by " + name + "; 'out.png' was left as it was.";
        if (terminal) {
            const QByteArray shown = renderer.terminal();
            // The last progress line is wiped before the message.
            QVERIFY2(shown.contains("\r\033[K" + message), shown.right(300).constData());
        } else {
            QCOMPARE(renderer.error().trimmed(), message);
        }
        QVERIFY(renderer.output().isEmpty());
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 (QStringList{QStringLiteral("out.png"), QStringLiteral("p.orx")}));
        QCOMPARE(fileBytes(folder.filePath(QStringLiteral("out.png"))), kOldOutput);
    }

    // A short render on a terminal writes no progress at all, and a long one on a pipe
    // neither (the pipe rows above): progress is for a person waiting.
    void quietWhenQuick() {
        const QString programPath = write(QStringLiteral("quick.orx"), example("dragon-run.orx"));
        Renderer renderer(m_dir.path(),
                          {QStringLiteral("-n"), QStringLiteral("4"), QStringLiteral("-o"),
                           m_dir.filePath(QStringLiteral("quick.png")), programPath},
                          true);
        QVERIFY(renderer.started());
        QVERIFY(renderer.finished(60000));
        QCOMPARE(renderer.exitCode(), 0);
        QCOMPARE(renderer.terminal(), QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestRenderDeep)
#include "test_render_deep.moc"
