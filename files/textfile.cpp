#include "files/textfile.h"

#include "platform/memorybudget.h"
#include "platform/outputfile.h"

#include <QFile>

#include <new>

namespace ortix {

std::variant<QByteArray, FileFailure> readWhole(QIODevice& device, qint64 limit) {
    QByteArray bytes;
    if (!device.isSequential()) {
        const qint64 size = device.size() - device.pos();
        if (size > limit) return FileFailure::TooLarge;
        bytes.reserve(qsizetype(qMax<qint64>(0, size)));
    }
    try {
        char chunk[64 * 1024];
        for (;;) {
            // One byte beyond the limit tells a device that has more from one that ends there.
            const qint64 left = limit - bytes.size();
            const qint64 n =
                device.read(chunk, left < qint64(sizeof chunk) ? left + 1 : qint64(sizeof chunk));
            if (n < 0) return FileFailure::Read;
            if (n == 0) break;
            if (bytes.size() + n > limit) return FileFailure::TooLarge;
            bytes.append(chunk, qsizetype(n));
        }
    } catch (const std::bad_alloc&) {
        return FileFailure::TooLarge;
    }
    return bytes;
}

std::variant<QByteArray, FileFailure> readTextFile(const QString& path, qint64 limit) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return FileFailure::Open;
    return readWhole(file, limit);
}

qint64 textFileLimit() {
    return memoryBudget() / 4;
}

std::optional<FileFailure> writeTextFile(const QString& path, const QByteArray& bytes) {
    OutputFile file(path);
    if (!file.open()) return FileFailure::Open;
    if (file.write(bytes) != bytes.size() || !file.commit()) return FileFailure::Write;
    return std::nullopt;
}

}  // namespace ortix
