// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/outputfile.h"

#include <QFile>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>

namespace ortix {

namespace {

constexpr qsizetype kBufferSize = 64 * 1024;
constexpr char16_t kEscapeBase = 0xDC00;

// The length of the valid UTF-8 sequence at `at` (its code point in `code`), or 0.
int utf8Sequence(QByteArrayView bytes, qsizetype at, char32_t& code) {
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    int length = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (at + length > bytes.size()) return 0;
    for (int i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

bool isEscapedByte(char16_t c) {
    return c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF;
}

}  // namespace

QString fileNameFromBytes(QByteArrayView bytes) {
    QString name;
    name.reserve(bytes.size());
    for (qsizetype at = 0; at < bytes.size();) {
        char32_t code = 0;
        const int length = utf8Sequence(bytes, at, code);
        if (length == 0) {
            name += QChar(char16_t(kEscapeBase + static_cast<unsigned char>(bytes[at])));
            ++at;
            continue;
        }
        const char32_t codes[1] = {code};
        name += QString::fromUcs4(codes, 1);
        at += length;
    }
    return name;
}

QByteArray fileNameBytes(const QString& name) {
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype from = 0;
    const auto flush = [&](qsizetype to) {
        if (to > from) bytes += QStringView(name).mid(from, to - from).toUtf8();
    };
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        const bool paired = QChar::isLowSurrogate(c) && i > 0 && name[i - 1].isHighSurrogate();
        if (!isEscapedByte(c) || paired) continue;
        flush(i);
        bytes += char(c - kEscapeBase);
        from = i + 1;
    }
    flush(name.size());
    return bytes;
}

QString displayedFileName(const QString& name) {
    QString shown = name;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = shown[i];
        if (c.isHighSurrogate() && i + 1 < shown.size() && shown[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate()) shown[i] = QChar::ReplacementCharacter;
    }
    return shown;
}

namespace {

std::atomic<bool> g_unnamedAllowed{true};

// Named temporary files to remove when the process is ended by a signal: each slot holds a
// folder descriptor (or -1) and a name in that folder. Only async-signal-safe calls read it.
struct PendingName {
    std::atomic<bool> taken{false};
    std::atomic<int> folder{-1};
    char name[32] = {};
};
constexpr int kPendingSlots = 32;
PendingName g_pending[kPendingSlots];
constexpr int kCleanedSignals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction g_previous[std::size(kCleanedSignals)];

void removePendingAndResignal(int signal) {
    for (PendingName& pending : g_pending) {
        const int folder = pending.folder.load();
        if (folder >= 0) ::unlinkat(folder, pending.name, 0);
    }
    for (std::size_t i = 0; i < std::size(kCleanedSignals); ++i) {
        if (kCleanedSignals[i] != signal) continue;
        ::sigaction(signal, &g_previous[i], nullptr);
        ::raise(signal);  // delivered with the previous disposition once this handler returns
    }
}

// Puts the cleanup before whatever each signal does now, unless it is there already or the
// signal is ignored (nohup): a handler of the program runs after the cleanup.
void installSignalCleanup() {
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    for (std::size_t i = 0; i < std::size(kCleanedSignals); ++i) {
        struct sigaction now {};
        ::sigaction(kCleanedSignals[i], nullptr, &now);
        const bool plain = !(now.sa_flags & SA_SIGINFO);
        if (plain && (now.sa_handler == SIG_IGN || now.sa_handler == &removePendingAndResignal))
            continue;
        struct sigaction cleanup {};
        cleanup.sa_handler = &removePendingAndResignal;
        sigemptyset(&cleanup.sa_mask);
        for (const int other : kCleanedSignals) sigaddset(&cleanup.sa_mask, other);
        ::sigaction(kCleanedSignals[i], &cleanup, &g_previous[i]);
    }
}

// Notes `name` in `folder` for removal on a signal; the slot, or -1 when all are taken.
int notePending(int folder, const QByteArray& name) {
    installSignalCleanup();
    for (int i = 0; i < kPendingSlots; ++i) {
        bool expected = false;
        if (!g_pending[i].taken.compare_exchange_strong(expected, true)) continue;
        std::memset(g_pending[i].name, 0, sizeof g_pending[i].name);
        std::memcpy(g_pending[i].name, name.constData(),
                    std::min<std::size_t>(std::size_t(name.size()), sizeof g_pending[i].name - 1));
        g_pending[i].folder.store(folder);
        return i;
    }
    return -1;
}

void forgetPending(int slot) {
    if (slot < 0) return;
    g_pending[slot].folder.store(-1);
    g_pending[slot].taken.store(false);
}

// A short name for a temporary file: far within every limit of a name, whatever the target's.
QByteArray temporaryName() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name(".ortix-");
    for (int i = 0; i < 8; ++i)
        name += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))];
    return name;
}

