// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/programfiles.h"
#include "files/textfile.h"
#include "tests/support/corefixture.h"
#include "tests/support/scripted.h"
#include "tests/support/specialfiles.h"

#include <QtTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <optional>
#include <thread>

using namespace ortix;
using ortix::test::Core;
using ortix::test::RecordingMessageBoxes;
using ortix::test::ScriptedDialog;
using namespace std::chrono_literals;

namespace {

// Both filter strings are compared exactly. The load filter differs from this one by the blank
// after two of its separators.
const QString kSaveFilter =
    QStringLiteral("Tutti i file (*.*)|*.*|File di testo (*.txt)|*.txt|File Ortix (*.orx)|*.orx");
const QString kLoadFilter =
    QStringLiteral("Tutti i file (*.*)|*.*| File di testo (*.txt)|*.txt| File Ortix (*.orx)|*.orx");
// This is the one warning text the tests expect for every failed open, read or write, whether
// saving, loading or showing help.
const QString kOpenError =
    QStringLiteral("Si è verificato un errore mentre si cercava di aprire il file, riprovare.");

// A drawing core with the program-file commands over the fake window, the scripted dialog
// and the recording message boxes.
struct Program {
    Core core;
    ScriptedDialog dialog;
    RecordingMessageBoxes messages;
    ProgramFiles files{core.window, dialog, messages};

    // The window's fields are copied in their own order, so comparisons with a six-entry list are
    // positional.
    QByteArrayList fields() const {
        return QByteArrayList(core.window.fields.begin(), core.window.fields.end());
    }
    void setFields(const QByteArrayList& texts) {
        // QList::value gives an empty array past the list's end, so a list shorter than six blanks
        // the remaining fields.
        for (Field f : kFields) core.window.setField(f, texts.value(qsizetype(fieldIndex(f))));
    }
    QString caption() const { return core.window.caption; }
    QByteArray text1() const { return core.window.text1Text; }
};

// An unreadable file yields a marker rather than an empty array. That way a missing file can never
// match an expected empty content, as in the empty-file load row.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The result holds 254 bytes, every value from 0 to 255 except LF and CR, in ascending order. It
// is used where a line must pass through unchanged.
QByteArray allBytesButLineEnds() {
    QByteArray bytes;
    for (int b = 0; b < 256; ++b)
        if (b != '\n' && b != '\r') bytes += char(b);
    return bytes;
}

// Makes the working folder `path` until the end of the scope.
class WorkingFolder {
public:
    // The current path is taken before it is changed. The working folder is process-wide, so it is
    // changed only for the scope.
    explicit WorkingFolder(const QString& path) : m_old(QDir::currentPath()) {
        QDir::setCurrent(path);
    }
    ~WorkingFolder() { QDir::setCurrent(m_old); }

private:
    QString m_old;
};

// Limits the size of files this process writes, as a full disk or a quota would, until the
// end of the scope. Exceeding the limit fails the write instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    // SIGXFSZ is ignored so that a write past RLIMIT_FSIZE fails instead of ending the test
    // process. Only the soft limit is lowered; the hard limit is copied from the old one.
    explicit FileSizeLimit(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_old); }

private:
    rlimit m_old{};
};

// Should a read wait for a writer of the FIFO at `path` after all, one comes after three seconds
// and writes `bytes`, so that the test ends, and fails on what was read.
class LateWriter {
public:
    // The thread polls m_done every 10 ms, 300 times, which makes three seconds. O_NONBLOCK keeps
    // it from hanging on the FIFO when nothing reads it.
    LateWriter(const QString& path, QByteArray bytes)
        : m_thread([this, name = QFile::encodeName(path), bytes = std::move(bytes)] {
              for (int i = 0; i < 300 && !m_done; ++i) std::this_thread::sleep_for(10ms);
              if (m_done) return;
              // Without a reader waiting, the open fails and nothing is written.
              const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
              if (fd < 0) return;
              (void)!::write(fd, bytes.constData(), size_t(bytes.size()));
              ::close(fd);
          }) {}
    // Setting m_done lets the polling loop end within one 10 ms sleep, so the join does not wait
    // out the three seconds.
    ~LateWriter() {
        m_done = true;
        m_thread.join();
    }

private:
    // m_done is declared before m_thread, so it is initialised before the thread that reads it
    // starts.
    std::atomic<bool> m_done = false;
    std::thread m_thread;
};

