/*
 * Tests the picture and print commands of the drawing program against a real drawing core, a
 * scripted file and colour dialog, recording message boxes and a fake printer. It also tests the
 * page-layout functions these commands use. The Pictures fixture wires these parts together, so
 * each slot can click a command and then inspect the canvas image, its background picture and
 * colour, the dialog's recorded settings, the files on disk and the printer's jobs. Helpers build
 * test pictures, malformed BMP and PNG bytes and a full disk, so failure paths can be driven
 * without real hardware. Most slots draw, script the dialog's next answer, click, then compare.
 */
#include "app/ortix.h"
#include "files/picturecommands.h"
#include "files/printcommands.h"
#include "files/printlayout.h"
#include "platform/picturefile.h"
#include "platform/qtcommondialog.h"
#include "tests/files/fakeprinter.h"
#include "tests/support/corefixture.h"
#include "tests/support/scripted.h"

#include <QtTest>

#include <QColorDialog>
#include <QImageReader>
#include <QtEndian>

#include <sys/resource.h>
#include <csignal>

using namespace ortix;
using ortix::test::Core;
using ortix::test::FakePrinter;
using ortix::test::RecordingMessageBoxes;
using ortix::test::ScriptedDialog;

namespace {

// Title the scripted dialog must report after SavePic; dialogSettings shows that LoadTexture
// leaves it in place rather than setting its own.
const QString kTitle = QStringLiteral("Save Image");
// Filter strings are pairs of description and pattern separated by '|'; SavePic offers this single
// bitmap pair, and the tests expect filter index 1 with it.
const QString kSaveFilter = QStringLiteral("Save Image As Bitmap|*.bmp");
// Filter LoadTexture sets, with index 3 expected; the chosen file is read by its content, so a
// pattern here does not decide which pictures load.
const QString kTextureFilter =
    QStringLiteral("Tutti i file (*.*)|*.*| File grafici (*.jpg)|*.bmap| File Ortix (*.bmp)|*.bmp");
// Size in pixels of the canvas drawing area; every image comparison here is made at this size, and
// it prints as 9585 × 7065 twips.
const QSize kArea(639, 471);
const QColor kRed(255, 0, 0);

// A drawing core with the picture and print commands over the scripted dialog, the recording
// message boxes and a fake printer; it counts the canvas's repaint requests.
struct Pictures {
    // Members are constructed in declaration order, and later ones take references to earlier
    // ones: module1 needs core.window and messages, pictures needs core.canvas, dialog and
    // module1, and print needs printer, so reordering them would hand over objects not yet built.
    Core core;
    ScriptedDialog dialog;
    RecordingMessageBoxes messages;
    Module1 module1{core.window, messages};
    PictureCommands pictures{core.canvas, dialog, module1, messages};
    FakePrinter printer;
    PrintCommands print{core.canvas, printer, module1, core.window, messages};
    // Incremented by the canvas's repaint handler; tests reset it to 0 before an action and then
    // require it to be positive.
    int repaints = 0;

    Pictures() {
        // Installed once here so every repaint the commands cause during a test is counted.
        core.canvas.setRepaintHandler([this] { ++repaints; });
    }
    Canvas& canvas() { return core.canvas; }
    // Converted to RGB32 so comparisons with saved files, composites and earlier snapshots cannot
    // fail on a differing pixel format alone.
    QImage image() { return core.canvas.image().convertToFormat(QImage::Format_RGB32); }
    // A turtle figure, and a red line along the drawing area's top row.
    void drawSomething() {
        core.draw("FF+FF+FF");
        // The end x is width - 1, that is 638, the last column inside the area, so the whole top
        // row turns red; savePicWritesDrawingAreaWithoutSprite checks pixel (300, 0) of it.
        core.canvas.line(0, 0, float(kArea.width() - 1), 0, kRed);
    }
};

// Returns an empty array when the file cannot be opened, so to callers a missing file and an empty
// one look the same.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only if the file opens for writing and every byte is written; a short write counts as
// failure.
bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A picture of `size` whose every pixel differs from its neighbours and from white.
QImage pattern(QSize size) {
    // Each component wraps at 200, so none reaches 255 and no pixel is white; for example (1, 0)
    // is rgb(7, 0, 3) and (2, 0) is rgb(14, 0, 6).
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7) % 200, (y * 5) % 200, ((x + y) * 3) % 200));
    return image;
}

// A picture file whose content is in `format`, whatever its name.
bool writePicture(const QString& path, const QImage& image, const char* format) {
    QFile f(path);
    // The content is encoded in `format` whatever the file name's extension, so a test can give a
    // PNG a .bmp name; false if the file cannot be opened or Qt cannot encode in that format.
    return f.open(QIODevice::WriteOnly) && image.save(&f, format);
}

// What the canvas shows with `picture` under an empty drawing.
QImage composite(const QImage& picture, const QColor& background) {
    // Starts from a full drawing area in the background colour; QPainter clips a larger picture to
    // it and leaves the right and bottom that a smaller one does not reach in the background
    // colour.
    QImage image(kArea, QImage::Format_RGB32);
    image.fill(background);
    QPainter p(&image);
    p.drawImage(0, 0, picture);
    return image;
}

// The header of a 24-bit bitmap that claims `width` × `height` pixels but holds almost none.
QByteArray hugeBitmapHeader(qint32 width, qint32 height) {
    // 54 zero bytes: the 14-byte file header followed by the 40-byte info header of the standard
    // BMP layout.
    QByteArray b(54, '\0');
    b[0] = 'B';
    b[1] = 'M';
    // File size field at offset 2: the header plus the 1024 bytes of filler appended at the end.
    qToLittleEndian<quint32>(54 + 1024, b.data() + 2);
    // Pixel data offset at 10, pointing right after the header.
    qToLittleEndian<quint32>(54, b.data() + 10);
    // Info header size at 14, then width at 18, height at 22, one plane at 26 and 24 bits per
    // pixel at 28; compression at 30 stays zero.
    qToLittleEndian<quint32>(40, b.data() + 14);
    qToLittleEndian<qint32>(width, b.data() + 18);
    qToLittleEndian<qint32>(height, b.data() + 22);
    qToLittleEndian<quint16>(1, b.data() + 26);
    qToLittleEndian<quint16>(24, b.data() + 28);
    // For 9000 × 9000 the header claims 9000 × 3 × 9000 = 243 million bytes of pixels, against the
    // 1024 actually present.
    return b + QByteArray(1024, '\x55');
}

