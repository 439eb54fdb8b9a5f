// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/textfile.h"

#include "platform/memorybudget.h"
#include "platform/outputfile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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

std::variant<QByteArray, FileFailure> readRegularFile(const QString& path, qint64 limit,
                                                      QString* reason) {
    const auto failed = [reason](FileFailure failure, int error) {
        if (reason && error != 0) *reason = QString::fromLocal8Bit(std::strerror(error));
        return failure;
    };
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0) return failed(FileFailure::Open, errno);
    if (!S_ISREG(info.st_mode))
        return failed(FileFailure::NotRegular, S_ISDIR(info.st_mode) ? EISDIR : 0);
    if (info.st_size > limit) return failed(FileFailure::TooLarge, EFBIG);
    // The path may have become a FIFO since: without O_NONBLOCK its open would wait for a writer.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return failed(FileFailure::Open, errno);
    const off_t sizeBeforeOpen = info.st_size;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return failed(FileFailure::NotRegular, 0);
    }
    // A file that another program is still writing is read as far as it was when opened.
    info.st_size = std::min(info.st_size, sizeBeforeOpen);
    if (info.st_size > limit) {
        ::close(fd);
        return failed(FileFailure::TooLarge, EFBIG);
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return FileFailure::Open;
    }
    if (info.st_size == 0) {
        // Nothing to read, but a file that cannot be read at all (/proc/self/mem) says so.
        char probe = 0;
        if (file.read(&probe, 1) < 0) return failed(FileFailure::Read, EIO);
        return QByteArray();
    }
    QByteArray bytes;
    try {
        bytes.resize(qsizetype(info.st_size));
    } catch (const std::bad_alloc&) {
        return failed(FileFailure::TooLarge, ENOMEM);
    }
    qint64 got = 0;
    while (got < info.st_size) {
        const qint64 n = file.read(bytes.data() + got, info.st_size - got);
        if (n < 0) return failed(FileFailure::Read, EIO);
        if (n == 0) break;  // the file has become shorter since
        got += n;
    }
    bytes.truncate(qsizetype(got));
    return bytes;
}

qint64 textFileLimit() {
    return memoryBudget() / 4;
}

std::optional<FileFailure> writeTextFile(const QString& path, const QByteArray& bytes,
                                         QString* reason) {
    OutputFile file(path, OutputFile::Dash::IsFileName, OutputFile::Reader::Required);
    std::optional<FileFailure> failure;
    if (!file.open())
        failure = FileFailure::Open;
    else if (file.write(bytes) != bytes.size() || !file.commit())
        failure = FileFailure::Write;
    if (failure && reason) *reason = file.errorString();
    return failure;
}

}  // namespace ortix
