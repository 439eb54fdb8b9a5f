// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tests/support/xsession.h"

#include <QtTest>

#include <sys/stat.h>

using ortix::test::OrtixProgram;
using ortix::test::XSession;

namespace {

const QRgb kBlack = qRgb(0, 0, 0);
const int kFileMenuX = 80;  // "File" on the menu bar
const int kOptionsMenuX = 30;
const int kHelpMenuX = 117;  // "Help" on the menu bar

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool blackAt(const QImage& image, int x, int y) {
    return image.pixel(x, y) == kBlack;
}

// The name of the window that has the focus.
QString focusedName(const XSession& x, const OrtixProgram& ortix) {
    return ortix.windowName(QString::fromLatin1(
        x.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed()));
}

// Waits for a message box named `title` (a box takes the focus), answers it with Return, and
// gives the focus back to the window with a click into the angle field.
bool answerMessageBox(const XSession& x, OrtixProgram& ortix, const QString& title, int timeoutMs) {
    if (!XSession::waitFor([&] { return focusedName(x, ortix) == title; }, timeoutMs)) return false;
    x.keys({QStringLiteral("Return")});
    if (!XSession::waitFor([&] { return focusedName(x, ortix) != title; })) return false;
    ortix.click(700, 163);
    return XSession::waitFor([&] { return focusedName(x, ortix) == ortix.title(); });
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
        OrtixProgram ortix(x, QStringLiteral(ORTIX_EXECUTABLE), dir.path());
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

    // A program file that cannot be read, or that is no regular file, is refused at once with
    // the read error, and the typed fields, the caption and the drawing stay: SaveProg then
    // writes the fields as they were typed.
    void failedLoadChangesNothing_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("FIFO") << "fifo.orx";
        QTest::newRow("device without an end") << "/dev/zero";
        QTest::newRow("device of random bytes") << "/dev/urandom";
    }
    void failedLoadChangesNothing() {
        QFETCH(QString, name);
        QTemporaryDir dir;
        QCOMPARE(
            mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo.orx"))).constData(), 0600),
            0);
        XSession x(XSession::display());
        OrtixProgram ortix(x, QStringLiteral(ORTIX_EXECUTABLE), dir.path());
        QVERIFY(ortix.start());
        ortix.typeInto(700, 163, QStringLiteral("90"));
        ortix.typeInto(700, 227, QStringLiteral("10"));
        ortix.typeInto(700, 291, QStringLiteral("F"));
        ortix.typeInto(700, 355, QStringLiteral("F+F-F"));
        QVERIFY(ortix.choose(kOptionsMenuX, 1));  // Run: a line 10 pixels up from the origin
        const auto lineDrawn = [&] {
            const QImage drawing = ortix.drawing();
            return blackAt(drawing, 320, 410) || blackAt(drawing, 321, 410);
        };
        QVERIFY(XSession::waitFor(lineDrawn));
        const QString caption = ortix.title();

        QVERIFY(ortix.choose(kFileMenuX, 3));  // File, LoadProg
        QVERIFY(ortix.answerFileDialog(name));
        QVERIFY(answerMessageBox(x, ortix, QStringLiteral("Editor di testo"), 15000));
        QCOMPARE(ortix.title(), caption);
        QVERIFY(lineDrawn());

        QVERIFY(ortix.choose(kFileMenuX, 1));  // File, SaveProg
        const QString saved = dir.filePath(QStringLiteral("check.orx"));
        QVERIFY(ortix.answerFileDialog(saved));
        QVERIFY(XSession::waitFor([&] {
            return fileBytes(saved) ==
                   QByteArray::fromHex("39300a0d31300a0d460a0d462b462d460a0d0a0d0d0a");
        }));
    }

    // A FIFO named help.orx in the working folder, with no installed help, is refused at once
    // with the read error titled "Editor di testo"; the window answers on.
    void helpFromAFifoIsRefused() {
        QTemporaryDir dir;
        QCOMPARE(
            mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("help.orx"))).constData(), 0600),
            0);
        XSession x(XSession::display());
        OrtixProgram ortix(x, QStringLiteral(ORTIX_EXECUTABLE), dir.path());
        QVERIFY(ortix.start());
        const QString caption = ortix.title();
        ortix.clickMenuBar(kHelpMenuX);
        QVERIFY(answerMessageBox(x, ortix, QStringLiteral("Editor di testo"), 15000));
        QCOMPARE(ortix.title(), caption);
        ortix.typeInto(700, 291, QStringLiteral("F"));
        QVERIFY(ortix.choose(kOptionsMenuX, 1));  // Run still draws
        QVERIFY(XSession::waitFor([&] {
            const QImage drawing = ortix.drawing();
            return blackAt(drawing, 320, 400) || blackAt(drawing, 321, 400);
        }));
    }
};

QTEST_GUILESS_MAIN(TestFilesEndToEnd)
#include "test_files_e2e.moc"
