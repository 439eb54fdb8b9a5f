#include "files/textfile.h"

#include <QFile>
#include <QSaveFile>

namespace ortix {

std::optional<QByteArray> readWhole(QIODevice& device) {
    QByteArray bytes;
    if (!device.isSequential())
        bytes.reserve(qsizetype(qMax<qint64>(0, device.size() - device.pos())));
    char chunk[64 * 1024];
    for (;;) {
        const qint64 n = device.read(chunk, sizeof chunk);
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        bytes.append(chunk, qsizetype(n));
    }
    return bytes;
}

std::variant<QByteArray, FileFailure> readTextFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return FileFailure::Open;
    std::optional<QByteArray> bytes = readWhole(file);
    if (!bytes) return FileFailure::Read;
    return *std::move(bytes);
}

std::optional<FileFailure> writeTextFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return FileFailure::Open;
    // Flushing first catches a short write (a full disk, a size limit), which commit() of
    // Qt 6.4 lets through. An uncommitted QSaveFile discards its temporary file.
    if (file.write(bytes) != bytes.size() || !file.flush() || !file.commit())
        return FileFailure::Write;
    return std::nullopt;
}

}  // namespace ortix
