// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/outputfile.h"
#include "platform/standarddescriptors.h"

#include "tests/support/specialfiles.h"

#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace ortix;
using namespace ortix::test;

namespace {

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Writes `bytes` to `path` through an OutputFile; the failure's text, or empty.
QString save(const QString& path, const QByteArray& bytes) {
    OutputFile file(path);
    if (!file.open()) return file.errorString();
    if (file.write(bytes) != bytes.size() || !file.commit()) return file.errorString();
    return QString();
}

QByteArray attribute(const QString& path, const char* name) {
    char value[4096];
    const ssize_t n = getxattr(QFile::encodeName(path).constData(), name, value, sizeof value);
    return n < 0 ? QByteArray("(none)") : QByteArray(value, qsizetype(n));
}

// A POSIX ACL in the kernel's extended-attribute form: the owner rw-, user `other` rw-, the
// group r--, the mask rw-, others ---.
QByteArray aclWithUser(quint32 other) {
    QByteArray acl;
    const auto put32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i) acl += char((v >> (8 * i)) & 0xFF);
    };
    const auto entry = [&](quint16 tag, quint16 perm, quint32 id) {
        acl += char(tag & 0xFF);
        acl += char(tag >> 8);
        acl += char(perm & 0xFF);
        acl += char(perm >> 8);
        put32(id);
    };
    put32(2);                    // version
    entry(0x01, 6, 0xFFFFFFFF);  // owner
    entry(0x02, 6, other);       // a named user
    entry(0x04, 4, 0xFFFFFFFF);  // owning group
    entry(0x10, 6, 0xFFFFFFFF);  // mask
    entry(0x20, 0, 0xFFFFFFFF);  // others
    return acl;
}

// Runs `body` in a child process; its wait status.
int inChild(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) _exit(body());
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

// A folder `depth` bytes below `base`, made of folders of 200 bytes one at a time through their
// descriptors, since its path is longer than any call takes; its descriptor, or -1.
int makeDeepFolder(const QString& base, int depth) {
    int fd = open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (qsizetype length = base.size(); fd >= 0 && length < depth;) {
        const QByteArray name(int(std::min<qsizetype>(200, depth - length)), 'd');
        if (mkdirat(fd, name.constData(), 0755) != 0) return -1;
        const int next = openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = next;
        length += 1 + name.size();
    }
    return fd;
}

// Removes a folder too deep for QDir, as rm does.
void removeDeep(const QString& folder) {
    QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), folder});
}

// The bytes of `name` in the folder open as `folder`.
QByteArray bytesAt(int folder, const char* name) {
    const int fd = openat(folder, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "(unreadable)";
    QByteArray bytes;
    char chunk[4096];
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) bytes.append(chunk, n);
    close(fd);
    return bytes;
}

// A small file system that cannot reserve room for a file (no fallocate): ext2 on a loop
// device, or, where the machine refuses loop mounts, a tmpfs on which the output file is made
// to find the room as it does on ext2.
class NoReservationDisk {
public:
    explicit NoReservationDisk(const QString& base) : m_image(base + QStringLiteral("/disk.img")) {
        path = base + QStringLiteral("/disk");
        if (!QDir().mkpath(path)) return;
        const auto run = [](const QString& program, const QStringList& arguments) {
            QProcess process;
            process.start(program, arguments);
            return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
                   process.exitCode() == 0;
        };
        QFile image(m_image);
        if (!image.open(QIODevice::WriteOnly) || !image.resize(8 * 1024 * 1024)) return;
        image.close();
        if (!run(QStringLiteral("mkfs.ext2"),
                 {QStringLiteral("-q"), QStringLiteral("-F"), m_image}))
            return;
        if (run(QStringLiteral("mount"),
                {QStringLiteral("-o"), QStringLiteral("loop"), m_image, path})) {
            mounted = true;
            return;
        }
        qInfo(
            "loop mounts are refused here: a tmpfs stands for ext2, with the output file made "
            "to find the room without fallocate as it does there");
        if (mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0, "size=8m") != 0) return;
        mounted = true;
        seam = true;
        OutputFile::setReservationAllowed(false);
    }
    ~NoReservationDisk() {
        OutputFile::setReservationAllowed(true);
        if (mounted) umount2(QFile::encodeName(path).constData(), MNT_DETACH);
    }
    NoReservationDisk(const NoReservationDisk&) = delete;
    NoReservationDisk& operator=(const NoReservationDisk&) = delete;

    QString path;
    bool mounted = false;
    bool seam = false;

