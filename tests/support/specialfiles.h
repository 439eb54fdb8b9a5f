// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Outputs that are not regular files, for the tests of saving: FIFOs with a reader, the null
// and full devices made anew with mknod (root only), symbolic links to them; and files given
// to another user.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace ortix::test {

// The type bits of what is at `path`, the link itself for a symbolic link; 0 when nothing is.
inline mode_t typeOf(const QString& path) {
    struct stat info {};
    if (lstat(QFile::encodeName(path).constData(), &info) != 0) return 0;
    return info.st_mode & S_IFMT;
}

// A special file at `path`: "fifo", "null" (a character device like /dev/null) or "full" (like
// /dev/full, every write fails with ENOSPC); with a "link to " prefix, the node is made at
// `path` + ".node" and `path` is a symbolic link to it. False when it cannot be made.
inline bool makeSpecialFile(const QString& kind, const QString& path) {
    const bool link = kind.startsWith(QLatin1String("link to "));
    const QString node = link ? path + QStringLiteral(".node") : path;
    const QByteArray name = QFile::encodeName(node);
    bool made = false;
    if (kind.endsWith(QLatin1String("fifo")))
        made = mkfifo(name.constData(), 0644) == 0;
    else
        made = mknod(name.constData(), S_IFCHR | 0666,
                     kind.endsWith(QLatin1String("null")) ? makedev(1, 3) : makedev(1, 7)) == 0;
    return made && (!link || QFile::link(node, path));
}

// Everything in `folder`, hidden and system entries included.
inline QStringList everyEntry(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                  QDir::NoDotAndDotDot);
}

// A file at `path` holding `bytes`, owned by user and group `owner`, with `mode` (root only).
inline bool giveFile(const QString& path, const QByteArray& bytes, uint owner, uint mode) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return false;
    file.close();
    const QByteArray name = QFile::encodeName(path);
    return chown(name.constData(), owner, owner) == 0 && chmod(name.constData(), mode) == 0;
}

// The rows of the owner-and-mode tests: another user's file, and a read-only one.
inline void ownerAndModeRows() {
    QTest::addColumn<uint>("owner");
    QTest::addColumn<uint>("mode");
    QTest::newRow("another user's file") << 12345u << 0640u;
    QTest::newRow("a read-only file") << 0u << 0444u;
}

// What stat() says of `path`; all zero when nothing is there.
inline struct stat statOf(const QString& path) {
    struct stat info {};
    stat(QFile::encodeName(path).constData(), &info);
    return info;
}

// Reads a FIFO from the moment it is made: the FIFO is held open for reading and writing, so
// that a writer that will not wait for a reader (O_NONBLOCK) finds one at once, and a thread
// takes what arrives, so that a large write never waits on the test.
class FifoReader {
public:
    explicit FifoReader(const QString& path)
        : m_fd(open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC)) {
        if (m_fd < 0) return;
        m_thread = std::thread([this] {
            char chunk[64 * 1024];
            for (;;) {
                pollfd arrived{m_fd, POLLIN, 0};
                if (poll(&arrived, 1, 50) > 0) {
                    const ssize_t n = read(m_fd, chunk, sizeof chunk);
                    if (n > 0) {
                        const std::lock_guard lock(m_mutex);
                        m_got.append(chunk, qsizetype(n));
                    }
                } else if (m_stop.load()) {
                    return;  // asked to stop, and nothing more is waiting
                }
            }
        });
    }
    ~FifoReader() {
        stop();
        if (m_fd >= 0) close(m_fd);
    }
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;

    // What the writer wrote, once it has finished writing.
    QByteArray bytes() {
        stop();
        const std::lock_guard lock(m_mutex);
        return m_got;
    }

private:
    void stop() {
        m_stop.store(true);
        if (m_thread.joinable()) m_thread.join();
    }

    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    QByteArray m_got;
    std::thread m_thread;
};

}  // namespace ortix::test
