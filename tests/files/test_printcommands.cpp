// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tests/files/picturefixture.h"

#include <QtTest>

using namespace ortix;
using namespace ortix::test;

// PrintProg and PrintPic on a fake printer.
class TestPrintCommands : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A fresh fixture prints one closed, single-page job with no image. The eight blank lines are
    // the file name, the text and the six fields, in the order the data rows of printProg use.
    void printProgAfterStartUp() {
        Pictures p;
        p.print.printProgram();
        QCOMPARE(p.printer.jobs.size(), 1);
        const FakePrinter::Job& job = p.printer.jobs.first();
        QVERIFY(job.ended);
        QVERIFY(!p.printer.open);
        QCOMPARE(job.pages, 1);
        QVERIFY(job.images.isEmpty());
        QCOMPARE(placedLines(job), expectedLines(QStringList(8, QString())));
        QVERIFY(p.messages.shown.isEmpty());
    }

    // Each row of the expected lines holds the file name first, then the text split into lines,
    // then the six fields in fieldIndex order.
    void printProg_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("text1");
        QTest::addColumn<QByteArrayList>("fields");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("pages");
        const QByteArrayList program{"90", "10", "F", "F+F-F", "", ""};
        // The text's five "\n\r" separators split it into six lines, the last two empty. So the
        // job holds the name, six text lines and six fields: 13 lines in all.
        QTest::newRow("after SaveProg")
            << "/home/utente/quadrato.orx" << QByteArray("90\n\r10\n\rF\n\rF+F-F\n\r\n\r")
            << program << QStringList{"/home/utente/quadrato.orx",
                                      "90",
                                      "10",
                                      "F",
                                      "F+F-F",
                                      "",
                                      "",
                                      "90",
                                      "10",
                                      "F",
                                      "F+F-F",
                                      "",
                                      ""}
            << 1;
        QTest::newRow("after a Run")
            << "" << QByteArray("F+F-FF+F-F") << program
            << QStringList{"", "F+F-FF+F-F", "90", "10", "F", "F+F-F", "", ""} << 1;
        // Field contents are printed as typed, so "45 gradi" and "1e3" come out unchanged rather
        // than as parsed numbers.
        QTest::newRow("numbers as typed")
            << "" << QByteArray() << QByteArrayList{"45 gradi", "1e3", "", "", "", ""}
            << QStringList{"", "", "45 gradi", "1e3", "", "", "", ""} << 1;
        // 250 characters wrap into lines of 110, 110 and 30, so the text fills three lines before
        // the six empty fields.
        QTest::newRow("long string wraps")
            << "" << QByteArray(250, 'F') << QByteArrayList(6) << QStringList{"",
                                                                              QString(110, u'F'),
                                                                              QString(110, u'F'),
                                                                              QString(30, u'F'),
                                                                              "",
                                                                              "",
                                                                              "",
                                                                              "",
                                                                              "",
                                                                              ""}
            << 1;
        // A hundred lines end with "\r\n". The empty piece after the last separator plus the six
        // empty fields give the seven trailing blank lines.
        QByteArray help;
        QStringList helpLines{"/tmp/aiuto.bmp"};
        for (int i = 1; i <= 100; ++i) {
            help += "Riga " + QByteArray::number(i) + "\r\n";
            helpLines << QStringLiteral("Riga %1").arg(i);
        }
        helpLines << ""
                  << ""
                  << ""
                  << ""
                  << ""
                  << ""
                  << "";
        // 108 lines do not fit on one page, so the job must call for a second one.
        QTest::newRow("help text flows onto a second page")
            << "/tmp/aiuto.bmp" << help << QByteArrayList(6) << helpLines << 2;
    }
    // Each row fills the file name, the text and the six fields, prints the program once, and
    // checks the job's page count and the exact placed lines, with no message shown.
    void printProg() {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, text1);
        QFETCH(QByteArrayList, fields);
        QFETCH(QStringList, lines);
        QFETCH(int, pages);
        Pictures p;
        p.module1.ProgramFileName = fileName;
        p.core.window.setText1(text1);
        // The row's list is read by fieldIndex, so its order must follow that index, whatever
        // order kFields walks in.
        for (Field f : kFields) p.core.window.setField(f, fields[qsizetype(fieldIndex(f))]);
        p.print.printProgram();
        QCOMPARE(p.printer.jobs.size(), 1);
        QVERIFY(p.printer.jobs.first().ended);
        QCOMPARE(p.printer.jobs.first().pages, pages);
        QCOMPARE(placedLines(p.printer.jobs.first()), expectedLines(lines));
        QVERIFY(p.messages.shown.isEmpty());
    }

    // A negative position marks the row that goes through printPicture instead of calling
    // PrintPictureBox directly.
    void printPictureBox_data() {
        QTest::addColumn<float>("x");
        QTest::addColumn<float>("y");
        QTest::newRow("PrintPic") << -1.0f << -1.0f;
        QTest::newRow("page corner") << 0.0f << 0.0f;
        QTest::newRow("two inches, half an inch") << 2880.5f << 720.0f;
    }
    void printPictureBox() {
        QFETCH(float, x);
        QFETCH(float, y);
        Pictures p;
        p.drawSomething();
        const QImage drawn = p.image();
        // Zeroing the counter lets the check below prove that printing itself asked for a repaint.
        p.repaints = 0;
        if (x < 0)
            p.print.printPicture();
        else
            p.print.PrintPictureBox(p.canvas(), x, y);
        // printPicture places the image at (1000, 1000). The direct calls place it at the given
        // point, fractions kept.
        const QPointF at = x < 0 ? QPointF(1000, 1000) : QPointF(x, y);

        QVERIFY(p.messages.shown.isEmpty());
        QCOMPARE(p.printer.jobs.size(), 1);
        const FakePrinter::Job& job = p.printer.jobs.first();
        QVERIFY(job.ended);
        QCOMPARE(job.pages, 1);
        QCOMPARE(job.images.size(), 1);
        QCOMPARE(job.images[0].topLeft, at);
        // The printed size is the same 9585 by 7065 wherever the box is placed.
        QCOMPARE(job.images[0].size, QSizeF(9585, 7065));
        // Converting to RGB32 lets the comparison ignore the pixel format the printer copy was
        // stored in.
        QCOMPARE(job.images[0].image.convertToFormat(QImage::Format_RGB32), drawn);
        // Besides the image, the job holds exactly one text, and it is empty.
        QCOMPARE(job.texts.size(), 1);
        QCOMPARE(job.texts[0].text, QString());
        // The printed image stays as the background picture.
        QCOMPARE(*p.canvas().backgroundPicture(), drawn);
        // The box is outlined in the background colour: only the top row and the left column
        // lie inside the drawing area; the rest of the drawing is not filled over.
        const QImage after = p.image();
        QVERIFY(p.repaints > 0);
        // Every pixel of the top row and of the left column must be white after printing.
        for (int i = 0; i < kArea.width(); ++i) QCOMPARE(after.pixelColor(i, 0), QColor(Qt::white));
        for (int i = 0; i < kArea.height(); ++i)
            QCOMPARE(after.pixelColor(0, i), QColor(Qt::white));
        QCOMPARE(after.copy(1, 1, kArea.width() - 1, kArea.height() - 1),
                 drawn.copy(1, 1, kArea.width() - 1, kArea.height() - 1));
        // A clear brings the printed drawing back, top row included.
        p.core.lsystem.clear();
        // After clear the canvas repaints from the background picture, which matches the drawing
        // taken before printing.
        QCOMPARE(p.image(), drawn);
    }

    // Rows give the pen width, whether it is dotted, and how many white columns appear at
    // mid-height.
    void printBoxTakesThePen_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dotted");
        QTest::addColumn<int>("blankColumns");  // at the left edge, where the box's side lies
        // Solid widths 1, 4 and 9 give 1, 2 and 5 blank columns: half the width rounded up.
        QTest::newRow("one pixel, solid") << 1 << false << 1;
        QTest::newRow("one pixel, dotted") << 1 << true << 0;
        QTest::newRow("four pixels") << 4 << false << 2;
        QTest::newRow("nine pixels") << 9 << false << 5;
        QTest::newRow("four pixels, dotted draws solid") << 4 << true << 2;
    }
    void printBoxTakesThePen() {
        QFETCH(int, width);
        QFETCH(bool, dotted);
        QFETCH(int, blankColumns);
        Pictures p;
        // Black bands along the top and the left edge, under where the box goes.
        Canvas& canvas = p.canvas();
        // The 30-pixel bands are wide enough that column 12 stays black for every pen width tried.
        canvas.setDrawWidth(30);
        canvas.line(0, 0, 0, float(kArea.height()), Qt::black);
        canvas.line(0, 0, float(kArea.width()), 0, Qt::black);
        // The pen set here, after the bands are drawn, is the one the printed box is expected to
        // use.
        canvas.setDrawWidth(qint16(width));
        canvas.setDrawStyle(dotted ? DrawStyle::Dotted : DrawStyle::Solid);
        p.print.printPicture();
        QCOMPARE(p.printer.jobs.size(), 1);

        const QImage after = p.image();
        // Sampling at mid-height keeps the top band out of the left-edge count.
        const int row = kArea.height() / 2;
        int blank = 0;
        while (blank < 14 && after.pixelColor(blank, row) == QColor(Qt::white)) ++blank;
        QCOMPARE(blank, blankColumns);
        QCOMPARE(after.pixelColor(12, row), QColor(Qt::black));
        // A dotted side leaves gaps in the band; a solid one covers the whole edge.
        int covered = 0;
        // Twenty rows are skipped at each end so the top band and the corners do not count.
        for (int y = 20; y < kArea.height() - 20; ++y)
            covered += after.pixelColor(0, y) == QColor(Qt::white);
        const int rows = kArea.height() - 40;
        // A one-pixel dotted side should whiten between a quarter and three quarters of the rows.
        // Any other case, the wide dotted one included, covers them all.
        if (dotted && width == 1)
            QVERIFY2(covered > rows / 4 && covered < rows * 3 / 4,
                     qPrintable(QString::number(covered)));
        else
            QCOMPARE(covered, rows);
    }

    // "failing" names the printer step, begin, newPage or end, that reports the failure.
    void printFailure_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("failing");
        QTest::newRow("PrintPic, no printer") << "PrintPic"
                                              << "begin";
        QTest::newRow("PrintPic, job not sent") << "PrintPic"
                                                << "end";
        QTest::newRow("PrintProg, no printer") << "PrintProg"
                                               << "begin";
        QTest::newRow("PrintProg, no second page") << "PrintProg"
                                                   << "newPage";
        QTest::newRow("PrintProg, job not sent") << "PrintProg"
                                                 << "end";
    }
    void printFailure() {
        QFETCH(QString, command);
        QFETCH(QString, failing);
        Pictures p;
        p.drawSomething();
        const QImage drawn = p.image();
        const PrintFailure failure{QStringLiteral("La stampante non risponde.")};
        if (failing == u"begin") p.printer.failBegin = failure;
        if (failing == u"newPage") p.printer.failNewPage = failure;
        if (failing == u"end") p.printer.failEnd = failure;
        // 20000 characters force PrintProg past one page, so the newPage failure is actually
        // reached.
        p.core.window.setText1(QByteArray(20000, 'F'));
        if (command == u"PrintPic")
            p.print.printPicture();
        else
            p.print.printProgram();

        // Whichever step fails, exactly one message appears and it carries the printer's
        // description.
        QCOMPARE(p.messages.shown.size(), 1);
        const Message& m = p.messages.shown.first();
        QCOMPARE(m.title, QStringLiteral("Printer Error!"));
        QCOMPARE(m.text, failure.description);
        QCOMPARE(m.buttons, MessageButtons::Ok);
        QCOMPARE(m.icon, MessageIcon::None);
        QVERIFY(!p.printer.open);
        // A failed begin records no job, while later failures leave the one job that was opened.
        QCOMPARE(p.printer.jobs.size(), failing == u"begin" ? 0 : 1);
        if (command == u"PrintPic") {
            // The canvas keeps its drawing; before the job opened nothing else changes either.
            QCOMPARE(p.image(), drawn);
            // The background picture is set once the job has opened, even when sending it fails at
            // end.
            QCOMPARE(p.canvas().backgroundPicture().has_value(), failing != u"begin");
        }
        // The program goes on: the next job prints.
        p.printer.failBegin.reset();
        p.printer.failNewPage.reset();
        p.printer.failEnd.reset();
        p.print.printProgram();
        QCOMPARE(p.messages.shown.size(), 1);
        QVERIFY(p.printer.jobs.last().ended);
    }
};

// QTEST_MAIN supplies the application object and main, and runs every private slot as a test.
QTEST_MAIN(TestPrintCommands)
#include "test_printcommands.moc"
