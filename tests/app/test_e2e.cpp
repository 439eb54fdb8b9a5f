// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tests/support/corefixture.h"
#include "tests/support/xsession.h"
#include "turtle/palette.h"

#include <QtTest>

#include <sys/resource.h>

using namespace ortix;
using ortix::test::OrtixProgram;
using ortix::test::XSession;

namespace {

const int kOptionsMenuX = 30;
const int kFileMenuX = 80;
const QStringList kFlatOut{QStringLiteral("--speed"), QStringLiteral("massima")};
// Keys that choose an item of the canvas's context menu: Velocità (a submenu of Lenta,
// Normale, Massima), Vista, Copia immagine, Salva come PNG.
const QStringList kChooseNormal{QStringLiteral("Down"), QStringLiteral("Right"),
                                QStringLiteral("Down"), QStringLiteral("Return")};
const QStringList kChooseFull{QStringLiteral("Down"), QStringLiteral("Right"),
                              QStringLiteral("Down"), QStringLiteral("Down"),
                              QStringLiteral("Return")};
const QStringList kChooseSlow{QStringLiteral("Down"), QStringLiteral("Right"),
                              QStringLiteral("Return")};
const QStringList kChooseCopy{QStringLiteral("Down"), QStringLiteral("Down"),
                              QStringLiteral("Down"), QStringLiteral("Return")};
const QStringList kChooseSavePng{QStringLiteral("Down"), QStringLiteral("Down"),
                                 QStringLiteral("Down"), QStringLiteral("Down"),
                                 QStringLiteral("Return")};

// Pixels of the drawing that are not the paper's white.
int drawnPixels(const QImage& drawing) {
    int n = 0;
    for (int y = 0; y < drawing.height(); ++y)
        for (int x = 0; x < drawing.width(); ++x) n += drawing.pixel(x, y) != qRgb(255, 255, 255);
    return n;
}

// Pixels of the drawing in the turtle's black ink.
int blackPixels(const QImage& drawing) {
    int n = 0;
    for (int y = 0; y < drawing.height(); ++y)
        for (int x = 0; x < drawing.width(); ++x) n += drawing.pixel(x, y) == qRgb(0, 0, 0);
    return n;
}

// The status line at the bottom of the view window (its height, as the view lays it out) and
// the busy mark at its right end while work is under way.
constexpr int kViewStatusHeight = 26;
constexpr int kViewBusyWidth = 110;

// Grabs the drawing until it has not changed for `quietMs`; every distinct picture seen on
// the way is counted by its drawn pixels, with the time it was first seen.
struct Growth {
    QList<int> counts;
    QList<qint64> times;
};
Growth watchUntilQuiet(const OrtixProgram& ortix, int quietMs,
                       const std::function<int(const QImage&)>& measure) {
    Growth g;
    QElapsedTimer clock, quiet;
    clock.start();
    quiet.start();
    QImage last;
    while (quiet.elapsed() < quietMs && clock.elapsed() < 60000) {
        const QImage now = ortix.drawing();
        if (now != last) {
            g.counts.append(measure(now));
            g.times.append(clock.elapsed());
            last = now;
            quiet.restart();
        }
    }
    return g;
}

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

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Six program lines as a file holds them: LF CR between them, CR LF after the last.
QByteArray programFile(const QByteArrayList& lines) {
    return lines.join(QByteArray("\n\r")) + "\r\n";
}

bool columnIs(const QImage& image, int x, int y0, int y1, QRgb colour) {
    for (int y = y0; y <= y1; ++y)
        if (image.pixel(x, y) != colour) return false;
    return true;
}

// The name of the window that has the focus.
QString focusedName(const XSession& x, const OrtixProgram& ortix) {
    return ortix.windowName(QString::fromLatin1(
        x.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed()));
}

// Waits for a message box named `title` (a box takes the focus), answers it with Return, and
// gives the focus back to the window, whose name is its caption.
bool answerMessageBox(const XSession& x, OrtixProgram& ortix, const QString& title,
                      const QString& caption) {
    if (!XSession::waitFor([&] { return focusedName(x, ortix) == title; }, 60000)) return false;
    x.keys({QStringLiteral("Return")});
    if (!XSession::waitFor([&] { return focusedName(x, ortix) != title; })) return false;
    // Without a window manager nothing takes the focus back: a click into the angle field
    // gives it to the window.
    ortix.click(700, 163);
    return XSession::waitFor([&] { return focusedName(x, ortix) == caption; });
}

// The drawing as the canvas menu's "Copia immagine" puts it on the clipboard, read back by
// another program; null when the menu does not open.
QImage copiedDrawing(const XSession& x, OrtixProgram& ortix) {
    if (!ortix.chooseFromCanvasMenu(600, 40, kChooseCopy)) return {};
    return QImage::fromData(
               x.run(QStringLiteral("xclip"),
                     {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                      QStringLiteral("-o"), QStringLiteral("-t"), QStringLiteral("image/png")}),
               "PNG")
        .convertToFormat(QImage::Format_RGB32);
}

// ortix-render's picture of `generations` generations of a program file.
QImage rendered(const QString& program, int generations, bool runStep) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("atteso.png"));
    QStringList arguments{QStringLiteral("-n"), QString::number(generations), QStringLiteral("-o"),
                          out, program};
    if (runStep) arguments.prepend(QStringLiteral("--runstep"));
    QProcess renderer;
    renderer.start(QStringLiteral(ORTIX_RENDER_EXECUTABLE), arguments);
    if (!renderer.waitForFinished(60000) || renderer.exitCode() != 0) return {};
    return QImage(out).convertToFormat(QImage::Format_RGB32);
}

// Copies the drawing until it equals `expected` (the pass has ended) or a minute has gone;
// the pixels that differ in the last copy.
int differenceAfterThePass(const XSession& x, OrtixProgram& ortix, const QImage& expected) {
    int differ = -1;
    XSession::waitFor(
        [&] {
            differ = differingPixels(copiedDrawing(x, ortix), expected);
            return differ == 0;
        },
        60000);
    return differ;
}

