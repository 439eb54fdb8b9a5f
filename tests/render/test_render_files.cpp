// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// ortix-render's outputs as files, FIFOs and devices, under file-size, disk and memory limits;
// the frame rates and sizes its formats cannot store; file names as bytes; its manual page.
#include "tests/render/renderrun.h"
#include "tests/support/specialfiles.h"

#include <QtTest>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace ortix::test;

namespace {

// The bytes planted at an output path before a run; comparing the file against them afterwards
// shows whether a failed or refused run touched the old output at all.
const QByteArray kOldOutput = "the file that was there";
// Byte counts for the limits below: 400 * kMiB is 419,430,400 bytes and kGiB 1,073,741,824, kept
// in qint64 so that the products never pass through an int.
constexpr qint64 kMiB = 1024LL * 1024;
constexpr qint64 kGiB = 1024 * kMiB;

// Every entry of a folder but . and .., hidden and system ones included, so that a dot-named
// temporary file, a FIFO or a device left beside the output is counted too.
QStringList leftovers(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                  QDir::NoDotAndDotDot);
}

// Three generations: a quick render for the tests where only where and how the output is written
// matters, not what is drawn.
const QStringList kKoch{QStringLiteral("-n"), QStringLiteral("3")};

}  // namespace

// Each private slot is one QtTest case, run in the order declared; m_dir and m_koch are shared
// scratch state that initTestCase fills before any case runs, and most cases make a QTemporaryDir
// of their own so that leftovers() sees only their files.
class TestRenderFiles : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Path of the Koch snowflake program written once by initTestCase; empty until then, so every
    // case passing it to the renderer relies on initTestCase having run first.
    QString m_koch;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        // Written under m_dir so that it lives as long as the test object and every case can read
        // it.
        m_koch = m_dir.filePath(QStringLiteral("koch.orx"));
        QVERIFY(writeBytes(m_koch, example("koch-snowflake-run.orx")));
    }

    // Every format fails as a write beyond the file-size limit: exit 4 with the system's
    // reason and nothing else on standard error, and the old file stays.
    void beyondFileSizeLimit_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<qint64>("limit");
        // The PDF row draws 18 generations fitted, far more than 16 KiB of page content, so the
        // limit is crossed while the page is being written.
        QTest::newRow("PDF") << QStringLiteral("out.pdf")
                             << QStringList{QStringLiteral("-n"), QStringLiteral("18"),
                                            QStringLiteral("--fit")}
                             << qint64(16 * 1024);
        // Four frames of 800x800 at 12 generations: the animated formats cross their 2048-byte
        // limit on the first frames.
        const QStringList animation{QStringLiteral("--animate"), QStringLiteral("--frames"),
                                    QStringLiteral("4"),         QStringLiteral("-n"),
                                    QStringLiteral("12"),        QStringLiteral("--size"),
                                    QStringLiteral("800x800")};
        QTest::newRow("WebP") << QStringLiteral("out.webp") << animation << qint64(2048);
        QTest::newRow("GIF") << QStringLiteral("out.gif") << animation << qint64(2048);
        // PNG and BMP get a still picture of 12 generations against 1024 bytes, which the exit
        // status of 4 shows the picture exceeds.
        QTest::newRow("PNG") << QStringLiteral("out.png")
                             << QStringList{QStringLiteral("-n"), QStringLiteral("12")}
                             << qint64(1024);
        QTest::newRow("BMP") << QStringLiteral("out.bmp")
                             << QStringList{QStringLiteral("-n"), QStringLiteral("12")}
                             << qint64(1024);
    }
    // Each row plants the old bytes at the output name, runs the dragon program (not m_koch) with
    // RLIMIT_FSIZE set on the renderer, then checks the exit status, the exact standard error, the
    // old bytes and that nothing else was left in the folder.
    void beyondFileSizeLimit() {
        QFETCH(QString, output);
        QFETCH(QStringList, arguments);
        QFETCH(qint64, limit);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The output is named relative to the folder, so the message quotes it exactly as `output`
        // spells it.
        QVERIFY(writeBytes(dir.filePath(QStringLiteral("p.orx")), example("dragon-run.orx")));
        QVERIFY(writeBytes(dir.filePath(output), kOldOutput));
        const Finished f = runLimited(
            dir.path(),
            arguments + QStringList{QStringLiteral("-o"), output, QStringLiteral("p.orx")},
            RLIMIT_FSIZE, limit);
        QVERIFY2(f.exitCode == 4, f.out + f.err);
        // The program's own message only: no line of an encoding library before it.
        QCOMPARE(f.err, "ortix-render: cannot write the output file '" + output.toUtf8() +
                            "': File too large.\n");
        // The old file is byte for byte as it was: the failed write never landed on the named
        // file.
        QCOMPARE(fileBytes(dir.filePath(output)), kOldOutput);
        // Only the old output and the program remain, so whatever the renderer wrote before the
        // limit stopped it was removed.
        QCOMPARE(leftovers(dir.path()), (QStringList{output, QStringLiteral("p.orx")}));
    }

    // A PDF to a full disk (a small tmpfs) fails and leaves the old file whole.
    void pdfToFullDisk() {
        // Fails rather than skips when not root, so a run without privileges reports this case as
        // failed.
        QVERIFY2(geteuid() == 0, "mounting a small file system needs root");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString full = dir.filePath(QStringLiteral("full"));
        QVERIFY(QDir().mkpath(full));
        // A 64 KiB tmpfs on a folder inside the temporary one: a few megabytes of PDF cannot fit
        // in it.
        QVERIFY2(mount("tmpfs", QFile::encodeName(full).constData(), "tmpfs", 0, "size=64k") == 0,
                 std::strerror(errno));
        // Declared after dir, so it is destroyed first: the tmpfs is unmounted before
        // QTemporaryDir removes the folder, on every way out of the case, an early return from a
        // failed check included.
        const auto unmount = qScopeGuard([&] { umount(QFile::encodeName(full).constData()); });
        // The program lies outside the small file system, so only the output competes for its
        // space.
        QVERIFY(writeBytes(dir.filePath(QStringLiteral("p.orx")), example("dragon-run.orx")));
        // The old file takes part of the 64 KiB before the run starts.
        QVERIFY(writeBytes(full + QStringLiteral("/out.pdf"), kOldOutput));
        // Run inside the small file system with a relative output name; -1 and 0 set no resource
        // limit.
        const Finished f =
            runLimited(full,
                       {QStringLiteral("-n"), QStringLiteral("16"), QStringLiteral("--fit"),
                        QStringLiteral("-o"), QStringLiteral("out.pdf"),
                        dir.filePath(QStringLiteral("p.orx"))},
                       -1, 0);
        QVERIFY2(f.exitCode == 4, f.out + f.err);
        QVERIFY2(f.err.contains("'out.pdf': No space left on device."), f.err.constData());
        // Nothing but the old output is on the full file system: the partly written PDF did not
        // stay behind.
        QCOMPARE(leftovers(full), QStringList{QStringLiteral("out.pdf")});
        QCOMPARE(fileBytes(full + QStringLiteral("/out.pdf")), kOldOutput);
    }