// The descriptor a name of standard output or of /dev/fd and /proc/self/fd stands for, or -1.
int descriptorNamed(const QByteArray& path) {
    if (path == "/dev/stdout") return STDOUT_FILENO;
    if (path == "/dev/stderr") return STDERR_FILENO;
    const QByteArray own = "/proc/" + QByteArray::number(::getpid()) + "/fd/";
    for (const QByteArray& prefix : {QByteArray("/dev/fd/"), QByteArray("/proc/self/fd/"),
                                     QByteArray("/proc/thread-self/fd/"), own}) {
        if (!path.startsWith(prefix)) continue;
        bool ok = false;
        const int fd = path.mid(prefix.size()).toInt(&ok);
        if (ok && fd >= 0 && QByteArray::number(fd) == path.mid(prefix.size())) return fd;
    }
    return -1;
}

// The process's umask, read without changing it where /proc tells it.
mode_t currentUmask() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (!line.startsWith("Umask:")) continue;
            bool ok = false;
            const int mask = line.mid(6).trimmed().toInt(&ok, 8);
            if (ok) return mode_t(mask);
        }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

QByteArray folderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) return ".";
    if (slash == 0) return "/";
    return path.left(slash);
}

// Where a chain of symbolic links that ends nowhere would have its file: the name a new file
// is created under, as cp writes through a dangling link. ELOOP for a loop.
int danglingTarget(QByteArray& path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(path.constData(), &info) != 0) return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(info.st_mode)) return 0;
        QByteArray target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.constData(), target.data(), std::size_t(target.size()));
        if (n < 0) return errno;
        target.truncate(n);
        path = target.startsWith('/') ? target : folderOf(path) + '/' + target;
    }
    return ELOOP;
}

}  // namespace

bool writesToStandardOutput(const QString& path) {
    return path == QLatin1String("-") || descriptorNamed(fileNameBytes(path)) == STDOUT_FILENO;
}

void OutputFile::setUnnamedTemporariesAllowed(bool allowed) {
    g_unnamedAllowed.store(allowed);
}

OutputFile::OutputFile(const QString& path, Dash dash, Reader reader)
    : m_path(fileNameBytes(path)),
      m_standardOutput(dash == Dash::IsStandardOutput && path == QLatin1String("-")),
      m_readerRequired(reader == Reader::Required) {}

OutputFile::~OutputFile() {
    cancel();
}

bool OutputFile::fail(int error, const QString& detail) {
    if (m_error == 0) {
        m_error = error != 0 ? error : EIO;
        setErrorString(QString::fromLocal8Bit(std::strerror(m_error)) + detail);
    }
    return false;
}

bool OutputFile::openDescriptor(int fd) {
    m_direct = true;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
        const bool standard = fd == STDOUT_FILENO;
        return fail(EBADF, standard ? (flags < 0 ? QStringLiteral(": standard output is closed")
                                                 : QStringLiteral(": standard output is not "
                                                                  "open for writing"))
                                    : QString());
    }
    // A copy of the descriptor shares its position and its append mode.
    m_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (m_fd < 0) return fail(errno);
    return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

