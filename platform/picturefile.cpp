#include "platform/picturefile.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

namespace ortix {

std::variant<QImage, PictureFailure> readPicture(QIODevice& device) {
    QImageReader reader(&device);
    reader.setDecideFormatFromContent(true);
    QImage image;
    if (!reader.read(&image) || image.isNull()) return PictureFailure::NotPicture;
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

std::optional<PictureFailure> saveBmp(const QString& path, const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (auto failure = writeBmp(buffer, image)) return failure;
    buffer.close();

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return PictureFailure::Open;
    // Flushing first catches a short write (a full disk, a size limit), which commit() of
    // Qt 6.4 lets through. An uncommitted QSaveFile discards its temporary file.
    if (file.write(bytes) != bytes.size() || !file.flush() || !file.commit())
        return PictureFailure::Write;
    return std::nullopt;
}

}  // namespace ortix
