// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/picturefile.h"

#include "platform/outputfile.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QtEndian>

#include <array>

namespace ortix {

namespace {

// True when `device` holds an uncompressed Windows bitmap whose pixel rows, by its own header,
// run past the end of the data: a file cut short, or one whose pixel offset points beyond it.
// Qt's reader accepts such a file and leaves the rows it could not read as they were.
bool bitmapCutShort(QIODevice& device) {
    if (device.isSequential()) return false;
    // The file header and the largest info header, zero past the end of the data.
    std::array<char, 14 + 124> head{};
    const qint64 got = device.peek(head.data(), qint64(head.size()));
    if (got < 30 || head[0] != 'B' || head[1] != 'M') return false;
    const auto u16 = [&](int at) { return qint64(qFromLittleEndian<quint16>(head.data() + at)); };
    const auto u32 = [&](int at) { return qint64(qFromLittleEndian<quint32>(head.data() + at)); };
    const qint64 pixelOffset = u32(10);
    const qint64 infoSize = u32(14);
    qint64 width = 0, height = 0, bits = 0, compression = 0, coloursUsed = 0;
    if (infoSize == 12) {  // OS/2 core header
        width = u16(18);
        height = u16(20);
        bits = u16(24);
    } else {
        if (infoSize < 40 || got < 50) return false;
        width = qFromLittleEndian<qint32>(head.data() + 18);
        height = qAbs(qint64(qFromLittleEndian<qint32>(head.data() + 22)));
        bits = u16(28);
        compression = u32(30);
        coloursUsed = u32(46);
    }
    enum { Rgb = 0, Bitfields = 3, AlphaBitfields = 6 };
    // Run-length data has no fixed size; the reader's blank image covers what it leaves out.
    if (compression != Rgb && compression != Bitfields && compression != AlphaBitfields)
        return false;
    // The reader refuses these itself.
    if (width <= 0 || height <= 0 || bits <= 0 || bits > 32 || width * height > 16384 * 16384)
        return false;

    qint64 tables = 0;  // masks and colour table between the headers and the pixels
    if (compression != Rgb && infoSize < 108 && (bits == 16 || bits == 32))
        tables += compression == AlphaBitfields ? 16 : 12;
    if (bits <= 8) tables += (coloursUsed ? coloursUsed : 1 << bits) * (infoSize == 12 ? 3 : 4);
    const qint64 pixelsStart = qMax(pixelOffset, 14 + infoSize + tables);
    const qint64 rowBytes = (width * bits + 31) / 32 * 4;
    return pixelsStart + rowBytes * height > device.size() - device.pos();
}

// An image of the size and pixel format the reader announces, filled with zeros (black, fully
// transparent or colour 0). Qt's readers decode into such an image instead of a fresh one, so
// pixels a reader skips (run-length bitmaps may skip any) are defined. A null image when the
// reader announces nothing usable or the image would exceed Qt's allocation limit.
QImage blankImageFor(QImageReader& reader) {
    const QSize announced = reader.size();
    const QSize size(announced.width(), qAbs(announced.height()));
    const QImage::Format format = reader.imageFormat();
    if (size.isEmpty() || format == QImage::Format_Invalid) return QImage();
    const qint64 bytes =
        qint64(size.width()) * size.height() * QImage::toPixelFormat(format).bitsPerPixel() / 8;
    const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;  // 0: none
    if (limit > 0 && bytes > limit) return QImage();
    QImage image(size, format);
    image.fill(0);
    return image;
}

// Gives an indexed picture an entry for every index its pixels can hold, the entries past the
// file's own table being its colour 0 (black without a table), as Qt's PNG reader reads such
// indices. Qt's bitmap reader leaves them pointing past the table, where converting or drawing
// the picture reads whatever memory lies beyond it.
void completeColourTable(QImage& image) {
    const QImage::Format format = image.format();
    if (format != QImage::Format_Indexed8 && format != QImage::Format_Mono &&
        format != QImage::Format_MonoLSB)
        return;
    QList<QRgb> table = image.colorTable();
    const qsizetype entries = qsizetype(1) << image.depth();
    if (table.size() >= entries) return;
    table.resize(entries, table.isEmpty() ? qRgb(0, 0, 0) : table.first());
    image.setColorTable(table);
}

}  // namespace

std::variant<QImage, PictureFailure> readPicture(QIODevice& device) {
    if (bitmapCutShort(device)) return PictureFailure::NotPicture;
    QImageReader reader(&device);
    reader.setDecideFormatFromContent(true);
    QImage image = blankImageFor(reader);
    if (!reader.read(&image) || image.isNull()) return PictureFailure::NotPicture;
    completeColourTable(image);
    // Qt's reader takes a device pixel ratio from a file name ending in "@2x".."@9x", which
    // would draw the picture at a fraction of its size; a picture is always drawn pixel for pixel.
    image.setDevicePixelRatio(1);
    return image;
}

std::variant<QImage, PictureFailure> loadPicture(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return PictureFailure::Open;
    return readPicture(file);
}

std::optional<PictureFailure> writeBmp(QIODevice& device, const QImage& image) {
    if (image.isNull()) return PictureFailure::Write;
    QImageWriter writer(&device, "bmp");
    // Qt writes every image that is neither 1- nor 8-bit indexed as 24 bits per pixel.
    if (!writer.write(image.convertToFormat(QImage::Format_RGB32))) return PictureFailure::Write;
    return std::nullopt;
}

namespace {

std::optional<PictureFailure> replaceFile(const QString& path, const QByteArray& bytes,
                                          QString* reason) {
    OutputFile file(path, OutputFile::Dash::IsFileName, OutputFile::Reader::Required);
    std::optional<PictureFailure> failure;
    if (!file.open())
        failure = PictureFailure::Open;
    else if (file.write(bytes) != bytes.size() || !file.commit())
        failure = PictureFailure::Write;
    if (failure && reason) *reason = file.errorString();
    return failure;
}

}  // namespace

std::optional<PictureFailure> saveBmp(const QString& path, const QImage& image, QString* reason) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (auto failure = writeBmp(buffer, image)) return failure;
    buffer.close();
    return replaceFile(path, bytes, reason);
}

std::optional<PictureFailure> savePicture(const QString& path, const QImage& image,
                                          const char* format, QString* reason) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image)) {
        if (reason) *reason = writer.errorString();
        return PictureFailure::Write;
    }
    buffer.close();
    return replaceFile(path, bytes, reason);
}

}  // namespace ortix