private:
    QString m_image;
};

std::atomic<int> g_handled{0};

// A program's own handler that notes the signal and lets the program go on.
void noteAndGoOn(int signal) {
    g_handled.store(signal);
}

// A program's own handler that ends the process with the signal, as a second SIGTERM to the
// renderer does.
void endWithDefault(int signal) {
    std::signal(signal, SIG_DFL);
    raise(signal);
}

}  // namespace

// File names as bytes, and files replaced so that they keep what they were and nothing else is
// left behind.
class TestOutputFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void namesRoundTrip_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");  // displayedFileName of the decoded name
        QTest::newRow("ASCII") << QByteArray("koch.orx") << QStringLiteral("koch.orx");
        QTest::newRow("UTF-8 letters")
            << QByteArray("\xc3\xa9t\xc3\xa9.orx") << QStringLiteral("\u00e9t\u00e9.orx");
        QTest::newRow("four-byte UTF-8")
            << QByteArray("\xf0\x9f\x8c\xbf.png") << QStringLiteral("\U0001F33F.png");
        QTest::newRow("ISO 8859-1 letters")
            << QByteArray("\xe9t\xe9.orx") << QStringLiteral("\uFFFDt\uFFFD.orx");
        QTest::newRow("a cut sequence")
            << QByteArray("o\xe2\x82.svg") << QStringLiteral("o\uFFFD\uFFFD.svg");
        QTest::newRow("an overlong slash")
            << QByteArray("a\xc0\xaf") << QStringLiteral("a\uFFFD\uFFFD");
        QTest::newRow("an encoded surrogate")
            << QByteArray("\xed\xa0\x80") << QStringLiteral("\uFFFD\uFFFD\uFFFD");
        QTest::newRow("every high byte alone") << [] {
            QByteArray all;
            for (int b = 0x80; b <= 0xFF; ++b) all += char(b);
            return all;
        }() << QString(0x80, QChar::ReplacementCharacter);
    }
    void namesRoundTrip() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        const QString name = fileNameFromBytes(bytes);
        QCOMPARE(fileNameBytes(name), bytes);
        QCOMPARE(displayedFileName(name), shown);
    }

    void init() { OutputFile::setUnnamedTemporariesAllowed(true); }

    // Mode, ACL (with the group's own bits apart from the mask) and extended attributes.
    void aclAndAttributesKept_data() {
        QTest::addColumn<bool>("unnamed");
        QTest::newRow("unnamed temporary") << true;
        QTest::newRow("named temporary") << false;
    }
    void aclAndAttributesKept() {
        QFETCH(bool, unnamed);
        OutputFile::setUnnamedTemporariesAllowed(unnamed);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("koch.orx"));
        QVERIFY(writeFile(path, "old"));
        const QByteArray name = QFile::encodeName(path);
        QCOMPARE(chmod(name.constData(), 0640), 0);
        const QByteArray acl = aclWithUser(65534);
        QCOMPARE(setxattr(name.constData(), "system.posix_acl_access", acl.constData(),
                          std::size_t(acl.size()), 0),
                 0);
        QCOMPARE(setxattr(name.constData(), "user.note", "fiocco", 6, 0), 0);
        const mode_t mode = statOf(path).st_mode;
        QCOMPARE(save(path, "new"), QString());
        QCOMPARE(bytesOf(path), QByteArray("new"));
        QCOMPARE(statOf(path).st_mode, mode);
        QCOMPARE(attribute(path, "system.posix_acl_access"), acl);
        QCOMPARE(attribute(path, "user.note"), QByteArray("fiocco"));
    }

    // Until it takes the file's place, the new content can be read by nobody else: a named
    // temporary file is 0600, an unnamed one is not in the folder at all.
    void temporaryIsPrivate_data() { aclAndAttributesKept_data(); }
    void temporaryIsPrivate() {
        QFETCH(bool, unnamed);
        OutputFile::setUnnamedTemporariesAllowed(unnamed);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("secret.orx"));
        QVERIFY(writeFile(path, "old"));
        QCOMPARE(chmod(QFile::encodeName(path).constData(), 0600), 0);
        const mode_t mask = umask(022);
        OutputFile file(path);
        QVERIFY(file.open());
        umask(mask);
        QCOMPARE(file.write("new"), 3);
        QStringList others = everyEntry(dir.path());
        others.removeAll(QStringLiteral("secret.orx"));
        if (unnamed) {
            QCOMPARE(others, QStringList());
        } else {
            QCOMPARE(others.size(), 1);
            QCOMPARE(statOf(dir.filePath(others.constFirst())).st_mode & 0777, 0600u);
        }
        QVERIFY(file.commit());
        QCOMPARE(statOf(path).st_mode & 0777, 0600u);
        QCOMPARE(everyEntry(dir.path()), QStringList{QStringLiteral("secret.orx")});
    }

    // What a name stands for decides what is written, as cp decides it.
    void linksAndNames_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a dangling link creates its target") << "dangling";
        QTest::newRow("a link to a file replaces the file") << "link";
        QTest::newRow("another hard link sees the new content") << "hard link";
        QTest::newRow("a name of 255 bytes") << "long name";
        QTest::newRow("a path of 4095 bytes") << "long path";
    }
    void linksAndNames() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("made.orx"));
        QString path = dir.filePath(QStringLiteral("given.orx"));
        if (kind == QLatin1String("dangling")) {
            QVERIFY(QFile::link(QStringLiteral("made.orx"), path));
        } else if (kind == QLatin1String("link")) {
            QVERIFY(writeFile(target, "old"));
            QVERIFY(QFile::link(QStringLiteral("made.orx"), path));
        } else if (kind == QLatin1String("hard link")) {
            QVERIFY(writeFile(target, "old content"));
            QCOMPARE(
                link(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()),
                0);
        } else if (kind == QLatin1String("long name")) {
            path = dir.filePath(QString(255, QLatin1Char('n')));
            QVERIFY(writeFile(path, "old"));
        } else {
            // Folders of 200 bytes down to where a file name completes 4095 bytes, the most a
            // path may have.
            QString folder = dir.path();
            while (folder.size() + 1 + 200 + 1 + 20 <= 4095)
                folder += QLatin1Char('/') + QString(200, QLatin1Char('d'));
            QVERIFY(QDir().mkpath(folder));
            path = folder + QLatin1Char('/') + QString(4095 - folder.size() - 1, QLatin1Char('p'));
            QCOMPARE(QFile::encodeName(path).size(), 4095);
            QVERIFY(writeFile(path, "old"));
        }
        QCOMPARE(save(path, "new"), QString());
        QCOMPARE(bytesOf(path), QByteArray("new"));
        if (kind.startsWith(QLatin1String("long"))) {
            QCOMPARE(everyEntry(QFileInfo(path).path()).size(), 1);
            return;
        }
        QCOMPARE(bytesOf(target), QByteArray("new"));
        if (kind == QLatin1String("hard link")) {
            QCOMPARE(statOf(path).st_ino, statOf(target).st_ino);
            QCOMPARE(statOf(path).st_nlink, nlink_t(2));
        } else {
            QCOMPARE(typeOf(path), mode_t(S_IFLNK));
        }
    }

    // A loop of symbolic links is refused with the system's reason, and left as it was.
    void linkLoopRefused() {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a")), b = dir.filePath(QStringLiteral("b"));
        QVERIFY(QFile::link(QStringLiteral("b"), a));
        QVERIFY(QFile::link(QStringLiteral("a"), b));
        OutputFile file(a);
        QVERIFY(!file.open());
        QCOMPARE(file.error(), ELOOP);
        QVERIFY(file.errorString().startsWith(QString::fromLocal8Bit(std::strerror(ELOOP))));
        QCOMPARE(typeOf(a), mode_t(S_IFLNK));
        QCOMPARE(everyEntry(dir.path()).size(), 2);
    }

    // The names of an open descriptor write into it where it stands, keeping its append mode:
    // a log that standard output appends to grows and is not replaced.
    void descriptorNamesWrittenInPlace_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("/dev/stdout") << "/dev/stdout";
        QTest::newRow("/proc/self/fd/1") << "/proc/self/fd/1";
        QTest::newRow("/dev/fd/1") << "/dev/fd/1";
    }
    void descriptorNamesWrittenInPlace() {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("log"));
        QVERIFY(writeFile(log, "before\n"));
        const ino_t inode = statOf(log).st_ino;
        const int status = inChild([&] {
            const int fd = open(QFile::encodeName(log).constData(), O_WRONLY | O_APPEND);
            if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) return 2;
            // Where the log's descriptor stands does not matter: every write goes to its end.
            lseek(STDOUT_FILENO, 0, SEEK_SET);
            return save(name, "after\n").isEmpty() ? 0 : 1;
        });
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QCOMPARE(bytesOf(log), QByteArray("before\nafter\n"));
        QCOMPARE(statOf(log).st_ino, inode);
    }

    // Standard output closed is said in those words, for "-" and for the names of it.
    void closedStandardOutputSaid_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("-") << "-";
        QTest::newRow("/dev/stdout") << "/dev/stdout";
    }
    void closedStandardOutputSaid() {
        QFETCH(QString, name);
        QVERIFY(writesToStandardOutput(name));
        const int status = inChild([&] {
            close(STDOUT_FILENO);
            OutputFile file(name, OutputFile::Dash::IsStandardOutput);
            return !file.open() &&
                           file.errorString().contains(QLatin1String("standard output is closed"))
                       ? 0
                       : 1;
        });
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    // A FIFO that nobody reads is refused at once rather than waited on, where the caller asks.
    void fifoWithoutReaderRefused() {
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("fifo"));
        QVERIFY(makeSpecialFile(QStringLiteral("fifo"), fifo));
        const int status = inChild([&] {
            alarm(20);  // a wait for a reader ends the child by SIGALRM, which fails the test
            OutputFile file(fifo, OutputFile::Dash::IsFileName, OutputFile::Reader::Required);
            return !file.open() && file.error() == ENXIO ? 0 : 1;
        });
        QVERIFY2(WIFEXITED(status), "opening waited for a reader");
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    // A process ended in the middle of a write leaves the old file and nothing beside it: the
    // catchable signals remove a named temporary file, and an unnamed one goes even with
    // SIGKILL.
    void signalLeavesNothing_data() {
        QTest::addColumn<bool>("unnamed");
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM, named") << false << SIGTERM;
        QTest::newRow("SIGINT, named") << false << SIGINT;
        QTest::newRow("SIGHUP, named") << false << SIGHUP;
        QTest::newRow("SIGTERM, unnamed") << true << SIGTERM;
        QTest::newRow("SIGKILL, unnamed") << true << SIGKILL;
    }
    void signalLeavesNothing() {
        QFETCH(bool, unnamed);
        QFETCH(int, signal);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("picture.png"));
        QVERIFY(writeFile(path, "old"));
        int ready[2];
        QCOMPARE(pipe(ready), 0);
        const pid_t child = fork();
        if (child == 0) {
            // The signals end the child as they end a program, without the test's own handlers.
            for (const int s : {SIGTERM, SIGINT, SIGHUP}) std::signal(s, SIG_DFL);
            OutputFile::setUnnamedTemporariesAllowed(unnamed);
            OutputFile file(path);
            if (file.open() && file.write(QByteArray(1 << 20, 'x')) == 1 << 20)
                (void)!write(ready[1], "r", 1);
            for (;;) pause();
        }
        close(ready[1]);
        char got = 0;
        const bool started = read(ready[0], &got, 1) == 1;
        close(ready[0]);
        kill(child, signal);
        int status = 0;
        waitpid(child, &status, 0);
        QVERIFY(started);
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(WTERMSIG(status), signal);
        QCOMPARE(everyEntry(dir.path()), QStringList{QStringLiteral("picture.png")});
        QCOMPARE(bytesOf(path), QByteArray("old"));
    }

    // In a folder deeper than any path may be, files are created and replaced as cp does it
    // there: named from the folder's descriptor, never by the whole path.
    void deepFolder_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a new file, then again") << "new";
        QTest::newRow("a hard link") << "hard link";
        QTest::newRow("a symbolic link") << "link";
    }
    void deepFolder() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const auto removed = qScopeGuard([&] { removeDeep(dir.path()); });
        const int folder = makeDeepFolder(dir.path(), 5000);
        QVERIFY(folder >= 0);
        if (kind == QLatin1String("hard link")) {
            const int fd = openat(folder, "out.png", O_WRONLY | O_CREAT, 0644);
            QVERIFY(fd >= 0 && write(fd, "old", 3) == 3 && close(fd) == 0);
            QCOMPARE(linkat(folder, "out.png", folder, "other.png", 0), 0);
        } else if (kind == QLatin1String("link")) {
            QCOMPARE(symlinkat("out.png", folder, "link.png"), 0);
        }
        const char* given = kind == QLatin1String("link") ? "link.png" : "out.png";
        const int status = inChild([&] {
            if (fchdir(folder) != 0) return 2;
            for (const char* content : {"first", "second"}) {
                const QString failure = save(QLatin1String(given), content);
                if (!failure.isEmpty()) {
                    qWarning("%s", qPrintable(failure));
                    return 1;
                }
            }
            return 0;
        });
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QCOMPARE(bytesAt(folder, "out.png"), QByteArray("second"));
        if (kind == QLatin1String("hard link"))
            QCOMPARE(bytesAt(folder, "other.png"), QByteArray("second"));
        struct stat info {};
        QCOMPARE(fstatat(folder, given, &info, AT_SYMLINK_NOFOLLOW), 0);
        QCOMPARE(info.st_mode & S_IFMT, mode_t(kind == QLatin1String("link") ? S_IFLNK : S_IFREG));
        close(folder);
    }

    // A hard-linked file on a file system that cannot reserve room (ext2) is replaced in place
    // when the room is there, and left whole when the disk holds the new content only once.
    void noReservation_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("error");
        QTest::newRow("room for it") << 1024 * 1024 << 0;
        QTest::newRow("room for one copy only") << 5 * 1024 * 1024 << int(ENOSPC);
    }
    void noReservation() {
        QFETCH(int, size);
        QFETCH(int, error);
        QVERIFY2(geteuid() == 0, "mounting a small file system needs root");
        QTemporaryDir dir;
        const NoReservationDisk disk(dir.path());
        QVERIFY2(disk.mounted, "no small file system could be mounted");
        const QString path = disk.path + QStringLiteral("/picture.bmp");
        const QString other = disk.path + QStringLiteral("/other.bmp");
        // Larger than a block, so that a reservation made by reading and writing back what
        // the file holds would have to read it.
        const QByteArray old(64 * 1024, 'o');
        QVERIFY(writeFile(path, old));
        QCOMPARE(link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()),
                 0);
        const QByteArray content(size, 'n');
        OutputFile file(path);
        QVERIFY(file.open());
        QCOMPARE(file.write(content), qint64(size));
        QCOMPARE(file.commit(), error == 0);
        QCOMPARE(file.error(), error);
        const QByteArray expected = error == 0 ? content : old;
        QVERIFY(bytesOf(path) == expected);
        QVERIFY(bytesOf(other) == expected);
        QStringList entries = everyEntry(disk.path);
        entries.removeAll(QStringLiteral("lost+found"));
        entries.sort();
        QCOMPARE(entries,
                 (QStringList{QStringLiteral("other.bmp"), QStringLiteral("picture.bmp")}));
    }

    // Standard output closed when the program started is still closed for "-", although
    // /dev/null holds its number so that no file the program opens can take it.
    void standardOutputClosedAtStart() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("picture.png"));
        const int status = inChild([&] {
            close(STDOUT_FILENO);
            openStandardDescriptors();
            if (!standardDescriptorWasClosed(STDOUT_FILENO) ||
                standardDescriptorWasClosed(STDERR_FILENO))
                return 3;
            const int other = open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT, 0644);
            if (other <= STDERR_FILENO) return 2;
            OutputFile file(QStringLiteral("-"), OutputFile::Dash::IsStandardOutput);
            return !file.open() &&
                           file.errorString().contains(QLatin1String("standard output is closed"))
                       ? 0
                       : 1;
        });
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QCOMPARE(bytesOf(path), QByteArray());
    }

    // A signal that arrives while a hard-linked file is rewritten in place waits until the copy
    // is over: both names then hold the whole new content, and the signal ends the process.
    void signalDuringInPlaceCopy_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("unnamed");
        QTest::newRow("SIGTERM") << SIGTERM << true;
        QTest::newRow("SIGTERM, named temporary") << SIGTERM << false;
        QTest::newRow("SIGINT") << SIGINT << true;
        QTest::newRow("SIGUSR1") << SIGUSR1 << true;
        QTest::newRow("SIGALRM") << SIGALRM << true;
    }
    void signalDuringInPlaceCopy() {
        QFETCH(int, signal);
        QFETCH(bool, unnamed);
        constexpr int kSize = 64 * 1024 * 1024;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("picture.bmp"));
        const QString other = dir.filePath(QStringLiteral("other.bmp"));
        QVERIFY(writeFile(path, QByteArray(kSize, 'o')));
        QCOMPARE(link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()),
                 0);
        // The signal is sent at the first change the copy makes to the old file.
        const int watch = inotify_init1(IN_CLOEXEC);
        QVERIFY(watch >= 0);
        const auto closed = qScopeGuard([&] { close(watch); });
        QVERIFY(inotify_add_watch(watch, QFile::encodeName(path).constData(), IN_MODIFY) >= 0);
        const pid_t child = fork();
        if (child == 0) {
            std::signal(signal, SIG_DFL);
            OutputFile::setUnnamedTemporariesAllowed(unnamed);
            OutputFile file(path);
            const bool written = file.open() && file.write(QByteArray(kSize, 'n')) == kSize;
            _exit(written && file.commit() ? 0 : 1);
        }
        pollfd changed{watch, POLLIN, 0};
        const bool seen = poll(&changed, 1, 120000) == 1;
        kill(child, seen ? signal : SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        QVERIFY2(seen, "the old file was never changed");
        QVERIFY2(WIFSIGNALED(status), "the signal came after the program had ended");
        QCOMPARE(WTERMSIG(status), signal);
        for (const QString& name : {path, other}) {
            const QByteArray content = bytesOf(name);
            QCOMPARE(content.size(), kSize);
            QCOMPARE(content.count('n'), kSize);
        }
        QCOMPARE(everyEntry(dir.path()).size(), 2);
    }

    // The cleanup of temporary files runs before a program's own handler and leaves it its
    // decision and errno: a program that goes on keeps its temporary file and commits it; one
    // whose handler ends it with the signal leaves nothing behind.
    void programHandlerDecides_data() {
        QTest::addColumn<QString>("handler");
        QTest::newRow("goes on: the file is committed") << "go on";
        QTest::newRow("goes on: errno is kept") << "errno";
        QTest::newRow("ends with the signal: nothing is left") << "end";
    }
    void programHandlerDecides() {
        QFETCH(QString, handler);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("picture.png"));
        QVERIFY(writeFile(path, "old"));
        const int status = inChild([&] {
            std::signal(SIGTERM, handler == QLatin1String("end") ? &endWithDefault : &noteAndGoOn);
            OutputFile::setUnnamedTemporariesAllowed(false);
            OutputFile file(path);
            if (!file.open() || file.write("new") != 3) return 2;
            if (handler == QLatin1String("errno")) {
                // A temporary file that is gone already fails to be removed, in the handler too.
                for (const QString& entry : everyEntry(dir.path()))
                    if (entry.startsWith(QLatin1Char('.'))) QFile::remove(dir.filePath(entry));
                errno = EDOM;
                raise(SIGTERM);
                return errno == EDOM && g_handled.load() == SIGTERM ? 0 : 3;
            }
            raise(SIGTERM);
            return g_handled.load() == SIGTERM && file.commit() ? 0 : 4;
        });
        if (handler == QLatin1String("end")) {
            QVERIFY(WIFSIGNALED(status));
            QCOMPARE(WTERMSIG(status), SIGTERM);
            QCOMPARE(bytesOf(path), QByteArray("old"));
        } else {
            QVERIFY(WIFEXITED(status));
            QCOMPARE(WEXITSTATUS(status), 0);
            if (handler == QLatin1String("go on")) QCOMPARE(bytesOf(path), QByteArray("new"));
        }
        QCOMPARE(everyEntry(dir.path()), QStringList{QStringLiteral("picture.png")});
    }

    // More files written at once than a signal can clean up after: said once on standard error,
    // naming a file that would be left behind; the files are written all the same.
    void unprotectedFileSaidOnce() {
        QTemporaryDir dir;
        const QString said = dir.filePath(QStringLiteral("said.txt"));
        const QString folder = dir.filePath(QStringLiteral("files"));
        QVERIFY(QDir().mkdir(folder));
        const int status = inChild([&] {
            const int err = open(QFile::encodeName(said).constData(), O_WRONLY | O_CREAT, 0644);
            if (err < 0 || dup2(err, STDERR_FILENO) < 0) return 2;
            OutputFile::setUnnamedTemporariesAllowed(false);
            std::vector<std::unique_ptr<OutputFile>> files;
            for (int i = 0; i < 40; ++i) {
                files.push_back(
                    std::make_unique<OutputFile>(folder + QStringLiteral("/%1").arg(i)));
                if (!files.back()->open() || files.back()->write("x") != 1) return 3;
            }
            for (const auto& file : files)
                if (!file->commit()) return 4;
            return 0;
        });
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QCOMPARE(everyEntry(folder).size(), 40);
        const QByteArray text = bytesOf(said);
        QCOMPARE(text.count('\n'), 1);
        QVERIFY2(text.contains("is left behind") &&
                     text.contains(QFile::encodeName(folder) + "/.ortix-"),
                 text.constData());
    }

    // Set-user-ID and set-group-ID come over only with the owner: a file that its writer cannot
    // give back to its owner loses them.
    void setIdBitsFollowOwner_data() {
        QTest::addColumn<bool>("asOwnerCannot");
        QTest::addColumn<uint>("mode");  // what the new file has
        QTest::newRow("owner carried over: kept") << false << 06777u;
        QTest::newRow("owner not carried over: dropped") << true << 0777u;
    }
    void setIdBitsFollowOwner() {
        QFETCH(bool, asOwnerCannot);
        QFETCH(uint, mode);
        QVERIFY2(geteuid() == 0, "files of another user need root");
        QTemporaryDir dir;
        QCOMPARE(chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
        const QString path = dir.filePath(QStringLiteral("tool"));
        // Another user's file that everybody may write.
        QVERIFY(giveFile(path, "old", asOwnerCannot ? 0 : 65534, 06777));
        const int status = inChild([&] {
            if (asOwnerCannot && (setgid(65534) != 0 || setuid(65534) != 0)) return 2;
            return save(path, "new").isEmpty() ? 0 : 1;
        });
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QCOMPARE(bytesOf(path), QByteArray("new"));
        QCOMPARE(statOf(path).st_mode & 07777, mode);
    }

    // A file that may be written in a folder that may not: the message names the folder.
    void readOnlyFolderNamed() {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("ro"));
        QVERIFY(QDir().mkdir(folder));
        const QString path = folder + QStringLiteral("/koch.orx");
        QVERIFY(giveFile(path, "old", geteuid() == 0 ? 65534 : geteuid(), 0666));
        QCOMPARE(chmod(QFile::encodeName(folder).constData(), 0555), 0);
        QCOMPARE(chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        const int status = inChild([&] {
            // Root may write in any folder: the write is tried as the file's owner.
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 2;
            const QString failure = save(path, "new");
            return failure.contains(folder) &&
                           failure.startsWith(QString::fromLocal8Bit(std::strerror(EACCES)))
                       ? 0
                       : 1;
        });
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QCOMPARE(bytesOf(path), QByteArray("old"));
    }
};

QTEST_GUILESS_MAIN(TestOutputFile)
#include "test_outputfile.moc"