// The check expects exactly one message. Callers that also expect an overwrite question remove it
// first, as saveFailure and writeCutShortKeepsTheOldFile do.
void verifyOpenErrorShown(const RecordingMessageBoxes& messages, const QString& title) {
    QCOMPARE(messages.shown.size(), 1);
    const Message& m = messages.shown.first();
    QCOMPARE(m.text, kOpenError);
    QCOMPARE(m.title, title);
    QCOMPARE(m.icon, MessageIcon::Warning);
    QCOMPARE(m.buttons, MessageButtons::Ok);
}

}  // namespace

// QtTest runs each private slot as a test. A slot ending in _data supplies the rows for the slot
// of the same name.
class TestFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The saved bytes are the six fields as they stand. The first five are each followed by LF CR
    // and the last by CR LF, e.g. " 45 " then "\n\r", …, "  " then "\r\n".
    void saveProg_data() {
        QTest::addColumn<QByteArrayList>("fields");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("90 10 F F+F-F")
            << QByteArrayList{"90", "10", "F", "F+F-F", "", ""}
            << QByteArray::fromHex("39300a0d31300a0d460a0d462b462d460a0d0a0d0d0a");
        QTest::newRow("empty program") << QByteArrayList{"", "", "", "", "", ""}
                                       << QByteArray::fromHex("0a0d0a0d0a0d0a0d0a0d0d0a");
        QTest::newRow("blanks and Latin-1 letters as they stand")
            << QByteArrayList{" 45 ", "7.5", "F g", "\xe8\xe0", "", "  "}
            << QByteArray(" 45 \n\r7.5\n\rF g\n\r\xe8\xe0\n\r\n\r  \r\n");
        QTest::newRow("every byte but LF and CR")
            << QByteArrayList{"1", "2", allBytesButLineEnds(), "", "", ""}
            << QByteArray("1\n\r2\n\r") + allBytesButLineEnds() + "\n\r\n\r\n\r\r\n";
    }
    // Text1 is read while the dialog is up, which proves the program text is placed there before
    // the user picks a file. The file holds two more bytes than Text1, the closing CR LF, hence
    // chopped(2).
    void saveProg() {
        QFETCH(QByteArrayList, fields);
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath("prog.orx");
        Program p;
        p.setFields(fields);
        QByteArray text1WhileShown;
        p.dialog.whileShown = [&] { text1WhileShown = p.text1(); };
        p.dialog.confirmFile(path);

        p.files.saveProgram();

        QCOMPARE(fileBytes(path), bytes);
        const QByteArray programText = bytes.chopped(2);
        QCOMPARE(text1WhileShown, programText);
        QCOMPARE(p.text1(), programText);
        QCOMPARE(p.files.module1().ProgramFileName, path);
        QVERIFY(p.messages.shown.isEmpty());
        QCOMPARE(p.dialog.shown.size(), 1);
        QCOMPARE(p.dialog.shown[0].kind, ScriptedDialog::Kind::Save);
        QCOMPARE(p.dialog.shown[0].filter, kSaveFilter);
        QCOMPARE(p.dialog.shown[0].filterIndex, 3);
        QCOMPARE(p.fields(), fields);
    }

    // Even a cancelled save has already put the program into Text1. The earlier file name
    // survives, and the empty folder shows nothing was written.
    void saveCancelledShowsProgramAndWritesNothing() {
        QTemporaryDir dir;
        Program p;
        p.setFields({"90", "10", "F", "F+F-F", "", ""});
        p.files.module1().ProgramFileName = QStringLiteral("earlier.orx");
        p.dialog.cancel();

        p.files.saveProgram();

        QCOMPARE(p.text1(), QByteArray("90\n\r10\n\rF\n\rF+F-F\n\r\n\r"));
        QCOMPARE(p.files.module1().ProgramFileName, QStringLiteral("earlier.orx"));
        QVERIFY(QDir(dir.path()).isEmpty());
        QVERIFY(p.messages.shown.isEmpty());
    }

    void overwriteQuestion_data() {
        QTest::addColumn<MessageAnswer>("answer");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray old("old\r\nfile \x01\x02\xff");
        QTest::newRow("No keeps the file byte for byte") << MessageAnswer::No << old;
        QTest::newRow("Yes replaces it")
            << MessageAnswer::Yes << QByteArray("1\n\r2\n\r\n\r\n\r\n\r\r\n");
    }
    // The recorded answer decides the file. Either way the question has no title and defaults to
    // No, and the program's file name and Text1 are updated as for any save.
    void overwriteQuestion() {
        QFETCH(MessageAnswer, answer);
        QFETCH(QByteArray, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath("prog.orx");
        QVERIFY(writeBytes(path, QByteArray("old\r\nfile \x01\x02\xff")));
        Program p;
        p.setFields({"1", "2", "", "", "", ""});
        p.dialog.confirmFile(path);
        p.messages.answers.push_back(answer);

        p.files.saveProgram();

        QCOMPARE(fileBytes(path), expected);
        QCOMPARE(p.messages.shown.size(), 1);
        const Message& m = p.messages.shown.first();
        QCOMPARE(m.text, QStringLiteral("Sovrascrivere il file esistente?"));
        QCOMPARE(m.title, QString());
        QCOMPARE(m.icon, MessageIcon::Question);
        QCOMPARE(m.buttons, MessageButtons::YesNo);
        QCOMPARE(m.defaultAnswer, MessageAnswer::No);
        QCOMPARE(p.files.module1().ProgramFileName, path);
        QCOMPARE(p.text1(), QByteArray("1\n\r2\n\r\n\r\n\r\n\r"));
    }

    // Saving to what is not a regular file writes it directly, as cp does, and leaves it what
    // it was: a FIFO's reader gets the program file, a full device refuses it (the message).
    void saveToSpecialFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("fails");
        QTest::newRow("FIFO") << "fifo" << false;
        QTest::newRow("symbolic link to a FIFO") << "link to fifo" << false;
        QTest::newRow("null device") << "null" << false;
        QTest::newRow("full device") << "full" << true;
        QTest::newRow("symbolic link to the full device") << "link to full" << true;
    }
    // makeSpecialFile makes device nodes, so root is required. The reader is emplaced before
    // saving so the FIFO has a reader when the program is written into it. Comparing the node type
    // and the folder entries shows the node was written in place, not replaced. The FIFO reader
    // receives Text1 followed by CR LF.
    void saveToSpecialFile() {
        QFETCH(QString, kind);
        QFETCH(bool, fails);
        QVERIFY2(geteuid() == 0, "making device nodes needs root");
        QTemporaryDir dir;
        const QString path = dir.filePath("prog.orx");
        QVERIFY(test::makeSpecialFile(kind, path));
        const QStringList entries = test::everyEntry(dir.path());
        const mode_t type = test::typeOf(path);
        Program p;
        p.core.window.setText1("90\n\r10\n\rF\n\rF+F-F\n\r\n\r");
        p.messages.answers.push_back(MessageAnswer::Yes);
        std::optional<test::FifoReader> reader;
        if (kind.endsWith(u"fifo")) reader.emplace(path);

        p.files.module1().SaveTextFile(path);

        QCOMPARE(p.messages.shown.size(), fails ? 2 : 1);
        QCOMPARE(p.messages.shown.first().text, QStringLiteral("Sovrascrivere il file esistente?"));
        if (fails) QCOMPARE(p.messages.shown.last().text, kOpenError);
        if (reader) QCOMPARE(reader->bytes(), QByteArray("90\n\r10\n\rF\n\rF+F-F\n\r\n\r\r\n"));
        QCOMPARE(test::typeOf(path), type);
        QCOMPARE(test::everyEntry(dir.path()), entries);
    }

    // A program file saved over another keeps the old file's owner and mode.
    void saveKeepsOwnerAndMode_data() { test::ownerAndModeRows(); }
    // The owner is compared with both the user and the group id. The mode is masked with 07777 so
    // the setuid, setgid and sticky bits are kept too.
    void saveKeepsOwnerAndMode() {
        QFETCH(uint, owner);
        QFETCH(uint, mode);
        QVERIFY2(geteuid() == 0, "giving a file to another user needs root");
        QTemporaryDir dir;
        const QString path = dir.filePath("prog.orx");
        QVERIFY(test::giveFile(path, "old", owner, mode));
        Program p;
        p.core.window.setText1("new");
        p.messages.answers.push_back(MessageAnswer::Yes);
        p.files.module1().SaveTextFile(path);
        QCOMPARE(p.messages.shown.size(), 1);
        QCOMPARE(fileBytes(path), QByteArray("new\r\n"));
        const struct stat info = test::statOf(path);
        QCOMPARE(uint(info.st_uid), owner);
        QCOMPARE(uint(info.st_gid), owner);
        QCOMPARE(uint(info.st_mode & 07777), mode);
    }

    // "plain" is a regular file, so nothing can be made beneath it and no overwrite question
    // appears. "folder" exists, so the question is asked and answered Yes before the failure.
    void saveFailure_data() {
        QTest::addColumn<QString>("target");      // relative to the temporary folder
        QTest::addColumn<bool>("asksOverwrite");  // the target exists
        QTest::newRow("folder that is a regular file") << "plain/prog.orx" << false;
        QTest::newRow("name of an existing folder") << "folder" << true;
    }
    // After a failed save the program file name still points at the chosen path. The entry list
    // proves nothing extra was left in the folder.
    void saveFailure() {
        QFETCH(QString, target);
        QFETCH(bool, asksOverwrite);
        QTemporaryDir dir;
        QVERIFY(writeBytes(dir.filePath("plain"), "kept"));
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        const QString path = dir.filePath(target);
        Program p;
        p.setFields({"90", "10", "F", "", "", ""});
        p.dialog.confirmFile(path);
        if (asksOverwrite) p.messages.answers.push_back(MessageAnswer::Yes);

        p.files.saveProgram();

        if (asksOverwrite) {
            QVERIFY(!p.messages.shown.isEmpty());
            QCOMPARE(p.messages.shown.takeFirst().icon, MessageIcon::Question);
        }
        verifyOpenErrorShown(p.messages, QString());
        QCOMPARE(fileBytes(dir.filePath("plain")), QByteArray("kept"));
        QVERIFY(QFileInfo(dir.filePath("folder")).isDir());
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList({"folder", "plain"}));
        QCOMPARE(p.files.module1().ProgramFileName, path);
    }

    // The old file is four repetitions of a forty-byte sentence. Both it and the new program
    // exceed the 10-byte limit. The test requires that a write cut short leaves the old bytes and
    // no other entry.
    void writeCutShortKeepsTheOldFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("prog.orx");
        const QByteArray old = QByteArray("an older program, longer than the limit").repeated(4);
        QVERIFY(writeBytes(path, old));
        Program p;
        p.setFields({"90", "10", "F", "F+F-F", "", ""});
        p.dialog.confirmFile(path);
        p.messages.answers.push_back(MessageAnswer::Yes);
        {
            // The limit ends with this block, so the reads and comparisons below are not limited.
            const FileSizeLimit limit(10);
            p.files.saveProgram();
        }
        QCOMPARE(p.messages.shown.size(), 2);
        p.messages.shown.removeFirst();
        verifyOpenErrorShown(p.messages, QString());
        QCOMPARE(fileBytes(path), old);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"prog.orx"});
    }

    // Text1 gets the file with each line end, CR LF, LF CR or lone CR, turned into one CR, while a
    // lone LF is dropped. The fields take the first six lines. Angle and Base come from the first
    // two fields, e.g. "90\n10\nF\n" joins into "9010F", giving an angle of 9010.
    void loadProg_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArrayList>("fields");
        QTest::addColumn<QByteArray>("text1");
        QTest::addColumn<double>("angle");
        QTest::addColumn<double>("base");
        QTest::newRow("the program's own format")
            << QByteArray::fromHex("39300a0d31300a0d460a0d462b462d460a0d0a0d0d0a")
            << QByteArrayList{"90", "10", "F", "F+F-F", "", ""}
            << QByteArray("90\r10\rF\rF+F-F\r\r\r") << 90.0 << 10.0;
        QTest::newRow("empty program")
            << QByteArray::fromHex("0a0d0a0d0a0d0a0d0a0d0d0a")
            << QByteArrayList{"", "", "", "", "", ""} << QByteArray("\r\r\r\r\r\r") << 0.0 << 0.0;
        QTest::newRow("CR LF throughout") << QByteArray("90\r\n10\r\nF\r\nF+F-F\r\n\r\n\r\n")
                                          << QByteArrayList{"90", "10", "F", "F+F-F", "", ""}
                                          << QByteArray("90\r10\rF\rF+F-F\r\r\r") << 90.0 << 10.0;
        QTest::newRow("eight lines: the last two stay in Text1 only")
            << QByteArray("60\r\n5\r\nA\r\nAB\r\nF\r\n-F\r\nseventh\r\neighth\r\n")
            << QByteArrayList{"60", "5", "A", "AB", "F", "-F"}
            << QByteArray("60\r5\rA\rAB\rF\r-F\rseventh\reighth\r") << 60.0 << 5.0;
        QTest::newRow("LF inside a line disappears")
            << QByteArray("30\n\r7\n\rF\nF\n\r\n\r\n\r\r\n")
            << QByteArrayList{"30", "7", "FF", "", "", ""} << QByteArray("30\r7\rFF\r\r\r\r")
            << 30.0 << 7.0;
        QTest::newRow("trailing blank stays")
            << QByteArray("45 \n\r10 \n\rF \n\r\n\r\n\r \r\n")
            << QByteArrayList{"45 ", "10 ", "F ", "", "", " "}
            << QByteArray("45 \r10 \rF \r\r\r \r") << 45.0 << 10.0;
        QTest::newRow("Latin-1 bytes load as they are")
            << QByteArray("1\r2\r\xe8\xff\x01\r\r\r\r")
            << QByteArrayList{"1", "2", "\xe8\xff\x01", "", "", ""}
            << QByteArray("1\r2\r\xe8\xff\x01\r\r\r\r") << 1.0 << 2.0;
        QTest::newRow("short: last line without line end")
            << QByteArray("90\r\n10\r\nF+F") << QByteArrayList{"90", "10", "F+F", "", "", ""}
            << QByteArray("90\r10\rF+F") << 90.0 << 10.0;
        QTest::newRow("short: two lines")
            << QByteArray("15\r\n3\r\n") << QByteArrayList{"15", "3", "", "", "", ""}
            << QByteArray("15\r3\r") << 15.0 << 3.0;
        QTest::newRow("short: LF-only line ends join everything")
            << QByteArray("90\n10\nF\n") << QByteArrayList{"9010F", "", "", "", "", ""}
            << QByteArray("9010F") << 9010.0 << 0.0;
        QTest::newRow("short: empty file")
            << QByteArray() << QByteArrayList{"", "", "", "", "", ""} << QByteArray() << 0.0 << 0.0;
    }
    // The fields start non-empty, so a row's empty fields prove they were overwritten. FileName
    // seeds the name the open dialog shows. Axiom and Rule3 mirror fields 2 and 5.
    void loadProg() {
        QFETCH(QByteArray, file);
        QFETCH(QByteArrayList, fields);
        QFETCH(QByteArray, text1);
        QFETCH(double, angle);
        QFETCH(double, base);
        QTemporaryDir dir;
        const QString path = dir.filePath("prog.orx");
        QVERIFY(writeBytes(path, file));
        Program p;
        p.setFields({"1", "2", "x", "y", "z", "w"});
        p.dialog.FileName = QStringLiteral("held.orx");
        p.dialog.confirmFile(path);

        p.files.loadProgram();

        QCOMPARE(p.fields(), fields);
        QCOMPARE(p.text1(), text1);
        QCOMPARE(p.core.lsystem.Angle, angle);
        QCOMPARE(p.core.lsystem.Base, base);
        QCOMPARE(p.core.lsystem.Axiom, fields[2]);
        QCOMPARE(p.core.lsystem.Rule3, fields[5]);
        QCOMPARE(p.caption(), "File del programma: " + path);
        QCOMPARE(p.files.module1().ProgramFileName, path);
        QVERIFY(p.messages.shown.isEmpty());
        QCOMPARE(p.dialog.shown.size(), 1);
        QCOMPARE(p.dialog.shown[0].kind, ScriptedDialog::Kind::Open);
        QCOMPARE(p.dialog.shown[0].filter, kLoadFilter);
        QCOMPARE(p.dialog.shown[0].filterIndex, 3);
        QCOMPARE(p.dialog.shown[0].fileName, QStringLiteral("held.orx"));
        QCOMPARE(fileBytes(path), file);
    }

    // A cancelled load leaves everything alone, including the default caption "Ortix".
    void loadCancelledChangesNothing() {
        Program p;
        p.setFields({"1", "2", "x", "y", "z", "w"});
        p.core.window.setText1("current");
        p.files.module1().ProgramFileName = QStringLiteral("earlier.orx");
        p.dialog.cancel();

        p.files.loadProgram();

        QCOMPARE(p.fields(), (QByteArrayList{"1", "2", "x", "y", "z", "w"}));
        QCOMPARE(p.text1(), QByteArray("current"));
        QCOMPARE(p.caption(), QStringLiteral("Ortix"));
        QCOMPARE(p.files.module1().ProgramFileName, QStringLiteral("earlier.orx"));
    }

    // A saved program loads back into the same fields and saves as the same bytes.
    void loadAndSaveGiveTheSameBytes_data() {
        QTest::addColumn<QString>("path");
        const QDir examples(QStringLiteral(ORTIX_SOURCE_DIR "/examples"));
        const QStringList names = examples.entryList({"*.orx"}, QDir::Files);
        if (names.isEmpty()) QTest::newRow("no examples") << QString();
        for (const QString& name : names)
            QTest::newRow(qPrintable(name)) << examples.filePath(name);
    }
    void loadAndSaveGiveTheSameBytes() {
        QFETCH(QString, path);
        QVERIFY(!path.isEmpty());
        QTemporaryDir dir;
        const QString copy = dir.filePath("copy.orx");
        Program p;
        p.dialog.confirmFile(path);
        p.files.loadProgram();
        p.dialog.confirmFile(copy);
        p.files.saveProgram();

        QVERIFY(p.messages.shown.isEmpty());
        QCOMPARE(fileBytes(copy), fileBytes(path));
    }

    // A load that fails changes nothing the user sees: the fields, the L-system, Text1 and the
    // caption stay as they were. Anything but a regular file is refused before it is read, and
    // at once: a FIFO without a writer is never waited for.
    void loadFailure_data() {
        QTest::addColumn<QString>("target");  // relative to the temporary folder, or absolute
        QTest::newRow("missing file") << "missing.orx";
        QTest::newRow("folder") << "folder";
        QTest::newRow("opens but cannot be read") << "/proc/self/mem";
        QTest::newRow("a device without an end") << "/dev/zero";
        QTest::newRow("a device of random bytes") << "/dev/urandom";
        QTest::newRow("a device node that reads empty") << "null";
        QTest::newRow("a link to a device") << "zero.orx";
        QTest::newRow("FIFO") << "fifo.orx";
        QTest::newRow("larger than the memory allows") << "large.orx";
    }
    // Absolute targets are skipped where the system lacks them. The read limit of 1,000,000 bytes
    // makes large.orx, at 1,000,001 bytes, exactly one byte too large.
    void loadFailure() {
        QFETCH(QString, target);
        if (target.startsWith('/') && !QFile::exists(target)) QSKIP("no such file on this system");
        QTemporaryDir dir;
        const QDir folder(dir.path());
        QVERIFY(folder.mkdir("folder"));
        const QString path = folder.filePath(target);
        QVERIFY(writeBytes(folder.filePath("large.orx"), QByteArray(1000001, 'F')));
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), folder.filePath("zero.orx")));
        QCOMPARE(mkfifo(QFile::encodeName(folder.filePath("fifo.orx")).constData(), 0600), 0);
        // As /dev/null; making a device node takes root, as the test command runs.
        QCOMPARE(mknod(QFile::encodeName(folder.filePath("null")).constData(), S_IFCHR | 0600,
                       makedev(1, 3)),
                 0);
        // If the load does wait on the FIFO, this writer ends the wait after three seconds, and
        // the program it writes changes the fields so the checks below fail.
        const LateWriter writer(folder.filePath("fifo.orx"), "45\n\r1\n\rG\n\r\n\r\n\r\r\n");
        Program p;
        p.files.module1().setReadLimit([] { return qint64(1000000); });
        p.setFields({"90", "10", "F", "F+F-F", "G", "H"});
        p.core.window.setText1("30\n\r5\n\rF\n\rFF\n\r\n\r");
        p.dialog.confirmFile(path);

        p.files.loadProgram();

        // A failed load titles its warning "Editor di testo", unlike a failed save, whose warning
        // has no title.
        verifyOpenErrorShown(p.messages, QStringLiteral("Editor di testo"));
        QCOMPARE(p.caption(), QStringLiteral("Ortix"));
        QCOMPARE(p.files.module1().ProgramFileName, path);
        QCOMPARE(p.text1(), QByteArray("30\n\r5\n\rF\n\rFF\n\r\n\r"));
        QCOMPARE(p.fields(), (QByteArrayList{"90", "10", "F", "F+F-F", "G", "H"}));
        QCOMPARE(p.core.lsystem.Angle, 90.0);
        QCOMPARE(p.core.lsystem.Base, 10.0);
        QCOMPARE(p.core.lsystem.Axiom, QByteArray("F"));
    }

    // Help reads "help.orx" from the working folder and, when that is not a file there, the
    // installed help file.
    void help_data() {
        // The three columns encode the cases as numbers. Each row checks whether help.orx in the
        // working folder, when it is a regular file, is preferred over the installed copy.
        QTest::addColumn<int>("local");  // 0 none, 1 a file, 2 a folder, 3 a FIFO named help.orx
        QTest::addColumn<bool>("installed");
        QTest::addColumn<int>("shown");  // 0 nothing (the open error), 1 local, 2 installed
        QTest::newRow("working folder only") << 1 << false << 1;
        QTest::newRow("working folder before installed") << 1 << true << 1;
        QTest::newRow("installed only") << 0 << true << 2;
        QTest::newRow("folder named help.orx, installed") << 2 << true << 2;
        QTest::newRow("neither") << 0 << false << 0;
        QTest::newRow("folder named help.orx, none installed") << 2 << false << 0;
        QTest::newRow("FIFO named help.orx, installed") << 3 << true << 2;
        QTest::newRow("FIFO named help.orx, none installed") << 3 << false << 0;
    }
    void help() {
        QFETCH(int, local);
        QFETCH(bool, installed);
        QFETCH(int, shown);
        QTemporaryDir dir;
        QTemporaryDir share;
        const QByteArray localText("Aiuto\n\r\nF = avanti\n1\r2\r3\r4\r5\r6\r\xe8\n");
        const QByteArray installedText("Guida installata\n\xe0\r\n");
        if (local == 1) QVERIFY(writeBytes(dir.filePath("help.orx"), localText));
        if (local == 2) QVERIFY(QDir(dir.path()).mkdir("help.orx"));
        std::optional<LateWriter> writer;
        // If help waits on this FIFO, the writer ends the wait and Text1 shows "FIFO", failing the
        // row.
        if (local == 3) {
            QCOMPARE(mkfifo(QFile::encodeName(dir.filePath("help.orx")).constData(), 0600), 0);
            writer.emplace(dir.filePath("help.orx"), "FIFO");
        }
        const QString installedPath = share.filePath("help.orx");
        if (installed) QVERIFY(writeBytes(installedPath, installedText));
        Program p;
        p.files.setInstalledHelpFile(installedPath);
        p.setFields({"90", "10", "F", "F+F-F", "", ""});
        p.core.window.setText1("FFF");
        {
            const WorkingFolder here(dir.path());
            p.files.showHelp();
        }
        QCOMPARE(p.fields(), (QByteArrayList{"90", "10", "F", "F+F-F", "", ""}));
        QCOMPARE(p.core.lsystem.Angle, 90.0);
        QVERIFY(p.dialog.shown.isEmpty());
        // Help puts the file's bytes into Text1 exactly, with its mix of CR and LF, unlike
        // loadProgram. It leaves the fields, the L-system and the dialog untouched, and either
        // source gives the same caption.
        if (shown == 1) {
            QCOMPARE(p.text1(), localText);
            QCOMPARE(p.caption(), QStringLiteral("File del programma: help.orx"));
            QVERIFY(p.messages.shown.isEmpty());
        } else if (shown == 2) {
            QCOMPARE(p.text1(), installedText);
            QCOMPARE(p.caption(), QStringLiteral("File del programma: help.orx"));
            QVERIFY(p.messages.shown.isEmpty());
        } else {
            QCOMPARE(p.text1(), QByteArray("FFF"));
            QCOMPARE(p.caption(), QStringLiteral("Ortix"));
            verifyOpenErrorShown(p.messages, QStringLiteral("Editor di testo"));
        }
    }

    // The help text that ships with the program: Latin-1 with LF line ends, and a line for
    // every symbol of the command language.
    void shippedHelpText() {
        // Running from the source folder makes its help.orx the local help file.
        Program p;
        {
            const WorkingFolder here(QStringLiteral(ORTIX_SOURCE_DIR));
            p.files.showHelp();
        }
        QVERIFY(p.messages.shown.isEmpty());
        const QByteArray help = p.text1();
        QVERIFY(help.size() > 2000);
        QVERIFY(!help.contains('\r'));
        QVERIFY(help.contains("\xe8"));       // "è" as one byte
        QVERIFY(!help.contains("\xc3\xa8"));  // not its UTF-8 form
        const QByteArrayList lines = help.split('\n');
        // Each symbol must start a line as two blanks, the symbol and a blank. The size check
        // guards the list itself.
        const QByteArray symbols("Ff+-[]qQuedaijklmnogGTtRcHhpP234b");
        QCOMPARE(symbols.size(), 33);
        for (char s : symbols) {
            const QByteArray start = QByteArray("  ") + s + ' ';
            const bool found = std::any_of(lines.begin(), lines.end(), [&](const QByteArray& l) {
                return l.startsWith(start);
            });
            QVERIFY2(found, qPrintable(QStringLiteral("no line explains the symbol ") + QChar(s)));
        }
    }

    // readWhole returns either the bytes or a FileFailure.
    void readWholeReportsAFailedRead() {
        // A device that gives some bytes and then fails.
        class Failing : public QIODevice {
        public:
            Failing() { open(QIODevice::ReadOnly); }
            bool isSequential() const override { return true; }

        protected:
            // The first call yields up to three bytes and every later call fails. A read that
            // fails after partial data must be reported as Read, not returned as "abc".
            qint64 readData(char* data, qint64 max) override {
                if (m_done) return -1;
                m_done = true;
                const qint64 n = qMin<qint64>(max, 3);
                memcpy(data, "abc", size_t(n));
                return n;
            }
            qint64 writeData(const char*, qint64) override { return -1; }

        private:
            bool m_done = false;
        };
        Failing failing;
        QCOMPARE(std::get<FileFailure>(readWhole(failing, 1000)), FileFailure::Read);

        QBuffer buffer;
        const QByteArray bytes = allBytesButLineEnds() + "\r\n\n\r";
        buffer.setData(bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        // The limit is an inclusive maximum: a limit equal to the size reads everything, including
        // the line ends, unchanged, and a limit one less gives TooLarge.
        QCOMPARE(std::get<QByteArray>(readWhole(buffer, bytes.size())), bytes);
        QVERIFY(buffer.seek(0));
        QCOMPARE(std::get<FileFailure>(readWhole(buffer, bytes.size() - 1)), FileFailure::TooLarge);
    }
};

// The tests need no GUI, so QtTest's main without a GUI application is enough.
QTEST_GUILESS_MAIN(TestFiles)
#include "test_files.moc"
