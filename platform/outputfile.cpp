// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/outputfile.h"

#include "platform/standarddescriptors.h"

#include <QFile>
#include <QRandomGenerator>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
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
std::atomic<bool> g_reservationAllowed{true};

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

void removePending() {
    for (PendingName& pending : g_pending) {
        const int folder = pending.folder.load();
        if (folder >= 0) ::unlinkat(folder, pending.name, 0);
    }
}

bool endsProcess(const struct sigaction& action) {
    return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_DFL;
}

// Runs before what the signal did when the cleanup was installed, and leaves that decision to
// it: the temporaries are removed only when the signal ends the process, either by its default
// action or because the program's handler gave it that action back to end the process with it.
void removePendingAndHandOn(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    for (std::size_t i = 0; i < std::size(kCleanedSignals); ++i) {
        if (kCleanedSignals[i] != signal) continue;
        const struct sigaction& previous = g_previous[i];
        if (endsProcess(previous)) {
            removePending();
            ::sigaction(signal, &previous, nullptr);
            ::raise(signal);  // delivered with the default action once this handler returns
            break;
        }
        if (previous.sa_flags & SA_SIGINFO)
            previous.sa_sigaction(signal, info, context);
        else
            previous.sa_handler(signal);
        struct sigaction now {};
        if (::sigaction(signal, nullptr, &now) == 0 && endsProcess(now)) removePending();
        break;
    }
    errno = savedErrno;
}

bool isCleanup(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) && action.sa_sigaction == &removePendingAndHandOn;
}