#if !defined(ORTIX_SANITIZED)
    // AddressSanitizer reserves terabytes of address space: the memory limits are tried in the
    // plain build only.

    // A PDF's memory stays the same however much is drawn, as an SVG's does: ten million
    // lines fit in 400 MiB of address space, and the page is whole.
    void pdfMemoryBounded() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Lines end in "\n\r", the last ones "\r\n": angle 90, step 0.01, axiom F and a rule that
        // turns each F into five, so 10 generations give 5^10 = 9,765,625 lines.
        QVERIFY(writeBytes(dir.filePath(QStringLiteral("p.orx")),
                           "90\n\r0.01\n\rF\n\rF=F+F-F-F+F\n\r\n\r\r\n"));
        const Finished f =
            runLimited(dir.path(),
                       {QStringLiteral("--runstep"), QStringLiteral("-n"), QStringLiteral("10"),
                        QStringLiteral("-o"), QStringLiteral("out.pdf"), QStringLiteral("p.orx")},
                       RLIMIT_AS, 400 * kMiB);
        QVERIFY2(f.exitCode == 0, f.err.constData());
        // 5^10 lines, counted by the summary on standard output.
        QVERIFY2(f.out.contains("9765625 lines"), f.out.constData());
        QProcess info;
        // pdfinfo must be on the PATH; it checks the file as a reader would, independent of the
        // renderer.
        info.start(QStringLiteral("pdfinfo"), {dir.filePath(QStringLiteral("out.pdf"))});
        QVERIFY(info.waitForFinished(60000));
        QCOMPARE(info.exitCode(), 0);
        const QByteArray text = info.readAllStandardOutput();
        QVERIFY2(text.contains("Pages:           1") && text.contains("479.25 x 353.25 pts"),
                 text.constData());
        // An empty standard error from pdfinfo means it found nothing in the file to complain
        // about.
        QVERIFY(info.readAllStandardError().isEmpty());
    }
