// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/textfile.h"

#include "platform/memorybudget.h"
#include "platform/outputfile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::variant<QByteArray, FileFailure> readRegularFile(const QString& path, qint64 limit) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0) return FileFailure::Open;
    if (!S_ISREG(info.st_mode)) return FileFailure::NotRegular;
    if (info.st_size > limit) return FileFailure::TooLarge;
    // The path may have become a FIFO since: without O_NONBLOCK its open would wait for a writer.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return FileFailure::Open;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return FileFailure::NotRegular;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return FileFailure::Open;
    }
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
