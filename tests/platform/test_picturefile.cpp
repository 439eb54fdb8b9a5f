// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/picturefile.h"

#include <QtTest>

#include <QBuffer>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>

using namespace ortix;

namespace {

const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);

// A picture whose every pixel differs from its neighbours; small enough that the sanitizer
// fills all of a fresh image with its byte.
QImage pattern(QSize size = QSize(20, 10)) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x * 11 % 256, y * 23 % 256, (x + y) * 7 % 256));
    return image;
}

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray withPixelOffset(QByteArray bitmap, quint32 offset) {
    qToLittleEndian<quint32>(offset, bitmap.data() + 10);
    return bitmap;
}

// An 8-bit run-length bitmap of 4 × 3 pixels with colour 0 blue and colour 1 red, whose data
// is `runs`.
QByteArray runLengthBitmap(const QByteArray& runs) {
    QByteArray b(62, '\0');
    b[0] = 'B';
    b[1] = 'M';
    qToLittleEndian<quint32>(quint32(62 + runs.size()), b.data() + 2);
    qToLittleEndian<quint32>(62, b.data() + 10);
    qToLittleEndian<quint32>(40, b.data() + 14);
    qToLittleEndian<qint32>(4, b.data() + 18);
    qToLittleEndian<qint32>(3, b.data() + 22);
    qToLittleEndian<quint16>(1, b.data() + 26);
    qToLittleEndian<quint16>(8, b.data() + 28);
    qToLittleEndian<quint32>(1, b.data() + 30);  // RLE8
    qToLittleEndian<quint32>(quint32(runs.size()), b.data() + 34);
    qToLittleEndian<quint32>(2, b.data() + 46);
    qToLittleEndian<quint32>(0x000000ff, b.data() + 54);  // blue, green, red, 0
    qToLittleEndian<quint32>(0x00ff0000, b.data() + 58);
    return b + runs;
}

// Colour indices for a picture of `size`: every index a pixel of `bits` bits can hold, in a
// pattern that changes from pixel to pixel.
QList<int> indexPattern(QSize size, int bits) {
    QList<int> indices;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) indices.append((x * 17 + y * 5) % (1 << bits));
    return indices;
}

enum class Bmp { Rgb, RunLength };

// A Windows bitmap of `bits` (1, 4 or 8) bits a pixel whose colour table holds `colours` and
// whose pixels are `indices`, row by row from the top: uncompressed or run-length encoded (4
// and 8 bits).
QByteArray indexedBitmap(int bits, const QList<QRgb>& colours, QSize size,
                         const QList<int>& indices, Bmp kind) {
    QByteArray rows;
    for (int y = size.height() - 1; y >= 0; --y) {
        const int* row = indices.constData() + y * size.width();
        if (kind == Bmp::RunLength) {
            for (int x = 0; x < size.width(); ++x) {
                rows += char(1);
                rows += char(bits == 4 ? row[x] << 4 | row[x] : row[x]);
            }
            rows += QByteArray("\0\0", 2);  // end of line
            continue;
        }
        QByteArray packed((size.width() * bits + 31) / 32 * 4, '\0');
        for (int x = 0; x < size.width(); ++x) {
            const int bit = x * bits;
            packed[bit / 8] = char(packed[bit / 8] | row[x] << (8 - bits - bit % 8));
        }
        rows += packed;
    }
    if (kind == Bmp::RunLength) rows += QByteArray("\0\1", 2);  // end of bitmap

    const int offset = 54 + int(colours.size()) * 4;
    QByteArray b(offset, '\0');
    b[0] = 'B';
    b[1] = 'M';
    qToLittleEndian<quint32>(quint32(offset + rows.size()), b.data() + 2);
    qToLittleEndian<quint32>(quint32(offset), b.data() + 10);
    qToLittleEndian<quint32>(40, b.data() + 14);
    qToLittleEndian<qint32>(size.width(), b.data() + 18);
    qToLittleEndian<qint32>(size.height(), b.data() + 22);
    qToLittleEndian<quint16>(1, b.data() + 26);
    qToLittleEndian<quint16>(quint16(bits), b.data() + 28);
    const quint32 compression = kind == Bmp::RunLength ? (bits == 8 ? 1 : 2) : 0;
    qToLittleEndian<quint32>(compression, b.data() + 30);
    qToLittleEndian<quint32>(quint32(rows.size()), b.data() + 34);
    qToLittleEndian<quint32>(quint32(colours.size()), b.data() + 46);
    for (qsizetype i = 0; i < colours.size(); ++i) {
        char* at = b.data() + 54 + i * 4;
        at[0] = char(qBlue(colours[i]));
        at[1] = char(qGreen(colours[i]));
        at[2] = char(qRed(colours[i]));
    }
    return b + rows;
}

quint32 crc32(const QByteArray& bytes) {
    quint32 crc = 0xffffffff;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? 0xedb88320 ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

QByteArray pngChunk(const char* type, const QByteArray& data) {
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), chunk.data());
    const QByteArray body = QByteArray(type) + data;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(crc32(body), crc.data());
    return chunk + body + crc;
}