#endif

    // An output that exists and is not a regular file is written directly and stays what it
    // was: a FIFO's reader gets the very bytes a regular file would hold, a device takes them
    // or refuses them (exit 4).
    void specialTargets_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("exitCode");
        // FIFO rows need a reader started before the render; the device rows write to nodes made
        // with mknod, and the link rows name the node through a symbolic link.
        QTest::newRow("FIFO for an SVG") << "fifo"
                                         << "out.svg" << 0;
        QTest::newRow("FIFO for a PNG") << "fifo"
                                        << "out.png" << 0;
        QTest::newRow("FIFO for a PDF") << "fifo"
                                        << "out.pdf" << 0;
        QTest::newRow("FIFO for a GIF") << "fifo"
                                        << "out.gif" << 0;
        QTest::newRow("symbolic link to a FIFO") << "link to fifo"
                                                 << "out.svg" << 0;
        // The null device takes every byte, so the render succeeds.
        QTest::newRow("null device") << "null"
                                     << "out.png" << 0;
        // The full device refuses every write with ENOSPC, whatever the format, so each of its
        // rows expects exit 4.
        QTest::newRow("full device") << "full"
                                     << "out.png" << 4;
        QTest::newRow("full device for a WebP") << "full"
                                                << "out.webp" << 4;
        QTest::newRow("full device for a GIF") << "full"
                                               << "out.gif" << 4;
        QTest::newRow("full device for a PDF") << "full"
                                               << "out.pdf" << 4;
        QTest::newRow("symbolic link to the full device") << "link to full"
                                                          << "out.svg" << 4;
    }
    // Makes the node (and the link when asked), records its type, runs the renderer on it and
    // checks the type is unchanged; for FIFOs it then renders the same picture to a regular file
    // and compares it with what the reader received.
    void specialTargets() {
        QFETCH(QString, kind);
        QFETCH(QString, output);
        QFETCH(int, exitCode);
        // mkfifo needs no privileges, but device nodes do, and the check covers every row.
        QVERIFY2(geteuid() == 0, "making device nodes needs root");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(output);
        // For the link rows the node is made under the name "node" and the output name becomes a
        // symbolic link to it; otherwise the node is the output name itself.
        const QString node = kind.startsWith(u"link") ? dir.filePath(QStringLiteral("node")) : path;
        const QByteArray nodeName = QFile::encodeName(node);
        if (kind.endsWith(u"fifo")) {
            QCOMPARE(mkfifo(nodeName.constData(), 0644), 0);
        } else {
            // On Linux, character device 1,3 is the null device and 1,7 the full device.
            const dev_t device = kind.endsWith(u"null") ? makedev(1, 3) : makedev(1, 7);
            QCOMPARE(mknod(nodeName.constData(), S_IFCHR | 0666, device), 0);
        }
        if (node != path) QVERIFY(QFile::link(node, path));
        // typeOf comes from the support header; its value is compared after the run to show the
        // node was written into, not replaced by a regular file.
        const mode_t nodeType = typeOf(node);

        QStringList arguments = kKoch;
        // The GIF and WebP rows are drawn as three-frame animations.
        if (output.endsWith(u".gif") || output.endsWith(u".webp"))
            arguments << QStringLiteral("--animate") << QStringLiteral("--frames")
                      << QStringLiteral("3");
        QProcess reader;
        // Opening a FIFO for writing blocks until a reader has it open, so cat must be running
        // before the renderer or the render would never start writing.
        if (kind.endsWith(u"fifo")) {
            reader.start(QStringLiteral("cat"), {node});
            QVERIFY(reader.waitForStarted());
        }
        // Run in the temporary folder, with the output given by its full path.
        const Finished f =
            runRenderer(arguments + QStringList{QStringLiteral("-o"), path, m_koch}, dir.path());
        QVERIFY2(f.exitCode == exitCode, f.out + f.err);
        // The full device's refusal reaches standard error as ENOSPC's text.
        if (exitCode == 4) QVERIFY2(f.err.contains("No space left on device."), f.err.constData());
        QCOMPARE(typeOf(node), nodeType);
        // The link itself stays a link: the renderer wrote through it instead of putting a file in
        // its place.
        if (node != path) QCOMPARE(typeOf(path), mode_t(S_IFLNK));
        if (kind.endsWith(u"fifo")) {
            // cat ends once the renderer closes its end of the FIFO.
            QVERIFY(reader.waitForFinished(60000));
            const QByteArray got = reader.readAllStandardOutput();
            // A reference render of the same arguments to a regular file with the same suffix.
            const QString regular =
                dir.filePath(QStringLiteral("regular.") + QFileInfo(output).suffix());
            const Finished r =
                runRenderer(arguments + QStringList{QStringLiteral("-o"), regular, m_koch});
            QCOMPARE(r.exitCode, 0);
            // Only the PDF's start, end and length are compared, since its bytes carry the moment
            // it was made.
            if (output.endsWith(u".pdf")) {
                // A PDF carries the time it was made.
                QVERIFY(got.startsWith("%PDF-"));
                QVERIFY(got.trimmed().endsWith("%%EOF"));
                QCOMPARE(got.size(), fileBytes(regular).size());
            } else {
                QCOMPARE(got, fileBytes(regular));
            }
        }
    }

    // A FIFO whose reader goes away early fails as a write (exit 4), not by a signal.
    void fifoReaderGone() {
        // head reads 100 bytes and exits, closing the only read end; the renderer's later writes
        // then fail with EPIPE, and exit 4 with "Broken pipe" shows it handled that as a write
        // error instead of dying of SIGPIPE.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString fifo = dir.filePath(QStringLiteral("out.svg"));
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
        const QString dragon = dir.filePath(QStringLiteral("dragon.orx"));
        QVERIFY(writeBytes(dragon, example("dragon-run.orx")));
        QProcess reader;
        reader.start(QStringLiteral("head"), {QStringLiteral("-c"), QStringLiteral("100"), fifo});
        QVERIFY(reader.waitForStarted());
        // Several megabytes: far more than the FIFO holds.
        const Finished f =
            runRenderer({QStringLiteral("-n"), QStringLiteral("16"), QStringLiteral("--fit"),
                         QStringLiteral("-o"), fifo, dragon});
        QVERIFY2(f.exitCode == 4, f.out + f.err);
        // The message quotes the FIFO by the full path given on the command line.
        QVERIFY2(f.err.contains("'" + QFile::encodeName(fifo) + "': Broken pipe."),
                 f.err.constData());
        QVERIFY(reader.waitForFinished());
        // Exactly the 100 bytes head asked for reached it.
        QCOMPARE(reader.readAllStandardOutput().size(), 100);
        // The FIFO is still a FIFO after the failed write.
        QCOMPARE(typeOf(fifo), mode_t(S_IFIFO));
    }

    // "-o -" writes the picture to standard output, and the summary to standard error.
    void standardOutput_data() {
        QTest::addColumn<QString>("format");
        QTest::newRow("PNG") << QStringLiteral("png");
        QTest::newRow("SVG") << QStringLiteral("svg");
        QTest::newRow("BMP") << QStringLiteral("bmp");
    }
    // The bytes on standard output must equal a file written by the same arguments to a regular
    // path of that format.
    void standardOutput() {
        QFETCH(QString, format);
        const Finished f =
            runRenderer(kKoch + QStringList{QStringLiteral("--format"), format,
                                            QStringLiteral("-o"), QStringLiteral("-"), m_koch});
        QVERIFY2(f.exitCode == 0, f.err.constData());
        // The Koch program draws no circles, so the summary, moved to standard error, reads "…
        // lines and 0 circles drawn".
        QVERIFY2(f.err.contains("lines and 0 circles drawn"), f.err.constData());
        const QString regular = m_dir.filePath(QStringLiteral("regular.") + format);
        QCOMPARE(runRenderer(kKoch + QStringList{QStringLiteral("-o"), regular, m_koch}).exitCode,
                 0);
        QCOMPARE(f.out, fileBytes(regular));
    }
    // A name of "-" carries no suffix to take the format from, so without --format it is a usage
    // error (exit 2) and nothing reaches standard output.
    void standardOutputNeedsFormat() {
        const Finished f =
            runRenderer(kKoch + QStringList{QStringLiteral("-o"), QStringLiteral("-"), m_koch});
        QCOMPARE(f.exitCode, 2);
        QVERIFY2(f.err.contains("writing to standard output (-o -) needs --format."),
                 f.err.constData());
        QVERIFY(f.out.isEmpty());
    }

    // "-o -" with standard output closed says so, and no file the renderer opens writes the
    // picture in its place.
    void standardOutputClosed() {
        QProcess process;
        // The shell passes the executable as $0 and the rest as "$@", and ">&-" closes descriptor
        // 1 before exec: the renderer starts without standard output, and the next file it opens
        // would otherwise get descriptor 1, the lowest free one.
        process.start(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$@\" >&-"),
                       QStringLiteral(ORTIX_RENDER_EXECUTABLE), QStringLiteral("-n"),
                       QStringLiteral("3"), QStringLiteral("--format"), QStringLiteral("png"),
                       QStringLiteral("-o"), QStringLiteral("-"), m_koch});
        QVERIFY(process.waitForFinished(60000));
        const QByteArray err = process.readAllStandardError();
        // Exit 4 with a normal exit: a write failure it reported, not a signal.
        QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 4,
                 err.constData());
        QVERIFY2(err.contains("standard output is closed"), err.constData());
    }

    // In a folder deeper than any path may be, the output is created, replaced, and replaced
    // in place once it has another name, as cp works there.
    void deepFolder() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Declared after dir, so it runs first and rm removes the tree nested too deep for paths
        // before QTemporaryDir tries its own cleanup.
        const auto removeAll = qScopeGuard([&] {
            QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), dir.path()});
        });
        // The shell goes down one folder of 200 bytes at a time, to 5,000 bytes and more.
        const QString script = QStringLiteral(
            "d=$(printf '%0200d' 0); i=0; while [ $i -lt 25 ]; do mkdir $d && cd -P $d || exit 9; "
            "i=$((i+1)); done; "
            "\"$0\" -n 3 -o out.png \"$1\" && cmp -s out.png \"$2\" || exit 7; "
            "\"$0\" -n 4 -o out.png \"$1\" && cmp -s out.png \"$3\" || exit 6; "
            "ln out.png other.png && \"$0\" -n 3 -o out.png \"$1\" && cmp -s other.png \"$2\" || "
            "exit 5");
        // References rendered by full path at 3 and 4 generations, compared with cmp from inside
        // the deep folder.
        const QString three = dir.filePath(QStringLiteral("three.png"));
        const QString four = dir.filePath(QStringLiteral("four.png"));
        QCOMPARE(runRenderer({QStringLiteral("-n"), QStringLiteral("3"), QStringLiteral("-o"),
                              three, m_koch})
                     .exitCode,
                 0);
        QCOMPARE(runRenderer({QStringLiteral("-n"), QStringLiteral("4"), QStringLiteral("-o"), four,
                              m_koch})
                     .exitCode,
                 0);
        QProcess process;
        process.setWorkingDirectory(dir.path());
        // $0 is the renderer, $1 the program, $2 and $3 the references; all are absolute, so they
        // reach out of the deep folder.
        process.start(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"), script, QStringLiteral(ORTIX_RENDER_EXECUTABLE),
                       m_koch, three, four});
        QVERIFY(process.waitForFinished(120000));
        const QByteArray said = process.readAllStandardOutput() + process.readAllStandardError();
        // The exit status names the failing step and the output of the shell and the renderer goes
        // with it.
        QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
                 (QByteArray::number(process.exitCode()) + ": " + said).constData());
    }

    // A file written over keeps its owner and its mode.
    void ownerAndModeKept_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<uint>("owner");
        QTest::addColumn<uint>("group");
        QTest::addColumn<uint>("mode");
        // Owner and group IDs need not exist; 0444 and 0400 are read-only modes that root still
        // writes through.
        QTest::newRow("another user's PNG")
            << QStringLiteral("out.png") << 12345u << 23456u << 0640u;
        QTest::newRow("a read-only SVG") << QStringLiteral("out.svg") << 0u << 0u << 0444u;
        QTest::newRow("another user's read-only PDF")
            << QStringLiteral("out.pdf") << 4242u << 4242u << 0400u;
    }
    // As root, gives the old file another owner and mode, renders over it, then checks new
    // contents, the same owner, group and permission bits, and nothing else left in the folder.
    void ownerAndModeKept() {
        QFETCH(QString, output);
        QFETCH(uint, owner);
        QFETCH(uint, group);
        QFETCH(uint, mode);
        QVERIFY2(geteuid() == 0, "giving a file to another user needs root");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray path = QFile::encodeName(dir.filePath(output));
        QVERIFY(writeBytes(dir.filePath(output), kOldOutput));
        QCOMPARE(chown(path.constData(), owner, group), 0);
        QCOMPARE(chmod(path.constData(), mode), 0);
        const Finished f =
            runRenderer(kKoch + QStringList{QStringLiteral("-o"), dir.filePath(output), m_koch});
        QVERIFY2(f.exitCode == 0, f.err.constData());
        QVERIFY(fileBytes(dir.filePath(output)) != kOldOutput);
        // Zero-filled, so the fields read are only what stat wrote.
        struct stat info {};
        QCOMPARE(stat(path.constData(), &info), 0);
        QCOMPARE(uint(info.st_uid), owner);
        QCOMPARE(uint(info.st_gid), group);
        // 07777 keeps permission, setuid, setgid and sticky bits and drops the file type bits.
        QCOMPARE(uint(info.st_mode & 07777), mode);
        QCOMPARE(leftovers(dir.path()), QStringList{output});
    }