quint32 crc32(const QByteArray& bytes) {
    // CRC computed bit by bit without a lookup table, the form PNG chunks carry: start with all
    // bits set, fold each byte into the low bits, shift eight times, and invert the result at the
    // end.
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        // `0u - (crc & 1u)` is all ones when the bit shifted out was 1 and zero otherwise, so the
        // polynomial is XORed in only in that case, with no branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG chunk is the data length in big-endian, the type, the data, then a CRC taken over type and
// data but not over the length.
QByteArray pngChunk(const QByteArray& type, const QByteArray& data) {
    QByteArray length(4, '\0'), crc(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), length.data());
    qToBigEndian<quint32>(crc32(type + data), crc.data());
    return length + type + data + crc;
}

// A PNG of a `width` × `height` RGB picture whose image data is a few bytes of nothing.
QByteArray hugePng(quint32 width, quint32 height) {
    // The IHDR body is 13 bytes: width, height, bit depth, colour type, and three further bytes
    // left at zero.
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(width, header.data());
    qToBigEndian<quint32>(height, header.data() + 4);
    header[8] = 8;  // bits per sample
    header[9] = 2;  // RGB
    // The 8-byte PNG signature, then IHDR, a single tiny IDAT and an empty IEND; each chunk has a
    // correct length and CRC, so checks on the chunk structure alone pass.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
           pngChunk("IDAT", QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) +
           pngChunk("IEND", QByteArray());
}

// Limits the size of files this process writes, as a full disk would, until the end of the
// scope. Exceeding the limit fails the write instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    // The signal disposition is changed before the limit is lowered, so no write under the new
    // limit can kill the process; only the soft limit changes, which lets the destructor raise it
    // back.
    explicit FileSizeLimit(rlim_t bytes) {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        // Restores in reverse order, the old limit first and then the old handler, so a write
        // between the two steps still cannot raise the signal.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    // The limit and handler in force before the constructor, filled by getrlimit and std::signal
    // and put back in the destructor.
    rlimit m_old{};
    void (*m_oldHandler)(int) = SIG_DFL;
};

using Shown = ScriptedDialog::Shown;
using Kind = ScriptedDialog::Kind;

// Turns each text the fake printer recorded into a PlacedLine of page, top-left and text, so a job
// compares directly with expectedLines.
QList<printlayout::PlacedLine> placedLines(const FakePrinter::Job& job) {
    QList<printlayout::PlacedLine> lines;
    for (const auto& t : job.texts) lines.append({t.page, t.topLeft, t.text});
    return lines;
}

// The lines a job of `texts` should show with the fake printer's metrics: one per line, 240
// apart, 62 to a page of 15000.
QList<printlayout::PlacedLine> expectedLines(const QStringList& texts) {
    QList<printlayout::PlacedLine> lines;
    for (int i = 0; i < texts.size(); ++i)
        lines.append({i / 62, QPointF(0, (i % 62) * 240.0), texts[i]});
    return lines;
}

}  // namespace

namespace ortix::printlayout {
// Defined in PlacedLine's own namespace so QCOMPARE finds it by argument-dependent lookup; all
// three fields must match exactly, the floating-point position included.
bool operator==(const PlacedLine& a, const PlacedLine& b) {
    return a.page == b.page && a.topLeft == b.topLeft && a.text == b.text;
}
// Lets QTest print a mismatching PlacedLine as readable text; QTest::toString returns a heap
// string that the test framework frees after printing.
char* toString(const PlacedLine& line) {
    return QTest::toString(QStringLiteral("page %1 at (%2, %3): \"%4\"")
                               .arg(line.page)
                               .arg(line.topLeft.x())
                               .arg(line.topLeft.y())
                               .arg(line.text));
}
}  // namespace ortix::printlayout

using Commands = QStringList;
// Registers the list type so it can serve as a QTest data column in layoutText_data and be read
// back with QFETCH.
Q_DECLARE_METATYPE(QList<printlayout::PlacedLine>)