// A PNG with a palette of `colours` whose pixels of `bits` bits are `indices`, row by row.
QByteArray palettePng(int bits, const QList<QRgb>& colours, QSize size, const QList<int>& indices) {
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(size.width()), header.data());
    qToBigEndian<quint32>(quint32(size.height()), header.data() + 4);
    header[8] = char(bits);
    header[9] = 3;  // palette
    QByteArray palette;
    for (QRgb c : colours)
        palette += char(qRed(c)) + QByteArray(1, char(qGreen(c))) + char(qBlue(c));
    QByteArray rows;
    for (int y = 0; y < size.height(); ++y) {
        QByteArray packed((size.width() * bits + 7) / 8, '\0');
        for (int x = 0; x < size.width(); ++x) {
            const int bit = x * bits;
            packed[bit / 8] =
                char(packed[bit / 8] | indices[y * size.width() + x] << (8 - bits - bit % 8));
        }
        rows += '\0' + packed;  // filter: none
    }
    return QByteArray("\x89PNG\r\n\x1a\n") + pngChunk("IHDR", header) + pngChunk("PLTE", palette) +
           pngChunk("IDAT", qCompress(rows).mid(4)) + pngChunk("IEND", {});
}

QImage picture(const std::variant<QImage, PictureFailure>& read) {
    const QImage* image = std::get_if<QImage>(&read);
    return image ? *image : QImage();
}

// The picture in `bytes` read from memory and, through a file called `name`, from disk; when
// the two disagree (as undefined pixels would), Open, which no case expects.
std::variant<QImage, PictureFailure> readBoth(const QByteArray& bytes, const QString& name) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    const auto fromMemory = readPicture(buffer);
    QTemporaryDir dir;
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return PictureFailure::Open;
    file.close();
    const auto fromDisk = loadPicture(file.fileName());
    if (fromMemory.index() != fromDisk.index() || picture(fromMemory) != picture(fromDisk))
        return PictureFailure::Open;
    return fromDisk;
}

}  // namespace

class TestPictureFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A file the reader cannot read to its end is not a picture, as an unreadable one.
    void cutShortIsNotPicture_data() {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray bitmap = encoded(pattern(), "BMP");
        QImage indexed = pattern().convertToFormat(QImage::Format_Indexed8);
        QVERIFY(indexed.colorCount() > 16);  // written with 8 bits a pixel
        const QByteArray indexedBitmap = encoded(indexed, "BMP");
        const QByteArray png = encoded(pattern(), "PNG");
        QTest::newRow("bitmap cut between rows") << bitmap.left(bitmap.size() - 4 * 60);
        QTest::newRow("bitmap cut inside its last row") << bitmap.left(bitmap.size() - 7);
        QTest::newRow("bitmap whose pixels start past its end")
            << withPixelOffset(bitmap, quint32(bitmap.size() + 1000));
        QTest::newRow("bitmap whose pixels start inside its last row")
            << withPixelOffset(bitmap, quint32(bitmap.size() - 30));
        QByteArray vast = bitmap;
        qToLittleEndian<qint32>(0x7fffffff, vast.data() + 18);
        qToLittleEndian<qint32>(-0x7fffffff, vast.data() + 22);
        QTest::newRow("bitmap claiming 2^62 pixels") << vast;
        QTest::newRow("8-bit bitmap cut short") << indexedBitmap.left(indexedBitmap.size() - 50);
        QTest::newRow("PNG cut in its image data") << png.left(png.size() * 2 / 3);
        QTest::newRow("PNG without its end") << png.left(png.size() - 12);
    }
    void cutShortIsNotPicture() {
        QFETCH(QByteArray, bytes);
        const auto read = readBoth(bytes, QStringLiteral("rotto.bmp"));
        QVERIFY(std::holds_alternative<PictureFailure>(read));
        QCOMPARE(std::get<PictureFailure>(read), PictureFailure::NotPicture);
    }

    // The same files whole are read pixel for pixel; so is a bitmap whose offset points at
    // its rows, wherever they start.
    void wholeIsPicture_data() {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray bitmap = encoded(pattern(), "BMP");
        QTest::newRow("bitmap") << bitmap;
        QTest::newRow("bitmap with a gap before its rows")
            << withPixelOffset(bitmap.left(54) + QByteArray(10, 'x') + bitmap.mid(54), 64);
        QTest::newRow("bitmap with bytes after its rows") << bitmap + QByteArray(5, 'x');
        QTest::newRow("PNG") << encoded(pattern(), "PNG");
    }
    void wholeIsPicture() {
        QFETCH(QByteArray, bytes);
        const QImage read = picture(readBoth(bytes, QStringLiteral("intero.bmp")));
        QCOMPARE(read.convertToFormat(QImage::Format_RGB32), pattern());
    }

    // A baseline JPEG cut short decodes with the blocks after the cut a flat grey, the same
    // on every read.
    void cutShortJpegIsGreyBelowTheCut() {
        const QSize size(64, 48);  // three rows of 16-pixel blocks
        QImage red(size, QImage::Format_RGB32);
        red.fill(kRed);
        const QByteArray jpeg = encoded(red, "JPEG");
        const QByteArray cut = jpeg.left(jpeg.size() - 40);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("premature end of data"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("premature end of data"));
        const QImage read = picture(readBoth(cut, QStringLiteral("rotto.jpg")));
        QCOMPARE(read.size(), size);
        const QColor first = read.pixelColor(0, 0);
        QVERIFY(qAbs(first.red() - 255) + first.green() + first.blue() < 12);
        for (int y = 32; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                QCOMPARE(read.pixelColor(x, y), QColor(128, 128, 128));
    }

    // Run-length bitmaps may leave pixels out; those are colour 0, whether the runs skip
    // them or the file ends before them.
    void runLengthGapsAreColourZero_data() {
        QTest::addColumn<QByteArray>("runs");
        QTest::newRow("end of line and of bitmap") << QByteArray("\x02\x01\x00\x00\x00\x01", 6);
        QTest::newRow("jump") << QByteArray("\x02\x01\x00\x02\x01\x01\x00\x01", 8);
        QTest::newRow("cut short") << QByteArray("\x02\x01", 2);
    }
    void runLengthGapsAreColourZero() {
        QFETCH(QByteArray, runs);
        const QImage read = picture(readBoth(runLengthBitmap(runs), QStringLiteral("rle.bmp")));
        QCOMPARE(read.size(), QSize(4, 3));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                const bool painted = y == 2 && x < 2;
                QCOMPARE(read.pixelColor(x, y), painted ? kRed : kBlue);
            }
    }

    // A colour index past the end of the picture's colour table reads as colour 0, in every
    // format, whether the picture is converted or drawn, and the same on every read; the
    // pixels within the table keep their colours.
    void indicesPastTheColourTableAreColourZero_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("colours");
        const QSize size(24, 3);
        const QList<QRgb> table{qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(0, 255, 0)};
        auto bmp = [&](int bits, int colours, Bmp kind) {
            return indexedBitmap(bits, table.first(colours), size, indexPattern(size, bits), kind);
        };
        auto png = [&](int bits, int colours) {
            return palettePng(bits, table.first(colours), size, indexPattern(size, bits));
        };
        QTest::newRow("8-bit bitmap, 2 colours") << bmp(8, 2, Bmp::Rgb) << 8 << 2;
        QTest::newRow("4-bit bitmap, 3 colours") << bmp(4, 3, Bmp::Rgb) << 4 << 3;
        QTest::newRow("1-bit bitmap, 1 colour") << bmp(1, 1, Bmp::Rgb) << 1 << 1;
        QTest::newRow("8-bit run-length bitmap, 2 colours") << bmp(8, 2, Bmp::RunLength) << 8 << 2;
        QTest::newRow("4-bit run-length bitmap, 2 colours") << bmp(4, 2, Bmp::RunLength) << 4 << 2;
        QTest::newRow("8-bit palette PNG, 2 colours") << png(8, 2) << 8 << 2;
        QTest::newRow("4-bit palette PNG, 3 colours") << png(4, 3) << 4 << 3;
        QTest::newRow("2-bit palette PNG, 1 colour") << png(2, 1) << 2 << 1;
    }
    void indicesPastTheColourTableAreColourZero() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, bits);
        QFETCH(int, colours);
        const QSize size(24, 3);
        const QList<QRgb> table{qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(0, 255, 0)};
        const QImage read = picture(readBoth(bytes, QStringLiteral("tavolozza")));
        QCOMPARE(read.size(), size);
        // Drawn as the canvas draws a background picture, on a canvas of another colour.
        QImage drawn(size, QImage::Format_RGB32);
        drawn.fill(Qt::white);
        QPainter(&drawn).drawImage(0, 0, read);
        const QImage converted = read.convertToFormat(QImage::Format_RGB32);
        const QList<int> indices = indexPattern(size, bits);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const int index = indices[y * size.width() + x];
                const QRgb expected = table[index < colours ? index : 0];
                QCOMPARE(QColor(converted.pixel(x, y)), QColor(expected));
                QCOMPARE(QColor(drawn.pixel(x, y)), QColor(expected));
            }
    }

    // A name that Qt takes for a high-resolution variant changes nothing: the picture keeps
    // its pixels and draws at its size.
    void scaleSuffixIgnored_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("@2x") << "texture@2x.png";
        QTest::newRow("@9x") << "texture@9x.bmp";
        QTest::newRow("@3x without extension") << "texture@3x";
    }
    void scaleSuffixIgnored() {
        QFETCH(QString, name);
        const QImage read = picture(readBoth(encoded(pattern(), "PNG"), name));
        QCOMPARE(read.devicePixelRatio(), 1.0);
        QCOMPARE(read.convertToFormat(QImage::Format_RGB32), pattern());
        QImage drawn(pattern().size(), QImage::Format_RGB32);
        drawn.fill(Qt::white);
        QPainter(&drawn).drawImage(0, 0, read);
        QCOMPARE(drawn, pattern());
    }
};

QTEST_GUILESS_MAIN(TestPictureFile)
#include "test_picturefile.moc"