#if !defined(ORTIX_SANITIZED)
    // --threads within what the system gives: threads the memory does not hold (their stacks
    // and bands counted with the pictures) or the system will not start (ulimit -u, as a user
    // the limit holds for) are fewer threads, and the picture is the one of one thread; never
    // an abort. Many threads on a drawing of flowers and arcs paint it alike too.
    void threadsWithinLimits_data() {
        QTest::addColumn<QByteArray>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("resource");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("asNobody");

        const QByteArray plant = example("flowering-plant-run.orx");
        // Angle 30, step 20, axiom A, with the rule as given.
        const QByteArray flowersAndArcs = programText("30", "20", "A", "F[+FpqPuA]F[-FQuPgA]tFA");
        // 800,000 KiB is 819,200,000 bytes of address space for 256 threads.
        QTest::newRow("256 threads in 800,000 KiB of address space")
            << plant << QStringList{QStringLiteral("-n"), "3", QStringLiteral("--threads"), "256"}
            << int(RLIMIT_AS) << qint64(800000) * 1024 << false;
        // RLIMIT_NPROC of 3 is run as uid 65534, since the limit is not enforced for root.
        QTest::newRow("8 threads where 3 processes may run")
            << plant << QStringList{QStringLiteral("-n"), "3", QStringLiteral("--threads"), "8"}
            << int(RLIMIT_NPROC) << qint64(3) << true;
        // -1 and 0: no limit at all; only the picture's likeness to the one-thread render is
        // checked.
        QTest::newRow("64 threads on flowers and arcs")
            << flowersAndArcs
            << QStringList{QStringLiteral("-n"), "4", QStringLiteral("--threads"), "64"} << -1
            << qint64(0) << false;
        QTest::newRow("64 threads on flowers and arcs, scaled and smoothed")
            << flowersAndArcs
            << QStringList{QStringLiteral("-n"),      "3", QStringLiteral("--threads"),  "64",
                           QStringLiteral("--scale"), "2", QStringLiteral("--antialias")}
            << -1 << qint64(0) << false;
    }
    // Renders under the row's limit (as uid 65534 when asNobody), then again with --threads 1 and
    // no limit; the same --seed 5 makes both draw the same random choices, and the pictures must
    // not differ in a single pixel.
    void threadsWithinLimits() {
        QFETCH(QByteArray, program);
        QFETCH(QStringList, arguments);
        QFETCH(int, resource);
        QFETCH(qint64, limit);
        QFETCH(bool, asNobody);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The folder is made writable by all so that a run as uid 65534 can create many.png in it.
        QCOMPARE(chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
        QVERIFY(writeBytes(dir.filePath(QStringLiteral("p.orx")), program));
        const QStringList seeded = arguments + QStringList{QStringLiteral("--seed"), "5"};
        Finished f =
            runLimited(dir.path(),
                       seeded + QStringList{QStringLiteral("-o"), QStringLiteral("many.png"),
                                            QStringLiteral("p.orx")},
                       resource, limit, {}, asNobody ? 65534 : -1);
        QVERIFY2(f.exitCode == 0, f.err.constData());
        // No warning either: fewer threads is not something to report.
        QVERIFY2(f.err.isEmpty(), f.err.constData());
        f = runRenderer(seeded + QStringList{QStringLiteral("--threads"), "1", QStringLiteral("-o"),
                                             dir.filePath(QStringLiteral("one.png")),
                                             dir.filePath(QStringLiteral("p.orx"))});
        QVERIFY2(f.exitCode == 0, f.err.constData());
        const QImage one(dir.filePath(QStringLiteral("one.png")));
        QVERIFY(!one.isNull());
        QCOMPARE(differingPixels(QImage(dir.filePath(QStringLiteral("many.png"))), one), 0);
    }
#endif

#if !defined(ORTIX_SANITIZED)
    // Pictures too large for the memory are refused (exit 3) before they are drawn: never a
    // blank picture, a write error or a kill.
    void pictureBeyondMemory_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("picture");
        // 16384x16384 is 268,435,456 pixels, refused under the 629,145,600-byte address space
        // given below.
        const QStringList largest{QStringLiteral("--size"), QStringLiteral("16384x16384")};
        QTest::newRow("PNG") << QStringLiteral("out.png") << largest << QByteArray("16384x16384");
        QTest::newRow("SVG") << QStringLiteral("out.svg") << largest << QByteArray("16384x16384");
        QTest::newRow("PDF") << QStringLiteral("out.pdf") << largest << QByteArray("16384x16384");
        // 8192x8192 scaled by 2: the refusal names the scaled size, 16384x16384.
        QTest::newRow("scaled PNG")
            << QStringLiteral("out.png")
            << QStringList{QStringLiteral("--size"), QStringLiteral("8192x8192"),
                           QStringLiteral("--scale"), QStringLiteral("2")}
            << QByteArray("16384x16384");
        // Animations are refused at smaller sizes: 6000x6000 is 36,000,000 pixels and 4000x4000
        // 16,000,000.
        QTest::newRow("GIF") << QStringLiteral("out.gif")
                             << QStringList{QStringLiteral("--animate"), QStringLiteral("--size"),
                                            QStringLiteral("6000x6000")}
                             << QByteArray("6000x6000");
        QTest::newRow("WebP") << QStringLiteral("out.webp")
                              << QStringList{QStringLiteral("--animate"), QStringLiteral("--size"),
                                             QStringLiteral("4000x4000")}
                              << QByteArray("4000x4000");
    }
    // Plants the old bytes, runs Koch with the address space capped at 600 MiB, and requires exit
    // 3 naming the picture's size, the old file intact and no other file.
    void pictureBeyondMemory() {
        QFETCH(QString, output);
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, picture);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(writeBytes(dir.filePath(output), kOldOutput));
        const Finished f =
            runLimited(dir.path(), arguments + QStringList{QStringLiteral("-o"), output, m_koch},
                       RLIMIT_AS, 600 * kMiB);
        QVERIFY2(f.exitCode == 3, f.out + f.err);
        QVERIFY2(f.err.contains("ortix-render: the picture of " + picture + " pixels refused: "),
                 f.err.constData());
        QCOMPARE(fileBytes(dir.filePath(output)), kOldOutput);
        QCOMPARE(leftovers(dir.path()), QStringList{output});
    }

    // Inside a memory control group of 1 GiB the largest picture is refused before the
    // kernel would kill the renderer.
    void pictureBeyondMemoryGroup() {
        // MemoryGroup comes from the support header; when it could not be made the case is
        // skipped, and procs() is handed to runLimited to put the renderer inside the group.
        MemoryGroup group(kGiB);
        if (!group.isValid())
            QSKIP("no memory control group can be made here (needs root and a memory controller)");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const Finished f = runLimited(dir.path(),
                                      {QStringLiteral("--size"), QStringLiteral("16384x16384"),
                                       QStringLiteral("-o"), QStringLiteral("out.png"), m_koch},
                                      -1, 0, group.procs());
        QVERIFY2(f.exitCode == 3, f.err.constData());
        QVERIFY2(f.err.contains("the picture of 16384x16384 pixels refused: "), f.err.constData());
    }
