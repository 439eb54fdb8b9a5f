// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/outputfile.h"

#include "tests/support/specialfiles.h"

#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>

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