// Puts the cleanup before whatever each signal does now, unless it is there already or the
// signal is ignored (nohup): a handler of the program runs after the cleanup.
void installSignalCleanup() {
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    for (std::size_t i = 0; i < std::size(kCleanedSignals); ++i) {
        struct sigaction now {};
        ::sigaction(kCleanedSignals[i], nullptr, &now);
        if (isCleanup(now) || (!(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_IGN)) continue;
        struct sigaction cleanup {};
        cleanup.sa_sigaction = &removePendingAndHandOn;
        cleanup.sa_mask = now.sa_mask;
        for (const int other : kCleanedSignals) sigaddset(&cleanup.sa_mask, other);
        cleanup.sa_flags = SA_SIGINFO | (now.sa_flags & SA_RESTART);
        g_previous[i] = now;
        ::sigaction(kCleanedSignals[i], &cleanup, nullptr);
    }
}

// Notes `name` in `folder` for removal on a signal; the slot, or -1 when all are taken, which
// is said once on standard error, naming the file (`shown`) that may be left behind.
int notePending(int folder, const QByteArray& name, const QByteArray& shown) {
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
    static std::atomic<bool> told{false};
    if (!told.exchange(true)) {
        std::fprintf(stderr,
                     "%s: more than %d files are being written at once: if the program is ended "
                     "by a signal now, '%s' is left behind.\n",
                     program_invocation_short_name, kPendingSlots, shown.constData());
        std::fflush(stderr);
    }
    return -1;
}

void forgetPending(int slot) {
    if (slot < 0) return;
    g_pending[slot].folder.store(-1);
    g_pending[slot].taken.store(false);
}

// Holds the catchable signals that end the process or run a handler, from the start of an
// in-place copy to its end, in every thread: a file rewritten in place is never left half old
// and half new by a signal. Those that arrived are delivered once the hold ends, with what they
// did before. The faults a program causes itself (SIGSEGV, SIGBUS ...), the signals that only
// stop or are ignored, and SIGKILL pass.
class SignalHold {
public:
    SignalHold() : m_lock(s_mutex) {
        sigset_t held;
        sigemptyset(&held);
        struct sigaction hold {};
        hold.sa_handler = &SignalHold::note;
        sigfillset(&hold.sa_mask);
        hold.sa_flags = SA_RESTART;
        for (int signal = 1; signal <= SIGRTMAX; ++signal) {
            m_replaced[signal] = false;
            if (!holdable(signal)) continue;
            struct sigaction now {};
            if (::sigaction(signal, nullptr, &now) != 0) continue;  // kept by the C library
            if (!(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_IGN) continue;
            if (::sigaction(signal, &hold, &m_saved[signal]) != 0) continue;
            m_replaced[signal] = true;
            sigaddset(&held, signal);
        }
        // This thread's copy is not even interrupted.
        ::pthread_sigmask(SIG_BLOCK, &held, &m_mask);
    }
    ~SignalHold() {
        for (int signal = 1; signal <= SIGRTMAX; ++signal)
            if (m_replaced[signal]) ::sigaction(signal, &m_saved[signal], nullptr);
        // Those sent to this thread come now; those that other threads took are sent again.
        ::pthread_sigmask(SIG_SETMASK, &m_mask, nullptr);
        const std::uint64_t arrived = s_arrived.exchange(0);
        for (int signal = 1; signal <= SIGRTMAX && signal <= 64; ++signal)
            if (arrived & (std::uint64_t(1) << (signal - 1))) ::raise(signal);
    }
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;

private:
    // Not held: what cannot be caught, the faults the copy itself would cause, what is ignored
    // unless handled, and what only stops the process, which loses nothing.
    static bool holdable(int signal) {
        switch (signal) {
            case SIGKILL:
            case SIGSTOP:
            case SIGSEGV:
            case SIGBUS:
            case SIGFPE:
            case SIGILL:
            case SIGTRAP:
            case SIGSYS:
            case SIGCHLD:
            case SIGCONT:
            case SIGURG:
            case SIGWINCH:
            case SIGTSTP:
            case SIGTTIN:
            case SIGTTOU: return false;
            default: return signal <= 64;
        }
    }
    static void note(int signal) { s_arrived.fetch_or(std::uint64_t(1) << (signal - 1)); }

    static inline std::mutex s_mutex;
    static inline std::atomic<std::uint64_t> s_arrived{0};
    static_assert(std::atomic<std::uint64_t>::is_always_lock_free,
                  "a signal handler may only touch lock-free atomics");
    std::lock_guard<std::mutex> m_lock;
    struct sigaction m_saved[65] = {};
    bool m_replaced[65] = {};
    sigset_t m_mask;
};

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

QByteArray nameIn(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

// Follows `path` as open() would to the file it stands for, or to the name a new file is created
// under (as cp writes through a dangling link), never naming more than one folder at a time: a
// link is read in its folder and followed from there, so folders of any depth work. On success
// `folderFd` is open on the last folder, `name` is the entry in it and `folder` the folder as a
// person would name it. ELOOP for a loop.
int resolveInFolder(const QByteArray& path, int& folderFd, QByteArray& folder, QByteArray& name) {
    folder = folderOf(path);
    name = nameIn(path);
    folderFd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (int hops = 0; folderFd >= 0; ++hops) {
        if (name.isEmpty() || name == "." || name == "..") return EISDIR;
        struct stat info {};
        if (::fstatat(folderFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(info.st_mode)) return 0;
        if (hops == 40) return ELOOP;
        QByteArray target(PATH_MAX, '\0');
        const ssize_t n =
            ::readlinkat(folderFd, name.constData(), target.data(), std::size_t(target.size()));
        if (n < 0) return errno;
        target.truncate(n);
        const bool absolute = target.startsWith('/');
        const QByteArray next = folderOf(target);
        const int nextFd = ::openat(absolute ? AT_FDCWD : folderFd, next.constData(),
                                    O_PATH | O_DIRECTORY | O_CLOEXEC);
        const int error = errno;
        ::close(folderFd);
        folderFd = nextFd;
        errno = error;
        folder = absolute ? next : next == "." ? folder : folder + '/' + next;
        name = nameIn(target);
    }
    return errno;
}

// Reserves room for `size` bytes in the file open as `fd`, so that a full disk fails before its
// content is touched. Where the file system cannot reserve (ext2, some network file systems) the
// free room it reports must hold what the file grows by; nothing is ever read from `fd`.
int reserveRoom(int fd, off_t size) {
    if (g_reservationAllowed.load()) {
        int reserved = 0;
        do reserved = ::fallocate(fd, 0, 0, std::max<off_t>(size, 1)) == 0 ? 0 : errno;
        while (reserved == EINTR);
        if (reserved != EOPNOTSUPP && reserved != ENOSYS && reserved != EINVAL) return reserved;
    }
    struct stat file {};
    struct statvfs disk {};
    if (::fstat(fd, &file) != 0 || ::fstatvfs(fd, &disk) != 0) return errno;
    const unsigned long long held = static_cast<unsigned long long>(file.st_blocks) * 512;
    const unsigned long long wanted = static_cast<unsigned long long>(size);
    if (wanted <= held) return 0;
    // Root may use the blocks kept back for it, as its writes would.
    const unsigned long long blocks = ::geteuid() == 0 ? disk.f_bfree : disk.f_bavail;
    const unsigned long long unit = disk.f_frsize != 0 ? disk.f_frsize : disk.f_bsize;
    return blocks >= (wanted - held + unit - 1) / unit ? 0 : ENOSPC;
}

}  // namespace

bool writesToStandardOutput(const QString& path) {
    return path == QLatin1String("-") || descriptorNamed(fileNameBytes(path)) == STDOUT_FILENO;
}

void OutputFile::setUnnamedTemporariesAllowed(bool allowed) {
    g_unnamedAllowed.store(allowed);
}

void OutputFile::setReservationAllowed(bool allowed) {
    g_reservationAllowed.store(allowed);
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
    // A standard descriptor closed at the start was put on /dev/null, and is closed all the same.
    const int flags = standardDescriptorWasClosed(fd) ? -1 : ::fcntl(fd, F_GETFL);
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
    // A symbolic link to a regular file stays: the file it names is replaced.
    if (const int error = resolveInFolder(m_path, m_folderFd, m_folder, m_name)) return fail(error);
    if (exists) {
        if (::faccessat(m_folderFd, m_name.constData(), W_OK, 0) != 0) return fail(errno);
        m_existed = true;
        m_inPlace = target.st_nlink > 1;
        m_uid = target.st_uid;
        m_gid = target.st_gid;
        m_mode = target.st_mode & 07777;
    } else {
        m_mode = 0666 & ~currentUmask();
    }
    if (!openTemporary()) return false;
    return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

// The old file's name for the calls that take one: through its folder's descriptor, which
// stays short however deep the folder is, where /proc is mounted.
QByteArray OutputFile::oldFileName() const {
    if (::access("/proc/self/fd", X_OK) == 0)
        return "/proc/self/fd/" + QByteArray::number(m_folderFd) + '/' + m_name;
    return m_folder + '/' + m_name;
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
        m_slot = notePending(m_folderFd, name, m_folder + '/' + name);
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
    unsigned mode = m_mode;
    if (::fchown(m_fd, m_uid, m_gid) != 0) {
        (void)::fchown(m_fd, uid_t(-1), m_gid);
        // Set-user-ID and set-group-ID run a program as its owner: a file now owned by someone
        // else must not carry them, as cp drops them.
        mode &= ~unsigned(S_ISUID | S_ISGID);
    }
    if (::fchmod(m_fd, mode) != 0) return fail(errno);
    const QByteArray old = oldFileName();
    const char* from = old.constData();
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
// content is touched; the catchable signals wait until the copy is over.
bool OutputFile::copyInPlace() {
    const SignalHold hold;
    const int out =
        ::openat(m_folderFd, m_name.constData(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (out < 0) return fail(errno);
    struct stat written {};
    bool ok = ::fstat(m_fd, &written) == 0 || fail(errno);
    if (ok) {
        if (const int error = reserveRoom(out, written.st_size)) ok = fail(error);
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
            m_slot = notePending(m_folderFd, name, m_folder + '/' + name);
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