class TestPictures : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // ---- Page maths ----

    void pictureSize_data() {
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<QSizeF>("twips");
        // The rows fix 15 twips per pixel on each axis: 639 × 15 = 9585, 471 × 15 = 7065, and 96
        // pixels give 1440; an empty size maps to zero.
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

    void splitLines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        // A CR or an LF alone ends a line, and a CR LF or LF CR pair ends just one; empty text
        // gives one empty line, never an empty list, and text ending in a break gives a trailing
        // empty line.
        QTest::newRow("empty") << "" << QStringList{""};
        QTest::newRow("no break") << "F+F-F" << QStringList{"F+F-F"};
        QTest::newRow("LF CR") << "90\n\r10" << QStringList{"90", "10"};
        QTest::newRow("CR LF") << "a\r\nb" << QStringList{"a", "b"};
        QTest::newRow("lone CR") << "a\rb" << QStringList{"a", "b"};
        QTest::newRow("lone LF") << "a\nb" << QStringList{"a", "b"};
        // Two LF CR pairs in a row, so one empty line lies between a and b.
        QTest::newRow("empty line between LF CR") << "a\n\r\n\rb" << QStringList{"a", "", "b"};
        QTest::newRow("empty line between CR LF") << "a\r\n\r\nb" << QStringList{"a", "", "b"};
        QTest::newRow("two LF") << "a\n\nb" << QStringList{"a", "", "b"};
        QTest::newRow("break at the end") << "a\n\r" << QStringList{"a", ""};
        // Five LF CR pairs give six empty lines, since each break opens one more line after the
        // first.
        QTest::newRow("program text of empty fields")
            << "\n\r\n\r\n\r\n\r\n\r" << QStringList{"", "", "", "", "", ""};
    }
    void splitLines() {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(printlayout::splitLines(text), lines);
    }

    void wrapLine_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<double>("width");
        QTest::addColumn<QStringList>("pieces");
        // The measure in wrapLine counts characters, so width here is a character count and a
        // piece fits when its length is at most the width.
        QTest::newRow("fits") << "abc" << 3.0 << QStringList{"abc"};
        QTest::newRow("empty") << "" << 10.0 << QStringList{""};
        // Breaks at the last blank that lets the piece fit and drops that blank: "aa bb" is 5
        // wide, so "cc" starts the next piece.
        QTest::newRow("at the last blank") << "aa bb cc" << 5.0 << QStringList{"aa bb", "cc"};
        QTest::newRow("blank right after") << "aaa bbb" << 3.0 << QStringList{"aaa", "bbb"};
        // A word wider than the width is cut hard at the width, into 3, 3 and 2 characters here.
        QTest::newRow("word too wide") << "abcdefgh" << 3.0 << QStringList{"abc", "def", "gh"};
        // The short word goes alone rather than starting the cut of the long one: "a", then
        // "bcdefgh" cut into 3, 3 and 1.
        QTest::newRow("short word, then one too wide")
            << "a bcdefgh" << 3.0 << QStringList{"a", "bcd", "efg", "h"};
        // With width 0 each piece still takes one character, so wrapping always makes progress.
        QTest::newRow("no width at all") << "abc" << 0.0 << QStringList{"a", "b", "c"};
        // 1000 characters at width 300 give three full pieces and a remainder of 100.
        QTest::newRow("long string") << QString(1000, u'F') << 300.0
                                     << QStringList{QString(300, u'F'), QString(300, u'F'),
                                                    QString(300, u'F'), QString(100, u'F')};
    }
    void wrapLine() {
        QFETCH(QString, line);
        QFETCH(double, width);
        QFETCH(QStringList, pieces);
        // The width of a text is its length, which keeps the expected pieces easy to count by
        // hand.
        const auto measure = [](QStringView t) { return double(t.size()); };
        QCOMPARE(printlayout::wrapLine(line, width, measure), pieces);
    }

    void layoutText_data() {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QSizeF>("page");
        QTest::addColumn<QList<printlayout::PlacedLine>>("placed");
        // Each text is one line even when empty; lines lie 100 apart, the line height passed to
        // layoutText.
        QTest::newRow("eight empty texts")
            << QStringList(8, QString()) << QSizeF(100, 1000)
            << QList<printlayout::PlacedLine>{
                   {0, {0, 0}, ""},   {0, {0, 100}, ""}, {0, {0, 200}, ""}, {0, {0, 300}, ""},
                   {0, {0, 400}, ""}, {0, {0, 500}, ""}, {0, {0, 600}, ""}, {0, {0, 700}, ""}};
        // "ab\n\rcd" splits into two lines before wrapping, and the second text wraps at the page
        // width of 5 into 5, 5 and 3 characters.
        QTest::newRow("breaks and wrapping")
            << QStringList{"ab\n\rcd", "abcdefghijklm"} << QSizeF(5, 1000)
            << QList<printlayout::PlacedLine>{{0, {0, 0}, "ab"},
                                              {0, {0, 100}, "cd"},
                                              {0, {0, 200}, "abcde"},
                                              {0, {0, 300}, "fghij"},
                                              {0, {0, 400}, "klm"}};
        // A page height of 399 holds three lines of 100: the third ends at 300 and a fourth would
        // end at 400, so the fourth text starts page 1 at y 0.
        QTest::newRow("three lines to a page")
            << QStringList{"1", "2", "3", "4", "5", "6", "7"} << QSizeF(10, 399)
            << QList<printlayout::PlacedLine>{
                   {0, {0, 0}, "1"},   {0, {0, 100}, "2"}, {0, {0, 200}, "3"}, {1, {0, 0}, "4"},
                   {1, {0, 100}, "5"}, {1, {0, 200}, "6"}, {2, {0, 0}, "7"}};
        // A page lower than a line still gets one line, and each further line starts a new page.
        QTest::newRow("page lower than a line")
            << QStringList{"a", "b"} << QSizeF(10, 50)
            << QList<printlayout::PlacedLine>{{0, {0, 0}, "a"}, {1, {0, 0}, "b"}};
    }
    void layoutText() {
        QFETCH(QStringList, texts);
        QFETCH(QSizeF, page);
        QFETCH(QList<printlayout::PlacedLine>, placed);
        const auto measure = [](QStringView t) { return double(t.size()); };
        // The 100 is the line height, in the same units as the page size and the measure.
        QCOMPARE(printlayout::layoutText(texts, page, 100, measure), placed);
    }

    // ---- Picture files ----

    void bitmapHeader() {
        // A pattern picture sets every byte of each row, so misplaced rows or swapped channels
        // show up in the comparisons.
        const QImage image = pattern(kArea);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // The test requires writeBmp's result to test false when the write succeeds.
        QVERIFY(!writeBmp(buffer, image));
        // Each row of 24-bit pixels is padded to a multiple of 4 bytes: 639 × 3 = 1917 rounds up
        // to 1920, so the file is 54 + 1920 × 471 = 904374 bytes.
        const int stride = (kArea.width() * 3 + 3) / 4 * 4;
        QCOMPARE(bytes.size(), 54 + stride * kArea.height());
        QCOMPARE(bytes.left(2), QByteArray("BM"));
        // Offset 2 holds the total file size, 18 and 22 width and height, 28 the bits per pixel
        // and 30 the compression, which must be none.
        QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 2), quint32(bytes.size()));
        QCOMPARE(qFromLittleEndian<qint32>(bytes.constData() + 18), kArea.width());
        QCOMPARE(qFromLittleEndian<qint32>(bytes.constData() + 22), kArea.height());
        QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + 28), quint16(24));
        QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 30), quint32(0));
        // Rows run bottom-up, pixels blue, green, red.
        const int bottomLeft = 54;
        const QRgb expected = image.pixel(0, kArea.height() - 1);
        QCOMPARE(quint8(bytes[bottomLeft]), quint8(qBlue(expected)));
        QCOMPARE(quint8(bytes[bottomLeft + 1]), quint8(qGreen(expected)));
        QCOMPARE(quint8(bytes[bottomLeft + 2]), quint8(qRed(expected)));
        // Reopened for reading so readPicture starts from the first byte written.
        buffer.close();
        buffer.open(QIODevice::ReadOnly);
        // readPicture returns a variant; holding a QImage means the bytes decoded.
        auto read = readPicture(buffer);
        QVERIFY(std::holds_alternative<QImage>(read));
        // The round trip must be exact, so the 24-bit bitmap loses nothing and its row padding is
        // skipped on reading.
        QCOMPARE(std::get<QImage>(read).convertToFormat(QImage::Format_RGB32), image);
    }

    // ---- SavePic ----

    void savePicThenClearKeepsDrawing() {
        QTemporaryDir dir;
        Pictures p;
        p.drawSomething();
        const QImage drawn = p.image();
        // Scripts the next file dialog to answer with this path, which SavePic then writes.
        p.dialog.confirmFile(dir.filePath("disegno.bmp"));
        p.pictures.SavePic_Click();
        // Saving does not change what the canvas shows.
        QCOMPARE(p.image(), drawn);
        // After a save the drawing has become the canvas's background picture, so clearing the
        // drawing still shows it.
        p.core.lsystem.clear();
        QCOMPARE(p.image(), drawn);
        QVERIFY(p.canvas().backgroundPicture().has_value());
        // The next drawing goes over it.
        p.core.draw("--F");
        QVERIFY(p.image() != drawn);
        p.core.lsystem.clear();
        QCOMPARE(p.image(), drawn);
    }

    void savePicCancelledWritesNothing() {
        QTemporaryDir dir;
        Pictures p;
        p.drawSomething();
        const QImage drawn = p.image();
        p.module1.ProgramFileName = QStringLiteral("/earlier/file.orx");
        p.dialog.FileName = dir.filePath("earlier.bmp");
        p.dialog.cancel();
        p.pictures.SavePic_Click();
        // The dialog is shown exactly once; cancelling writes no file, keeps the program file name
        // and shows no message.
        QCOMPARE(p.dialog.shown.size(), 1);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
        QCOMPARE(p.module1.ProgramFileName, QStringLiteral("/earlier/file.orx"));
        QVERIFY(p.messages.shown.isEmpty());
        // The copy was made before the dialog: a clear still shows the drawing.
        p.core.lsystem.clear();
        QCOMPARE(p.image(), drawn);
    }

    void savePicWritesDrawingAreaWithoutSprite() {
        QTemporaryDir dir;
        Pictures p;
        p.drawSomething();
        const QString path = dir.filePath("disegno.bmp");
        p.dialog.confirmFile(path);
        p.pictures.SavePic_Click();
        // The chosen path becomes the program file name.
        QCOMPARE(p.module1.ProgramFileName, path);
        QVERIFY(p.messages.shown.isEmpty());
        const QByteArray bytes = fileBytes(path);
        QCOMPARE(bytes.left(2), QByteArray("BM"));
        QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + 28), quint16(24));
        // Read explicitly as BMP: the file holds the drawing area alone, 639 × 471, so it equals
        // the canvas image pixel for pixel.
        const QImage saved(path, "BMP");
        QCOMPARE(saved.size(), kArea);
        QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), p.image());
        QCOMPARE(saved.pixelColor(300, 0), kRed);
    }

    void savePicReplacesWithoutQuestion_data() {
        QTest::addColumn<QString>("name");
        // Each row creates the target file first, and SavePic must overwrite it without asking;
        // the name is used as given, with no .bmp added, and the content is a bitmap whatever the
        // extension.
        QTest::newRow("existing bitmap") << "disegno.bmp";
        QTest::newRow("no extension added") << "disegno";
        QTest::newRow("other extension kept") << "disegno.jpg";
    }
    void savePicReplacesWithoutQuestion() {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QVERIFY(writeBytes(path, "an older file"));
        Pictures p;
        p.drawSomething();
        p.dialog.confirmFile(path);
        p.pictures.SavePic_Click();
        QVERIFY(p.messages.shown.isEmpty());
        // Still exactly one file in the folder, so no copy or renamed file appears beside the
        // replaced one.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{name});
        QCOMPARE(QImage(path, "BMP").convertToFormat(QImage::Format_RGB32), p.image());
    }

    void savePicWriteFailure_data() {
        QTest::addColumn<QString>("where");
        // Three ways the write can fail: a parent folder that does not exist, a folder already at
        // the path, and a file-size limit of 4096 bytes, far below the 904374 a bitmap of the area
        // needs.
        QTest::newRow("missing folder") << "missing";
        QTest::newRow("path is a folder") << "folder";
        QTest::newRow("disk full") << "full";
    }
    void savePicWriteFailure() {
        QFETCH(QString, where);
        QTemporaryDir dir;
        Pictures p;
        p.drawSomething();
        const QImage drawn = p.image();
        QString path = dir.filePath("disegno.bmp");
        if (where == u"missing") path = dir.filePath("nowhere/disegno.bmp");
        if (where == u"folder") {
            QVERIFY(QDir(dir.path()).mkdir("disegno.bmp"));
        }
        p.dialog.confirmFile(path);
        {
            // The limit lives in an optional inside this block, so it applies only while SavePic
            // runs and is lifted before the assertions and the retry write.
            std::optional<FileSizeLimit> limit;
            if (where == u"full") limit.emplace(4096);
            p.pictures.SavePic_Click();
        }
        // Even when the write fails, the path becomes the program file name.
        QCOMPARE(p.module1.ProgramFileName, path);
        // Exactly one warning with only an OK button, whose text comes from saveFailureText for
        // this path.
        QCOMPARE(p.messages.shown.size(), 1);
        const Message& m = p.messages.shown.first();
        QCOMPARE(m.text, PictureCommands::saveFailureText(path));
        QVERIFY(m.text.contains(u"salvare l'immagine"));
        QCOMPARE(m.icon, MessageIcon::Warning);
        QCOMPARE(m.buttons, MessageButtons::Ok);
        // The assertions require that no file, partial or whole, remains in the folder.
        QVERIFY(!QFileInfo(path).isFile());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
        // The drawing is already the background picture, and the program goes on.
        QCOMPARE(*p.canvas().backgroundPicture(), drawn);
        // A second save to a good path succeeds and adds no message, so the program keeps working
        // after the failure.
        const QString retry = dir.filePath("retry.bmp");
        p.dialog.confirmFile(retry);
        p.pictures.SavePic_Click();
        QCOMPARE(p.messages.shown.size(), 1);
        QCOMPARE(QImage(retry, "BMP").convertToFormat(QImage::Format_RGB32), drawn);
    }

    // ---- The dialog's settings ----

    void dialogSettings_data() {
        // Each row runs a sequence of commands against one scripted dialog and checks only the
        // last showing, so settings left by an earlier command are visible.
        QTest::addColumn<Commands>("commands");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("filterIndex");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QColor>("color");
        const QColor black(Qt::black);
        QTest::newRow("SavePic") << Commands{"SavePic"} << int(Kind::Save) << kTitle << kSaveFilter
                                 << 1 << "" << black;
        // "name" puts a file name in the dialog first; SavePic still shows the dialog with the
        // file name empty.
        QTest::newRow("SavePic empties a file name")
            << Commands{"name", "SavePic"} << int(Kind::Save) << kTitle << kSaveFilter << 1 << ""
            << black;
        // LoadTexture neither sets a title nor empties the file name: it opens on whatever name
        // the dialog holds, with filter index 3.
        QTest::newRow("LoadTexture at first")
            << Commands{"name", "LoadTexture"} << int(Kind::Open) << "" << kTextureFilter << 3
            << "/earlier/name.orx" << black;
        // After SavePic, LoadTexture's dialog keeps SavePic's title and the path SavePic was
        // answered with.
        QTest::newRow("LoadTexture after SavePic keeps its title")
            << Commands{"SavePic", "LoadTexture"} << int(Kind::Open) << kTitle << kTextureFilter
            << 3 << "/chosen/SavePic" << black;
        // SavePic sets its filter but not the index, so the 3 left by LoadTexture stays.
        QTest::newRow("SavePic after LoadTexture")
            << Commands{"LoadTexture", "SavePic"} << int(Kind::Save) << kTitle << kSaveFilter << 3
            << "" << black;
        // The colour dialog opens on black the first time.
        QTest::newRow("BackColor at first") << Commands{"BackColor"} << int(Kind::Color) << ""
                                            << "" << 1 << "" << black;
        // Both clicks confirm (1, 2, 3), so the second showing starts from that colour.
        QTest::newRow("BackColor opens on the last colour")
            << Commands{"BackColor", "BackColor"} << int(Kind::Color) << ""
            << "" << 1 << "" << QColor(1, 2, 3);
    }
    void dialogSettings() {
        QFETCH(Commands, commands);
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, filter);
        QFETCH(int, filterIndex);
        QFETCH(QString, fileName);
        QFETCH(QColor, color);
        QTemporaryDir dir;
        Pictures p;
        // Commands run in row order, and each click is preceded by the scripted answer it will
        // take.
        for (const QString& command : commands) {
            if (command == u"name") {
                p.dialog.FileName = QStringLiteral("/earlier/name.orx");
            } else if (command == u"SavePic") {
                p.dialog.confirmFile(QStringLiteral("/chosen/SavePic"));
                p.pictures.SavePic_Click();
            } else if (command == u"LoadTexture") {
                p.dialog.confirmFile(QStringLiteral("/chosen/LoadTexture"));
                p.pictures.LoadTexture_Click();
            } else if (command == u"BackColor") {
                p.dialog.confirmColor(QColor(1, 2, 3));
                p.pictures.BackColor_Click();
            }
        }
        QVERIFY(!p.dialog.shown.isEmpty());
        const Shown& shown = p.dialog.shown.last();
        QCOMPARE(int(shown.kind), kind);
        QCOMPARE(shown.title, title);
        QCOMPARE(shown.filter, filter);
        QCOMPARE(shown.filterIndex, filterIndex);
        QCOMPARE(shown.fileName, fileName);
        QCOMPARE(shown.color, color);
    }

    // ---- LoadTexture ----

    void loadTexture_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("size");
        // Pictures smaller, larger, wider only and exactly the size of the area, in files whose
        // extension is right, wrong or missing, since the loader goes by content.
        QTest::newRow("smaller bitmap") << "texture.bmp" << QByteArray("BMP") << QSize(100, 50);
        QTest::newRow("larger bitmap, clipped")
            << "grande.bmp" << QByteArray("BMP") << QSize(800, 600);
        QTest::newRow("wider only") << "largo.bmp" << QByteArray("BMP") << QSize(1000, 20);
        QTest::newRow("exactly the drawing area") << "area.bmp" << QByteArray("BMP") << kArea;
        QTest::newRow("JPEG named .jpg") << "foto.jpg" << QByteArray("JPEG") << QSize(200, 120);
        QTest::newRow("PNG named .bmp") << "finto.bmp" << QByteArray("PNG") << QSize(64, 64);
        QTest::newRow("JPEG named .bmap") << "foto.bmap" << QByteArray("JPEG") << QSize(90, 300);
        QTest::newRow("PNG without extension") << "texture" << QByteArray("PNG") << QSize(30, 40);
    }
    void loadTexture() {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        QFETCH(QSize, size);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        // The expected picture is decoded by content here too, so JPEG loss is the same on both
        // sides of the comparison.
        QVERIFY(writePicture(path, pattern(size), format.constData()));
        QImageReader reader(path);
        reader.setDecideFormatFromContent(true);
        const QImage decoded = reader.read();
        QVERIFY(!decoded.isNull());

        Pictures p;
        p.drawSomething();
        p.dialog.confirmFile(path);
        p.pictures.LoadTexture_Click();
        // The chosen path becomes the program file name, no message appears, and the canvas asks
        // for a repaint.
        QCOMPARE(p.module1.ProgramFileName, path);
        QVERIFY(p.messages.shown.isEmpty());
        QVERIFY(p.repaints > 0);
        // The picture lies at the top-left over white and replaces the drawing; a larger one is
        // clipped to the area.
        const QImage expected = composite(decoded, Qt::white);
        QCOMPARE(p.image(), expected);
        // A narrower picture leaves the top-right pixel white, which also shows the red line drawn
        // before is gone.
        if (size.width() < kArea.width())
            QCOMPARE(p.image().pixelColor(kArea.width() - 1, 0), QColor(Qt::white));
        // Clear and Run keep the texture under each new drawing.
        p.core.lsystem.clear();
        QCOMPARE(p.image(), expected);
        // With the axiom set to F, run draws over the texture; the test requires run to return
        // false here.
        p.core.window.setField(Field::Axiom, "F");
        QVERIFY(!p.core.lsystem.run());
        QVERIFY(p.image() != expected);
        p.core.lsystem.clear();
        QCOMPARE(p.image(), expected);
    }

    // Qt reads a name ending in "@2x".."@9x" as a picture for a denser screen; here every
    // picture is drawn pixel for pixel, after every Clear and in SavePic's file too.
    void loadTextureNamedForScale_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("@2x PNG") << "texture@2x.png" << QByteArray("PNG");
        QTest::newRow("@9x bitmap") << "texture@9x.bmp" << QByteArray("BMP");
        QTest::newRow("@4x without extension") << "texture@4x" << QByteArray("PNG");
    }
    void loadTextureNamedForScale() {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        const QImage picture = pattern(QSize(300, 200));
        QVERIFY(writePicture(path, picture, format.constData()));
        const QImage expected = composite(picture, Qt::white);

        Pictures p;
        p.dialog.confirmFile(path);
        p.pictures.LoadTexture_Click();
        QCOMPARE(p.image(), expected);
        p.core.lsystem.clear();
        QCOMPARE(p.image(), expected);
        // Saving writes the picture as a plain-named bitmap and makes it the background again; the
        // file must match pixel for pixel too.
        const QString saved = dir.filePath("salvata.bmp");
        p.dialog.confirmFile(saved);
        p.pictures.SavePic_Click();
        QImage file(saved, "BMP");
        QCOMPARE(file.convertToFormat(QImage::Format_RGB32), expected);
        p.core.lsystem.clear();
        QCOMPARE(p.image(), expected);
    }

    void loadTextureOnBackgroundColour() {
        QTemporaryDir dir;
        const QString path = dir.filePath("piccola.png");
        QVERIFY(writePicture(path, pattern(QSize(20, 10)), "PNG"));
        Pictures p;
        // The chosen background colour shows wherever the 20 × 10 picture does not reach.
        p.dialog.confirmColor(QColor(0, 128, 0));
        p.pictures.BackColor_Click();
        p.dialog.confirmFile(path);
        p.pictures.LoadTexture_Click();
        QCOMPARE(p.image(), composite(pattern(QSize(20, 10)), QColor(0, 128, 0)));
    }

    void loadTextureNotPicture_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        // A valid 40 × 40 PNG and bitmap are encoded into memory so rows can cut or alter them.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        pattern(QSize(40, 40)).save(&buffer, "PNG");
        QTest::newRow("text named .bmp") << "testo.bmp" << QByteArray("Non sono un'immagine.\r\n");
        QTest::newRow("program file") << "prova.orx" << QByteArray("90\n\r10\n\rF\n\r\n\r\n\r\r\n");
        QTest::newRow("empty file") << "vuoto.jpg" << QByteArray();
        // 20 bytes keep the 8-byte signature and only part of the header chunk.
        QTest::newRow("PNG cut after its signature") << "rotto.png" << png.left(20);
        QTest::newRow("PNG cut in its image data") << "tagliato.png" << png.left(png.size() / 2);
        QByteArray bitmap;
        QBuffer bitmapBuffer(&bitmap);
        bitmapBuffer.open(QIODevice::WriteOnly);
        pattern(QSize(40, 40)).save(&bitmapBuffer, "BMP");
        QTest::newRow("bitmap cut short") << "tagliato.bmp" << bitmap.left(bitmap.size() - 500);
        QByteArray lyingOffset = bitmap;
        // Offset 10 is the start of the pixel data; here it points 100 bytes past the end of the
        // file.
        qToLittleEndian<quint32>(quint32(bitmap.size() + 100), lyingOffset.data() + 10);
        QTest::newRow("bitmap whose pixels start past its end") << "bugiardo.bmp" << lyingOffset;
        // Both would need more memory than Qt's image readers allow; the bitmap besides holds
        // 1 KB of its 9000 x 9000 pixels, which is refused before the limit is reached.
        QTest::newRow("bitmap beyond the allocation limit")
            << "enorme.bmp" << hugeBitmapHeader(9000, 9000);
        QTest::newRow("PNG beyond the allocation limit") << "enorme.png" << hugePng(9000, 9000);
        QTest::newRow("missing file") << "manca.bmp" << QByteArray("<none>");
        QTest::newRow("folder") << "cartella.bmp" << QByteArray("<folder>");
    }
    void loadTextureNotPicture() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        // Only the PNG row makes Qt log an allocation warning; it is declared here so it stays out
        // of the log, and QTest fails the row if it does not appear.
        if (name == u"enorme.png")
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("exceeds the current allocation limit"));
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        if (content == "<folder>")
            QVERIFY(QDir(dir.path()).mkdir(name));
        else if (content != "<none>")
            QVERIFY(writeBytes(path, content));

        Pictures p;
        // A valid texture loaded first, then a drawing over it, gives the state a failed load must
        // leave untouched.
        const QString before = dir.filePath("prima.png");
        QVERIFY(writePicture(before, pattern(QSize(50, 50)), "PNG"));
        p.dialog.confirmFile(before);
        p.pictures.LoadTexture_Click();
        p.drawSomething();
        const QImage drawn = p.image();
        const QImage texture = *p.canvas().backgroundPicture();

        // The failed load is silent: no message, the path still becomes the program file name, and
        // the canvas image and background picture stay as they were.
        p.dialog.confirmFile(path);
        p.pictures.LoadTexture_Click();
        QCOMPARE(p.module1.ProgramFileName, path);
        QVERIFY(p.messages.shown.isEmpty());
        QCOMPARE(p.image(), drawn);
        QVERIFY(p.canvas().backgroundPicture().has_value());
        QCOMPARE(*p.canvas().backgroundPicture(), texture);
    }

    void loadTextureCancelled() {
        Pictures p;
        p.drawSomething();
        const QImage drawn = p.image();
        p.module1.ProgramFileName = QStringLiteral("/earlier/file.orx");
        // Cancelling leaves the drawing, sets no background picture and keeps the earlier program
        // file name.
        p.dialog.cancel();
        p.pictures.LoadTexture_Click();
        QCOMPARE(p.image(), drawn);
        QVERIFY(!p.canvas().backgroundPicture());
        QCOMPARE(p.module1.ProgramFileName, QStringLiteral("/earlier/file.orx"));
    }

    // ---- BackColor ----

    void backColorAfterTexture() {
        QTemporaryDir dir;
        const QString path = dir.filePath("texture.png");
        QVERIFY(writePicture(path, pattern(QSize(300, 200)), "PNG"));
        Pictures p;
        p.dialog.confirmFile(path);
        p.pictures.LoadTexture_Click();
        p.drawSomething();
        // Counted from here so only repaints caused by BackColor are seen.
        p.repaints = 0;

        const QColor chosen(200, 30, 90);
        p.dialog.confirmColor(chosen);
        p.pictures.BackColor_Click();
        // The colour dialog opens on black even after a texture was loaded.
        QCOMPARE(p.dialog.shown.last().color, QColor(Qt::black));
        // Choosing a colour removes the background picture and the drawing: the whole area takes
        // the chosen colour, before and after a clear, while LoadTexture's program file name
        // stays.
        QVERIFY(!p.canvas().backgroundPicture());
        QCOMPARE(p.canvas().backgroundColor(), chosen);
        QImage plain(kArea, QImage::Format_RGB32);
        plain.fill(chosen);
        QCOMPARE(p.image(), plain);
        QVERIFY(p.repaints > 0);
        QCOMPARE(p.module1.ProgramFileName, path);
        p.core.lsystem.clear();
        QCOMPARE(p.image(), plain);
        // The paper colour the pen is compared with stays white.
        QCOMPARE(p.core.lsystem.turtle.PaperColor, QColor(255, 255, 255));
    }

    void backColorCancelled() {
        QTemporaryDir dir;
        const QString path = dir.filePath("texture.png");
        QVERIFY(writePicture(path, pattern(QSize(300, 200)), "PNG"));
        Pictures p;
        p.dialog.confirmFile(path);
        p.pictures.LoadTexture_Click();
        p.drawSomething();
        const QImage drawn = p.image();
        const QImage texture = *p.canvas().backgroundPicture();
        // Cancelling changes nothing: the drawing, the texture, the white background and the
        // dialog's black starting colour all stay.
        p.dialog.cancel();
        p.pictures.BackColor_Click();
        QCOMPARE(p.image(), drawn);
        QCOMPARE(*p.canvas().backgroundPicture(), texture);
        QCOMPARE(p.canvas().backgroundColor(), QColor(Qt::white));
        QCOMPARE(p.dialog.Color, QColor(Qt::black));
    }

    // Qt's colour dialog opens on the dialog's colour: black, then the last one chosen.
    void backColorQtDialog() {
        Core core;
        // The real Qt dialog in place of the scripted one; its colour dialog is modal, so the
        // answers have to come from a timer.
        QtCommonDialog dialog;
        RecordingMessageBoxes messages;
        Module1 module1(core.window, messages);
        PictureCommands pictures(core.canvas, dialog, module1, messages);

        QList<QColor> opened;
        // The first showing is accepted, the second rejected.
        QList<bool> accept{true, false};
        QTimer answer;
        answer.setInterval(10);
        // Polls every 10 ms for the active modal colour dialog while BackColor_Click waits on it;
        // each showing is recorded once, and after two the timer does nothing.
        QObject::connect(&answer, &QTimer::timeout, &answer, [&] {
            auto* d = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible() || opened.size() >= accept.size()) return;
            opened << d->currentColor();
            // Accepting picks (10, 120, 230); rejecting first moves the current colour to (1, 1,
            // 1), so the test shows that a rejected choice is not kept.
            if (accept[opened.size() - 1]) {
                d->setCurrentColor(QColor(10, 120, 230));
                d->accept();
            } else {
                d->setCurrentColor(QColor(1, 1, 1));
                d->reject();
            }
        });
        answer.start();
        pictures.BackColor_Click();
        QCOMPARE(core.canvas.backgroundColor(), QColor(10, 120, 230));
        pictures.BackColor_Click();
        answer.stop();
        // The first showing opened on black and the second on the accepted colour; after the
        // rejection both the dialog's colour and the background stay (10, 120, 230).
        QCOMPARE(opened, (QList<QColor>{Qt::black, QColor(10, 120, 230)}));
        QCOMPARE(dialog.Color, QColor(10, 120, 230));
        QCOMPARE(core.canvas.backgroundColor(), QColor(10, 120, 230));
    }

    // ---- Printing, on the fake printer ----

    void printProgAfterStartUp() {
        Pictures p;
        // At start-up the job holds eight empty lines on one page and no image, and it is ended
        // with the printer closed.
        p.print.PrintProg_Click();
        QCOMPARE(p.printer.jobs.size(), 1);
        const FakePrinter::Job& job = p.printer.jobs.first();
        QVERIFY(job.ended);
        QVERIFY(!p.printer.open);
        QCOMPARE(job.pages, 1);
        QVERIFY(job.images.isEmpty());
        QCOMPARE(placedLines(job), expectedLines(QStringList(8, QString())));
        QVERIFY(p.messages.shown.isEmpty());
    }

    void printProg_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("text1");
        QTest::addColumn<QByteArrayList>("fields");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("pages");
        // Six field values; the rows show that a job prints the program file name, the lines of
        // text1, then each field on its own line.
        const QByteArrayList program{"90", "10", "F", "F+F-F", "", ""};
        // text1 ends in a break, so it yields a trailing empty line: 1 + 6 + 6 = 13 lines.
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
        // Fields print as typed, with no conversion to numbers.
        QTest::newRow("numbers as typed")
            << "" << QByteArray() << QByteArrayList{"45 gradi", "1e3", "", "", "", ""}
            << QStringList{"", "", "45 gradi", "1e3", "", "", "", ""} << 1;
        // 250 characters wrap at 110 per line with the fake printer's metrics, 110 + 110 + 30,
        // followed by six empty fields.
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
        // 100 lines plus the file name line and seven empty ones, one from the trailing CR LF and
        // six from the fields, make 108, more than the 62 a page holds, so two pages.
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
        QTest::newRow("help text flows onto a second page")
            << "/tmp/aiuto.bmp" << help << QByteArrayList(6) << helpLines << 2;
    }
    void printProg() {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, text1);
        QFETCH(QByteArrayList, fields);
        QFETCH(QStringList, lines);
        QFETCH(int, pages);
        Pictures p;
        p.module1.ProgramFileName = fileName;
        p.core.window.setText1(text1);
        // Each field takes the value at its fieldIndex in the row's list.
        for (Field f : kFields) p.core.window.setField(f, fields[qsizetype(fieldIndex(f))]);
        p.print.PrintProg_Click();
        QCOMPARE(p.printer.jobs.size(), 1);
        QVERIFY(p.printer.jobs.first().ended);
        QCOMPARE(p.printer.jobs.first().pages, pages);
        QCOMPARE(placedLines(p.printer.jobs.first()), expectedLines(lines));
        QVERIFY(p.messages.shown.isEmpty());
    }

    void printPictureBox_data() {
        QTest::addColumn<float>("x");
        QTest::addColumn<float>("y");
        // Negative coordinates mark the PrintPic row, which places the picture at (1000, 1000);
        // the other rows call PrintPictureBox directly with the given twips.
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
        p.repaints = 0;
        if (x < 0)
            p.print.PrintPic_Click();
        else
            p.print.PrintPictureBox(p.canvas(), x, y);
        const QPointF at = x < 0 ? QPointF(1000, 1000) : QPointF(x, y);

        QVERIFY(p.messages.shown.isEmpty());
        QCOMPARE(p.printer.jobs.size(), 1);
        const FakePrinter::Job& job = p.printer.jobs.first();
        QVERIFY(job.ended);
        QCOMPARE(job.pages, 1);
        // One image at the given point, sized 9585 × 7065 twips from the 639 × 471 area, plus a
        // single empty text.
        QCOMPARE(job.images.size(), 1);
        QCOMPARE(job.images[0].topLeft, at);
        QCOMPARE(job.images[0].size, QSizeF(9585, 7065));
        QCOMPARE(job.images[0].image.convertToFormat(QImage::Format_RGB32), drawn);
        QCOMPARE(job.texts.size(), 1);
        QCOMPARE(job.texts[0].text, QString());
        // The printed image stays as the background picture.
        QCOMPARE(*p.canvas().backgroundPicture(), drawn);
        // The box is outlined in the background colour: only the top row and the left column
        // lie inside the drawing area; the rest of the drawing is not filled over.
        const QImage after = p.image();
        QVERIFY(p.repaints > 0);
        for (int i = 0; i < kArea.width(); ++i) QCOMPARE(after.pixelColor(i, 0), QColor(Qt::white));
        for (int i = 0; i < kArea.height(); ++i)
            QCOMPARE(after.pixelColor(0, i), QColor(Qt::white));
        QCOMPARE(after.copy(1, 1, kArea.width() - 1, kArea.height() - 1),
                 drawn.copy(1, 1, kArea.width() - 1, kArea.height() - 1));
        // A clear brings the printed drawing back, top row included.
        p.core.lsystem.clear();
        QCOMPARE(p.image(), drawn);
    }

    void printBoxTakesThePen_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dotted");
        QTest::addColumn<int>("blankColumns");  // at the left edge, where the box's side lies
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
        // A 30-pixel pen draws black bands along the top and left edges, wide enough that column
        // 12 stays black; the box is then drawn with the width and style under test.
        canvas.setDrawWidth(30);
        canvas.line(0, 0, 0, float(kArea.height()), Qt::black);
        canvas.line(0, 0, float(kArea.width()), 0, Qt::black);
        canvas.setDrawWidth(qint16(width));
        canvas.setDrawStyle(dotted ? DrawStyle::Dotted : DrawStyle::Solid);
        p.print.PrintPic_Click();
        QCOMPARE(p.printer.jobs.size(), 1);

        const QImage after = p.image();
        // Counts white columns from the left at mid-height, stopping at 14: how far the box's
        // side, drawn in the background colour, cuts into the band.
        const int row = kArea.height() / 2;
        int blank = 0;
        while (blank < 14 && after.pixelColor(blank, row) == QColor(Qt::white)) ++blank;
        QCOMPARE(blank, blankColumns);
        QCOMPARE(after.pixelColor(12, row), QColor(Qt::black));
        // A dotted side leaves gaps in the band; a solid one covers the whole edge.
        int covered = 0;
        // Twenty rows at each end are skipped so the top band and the bottom edge do not count.
        for (int y = 20; y < kArea.height() - 20; ++y)
            covered += after.pixelColor(0, y) == QColor(Qt::white);
        const int rows = kArea.height() - 40;
        // A one-pixel dotted side whitens between a quarter and three quarters of column 0; every
        // other case must whiten every row, so a dotted style wider than one pixel draws solid.
        if (dotted && width == 1)
            QVERIFY2(covered > rows / 4 && covered < rows * 3 / 4,
                     qPrintable(QString::number(covered)));
        else
            QCOMPARE(covered, rows);
    }

    void printFailure_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("failing");
        // Each row makes one printer step fail: opening the job, starting a second page, or ending
        // the job.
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
        // 20000 characters of text1 need more than one page, so the newPage failure is reached for
        // PrintProg.
        p.core.window.setText1(QByteArray(20000, 'F'));
        if (command == u"PrintPic")
            p.print.PrintPic_Click();
        else
            p.print.PrintProg_Click();

        QCOMPARE(p.messages.shown.size(), 1);
        const Message& m = p.messages.shown.first();
        // The failure's description is shown as it is under the title Printer Error!, with an OK
        // button and no icon, and the printer is left closed.
        QCOMPARE(m.title, QStringLiteral("Printer Error!"));
        QCOMPARE(m.text, failure.description);
        QCOMPARE(m.buttons, MessageButtons::Ok);
        QCOMPARE(m.icon, MessageIcon::None);
        QVERIFY(!p.printer.open);
        // A job is recorded only when begin succeeded.
        QCOMPARE(p.printer.jobs.size(), failing == u"begin" ? 0 : 1);
        if (command == u"PrintPic") {
            // The canvas keeps its drawing; before the job opened nothing else changes either.
            QCOMPARE(p.image(), drawn);
            // The background picture is expected to be set only when begin succeeded.
            QCOMPARE(p.canvas().backgroundPicture().has_value(), failing != u"begin");
        }
        // The program goes on: the next job prints.
        p.printer.failBegin.reset();
        p.printer.failNewPage.reset();
        p.printer.failEnd.reset();
        // With the failures cleared, a new PrintProg ends its job and adds no message.
        p.print.PrintProg_Click();
        QCOMPARE(p.messages.shown.size(), 1);
        QVERIFY(p.printer.jobs.last().ended);
    }

    // ---- In the window ----

    void windowMenus_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("SavePic") << "SavePic";
        QTest::newRow("LoadTexture") << "LoadTexture";
        QTest::newRow("BackColor") << "BackColor";
    }
    void windowMenus() {
        QFETCH(QString, action);
        QTemporaryDir dir;
        ScriptedDialog dialog;
        RecordingMessageBoxes messages;
        // The full window, with the scripted dialog and recording message boxes; Form_Load runs
        // before waiting for the window to be shown.
        Ortix w(dialog, messages);
        w.Form_Load();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.Text2->setText("90");
        w.Text3->setText("100");
        w.Text4->setText("F+F+F");
        w.Run->trigger();
        // Running draws over time, so the test waits until no passes are under way before taking
        // the snapshot.
        QTRY_COMPARE(w.lsystem().passesUnderWay(), 0);
        const QImage drawn = w.canvas().image().convertToFormat(QImage::Format_RGB32);
        const QString path = dir.filePath("immagine.bmp");
        QImage expected;
        if (action == u"SavePic") {
            dialog.confirmFile(path);
            w.SavePic->trigger();
            expected = drawn;
            // What the view shows has the sprite; the file has only the drawing.
            const QImage shown = w.Pict->grab().toImage().convertToFormat(QImage::Format_RGB32);
            // The view's grab includes a border of kBorder pixels around the area, so the area is
            // cut out at that offset.
            const QImage inner = shown.copy(QRect(QPoint(Canvas::kBorder, Canvas::kBorder), kArea));
            QVERIFY(inner != drawn);
            QCOMPARE(QImage(path, "BMP").convertToFormat(QImage::Format_RGB32), drawn);
        } else if (action == u"LoadTexture") {
            QVERIFY(writePicture(path, pattern(QSize(100, 100)), "BMP"));
            dialog.confirmFile(path);
            w.LoadTexture->trigger();
            expected = composite(pattern(QSize(100, 100)), Qt::white);
        } else {
            dialog.confirmColor(QColor(0, 0, 200));
            w.BackColor->trigger();
            expected = QImage(kArea, QImage::Format_RGB32);
            expected.fill(QColor(0, 0, 200));
        }
        QCOMPARE(dialog.shown.size(), 1);
        QVERIFY(messages.shown.isEmpty());
        QCOMPARE(w.canvas().image().convertToFormat(QImage::Format_RGB32), expected);
        // The file commands set the program file name; BackColor leaves it empty.
        QCOMPARE(w.module1().ProgramFileName, action == u"BackColor" ? QString() : path);
        const QImage shown = w.Pict->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // A pixel near the area's top-left in the view matches the expected image, so the view
        // shows the updated canvas.
        QCOMPARE(shown.pixelColor(Canvas::kBorder + 5, Canvas::kBorder + 5),
                 expected.pixelColor(5, 5));
        // None of the commands changes the window title.
        QCOMPARE(w.windowTitle(), QStringLiteral("Ortix"));
    }
};

// Creates the application object that widget tests need, then runs every private slot of
// TestPictures, feeding each _data slot's rows to its test.
QTEST_MAIN(TestPictures)
#include "test_pictures.moc"