// Types a program into the fields: the angle, the base, the axiom and the rules given.
void typeProgram(OrtixProgram& ortix, const QStringList& fields) {
    const int rows[] = {163, 227, 291, 355, 419, 483};
    for (qsizetype i = 0; i < fields.size() && i < 6; ++i)
        if (!fields[i].isEmpty()) ortix.typeInto(700, rows[i], fields[i]);
}

const QStringList kHilbertRunStep{"90", "4", "A", "A=-BF+AFA+FB-", "B=+AF-BFB-FA+"};
const QStringList kKochRun{"60", "3", "AF--AF--AF", "AF+AF--AF+A"};

// Opens the view window by its shortcut from the main window and gives it the keyboard; its
// window, or nothing.
QString openView(const XSession& x, OrtixProgram& ortix) {
    ortix.focus();
    x.keys({QStringLiteral("ctrl+shift+v")});
    QString view;
    if (!XSession::waitFor([&] {
            const QStringList found =
                ortix.windows(QStringLiteral("Ortix - Vista: generazione [0-9]+"));
            if (!found.isEmpty()) view = found.constFirst();
            return !view.isEmpty();
        }))
        return {};
    x.run(QStringLiteral("xdotool"),
          {QStringLiteral("windowfocus"), QStringLiteral("--sync"), view});
    return view;
}

// The view's drawing, above its status line.
QImage viewDrawing(const XSession& x, const QString& view) {
    const QImage shot = x.grab(view);
    return shot.copy(0, 0, shot.width(), shot.height() - kViewStatusHeight);
}

// Whether the view's status line shows its busy mark.
bool viewBusy(const XSession& x, const QString& view) {
    const QImage shot = x.grab(view);
    const QImage mark =
        shot.copy(shot.width() - kViewBusyWidth - 2, shot.height() - kViewStatusHeight + 3,
                  kViewBusyWidth, kViewStatusHeight - 6);
    const QRgb first = mark.pixel(0, 0);
    for (int y = 0; y < mark.height(); ++y)
        for (int x = 0; x < mark.width(); ++x)
            if (mark.pixel(x, y) != first) return true;
    return false;
}

