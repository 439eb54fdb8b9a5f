// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tests/files/picturefixture.h"

#include <QtTest>

using namespace ortix;
using namespace ortix::test;

// Page maths of the print commands: picture sizes, lines split and wrapped, text laid out on pages.
class TestPrintLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows fix 15 twips per pixel: 639 × 15 = 9585 and 471 × 15 = 7065, and 96 pixels give
    // 1440 twips, so 96 pixels make an inch of 1440 twips. Each axis scales on its own, as the 96
    // × 192 row shows, and an empty size stays empty.
    void pictureSize_data() {
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<QSizeF>("twips");
        QTest::newRow("drawing area") << QSize(639, 471) << QSizeF(9585, 7065);
        QTest::newRow("one pixel") << QSize(1, 1) << QSizeF(15, 15);
        QTest::newRow("one inch") << QSize(96, 192) << QSizeF(1440, 2880);
        QTest::newRow("empty") << QSize(0, 0) << QSizeF(0, 0);
    }
    void pictureSize() {
        QFETCH(QSize, pixels);
        QFETCH(QSizeF, twips);
        QCOMPARE(printlayout::pictureSize(pixels), twips);
    }

    // LF, CR, CR LF and LF CR each end one line, so a pair in either order is a single break,
    // while two LFs are two breaks and leave an empty line between them. Empty text still gives
    // one empty line, and a break at the end adds an empty last line, so five LF CR pairs give six
    // lines.
    void splitLines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << "" << QStringList{""};
        QTest::newRow("no break") << "F+F-F" << QStringList{"F+F-F"};
        QTest::newRow("LF CR") << "90\n\r10" << QStringList{"90", "10"};
        QTest::newRow("CR LF") << "a\r\nb" << QStringList{"a", "b"};
        QTest::newRow("lone CR") << "a\rb" << QStringList{"a", "b"};
        QTest::newRow("lone LF") << "a\nb" << QStringList{"a", "b"};
        QTest::newRow("empty line between LF CR") << "a\n\r\n\rb" << QStringList{"a", "", "b"};
        QTest::newRow("empty line between CR LF") << "a\r\n\r\nb" << QStringList{"a", "", "b"};
        QTest::newRow("two LF") << "a\n\nb" << QStringList{"a", "", "b"};
        QTest::newRow("break at the end") << "a\n\r" << QStringList{"a", ""};
        QTest::newRow("program text of empty fields")
            << "\n\r\n\r\n\r\n\r\n\r" << QStringList{"", "", "", "", "", ""};
    }
    void splitLines() {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(printlayout::splitLines(text), lines);
    }

    // With the character-count measure, a width of 5 holds five characters. A line that does not
    // fit breaks at the last blank that fits and drops that blank. A word wider than the width is
    // cut at the width. A break at a blank comes before a cut inside a word: "a bcdefgh" at 3
    // gives "a" rather than "a b". A zero width still yields one character a piece, so the loop
    // always ends.
    void wrapLine_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<double>("width");
        QTest::addColumn<QStringList>("pieces");
        QTest::newRow("fits") << "abc" << 3.0 << QStringList{"abc"};
        QTest::newRow("empty") << "" << 10.0 << QStringList{""};
        QTest::newRow("at the last blank") << "aa bb cc" << 5.0 << QStringList{"aa bb", "cc"};
        QTest::newRow("blank right after") << "aaa bbb" << 3.0 << QStringList{"aaa", "bbb"};
        QTest::newRow("word too wide") << "abcdefgh" << 3.0 << QStringList{"abc", "def", "gh"};
        QTest::newRow("short word, then one too wide")
            << "a bcdefgh" << 3.0 << QStringList{"a", "bcd", "efg", "h"};
        QTest::newRow("no width at all") << "abc" << 0.0 << QStringList{"a", "b", "c"};
        // 1000 characters at width 300 give 300 + 300 + 300 + 100.
        QTest::newRow("long string") << QString(1000, u'F') << 300.0
                                     << QStringList{QString(300, u'F'), QString(300, u'F'),
                                                    QString(300, u'F'), QString(100, u'F')};
    }
    void wrapLine() {
        QFETCH(QString, line);
        QFETCH(double, width);
        QFETCH(QStringList, pieces);
        // Measuring a text by its length makes every width in the rows a count of characters.
        const auto measure = [](QStringView t) { return double(t.size()); };
        QCOMPARE(printlayout::wrapLine(line, width, measure), pieces);
    }

    // Each placed line is its page from 0, its top-left point on that page, and its text, and
    // lines step down by the line height of 100. An empty text still takes a line. A page 399 high
    // holds tops 0, 100 and 200 only, so "4" opens page 1 at 0. A page lower than one line still
    // gets one line each instead of losing it.
    void layoutText_data() {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QSizeF>("page");
        QTest::addColumn<QList<printlayout::PlacedLine>>("placed");
        QTest::newRow("eight empty texts")
            << QStringList(8, QString()) << QSizeF(100, 1000)
            << QList<printlayout::PlacedLine>{
                   {0, {0, 0}, ""},   {0, {0, 100}, ""}, {0, {0, 200}, ""}, {0, {0, 300}, ""},
                   {0, {0, 400}, ""}, {0, {0, 500}, ""}, {0, {0, 600}, ""}, {0, {0, 700}, ""}};
        QTest::newRow("breaks and wrapping")
            << QStringList{"ab\n\rcd", "abcdefghijklm"} << QSizeF(5, 1000)
            << QList<printlayout::PlacedLine>{{0, {0, 0}, "ab"},
                                              {0, {0, 100}, "cd"},
                                              {0, {0, 200}, "abcde"},
                                              {0, {0, 300}, "fghij"},
                                              {0, {0, 400}, "klm"}};
        QTest::newRow("three lines to a page")
            << QStringList{"1", "2", "3", "4", "5", "6", "7"} << QSizeF(10, 399)
            << QList<printlayout::PlacedLine>{
                   {0, {0, 0}, "1"},   {0, {0, 100}, "2"}, {0, {0, 200}, "3"}, {1, {0, 0}, "4"},
                   {1, {0, 100}, "5"}, {1, {0, 200}, "6"}, {2, {0, 0}, "7"}};
        QTest::newRow("page lower than a line")
            << QStringList{"a", "b"} << QSizeF(10, 50)
            << QList<printlayout::PlacedLine>{{0, {0, 0}, "a"}, {1, {0, 0}, "b"}};
    }
    void layoutText() {
        QFETCH(QStringList, texts);
        QFETCH(QSizeF, page);
        QFETCH(QList<printlayout::PlacedLine>, placed);
        const auto measure = [](QStringView t) { return double(t.size()); };
        // The third argument is the line height, in the page's units, as the steps of 100 in the
        // rows show.
        QCOMPARE(printlayout::layoutText(texts, page, 100, measure), placed);
    }
};

QTEST_MAIN(TestPrintLayout)
#include "test_printlayout.moc"