#endif

    // Frame rates whose frames a format cannot time, and WebP sides beyond the format's
    // limit, are usage errors found before anything is drawn.
    void untimeableAnimations_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("message");
        // A rate of 0.001 means frames of 1000 s, beyond a GIF frame's 655.35 s, so the message
        // gives the least rate that fits.
        QTest::newRow("GIF frames of 1000 s")
            << QStringList{QStringLiteral("--fps"), QStringLiteral("0.001")}
            << QStringLiteral("out.gif")
            << QStringLiteral(
                   "a GIF frame lasts at most 655.35 s: --fps takes at least "
                   "0.00152595 here, not '0.001'.");
        QTest::newRow("GIF at 1e-300 frames a second")
            << QStringList{QStringLiteral("--fps"), QStringLiteral("1e-300")}
            << QStringLiteral("out.gif") << QStringLiteral("a GIF frame lasts at most 655.35 s");
        // WebP's bound of 16777.215 s is 2^24 − 1 milliseconds.
        QTest::newRow("WebP at 1e-300 frames a second")
            << QStringList{QStringLiteral("--fps"), QStringLiteral("1e-300")}
            << QStringLiteral("out.webp")
            << QStringLiteral("a WebP frame lasts at most 16777.215 s");
        QTest::newRow("WebP at 1e-9 frames a second")
            << QStringList{QStringLiteral("--fps"), QStringLiteral("1e-9")}
            << QStringLiteral("out.webp")
            << QStringLiteral("a WebP frame lasts at most 16777.215 s");
        // Each 1000 s frame fits WebP's bound, so this row reaches the check on the whole
        // animation's length.
        QTest::newRow("WebP of 3000 frames of 1000 s")
            << QStringList{QStringLiteral("--fps"), QStringLiteral("0.001"),
                           QStringLiteral("--frames"), QStringLiteral("3000")}
            << QStringLiteral("out.webp")
            << QStringLiteral("3000 frames at 0.001 a second last longer than a WebP may");
        // 16383 pixels is the widest side a WebP takes; one more is refused.
        QTest::newRow("WebP 16384 pixels wide")
            << QStringList{QStringLiteral("--size"), QStringLiteral("16384x10")}
            << QStringLiteral("out.webp")
            << QStringLiteral("a WebP is at most 16383 pixels a side, not 16384x10.");
        // 10x4096 scaled by 4 is 40x16384, and the message quotes the scaled size.
        QTest::newRow("WebP scaled to 16384 pixels high")
            << QStringList{QStringLiteral("--size"), QStringLiteral("10x4096"),
                           QStringLiteral("--scale"), QStringLiteral("4")}
            << QStringLiteral("out.webp")
            << QStringLiteral("a WebP is at most 16383 pixels a side, not 40x16384.");
    }
    // Exit 2 with an empty folder: the usage error is found before any output file is created.
    void untimeableAnimations() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, output);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const Finished f = runRenderer(QStringList{QStringLiteral("--animate")} + arguments +
                                           QStringList{QStringLiteral("-o"), output, m_koch},
                                       dir.path());
        QVERIFY2(f.exitCode == 2, f.out + f.err);
        QVERIFY2(f.err.contains(message.toUtf8()), f.err.constData());
        QCOMPARE(leftovers(dir.path()), QStringList());
    }

    // The SVG's title is the program file's name; control characters in it leave the document
    // well-formed XML.
    void svgTitleWellFormed() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The name holds SOH, ESC and a newline among printable characters.
        const QString name = QStringLiteral("a\x01z\x1b[1m\nline.orx");
        QVERIFY(writeBytes(dir.filePath(name), example("koch-snowflake-run.orx")));
        const Finished f = runRenderer(
            {QStringLiteral("-o"), QStringLiteral("out.svg"), dir.filePath(name)}, dir.path());
        QVERIFY2(f.exitCode == 0, f.err.constData());
        QXmlStreamReader xml(fileBytes(dir.filePath(QStringLiteral("out.svg"))));
        QString title;
        // Reads the whole document, keeping the text of the last title element, so any XML error
        // anywhere is reported.
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("title"))
                title = xml.readElementText();
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        // Each of the three control characters becomes U+FFFD; the "[1m" after ESC stays as
        // printable text.
        QCOMPARE(title, QStringLiteral("a\uFFFDz\uFFFD[1m\uFFFDline.orx"));
    }

    // File names are bytes: names that are not UTF-8 are read and written as given, and a
    // message names them with their own bytes.
    void namesAreBytes_data() {
        QTest::addColumn<QByteArray>("program");  // printf formats of the names
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("message");
        // The shell's printf turns each backslash-octal escape into the one byte it gives, so
        // these rows reach the renderer with names that are not valid UTF-8.
        QTest::newRow("ISO 8859-1 names")
            << QByteArray("\\351t\\351.orx") << QByteArray("\\340 la cr\\350me.png") << 0
            << QByteArray("\xe0 la cr\xe8me.png: string length");
        QTest::newRow("a cut UTF-8 sequence")
            << QByteArray("p\\303.orx") << QByteArray("o\\342\\202.svg") << 0
            << QByteArray("o\xe2\x82.svg: string length");
        // The folder named by a non-UTF-8 byte does not exist, so the write fails with ENOENT and
        // exit 4.
        QTest::newRow("a missing folder named in bytes")
            << QByteArray("\\351t\\351.orx") << QByteArray("d\\377/o.png") << 4
            << QByteArray("cannot write the output file 'd\xff/o.png': No such file or directory.");
    }
    // A shell makes both names with printf, writes the program read from its standard input to the
    // first, and execs the renderer; for successful rows the output is then found by its raw byte
    // name.
    void namesAreBytes() {
        QFETCH(QByteArray, program);
        QFETCH(QByteArray, output);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, message);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // QDir cannot name what it is to remove.
        const auto removeAll = qScopeGuard([&] {
            QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), dir.path()});
        });
        // The names go through the shell's printf, so that no text conversion touches them.
        QProcess process;
        process.setWorkingDirectory(dir.path());
        // The formats are inserted into printf's format string by arg; the renderer is passed as
        // $0.
        process.start(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"),
                       QStringLiteral("p=$(printf '%1'); o=$(printf '%2'); cat > \"$p\" && "
                                      "exec \"$0\" -o \"$o\" \"$p\"")
                           .arg(QString::fromLatin1(program), QString::fromLatin1(output)),
                       QStringLiteral(ORTIX_RENDER_EXECUTABLE)});
        QVERIFY(process.waitForStarted());
        // The program bytes reach cat through the shell's standard input; closing it ends cat.
        process.write(example("koch-snowflake-run.orx"));
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(60000));
        const QByteArray out = process.readAllStandardOutput() + process.readAllStandardError();
        QVERIFY2(process.exitCode() == exitCode, out.constData());
        QVERIFY2(out.contains(message), out.constData());
        // A failing row leaves no file to look for.
        if (exitCode != 0) return;
        QProcess printed;
        // printf is run again without a shell to get the output name's bytes for stat, away from
        // any QString conversion.
        printed.start(QStringLiteral("printf"), {QString::fromLatin1(output)});
        QVERIFY(printed.waitForFinished());
        const QByteArray outputName = printed.readAllStandardOutput();
        struct stat info {};
        QCOMPARE(
            stat(QByteArray(QFile::encodeName(dir.path()) + '/' + outputName).constData(), &info),
            0);
        // The file exists under its byte name and holds more than 100 bytes of picture.
        QVERIFY(info.st_size > 100);
    }

    // Help fits a terminal of 80 columns and is wrapped at word boundaries: no line is wider
    // than 80 characters, no line ends in a split word, and no line of a paragraph (an option's
    // description, a paragraph of the description) ends where the next line's first word would
    // still have fitted within 79 columns. Entries (options, exit statuses) are indented by two
    // and begin lines.
    void helpWrapsAtWords() {
        // Run by its bare name as a user types it, so that the usage line is the one they see.
        QProcess process;
        // exec -a sets the program's argv[0] to the bare name; bash is used because a POSIX sh's
        // exec has no -a.
        process.start(QStringLiteral("/bin/bash"),
                      {QStringLiteral("-c"), QStringLiteral("exec -a ortix-render \"$0\" --help"),
                       QStringLiteral(ORTIX_RENDER_EXECUTABLE)});
        QVERIFY(process.waitForFinished());
        QCOMPARE(process.exitCode(), 0);
        const QStringList lines =
            QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
        QVERIFY(lines.size() > 20);
        QVERIFY2(lines.first().startsWith(QLatin1String("Usage: ortix-render ")),
                 qPrintable(lines.first()));
        // Counts leading spaces: 2 marks an entry, more a continuation of its description, none a
        // paragraph.
        const auto indentation = [](const QString& line) {
            qsizetype n = 0;
            while (n < line.size() && line[n] == QLatin1Char(' ')) ++n;
            return n;
        };
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString& line = lines[i];
            // The width counts QChars of the decoded line.
            QVERIFY2(line.size() <= 80, qPrintable(line));
            // A trailing "-" is allowed only as a standalone " -", as in "-o -", and not as a word
            // split at a hyphen.
            QVERIFY2(!line.endsWith(QLatin1Char('-')) || line.endsWith(QLatin1String(" -")),
                     qPrintable(line));
            // The usage line and the line after it, blank lines and the first line after a blank
            // line start something new, so they are not checked as continuations.
            if (i < 2 || line.trimmed().isEmpty() || lines[i - 1].trimmed().isEmpty()) continue;
            const QString& previous = lines[i - 1];
            const bool continues =
                indentation(line) > 2 || (indentation(line) == 0 && indentation(previous) == 0);
            if (!continues) continue;
            const QString firstWord = line.trimmed().section(QLatin1Char(' '), 0, 0);
            // With a previous line of 70 characters, a 9-character word gives 70 + 1 + 9 = 80 > 79
            // and passes; an 8-character word gives 79, which would have fitted, and fails.
            QVERIFY2(previous.size() + 1 + firstWord.size() > 79,
                     qPrintable(previous + QLatin1String(" / ") + line));
        }
    }

    // The manual page describes exactly the options --help lists.
    void manualMatchesHelp() {
        const Finished f = runRenderer({QStringLiteral("--help")});
        QCOMPARE(f.exitCode, 0);
        // Takes an optional short option followed by ", " and then the option a line starts with:
        // "  -x, --long-name …" yields -x and --long-name, "  --fps …" just --fps.
        const QRegularExpression helpOption(QStringLiteral("^\\s+(?:(-\\w), )?(--?[\\w-]+)"));
        QSet<QString> inHelp;
        for (const QString& line : QString::fromUtf8(f.out).split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch m = helpOption.match(line);
            if (!m.hasMatch()) continue;
            if (!m.captured(1).isEmpty()) inHelp.insert(m.captured(1));
            inHelp.insert(m.captured(2));
        }
        // Read from the source tree's template.
        QFile manual(QStringLiteral(ORTIX_SOURCE_DIR "/dist/ortix-render.1.in"));
        QVERIFY(manual.open(QIODevice::ReadOnly));
        const QString page = QString::fromUtf8(manual.readAll());
        // Only the OPTIONS section counts: from its .SH line to the next .SH.
        const qsizetype options = page.indexOf(QLatin1String("\n.SH OPTIONS"));
        const qsizetype end = page.indexOf(QLatin1String("\n.SH "), options + 1);
        QVERIFY(options > 0 && end > options);
        // Each option's paragraph begins after .TP with the option in bold.
        const QRegularExpression tagged(QStringLiteral("\\.TP\\n\\.B[IR]? ([^\\n]+)"));
        // troff spells a hyphen "\-", so an option appears as "\-\-fps"; matches after the start,
        // a space or a quote, and the capture is turned back into "--fps".
        const QRegularExpression name(
            QStringLiteral("(?:^|[\\s\"])((?:\\\\-){1,2}[a-z][\\w\\\\-]*)"));
        QSet<QString> inManual;
        // One .TP line may name several options, such as a short and a long one, and each is
        // collected.
        for (const QRegularExpressionMatch& m :
             tagged.globalMatch(page.mid(options, end - options))) {
            for (const QRegularExpressionMatch& n : name.globalMatch(m.captured(1)))
                inManual.insert(n.captured(1).replace(QLatin1String("\\-"), QLatin1String("-")));
        }
        // The help parse must find something, so two empty sets cannot pass the comparison.
        QVERIFY(inHelp.contains(QStringLiteral("--fps")));
        // Equality of sets: an option missing from either side fails.
        QCOMPARE(inManual, inHelp);
        // Every output format and exit status is there too.
        for (const char* text : {".png", ".bmp", ".svg", ".pdf", ".webp", ".gif"})
            QVERIFY2(page.contains(QLatin1String(text)), text);
        // Each exit status is a line of its own in bold.
        for (const char* status : {"\n.B 0\n", "\n.B 1\n", "\n.B 2\n", "\n.B 3\n", "\n.B 4\n"})
            QVERIFY2(page.contains(QLatin1String(status)), status);
    }
};

// Runs every private slot with a QCoreApplication, no GUI.
QTEST_GUILESS_MAIN(TestRenderFiles)
#include "test_render_files.moc"