// The view's drawing once two grabs in a row are alike and something is drawn.
QImage settledViewDrawing(const XSession& x, const QString& view) {
    QImage last, now;
    XSession::waitFor([&] {
        now = viewDrawing(x, view);
        const bool settled = now == last && drawnPixels(now) > 0;
        last = now;
        return settled;
    });
    return now;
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

    void longParameterLineIsEditedAndSavedBack_data() {
        QTest::addColumn<int>("line");  // 0 angle ... 5 rule 3
        QTest::addColumn<int>("fieldY");
        QTest::addColumn<int>("size");
        QTest::newRow("angle, a megabyte") << 0 << 163 << 1'000'000;
        QTest::newRow("axiom, a megabyte") << 2 << 291 << 1'000'000;
        QTest::newRow("rule 3, a megabyte") << 5 << 483 << 1'000'000;
    }
    // A program whose parameter line is very long: loaded through the real open dialog, the
    // field clicked, typed into at its start and its end, and saved through the real save
    // dialog: the file holds the whole line with the typing, byte for byte.
    void longParameterLineIsEditedAndSavedBack() {
        QFETCH(int, line);
        QFETCH(int, fieldY);
        QFETCH(int, size);
        QByteArray longLine;
        longLine.reserve(size);
        const QByteArray unit("F+F-F[+F]\xe8");
        while (longLine.size() < size) longLine += unit;
        longLine.truncate(size);
        QByteArrayList lines{"90", "10", "F", "F+F-F", "", "[-F]"};
        lines[line] = longLine;
        QTemporaryDir dir;
        const QString loaded = QDir(dir.path()).filePath(QStringLiteral("lunga.orx"));
        QFile file(loaded);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(programFile(lines)), programFile(lines).size());
        file.close();

        XSession x(XSession::display());
        OrtixProgram ortix(x, QStringLiteral(ORTIX_EXECUTABLE), dir.path());
        QVERIFY(ortix.start());
        QVERIFY(ortix.choose(kFileMenuX, 3));  // File, LoadProg
        QVERIFY(ortix.answerFileDialog(QStringLiteral("lunga.orx")));
        QVERIFY(XSession::waitFor(
            [&] { return ortix.title() == QStringLiteral("File del programma: ") + loaded; }));

        ortix.click(700, fieldY);
        x.keys({QStringLiteral("Home")});
        x.type(QStringLiteral("AB"));
        x.keys({QStringLiteral("End")});
        x.type(QStringLiteral("YZ"));
        lines[line] = "AB" + longLine + "YZ";

        // The save dialog opens on the loaded file's name; the typed name replaces it.
        QVERIFY(ortix.choose(kFileMenuX, 1));  // File, SaveProg
        QVERIFY(XSession::waitFor([&] {
            const QString focused = QString::fromLatin1(
                x.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed());
            return ortix.windows(QStringLiteral(".+")).contains(focused) &&
                   ortix.windowName(focused) != "Ortix";
        }));
        x.keys({QStringLiteral("ctrl+a")});
        QVERIFY(ortix.answerFileDialog(QStringLiteral("indietro.orx")));
        const QString saved = QDir(dir.path()).filePath(QStringLiteral("indietro.orx"));
        const QByteArray expected = programFile(lines);
        QVERIFY(XSession::waitFor([&] { return fileBytes(saved).size() == expected.size(); }));
        QVERIFY(fileBytes(saved) == expected);
        QCOMPARE(ortix.process().state(), QProcess::Running);
    }

    // Ctrl+C in Text1 gives another program the text Text1 shows, as UTF-8 and as ISO 8859-1,
    // however long: here a loaded program of 3 MB with accented letters.
    void text1CopiedPastesInAnotherProgram() {
        QByteArray rule;
        while (rule.size() < 3'000'000) rule += "F+F-\xe8[\xff]\xe0";
        const QByteArray program = programFile({"90", "10", "F", rule, "", "\xf2"});
        QTemporaryDir dir;
        QFile file(QDir(dir.path()).filePath(QStringLiteral("accenti.orx")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(program), program.size());
        file.close();
        QByteArray text1 = program;
        text1.replace('\n', QByteArray());  // LoadProg leaves Text1 without its LFs

        XSession x(XSession::display());
        OrtixProgram ortix(x, QStringLiteral(ORTIX_EXECUTABLE), dir.path());
        QVERIFY(ortix.start());
        QVERIFY(ortix.choose(kFileMenuX, 3));  // File, LoadProg
        QVERIFY(ortix.answerFileDialog(QStringLiteral("accenti.orx")));
        QVERIFY(XSession::waitFor([&] { return ortix.title().endsWith("accenti.orx"); }));
        ortix.click(400, 30);  // Text1
        x.keys({QStringLiteral("ctrl+c")});
        const auto paste = [&](const char* target) {
            return x.run(QStringLiteral("xclip"),
                         {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                          QStringLiteral("-o"), QStringLiteral("-t"), QString::fromLatin1(target)},
                         60000);
        };
        const QByteArray utf8 = QString::fromLatin1(text1).toUtf8();
        QVERIFY(XSession::waitFor([&] { return paste("UTF8_STRING") == utf8; }, 60000));
        QVERIFY(paste("STRING") == text1);
        QCOMPARE(ortix.process().state(), QProcess::Running);
    }

    // The program loads Qt's Italian texts at start-up: the open dialog, whose title the
    // program leaves to Qt, is titled in Italian.
    void qtDialogsAreItalian() {
        XSession x(XSession::display());
        OrtixProgram ortix(x, QStringLiteral(ORTIX_EXECUTABLE));
        QVERIFY(ortix.start());
        QVERIFY(ortix.choose(kFileMenuX, 3));  // File, LoadProg
        QString title;
        QVERIFY(XSession::waitFor([&] {
            for (const QString& w : ortix.windows(QStringLiteral(".+"))) {
                const QString name = ortix.windowName(w);
                if (!name.isEmpty() && name != "Ortix") title = name;
            }
            return !title.isEmpty();
        }));
        QCOMPARE(title, QStringLiteral("Apri"));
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
        OrtixProgram ortix(x, QStringLiteral(ORTIX_EXECUTABLE), dir.path(), kFlatOut);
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

    // A wrong option is a usage error, status 2 and a word on stderr; the version and the usage
    // are told on stdout with status 0, also where there is no display at all.
    void commandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("display");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("said");  // on stderr for status 2, on stdout for 0
        QTest::newRow("unknown speed") << QStringList{"--speed", "veloce"} << true << 2
                                       << QByteArray("lenta, normale or massima");
        QTest::newRow("speed without a value")
            << QStringList{"--speed"} << true << 2 << QByteArray("Missing value after '--speed'");
        QTest::newRow("unknown option")
            << QStringList{"-v"} << true << 2 << QByteArray("Unknown option 'v'");
        QTest::newRow("version") << QStringList{"--version"} << true << 0 << QByteArray("ortix 1.");
        QTest::newRow("version, no display")
            << QStringList{"--version"} << false << 0 << QByteArray("ortix 1.");
        QTest::newRow("help, no display")
            << QStringList{"--help"} << false << 0 << QByteArray("Usage: ortix [options]");
        QTest::newRow("-h, no display") << QStringList{"-h"} << false << 0 << QByteArray("--speed");
    }
    void commandLine() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, display);
        QFETCH(int, status);
        QFETCH(QByteArray, said);
        QProcess ortix;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (display) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
                env.remove(QString::fromLatin1(name));
        }
        ortix.setProcessEnvironment(env);
        ortix.start(QStringLiteral(ORTIX_EXECUTABLE), arguments);
        QVERIFY(ortix.waitForFinished(20000));
        QCOMPARE(ortix.exitStatus(), QProcess::NormalExit);
        QCOMPARE(ortix.exitCode(), status);
        QVERIFY((status == 0 ? ortix.readAllStandardOutput() : ortix.readAllStandardError())
                    .contains(said));
    }

    // At "Normale", the default, a pass of a few thousand segments grows on the screen over
    // about two seconds: partial drawings are seen on the way, as many as the grabs catch (a
    // grab takes 50 to 300 ms here). The figure is a Hilbert
    // curve of 4,095 segments, which fills its square a little more with every frame.
    void normalPassIsSeenGrowing() {
        XSession x(XSession::display());
        OrtixProgram ortix(x, QStringLiteral(ORTIX_EXECUTABLE), QString(), kFlatOut);
        QVERIFY(ortix.start());
        ortix.typeInto(700, 163, QStringLiteral("90"));
        ortix.typeInto(700, 227, QStringLiteral("4"));
        ortix.typeInto(700, 291, QStringLiteral("A"));
        ortix.typeInto(700, 355, QStringLiteral("A=-BF+AFA+FB-"));
        ortix.typeInto(700, 419, QStringLiteral("B=+AF-BFB-FA+"));
        for (int i = 0; i < 5; ++i) ortix.click(724, 100);  // RunStep, flat out
        QVERIFY(ortix.chooseFromCanvasMenu(600, 40, kChooseNormal));
        // The fifth generation stands on the screen once nothing changes for a while.
        const Growth before = watchUntilQuiet(ortix, 600, drawnPixels);
        QVERIFY(!before.counts.isEmpty());
        ortix.click(724, 100);  // the sixth RunStep: 4,095 segments
        const Growth g = watchUntilQuiet(ortix, 1000, drawnPixels);
        // Partial drawings, each with more ink than the one before, spread over the pass.
        int partial = 0;
        for (qsizetype i = 1; i + 1 < g.counts.size(); ++i)
            partial += g.counts[i] > g.counts[i - 1] && g.counts[i] < g.counts.last();
        const qint64 spread = g.times.last() - g.times.first();
        qInfo("%d partial drawings over %lld ms", partial, spread);
        QVERIFY2(partial >= 4, qPrintable(QString::number(partial)));
        QVERIFY2(spread >= 1200, qPrintable(QString::number(spread)));
    }

    // At "Lenta" every symbol takes a frame: the four sides of a square appear one at a time
    // (the symbols between them do nothing but take their frames).
    void slowSquareShowsItsLinesOneAtATime() {
        XSession x(XSession::display());
        OrtixProgram ortix(x, QStringLiteral(ORTIX_EXECUTABLE), QString(),
                           {QStringLiteral("--speed"), QStringLiteral("lenta")});
        QVERIFY(ortix.start());
        ortix.typeInto(700, 163, QStringLiteral("90"));
        ortix.typeInto(700, 227, QStringLiteral("100"));
        const QString pause(24, QLatin1Char('W'));
        ortix.typeInto(700, 291,
                       QStringLiteral("F") + pause + QStringLiteral("+F") + pause +
                           QStringLiteral("+F") + pause + QStringLiteral("+F") + pause);
        QVERIFY(ortix.choose(kOptionsMenuX, 1));
        const Growth g = watchUntilQuiet(ortix, 1500, blackPixels);
        // A side is about 100 black pixels; the arrow covers a few of them.
        QList<int> sides;
        for (int count : g.counts) {
            const int seen = (count + 50) / 100;
            if (seen > 0 && (sides.isEmpty() || sides.last() != seen)) sides.append(seen);
        }
        QCOMPARE(sides, (QList<int>{1, 2, 3, 4}));
    }

    // A speed chosen from the canvas's context menu applies to the pass under way: a pass
    // that "Lenta" would draw in a minute ends at once at "Massima".
    void contextMenuChangesTheSpeedOfAPass() {
        XSession x(XSession::display());
        OrtixProgram ortix(x, QStringLiteral(ORTIX_EXECUTABLE), QString(),
                           {QStringLiteral("--speed"), QStringLiteral("lenta")});
        QVERIFY(ortix.start());
        ortix.typeInto(700, 227, QStringLiteral("3"));
        ortix.typeInto(700, 291, QStringLiteral("AAAAAAAAAA"));
        ortix.typeInto(700, 355, QStringLiteral("BBBBBBBBBB"));
        ortix.typeInto(700, 419, QStringLiteral("F+F-F-F+F-"));
        QVERIFY(ortix.choose(kOptionsMenuX, 1));  // 1,000 symbols: 17 s at one a frame
        QVERIFY(XSession::waitFor([&] { return blackPixels(ortix.drawing()) > 0; }));
        QVERIFY(ortix.chooseFromCanvasMenu(600, 40, kChooseFull));

        test::Core core;
        core.window.setField(Field::Base, "3");
        core.window.setField(Field::Axiom, "AAAAAAAAAA");
        core.window.setField(Field::Rule1, "BBBBBBBBBB");
        core.window.setField(Field::Rule2, "F+F-F-F+F-");
        QVERIFY(!core.lsystem.run());
        const QImage expected = withSprite(core.canvas.image(), core.sprite);
        QImage shown;
        const bool done = XSession::waitFor(
            [&] {
                shown = ortix.drawing();
                return differingPixels(shown, expected) == 0;
            },
            8000);
        QVERIFY2(
            done,
            qPrintable(QStringLiteral("%1 pixels differ").arg(differingPixels(shown, expected))));
    }

    // RunStep pressed during a pass runs once, however long the button is held: Text1 then
    // shows the string of exactly one more RunStep.
    void runStepHeldDuringAPassRunsOnce_data() {
        QTest::addColumn<int>("holdMs");
        QTest::newRow("instant") << 0;
        QTest::newRow("as a person clicks") << 120;
        QTest::newRow("held half a second") << 500;
    }
    void runStepHeldDuringAPassRunsOnce() {
        QFETCH(int, holdMs);
        XSession x(XSession::display());
        OrtixProgram ortix(x, QStringLiteral(ORTIX_EXECUTABLE), QString(),
                           {QStringLiteral("--speed"), QStringLiteral("lenta")});
        QVERIFY(ortix.start());
        // Each RunStep puts one more Y before the Z; the W's that follow take a frame each,
        // so a pass lasts two and a half seconds and draws nothing.
        ortix.typeInto(700, 291, QStringLiteral("Z") + QString(150, QLatin1Char('W')));
        ortix.typeInto(700, 355, QStringLiteral("Z=YZ"));
        // Text1's text, inside the frame that shows its focus.
        const QRect text1 = QRect(8, 16, 785, 33).adjusted(3, 3, -3, -3);
        const QImage empty = ortix.area(text1);
        ortix.click(724, 100);  // RunStep: "YZWWW..."
        QVERIFY(XSession::waitFor([&] { return ortix.area(text1) != empty; }));
        const QImage once = ortix.area(text1);
        ortix.press(724, 100, holdMs);  // during the first pass: "YYZWWW..."
        QImage afterPress;
        QVERIFY(XSession::waitFor(
            [&] {
                afterPress = ortix.area(text1);
                return afterPress != once;
            },
            5000));

        // The same string made by two instant presses from the start.
        QVERIFY(ortix.choose(kOptionsMenuX, 2));  // Clear
        QVERIFY(XSession::waitFor([&] { return ortix.area(text1) == empty; }));
        ortix.click(724, 100);
        QVERIFY(XSession::waitFor([&] { return ortix.area(text1) == once; }));
        ortix.click(724, 100);
        QVERIFY(XSession::waitFor([&] { return ortix.area(text1) != once; }));
        QCOMPARE(afterPress, ortix.area(text1));
    }

    // "Copia immagine" puts the canvas on the clipboard, as SavePic would save it; "Salva come
    // PNG" writes it to a file of the user's choice.
    void canvasMenuCopiesAndSavesThePicture() {
        QTemporaryDir dir;
        XSession x(XSession::display());
        OrtixProgram ortix(x, QStringLiteral(ORTIX_EXECUTABLE), dir.path(), kFlatOut);
        QVERIFY(ortix.start());
        ortix.typeInto(700, 163, QStringLiteral("60"));
        ortix.typeInto(700, 291, QStringLiteral("F+F+F+F"));
        QVERIFY(ortix.choose(kOptionsMenuX, 1));
        test::Core core;
        core.window.setField(Field::Angle, "60");
        core.window.setField(Field::Axiom, "F+F+F+F");
        QVERIFY(!core.lsystem.run());
        const QImage expected = withSprite(core.canvas.image(), core.sprite);
        QImage shown;
        const bool drawn = XSession::waitFor([&] {
            shown = ortix.drawing();
            return differingPixels(shown, expected) == 0;
        });
        QVERIFY2(
            drawn,
            qPrintable(QStringLiteral("%1 pixels differ").arg(differingPixels(shown, expected))));
        const QImage canvas = core.canvas.image().convertToFormat(QImage::Format_RGB32);

        QVERIFY(ortix.chooseFromCanvasMenu(600, 40, kChooseCopy));
        QImage copied;
        QVERIFY(XSession::waitFor([&] {
            copied = QImage::fromData(
                x.run(QStringLiteral("xclip"),
                      {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                       QStringLiteral("-t"), QStringLiteral("image/png"), QStringLiteral("-o")}),
                "PNG");
            return !copied.isNull();
        }));
        QCOMPARE(differingPixels(copied.convertToFormat(QImage::Format_RGB32), canvas), 0);

        QVERIFY(ortix.chooseFromCanvasMenu(600, 40, kChooseSavePng, true));
        QVERIFY(ortix.answerFileDialog(dir.filePath(QStringLiteral("canvas"))));  // + ".png"
        QImage saved;
        QVERIFY(XSession::waitFor([&] {
            saved = QImage(dir.filePath(QStringLiteral("canvas.png")), "PNG");
            return !saved.isNull();
        }));
        QCOMPARE(differingPixels(saved.convertToFormat(QImage::Format_RGB32), canvas), 0);
    }

    // A thousand RunStep presses during a long pass leave the window running; End then ends
    // the program with status 0.
    void thousandRunStepPressesDuringAPass() {
        XSession x(XSession::display());
        OrtixProgram ortix(x, QStringLiteral(ORTIX_EXECUTABLE), QString(), kFlatOut);
        QVERIFY(ortix.start());
        // Run grows "A" tenfold; "B" (the production's symbol) is gone, so RunStep only redraws.
        ortix.typeInto(700, 291, QStringLiteral("A"));
        ortix.typeInto(700, 355, QStringLiteral("B=F+F-AAAAAAAAAA"));
        for (int i = 0; i < 6; ++i) QVERIFY(ortix.choose(kOptionsMenuX, 1));  // 1.5 million
        ortix.clickRepeatedly(724, 100, 1000, 2);
        QCOMPARE(ortix.process().state(), QProcess::Running);
        // The window takes the presses in turn, each a RunStep of its own, before the click
        // on the menu: that takes a while in the sanitizer build.
        QVERIFY(ortix.choose(kOptionsMenuX, 4, 240000));  // End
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

#if !defined(ORTIX_SANITIZED)
    // Under a 1 GiB address-space limit (ulimit -v), a generation beyond it and a program file
    // without an end are refused with a message box, and the window goes on working.
    void refusesUnderAnAddressSpaceLimit() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString program = dir.filePath(QStringLiteral("grow.orx"));
        {
            // F, then a thousand-fold growth: the third Run would need 10^9 bytes.
            QFile file(program);
            const QByteArray bytes = "90\n\r40\n\rFA\n\r" + QByteArray(1000, 'A') + "\n\r\n\r\r\n";
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        }
        XSession x(XSession::display());
        OrtixProgram ortix(x, QStringLiteral(ORTIX_EXECUTABLE), dir.path());
        ortix.process().setChildProcessModifier([] {
            const rlimit limit{rlim_t(1) << 30, rlim_t(1) << 30};
            setrlimit(RLIMIT_AS, &limit);
        });
        QVERIFY(ortix.start());
        const QString caption = QStringLiteral("File del programma: ") + program;
        QVERIFY(ortix.choose(kFileMenuX, 3));  // File, LoadProg
        QVERIFY(ortix.answerFileDialog(QStringLiteral("grow.orx")));
        QVERIFY(XSession::waitFor([&] { return ortix.title() == caption; }));

        // The F of every generation: 40 pixels up from the origin (320.5, 416), below the arrow.
        const auto lineDrawn = [&] {
            const QImage drawing = ortix.drawing();
            return columnIs(drawing, 320, 384, 414, kBlack) ||
                   columnIs(drawing, 321, 384, 414, kBlack);
        };
        const auto focused = [&] { return focusedName(x, ortix); };
        const auto answerBox = [&](const QString& title) {
            return answerMessageBox(x, ortix, title, caption);
        };
        for (int run = 1; run <= 2; ++run) QVERIFY(ortix.choose(kOptionsMenuX, 1));  // Run
        QVERIFY(XSession::waitFor(lineDrawn));
        QCOMPARE(focused(), caption);

        QVERIFY(ortix.choose(kOptionsMenuX, 1));  // Run: 10^9 symbols
        QVERIFY(answerBox(QStringLiteral("Ortix")));
        QVERIFY(lineDrawn());

        QVERIFY(ortix.choose(kFileMenuX, 3));  // File, LoadProg of a file without an end
        QVERIFY(ortix.answerFileDialog(QStringLiteral("/dev/zero")));
        QVERIFY(answerBox(QStringLiteral("Editor di testo")));

        // Still working: the caption and the drawing are as they were, the program loads again,
        // and Run answers.
        QCOMPARE(ortix.title(), caption);
        QVERIFY(lineDrawn());
        QVERIFY(ortix.choose(kFileMenuX, 3));
        QVERIFY(ortix.answerFileDialog(program));  // the dialog now opens in /dev
        ortix.click(700, 163);
        QVERIFY(ortix.choose(kOptionsMenuX, 1));
        QVERIFY(answerBox(QStringLiteral("Ortix")));
        QVERIFY(lineDrawn());
        QCOMPARE(ortix.process().state(), QProcess::Running);
    }