bool OutputFile::open(OpenMode mode) {
    if (isOpen() || (mode & ~QIODevice::Unbuffered) != QIODevice::WriteOnly) return false;
    if (m_standardOutput) return openDescriptor(STDOUT_FILENO);
    if (const int fd = descriptorNamed(m_path); fd >= 0) return openDescriptor(fd);
    struct stat target {};
    const bool exists = ::stat(m_path.constData(), &target) == 0;
    if (!exists && errno != ENOENT) return fail(errno);
    if (exists && S_ISDIR(target.st_mode)) return fail(EISDIR);
    if (exists && !S_ISREG(target.st_mode)) {
        // With O_NONBLOCK, opening a FIFO that nobody reads fails at once instead of waiting.
        m_direct = true;
        m_fd = ::open(m_path.constData(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC |
                                              (m_readerRequired ? O_NONBLOCK : 0));
        if (m_fd < 0) return fail(errno);
        const int flags = ::fcntl(m_fd, F_GETFL);
        if (flags < 0 || ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(errno);
        return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    m_final = m_path;
    if (exists) {
        // A symbolic link to a regular file stays: the file it names is replaced.
        const std::unique_ptr<char, decltype(&std::free)> real(
            ::realpath(m_path.constData(), nullptr), &std::free);
        if (!real) return fail(errno);
        m_final = real.get();
        if (::access(m_final.constData(), W_OK) != 0) return fail(errno);
        m_existed = true;
        m_inPlace = target.st_nlink > 1;
        m_uid = target.st_uid;
        m_gid = target.st_gid;
        m_mode = target.st_mode & 07777;
    } else if (const int error = danglingTarget(m_final)) {
        return fail(error);
    } else {
        m_mode = 0666 & ~currentUmask();
    }
    m_folder = folderOf(m_final);
    m_name = m_final.mid(m_final.lastIndexOf('/') + 1);
    if (!openTemporary()) return false;
    return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

bool OutputFile::openTemporary() {
    // A refusal to write in the folder names it: the file itself may well be writable.
    const auto inFolder = [this](int error) {
        const bool refused = error == EACCES || error == EPERM || error == EROFS;
        return fail(error,
                    refused
                        ? QStringLiteral(" (in the folder '%1')").arg(fileNameFromBytes(m_folder))
                        : QString());
    };
    m_folderFd = ::open(m_folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_folderFd < 0) return inFolder(errno);
    // An unnamed file is linked into the folder only when complete, through /proc.
    if (g_unnamedAllowed.load() && ::access("/proc/self/fd", X_OK) == 0) {
        m_fd = ::openat(m_folderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (m_fd >= 0) {
            m_unnamed = true;
            return true;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return inFolder(errno);
    }
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        const QByteArray name = temporaryName();
        m_slot = notePending(m_folderFd, name);
        m_fd = ::openat(m_folderFd, name.constData(),
                        O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
        if (m_fd >= 0) {
            m_temporary = name;
            return true;
        }
        const int error = errno;
        forgetPending(m_slot);
        m_slot = -1;
        if (error != EEXIST) return inFolder(error);
    }
    return fail(EEXIST);
}

qint64 OutputFile::writeData(const char* data, qint64 size) {
    if (m_error != 0 || m_fd < 0) return -1;
    if (m_buffer.size() + size > kBufferSize && !drain()) return -1;
    if (size >= kBufferSize) {
        m_buffer = QByteArray::fromRawData(data, qsizetype(size));
        const bool written = drain();
        m_buffer = QByteArray();
        return written ? size : -1;
    }
    m_buffer.append(data, qsizetype(size));
    return size;
}

bool OutputFile::drain() {
    const char* at = m_buffer.constData();
    qsizetype left = m_buffer.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, at, std::size_t(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(n < 0 ? errno : EIO);
        at += n;
        left -= n;
    }
    m_buffer.clear();
    return true;
}

// Gives the new file what the old one had: owner and group (as far as the process may),
// then the mode, then every extended attribute, the ACLs among them. An ACL written after the
// mode sets the group bits back to its mask, as the old file had them.
bool OutputFile::carryOver() {
    if (!m_existed) {
        if (::fchmod(m_fd, m_mode) != 0) return fail(errno);
        return true;
    }
    if (::fchown(m_fd, m_uid, m_gid) != 0) (void)::fchown(m_fd, uid_t(-1), m_gid);
    if (::fchmod(m_fd, m_mode) != 0) return fail(errno);
    const char* from = m_final.constData();
    ssize_t size = ::listxattr(from, nullptr, 0);
    if (size < 0) return errno == ENOTSUP ? true : fail(errno);
    QByteArray names(size, '\0');
    size = ::listxattr(from, names.data(), std::size_t(names.size()));
    if (size < 0) return fail(errno);
    names.truncate(size);
    for (const QByteArray& name : names.split('\0')) {
        if (name.isEmpty()) continue;
        QByteArray value;
        ssize_t length = ::getxattr(from, name.constData(), nullptr, 0);
        if (length >= 0) {
            value.resize(length);
            length = ::getxattr(from, name.constData(), value.data(), std::size_t(value.size()));
        }
        if (length < 0 && errno == ENODATA) continue;  // removed meanwhile
        bool ok = length >= 0;
        if (ok)
            ok =
                ::fsetxattr(m_fd, name.constData(), value.constData(), std::size_t(length), 0) == 0;
        // Attributes of the system's security modules may be set only with privileges the
        // program does not need; the user's attributes and the ACLs must come over.
        const bool needed = name.startsWith("user.") || name.startsWith("system.posix_acl_");
        if (!ok && needed) return fail(errno);
    }
    return true;
}

// Copies the complete new content over the old file, which keeps its inode and with it its
// other names. Room for the new length is reserved first, so a full disk fails before the old
// content is touched.
bool OutputFile::copyInPlace() {
    const int out = ::open(m_final.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (out < 0) return fail(errno);
    struct stat written {};
    bool ok = ::fstat(m_fd, &written) == 0 || fail(errno);
    if (ok) {
        const int reserved = ::posix_fallocate(out, 0, written.st_size > 0 ? written.st_size : 1);
        if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL) ok = fail(reserved);
    }
    char chunk[64 * 1024];
    for (off_t at = 0; ok && at < written.st_size;) {
        const ssize_t n = ::pread(m_fd, chunk, sizeof chunk, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = fail(n < 0 ? errno : EIO);
            break;
        }
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::pwrite(out, chunk + done, std::size_t(n - done), at + done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0)
                ok = fail(w < 0 ? errno : EIO);
            else
                done += w;
        }
        at += n;
    }
    if (ok && ::ftruncate(out, written.st_size) != 0) ok = fail(errno);
    if (ok && ::fsync(out) != 0) ok = fail(errno);
    if (::close(out) != 0 && ok) ok = fail(errno);
    return ok;
}

// Puts the complete temporary file in the target's place.
bool OutputFile::place() {
    if (m_inPlace) return copyInPlace();
    if (m_unnamed) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
        if (!m_existed) {
            if (::linkat(AT_FDCWD, self.constData(), m_folderFd, m_name.constData(),
                         AT_SYMLINK_FOLLOW) == 0)
                return true;
            if (errno != EEXIST) return fail(errno);
        }
        // A link cannot replace a file: the new one gets a short name and is renamed.
        for (int attempt = 0; attempt < 100 && m_temporary.isEmpty(); ++attempt) {
            const QByteArray name = temporaryName();
            m_slot = notePending(m_folderFd, name);
            if (::linkat(AT_FDCWD, self.constData(), m_folderFd, name.constData(),
                         AT_SYMLINK_FOLLOW) == 0) {
                m_temporary = name;
                break;
            }
            const int error = errno;
            forgetPending(m_slot);
            m_slot = -1;
            if (error != EEXIST) return fail(error);
        }
        if (m_temporary.isEmpty()) return fail(EEXIST);
    }
    if (::renameat(m_folderFd, m_temporary.constData(), m_folderFd, m_name.constData()) != 0)
        return fail(errno);
    forgetPending(m_slot);
    m_slot = -1;
    m_temporary.clear();
    return true;
}

bool OutputFile::commit() {
    if (m_fd < 0) {
        cancel();
        return m_error == 0 ? fail(EBADF) : false;
    }
    bool ok = m_error == 0 && drain();
    if (ok && !m_direct && !m_inPlace) ok = carryOver();
    if (ok && !m_direct && ::fsync(m_fd) != 0) ok = fail(errno);
    if (ok && !m_direct) ok = place();
    if (m_fd >= 0) {
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0 && ok) ok = fail(errno);
    }
    cancel();
    return ok;
}

void OutputFile::closeDescriptor() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

void OutputFile::dropTemporaryName() {
    if (!m_temporary.isEmpty() && m_folderFd >= 0)
        ::unlinkat(m_folderFd, m_temporary.constData(), 0);
    forgetPending(m_slot);
    m_slot = -1;
    m_temporary.clear();
}

void OutputFile::cancel() {
    closeDescriptor();
    dropTemporaryName();
    if (m_folderFd >= 0) ::close(m_folderFd);
    m_folderFd = -1;
    m_buffer.clear();
    if (isOpen()) QIODevice::close();
}

}  // namespace ortix