#endif

    // With a file-size limit (ulimit -f) smaller than the program, SaveProg fails with the
    // write error and the window keeps the work: no signal ends it, and no file, whole or
    // partial, is left.
    void saveProgUnderAFileSizeLimit() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString program = dir.filePath(QStringLiteral("large.orx"));
        const QByteArray bytes = "90\n\r40\n\rF\n\r" + QByteArray(1 << 20, 'F') + "\n\r\n\r\r\n";
        {
            QFile file(program);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        }
        XSession x(XSession::display());
        OrtixProgram ortix(x, QStringLiteral(ORTIX_EXECUTABLE), dir.path());
        ortix.process().setChildProcessModifier([] {
            const rlimit limit{64 * 1024, 64 * 1024};
            setrlimit(RLIMIT_FSIZE, &limit);
        });
        QVERIFY(ortix.start());
        const QString caption = QStringLiteral("File del programma: ") + program;
        QVERIFY(ortix.choose(kFileMenuX, 3));  // File, LoadProg
        QVERIFY(ortix.answerFileDialog(QStringLiteral("large.orx")));
        QVERIFY(XSession::waitFor([&] { return ortix.title() == caption; }));
        ortix.click(700, 163);

        QVERIFY(ortix.choose(kFileMenuX, 1));  // File, SaveProg
        QVERIFY(ortix.answerFileDialog(QStringLiteral("copy.orx")));
        QVERIFY(answerMessageBox(x, ortix, QStringLiteral("Ortix"), caption));
        QCOMPARE(ortix.process().state(), QProcess::Running);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("large.orx")});
    }

    // One program for the tests of keys and passes below, started in a folder holding the
    // examples and a slow program: 150 symbols that draw nothing, then four sides and turns.
    void sharedProgramStarts() {
        QVERIFY(m_folder.isValid());
        for (const char* name :
             {"koch-snowflake-run.orx", "bush-runstep.orx", "koch-island-runstep.orx"})
            QVERIFY(QFile::copy(QStringLiteral(ORTIX_SOURCE_DIR "/examples/") + name,
                                m_folder.filePath(QString::fromLatin1(name))));
        QFile slow(m_folder.filePath(QStringLiteral("lenta.orx")));
        QVERIFY(slow.open(QIODevice::WriteOnly));
        slow.write(programFile({"", "40", QByteArray(150, 'W') + "F+F+F+F+F", "", "", ""}));
        slow.close();
        m_x = std::make_unique<XSession>(XSession::display());
        m_shared =
            std::make_unique<OrtixProgram>(*m_x, QStringLiteral(ORTIX_EXECUTABLE), m_folder.path());
        QVERIFY(m_shared->start());
    }

    // Generations chosen during a "Normale" pass, 150 ms apart, each end the pass under way:
    // what stays on the canvas is the renderer's picture of the generation reached.
    void generationsDuringAPassEndAsTheRenderer_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("runStep");
        QTest::newRow("Koch snowflake, Run") << "koch-snowflake-run.orx" << false;
        QTest::newRow("bush, RunStep") << "bush-runstep.orx" << true;
        QTest::newRow("Koch island, RunStep") << "koch-island-runstep.orx" << true;
    }
    void generationsDuringAPassEndAsTheRenderer() {
        QFETCH(QString, program);
        QFETCH(bool, runStep);
        QVERIFY(m_shared);
        OrtixProgram& ortix = *m_shared;
        loadProgram(program);
        m_x->keys({QStringLiteral("ctrl+l")});  // Clear: back to "L"
        if (runStep) {
            ortix.click(724, 100);
            ortix.clickRepeatedly(724, 100, 3, 150);
        } else {
            m_x->keys({QStringLiteral("F5")});
            m_x->run(QStringLiteral("xdotool"),
                     {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("150"),
                      QStringLiteral("F5"), QStringLiteral("F5"), QStringLiteral("F5")});
        }
        const QImage expected = rendered(m_folder.filePath(program), 4, runStep);
        QVERIFY(!expected.isNull());
        QCOMPARE(differenceAfterThePass(*m_x, ortix, expected), 0);
    }

    // During a "Lenta" pass the keys go where the user puts the focus: "90" typed into the
    // angle field after a click, or after Tab from Text1, turns the rest of the pass by 90;
    // Shift+Tab reaches the canvas, and Shift+F10 opens its menu there.
    void keysReachTheFocusDuringAPass_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("click the angle field") << "click";
        QTest::newRow("Tab from Text1") << "Tab";
    }
    void keysReachTheFocusDuringAPass() {
        QFETCH(QString, how);
        QVERIFY(m_shared);
        OrtixProgram& ortix = *m_shared;
        QVERIFY(ortix.chooseFromCanvasMenu(600, 40, kChooseSlow));
        loadProgram(QStringLiteral("lenta.orx"));                     // the angle field empty
        m_x->keys({QStringLiteral("ctrl+l"), QStringLiteral("F5")});  // Clear, Run
        if (how == "click")
            ortix.click(700, 163);
        else
            m_x->keys({QStringLiteral("Tab")});
        m_x->type(QStringLiteral("90"));

        QTemporaryDir dir;
        QFile square(dir.filePath(QStringLiteral("quadrato.orx")));
        QVERIFY(square.open(QIODevice::WriteOnly));
        square.write(programFile({"90", "40", QByteArray(150, 'W') + "F+F+F+F+F", "", "", ""}));
        square.close();
        const QImage expected = rendered(square.fileName(), 1, false);
        QVERIFY(!expected.isNull());
        QCOMPARE(differenceAfterThePass(*m_x, ortix, expected), 0);
    }

    void canvasMenuByKeyboardDuringAPass() {
        QVERIFY(m_shared);
        OrtixProgram& ortix = *m_shared;
        QVERIFY(ortix.chooseFromCanvasMenu(600, 40, kChooseSlow));
        loadProgram(QStringLiteral("lenta.orx"));
        const qsizetype before = ortix.windows(QStringLiteral(".*")).size();
        // Each key is sent once the window shows what the one before did: the pass has started
        // and Text1 has the focus, then Shift+Tab has taken it to the canvas.
        m_x->keys({QStringLiteral("ctrl+l"), QStringLiteral("F5")});
        QVERIFY(XSession::waitFor([&] { return text1ShowsFocus(ortix); }));
        m_x->keys({QStringLiteral("shift+Tab")});
        QVERIFY(XSession::waitFor([&] { return !text1ShowsFocus(ortix); }));
        m_x->keys({QStringLiteral("shift+F10")});
        QVERIFY(
            XSession::waitFor([&] { return ortix.windows(QStringLiteral(".*")).size() > before; }));
        // Massima, from the menu: the pass ends at once.
        m_x->keys({QStringLiteral("Down"), QStringLiteral("Right"), QStringLiteral("Down"),
                   QStringLiteral("Down"), QStringLiteral("Return")});
        QVERIFY(XSession::waitFor(
            [&] { return ortix.windows(QStringLiteral(".*")).size() == before; }));
        QVERIFY(ortix.process().state() == QProcess::Running);
    }

    // Without a mouse event: F10 and Alt+O open "Opzioni", Tab reaches the axiom, F5 draws,
    // Ctrl+O opens the open dialog and Ctrl+Q ends the program.
    // "]" in the view window at "Lenta", on the real screen: a picture stays on the screen from
    // the key on, and the deeper generation grows over it one symbol a frame, the strip at the
    // bottom telling it. Meanwhile "+" zooms the view at once, and Escape ends the growth, the
    // picture staying as far as it grew.
    void viewGrowsADeeperGenerationAndAnswers() {
        m_shared.reset();  // its window would lie over this one
        XSession x(XSession::display());
        OrtixProgram ortix(x, QStringLiteral(ORTIX_EXECUTABLE), QString(), kFlatOut);
        QVERIFY(ortix.start());
        typeProgram(ortix, kHilbertRunStep);
        for (int i = 0; i < 5; ++i) ortix.click(724, 100);  // RunStep
        QVERIFY(XSession::waitFor([&] { return blackPixels(ortix.drawing()) > 1000; }));
        QVERIFY(ortix.chooseFromCanvasMenu(600, 40, kChooseSlow));
        const QString view = openView(x, ortix);
        QVERIFY(!view.isEmpty());
        const auto shown = [&] { return viewDrawing(x, view); };
        const auto working = [&] { return viewBusy(x, view); };
        QVERIFY(XSession::waitFor([&] { return drawnPixels(shown()) > 1000; }));
        QVERIFY(!working());

        x.keys({QStringLiteral("bracketright")});
        int samples = 0;
        QVERIFY(XSession::waitFor(
            [&] {
                const int drawn = drawnPixels(shown());
                if (drawn == 0) qWarning("white after %d samples", samples);
                ++samples;
                return drawn == 0 ||
                       ortix.windowName(view) == QLatin1String("Ortix - Vista: generazione 6");
            },
            60000));
        QCOMPARE(ortix.windowName(view), QStringLiteral("Ortix - Vista: generazione 6"));
        QVERIFY(XSession::waitFor(working));
        QVERIFY(drawnPixels(shown()) > 0);

        const QImage before = shown();
        x.keys({QStringLiteral("plus")});
        QVERIFY(XSession::waitFor([&] { return shown() != before; }));
        QVERIFY(drawnPixels(shown()) > 0);
        QVERIFY(working());

        // "Copia immagine" meanwhile: the whole picture reaches the clipboard while the
        // growth goes on.
        x.run(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                        QStringLiteral("/dev/null")});
        const QSize viewSize = shown().size();
        x.keys({QStringLiteral("ctrl+c")});
        QImage copied;
        QVERIFY(XSession::waitFor([&] {
            copied = QImage::fromData(
                x.run(QStringLiteral("xclip"),
                      {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                       QStringLiteral("-o"), QStringLiteral("-t"), QStringLiteral("image/png")}),
                "PNG");
            return copied.size() == viewSize;
        }));
        QVERIFY(drawnPixels(copied.convertToFormat(QImage::Format_RGB32)) > 1000);
        QVERIFY(working());

        x.keys({QStringLiteral("Escape")});
        QVERIFY(XSession::waitFor([&] { return !working(); }));
        QVERIFY(drawnPixels(shown()) > 0);
        QCOMPARE(ortix.windowName(view), QStringLiteral("Ortix - Vista: generazione 6"));
    }

    // The view keeps the drawing in sight and says where it is: zoomed and moved, a new drawing
    // of the main window (Clear, then the same Runs) comes back whole and fitted, the
    // caption names the generation from "L" and follows "]" and "[". Ctrl+W and Escape close
    // the view; the drawing of the main window shows its focus mark once Shift+Tab reaches it,
    // and Shift+F10 there opens its menu, whose access key "i" opens the view; the view's own
    // menu closes it by its access key "h".
    void viewKeepsTheDrawingAndClosesByKeys() {
        m_shared.reset();  // its window would lie over this one
        XSession x(XSession::display());
        OrtixProgram ortix(x, QStringLiteral(ORTIX_EXECUTABLE), QString(), kFlatOut);
        QVERIFY(ortix.start());
        typeProgram(ortix, kKochRun);
        ortix.focus();
        x.keys({QStringLiteral("F5"), QStringLiteral("F5"), QStringLiteral("F5")});
        QVERIFY(XSession::waitFor([&] { return blackPixels(ortix.drawing()) > 200; }));
        QString view = openView(x, ortix);
        QVERIFY(!view.isEmpty());
        QVERIFY(XSession::waitFor([&] {
            return ortix.windowName(view) == QLatin1String("Ortix - Vista: generazione 3");
        }));
        const QImage fitted = settledViewDrawing(x, view);
        x.keys({QStringLiteral("plus"), QStringLiteral("plus"), QStringLiteral("plus"),
                QStringLiteral("Right"), QStringLiteral("Right")});
        QVERIFY(XSession::waitFor([&] { return viewDrawing(x, view) != fitted; }));

        ortix.focus();
        x.keys({QStringLiteral("ctrl+l")});
        QVERIFY(XSession::waitFor([&] {
            return ortix.windowName(view) == QLatin1String("Ortix - Vista: generazione 0");
        }));
        // The view lies over the main window's right side: the keys reach the main window.
        x.keys({QStringLiteral("F5"), QStringLiteral("F5"), QStringLiteral("F5")});
        QVERIFY(XSession::waitFor([&] { return viewDrawing(x, view) == fitted; }, 20000));
        QCOMPARE(ortix.windowName(view), QStringLiteral("Ortix - Vista: generazione 3"));

        x.run(QStringLiteral("xdotool"),
              {QStringLiteral("windowfocus"), QStringLiteral("--sync"), view});
        x.keys({QStringLiteral("bracketright")});
        QVERIFY(XSession::waitFor(
            [&] { return ortix.windowName(view) == QLatin1String("Ortix - Vista: generazione 4"); },
            20000));
        x.keys({QStringLiteral("bracketleft")});
        QVERIFY(XSession::waitFor([&] {
            return ortix.windowName(view) == QLatin1String("Ortix - Vista: generazione 3");
        }));

        const auto viewOpen = [&] {
            return !ortix.windows(QStringLiteral("Ortix - Vista: generazione [0-9]+")).isEmpty();
        };
        x.keys({QStringLiteral("ctrl+w")});
        QVERIFY(XSession::waitFor([&] { return !viewOpen(); }));

        // The frame of the drawing: grey, and the highlight colour once the drawing has the
        // keyboard.
        const auto frame = [&] { return ortix.area(QRect(8, 56, 641, 1)).pixel(320, 0); };
        ortix.click(300, 32);  // Text1
        QVERIFY(XSession::waitFor([&] { return frame() == qRgb(64, 64, 64); }));
        x.keys({QStringLiteral("shift+Tab")});
        QVERIFY(XSession::waitFor([&] { return frame() != qRgb(64, 64, 64); }));
        const qsizetype before = ortix.windows(QStringLiteral(".*")).size();
        x.keys({QStringLiteral("shift+F10")});
        QVERIFY(XSession::waitFor(
            [&] { return ortix.windows(QStringLiteral(".*")).size() > before; }, 8000));
        x.keys({QStringLiteral("i")});
        QVERIFY(XSession::waitFor(viewOpen));
        view = ortix.windows(QStringLiteral("Ortix - Vista: generazione [0-9]+")).constFirst();
        x.run(QStringLiteral("xdotool"),
              {QStringLiteral("windowfocus"), QStringLiteral("--sync"), view});
        x.keys({QStringLiteral("Escape")});
        QVERIFY(XSession::waitFor([&] { return !viewOpen(); }));

        view = openView(x, ortix);
        QVERIFY(!view.isEmpty());
        x.keys({QStringLiteral("shift+F10")});
        QVERIFY(XSession::waitFor(
            [&] { return ortix.windows(QStringLiteral(".*")).size() > before + 1; }, 8000));
        x.keys({QStringLiteral("h")});
        QVERIFY(XSession::waitFor([&] { return !viewOpen(); }));
        QCOMPARE(ortix.process().state(), QProcess::Running);
    }

    void keyboardOnly() {
        m_shared.reset();  // its window would lie over this one
        XSession x(XSession::display());
        OrtixProgram ortix(x, QStringLiteral(ORTIX_EXECUTABLE), QString(), kFlatOut);
        QVERIFY(ortix.start());
        ortix.focus();
        for (const QString& key : {QStringLiteral("F10"), QStringLiteral("alt+o")}) {
            x.keys({key});
            QVERIFY2(XSession::waitFor([&] { return ortix.menuOpen(kOptionsMenuX); }),
                     qPrintable(key));
            x.keys({QStringLiteral("Escape"), QStringLiteral("Escape")});
            QVERIFY(XSession::waitFor([&] { return !ortix.menuOpen(kOptionsMenuX); }));
        }
        // Text1, then the angle, the base, RunStep and the axiom.
        x.keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"),
                QStringLiteral("Tab")});
        x.type(QStringLiteral("F"));
        x.keys({QStringLiteral("F5")});
        QVERIFY(XSession::waitFor([&] {
            const QImage drawing = ortix.drawing();
            return columnIs(drawing, 320, 393, 414, kBlack) ||
                   columnIs(drawing, 321, 393, 414, kBlack);
        }));

        x.keys({QStringLiteral("ctrl+o")});
        QString dialog;
        QVERIFY(XSession::waitFor([&] {
            for (const QString& w : ortix.windows(QStringLiteral(".+")))
                if (ortix.windowName(w) == QLatin1String("Apri")) dialog = w;
            return !dialog.isEmpty();
        }));
        // Escape goes to the focused window: the dialog, once it has the focus.
        QVERIFY(XSession::waitFor([&] {
            return x.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed() ==
                   dialog.toLatin1();
        }));
        x.keys({QStringLiteral("Escape")});
        QVERIFY(XSession::waitFor([&] { return ortix.windows(QStringLiteral("Apri")).isEmpty(); }));
        ortix.focus();
        x.keys({QStringLiteral("ctrl+q")});
        QVERIFY(ortix.process().waitForFinished(10000));
        QCOMPARE(ortix.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(ortix.process().exitCode(), 0);
    }

private:
    // LoadProg by its key, answered by name; the window then has the keyboard again.
    // Whether Text1 draws its frame in its text colour, as it does while it has the focus.
    static bool text1ShowsFocus(const OrtixProgram& ortix) {
        const QImage text1 = ortix.area(QRect(8, 16, 785, 33));
        for (int y = 2; y < text1.height() - 2; ++y)
            if (text1.pixel(0, y) != qRgb(0, 255, 0)) return false;
        return true;
    }

    void loadProgram(const QString& name) {
        OrtixProgram& ortix = *m_shared;
        ortix.focus();
        m_x->keys({QStringLiteral("ctrl+o")});
        QVERIFY(ortix.answerFileDialog(name));
        QVERIFY(XSession::waitFor([&] { return ortix.title().endsWith(name); }));
        ortix.focus();
    }

    QTemporaryDir m_folder;
    std::unique_ptr<XSession> m_x;
    std::unique_ptr<OrtixProgram> m_shared;
};

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "test_e2e.moc"
