// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The Debian package of this build, made, checked, installed into this machine, used as a user
// would use it, and removed again. The test functions run in order: each step needs the one
// before it.

#include "tests/support/xsession.h"

#include <QtTest>

#include <unistd.h>

using ortix::test::OrtixProgram;
using ortix::test::XSession;

namespace {

// Install prefix of the package: contents() looks for files under it inside the unpacked tree, and
// the installed programs are started from it.
const QString kPrefix = QStringLiteral("/usr");
const QString kAppId = QStringLiteral(ORTIX_APP_ID);
const QRect kText1(8, 16, 785, 33);  // Text1 in the window's design
const int kHelpMenuX = 117;          // "Help" on the menu bar

// Outcome of one command; exitCode stays -1 when the command did not finish normally, and err then
// holds a note naming the program instead of its output.
struct Finished {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a program to its end with a non-interactive Debian frontend and the C.UTF-8 locale, so
// package tools ask no questions and print the same messages on any machine; the default timeout
// is five minutes.
Finished run(const QString& program, const QStringList& arguments, int timeoutMs = 300000,
             const QString& folder = QString()) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DEBIAN_FRONTEND"), QStringLiteral("noninteractive"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(env);
    if (!folder.isEmpty()) process.setWorkingDirectory(folder);
    process.start(program, arguments);
    Finished f;
    // A crash counts as not finishing, because exitCode() carries no meaning after a CrashExit.
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit) {
        // The child is killed and reaped before the QProcess goes out of scope, so a hung tool
        // cannot outlive the test.
        process.kill();
        process.waitForFinished();
        f.err = "did not finish: " + program.toUtf8();
        return f;
    }
    // Output is read only after the process has ended, with the two channels kept apart so a check
    // can demand an empty standard error.
    f.exitCode = process.exitCode();
    f.out = process.readAllStandardOutput();
    f.err = process.readAllStandardError();
    return f;
}

// Runs a command as root: directly when the test runs as root, else through sudo.
Finished runAsRoot(const QString& program, const QStringList& arguments) {
    if (geteuid() == 0) return run(program, arguments);
    // -n makes sudo fail at once instead of asking for a password, which would otherwise block
    // until the timeout.
    return run(QStringLiteral("sudo"), QStringList{QStringLiteral("-n"), program} + arguments);
}

// Returns only standard output of dpkg-query, e.g. "install ok installed"; for a package dpkg does
// not know nothing is printed there, so the result is empty.
QByteArray packageStatus() {
    return run(QStringLiteral("dpkg-query"),
               {QStringLiteral("-W"), QStringLiteral("-f=${Status}"), QStringLiteral("ortix")})
        .out;
}

// Failure text for QVERIFY2: "exit 1\n" followed by everything the command printed on both
// channels.
QByteArray report(const Finished& f) {
    return "exit " + QByteArray::number(f.exitCode) + "\n" + f.out + f.err;
}

// Counts pixels whose QRgb equals colour exactly, alpha included, which is why the rendered
// picture is converted to RGB32 before black is counted.
int countColour(const QImage& image, QRgb colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == colour;
    return n;
}

// Chooses Help on the menu bar until the caption names `helpFile`; a click that comes before
// the window takes input is tried again (Help shown twice looks as shown once).
bool chooseHelp(OrtixProgram& ortix, const QString& helpFile) {
    // The title is compared whole, so it must name the file exactly as given.
    const QString caption = QStringLiteral("File del programma: ") + helpFile;
    // At most three clicks, each given eight seconds, so a window that never shows the title costs
    // about 24 seconds before false is returned.
    for (int attempt = 0; attempt < 3; ++attempt) {
        ortix.clickMenuBar(kHelpMenuX);
        if (XSession::waitFor([&] { return ortix.title() == caption; }, 8000)) return true;
    }
    return false;
}

}  // namespace

// QtTest runs the private slots in the order they are declared, so members one test fills (m_deb,
// m_contents, m_installedPaths, m_installed) are ready for the tests after it.
class TestPackage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Checks the machine first, then builds the package with cpack and unpacks it; each later test
    // depends on m_deb and m_contents set here.
    void initTestCase() {
        QVERIFY2(geteuid() == 0 ||
                     run(QStringLiteral("sudo"), {QStringLiteral("-n"), QStringLiteral("true")})
                             .exitCode == 0,
                 "installing the package needs root or sudo without a password");
        QVERIFY2(!XSession::display().isEmpty(),
                 "no X server for the installed program (ORTIX_TEST_DISPLAY is not set)");
        // Refuses to run over an existing installation, since removesCleanly would purge it.
        QVERIFY2(!packageStatus().contains("installed"),
                 "ortix is installed already; remove it first (apt-get remove --purge ortix)");
        QVERIFY(m_dir.isValid());

        // cpack writes the package into the temporary folder, so the folder holds only this
        // build's package.
        const Finished made =
            run(QStringLiteral(ORTIX_CPACK_COMMAND),
                {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                 QStringLiteral(ORTIX_CPACK_CONFIG), QStringLiteral("-B"), m_dir.path()});
        QVERIFY2(made.exitCode == 0, report(made).constData());
        const QStringList debs =
            QDir(m_dir.path()).entryList({QStringLiteral("ortix_*.deb")}, QDir::Files);
        // Exactly one package must appear; QCOMPARE returns on failure, so debs.first() is never
        // taken from an empty list.
        QCOMPARE(debs.size(), 1);
        m_deb = m_dir.filePath(debs.first());
        // Debian package files are named name_version_architecture.deb, so the part after "ortix_"
        // must be this build's version.
        QVERIFY(debs.first().startsWith(QStringLiteral("ortix_" ORTIX_VERSION "_")));

        m_contents = m_dir.filePath(QStringLiteral("contents"));
        // dpkg-deb -x extracts the file tree without installing it, so the checks on contents need
        // no root.
        const Finished unpacked =
            run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_deb, m_contents});
        QVERIFY2(unpacked.exitCode == 0, report(unpacked).constData());
    }

    // The package's checkers accept it and what it holds.
    void checkersAccept_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");  // %deb: the package, %c: its contents
        QTest::addColumn<bool>("quiet");             // nothing on standard error either
        // quiet is false, so only lintian's exit code decides; --fail-on makes warnings fail as
        // well as errors.
        QTest::newRow("lintian") << "lintian" << QStringList{"--fail-on", "error,warning", "%deb"}
                                 << false;
        QTest::newRow("desktop entry")
            << "desktop-file-validate"
            << QStringList{"--no-hints", "%c/usr/share/applications/" + kAppId + ".desktop"}
            << true;
        QTest::newRow("AppStream metadata")
            << "appstreamcli"
            << QStringList{"validate", "--no-net",
                           "%c/usr/share/metainfo/" + kAppId + ".metainfo.xml"}
            << false;
        // Each manual page is rendered from its file (-l) through groff only (-Z) with warnings
        // on; quiet is true, so any warning printed fails the row.
        for (const char* page : {"ortix", "ortix-render"})
            QTest::newRow(page) << "man"
                                << QStringList{"--warnings",
                                               "-E",
                                               "UTF-8",
                                               "-l",
                                               "-Tutf8",
                                               "-Z",
                                               QStringLiteral("%c/usr/share/man/man1/%1.1.gz")
                                                   .arg(QLatin1String(page))}
                                << true;
    }
    void checkersAccept() {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(bool, quiet);
        // Placeholders become real paths, e.g. "%c/usr/share/man/man1/ortix.1.gz" becomes a path
        // inside m_contents.
        for (QString& a : arguments)
            a.replace(QStringLiteral("%deb"), m_deb).replace(QStringLiteral("%c"), m_contents);
        const Finished f = run(program, arguments);
        QVERIFY2(f.exitCode == 0, report(f).constData());
        if (quiet) QVERIFY2(f.err.isEmpty(), f.err.constData());
    }

    // What the package puts where, the icon in every size, and dependencies computed from the
    // binaries.
    void contents_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("iconSize");  // 0: not a PNG icon
        for (const char* file :
             {"bin/ortix", "bin/ortix-render", "share/ortix/help.orx",
              "share/ortix/examples/koch-snowflake-run.orx", "share/ortix/examples/README.md",
              "share/icons/hicolor/scalable/apps/ortix.svg", "share/man/man1/ortix.1.gz",
              "share/man/man1/ortix-render.1.gz", "share/doc/ortix/copyright",
              "share/doc/ortix/changelog.gz"})
            QTest::newRow(file) << QString::fromLatin1(file) << 0;
        QTest::newRow("desktop entry") << "share/applications/" + kAppId + ".desktop" << 0;
        QTest::newRow("metainfo") << "share/metainfo/" + kAppId + ".metainfo.xml" << 0;
        // Each hicolor size folder must hold a square PNG of exactly that size.
        for (int size : {16, 32, 48, 64, 128, 256})
            QTest::newRow(qPrintable(QStringLiteral("icon %1").arg(size)))
                << QStringLiteral("share/icons/hicolor/%1x%1/apps/ortix.png").arg(size) << size;
    }
    void contents() {
        QFETCH(QString, path);
        QFETCH(int, iconSize);
        // Paths are relative to the prefix: "bin/ortix" is looked for at m_contents +
        // "/usr/bin/ortix".
        const QFileInfo file(m_contents + kPrefix + QLatin1Char('/') + path);
        QVERIFY2(file.isFile(), qPrintable(file.filePath()));
        QVERIFY(file.size() > 0);
        if (path.startsWith(QLatin1String("bin/"))) QVERIFY(file.isExecutable());
        // A PNG that fails to load gives a null image of size 0x0, which fails the comparison.
        if (iconSize > 0) QCOMPARE(QImage(file.filePath()).size(), QSize(iconSize, iconSize));
    }
    void dependsOnTheLibrariesItLinks() {
        const Finished f = run(QStringLiteral("dpkg-deb"),
                               {QStringLiteral("-f"), m_deb, QStringLiteral("Depends")});
        QCOMPARE(f.exitCode, 0);
        // Each library must be followed by " (", i.e. carry a version bound, so a bare name
        // without one fails.
        for (const char* library :
             {"libc6", "libstdc++6", "libqt6core6", "libqt6gui6", "libqt6widgets6",
              "libqt6printsupport6", "libwebp7", "libwebpmux3", "libgif7"})
            QVERIFY2(f.out.contains(QByteArray(library) + " ("), f.out.constData());
    }

    // Beyond the linked libraries, the window needs Qt's platform plugins and Qt's Italian
    // texts; the description names every output of the renderer.
    void recommendsWhatTheWindowNeeds() {
        const Finished f = run(QStringLiteral("dpkg-deb"),
                               {QStringLiteral("-f"), m_deb, QStringLiteral("Recommends")});
        QCOMPARE(f.exitCode, 0);
        // Recommends are only searched for by name; no version bound is required.
        for (const char* package : {"qt6-translations-l10n", "qt6-wayland", "qt6-qpa-plugins"})
            QVERIFY2(f.out.contains(package), f.out.constData());
        const Finished d = run(QStringLiteral("dpkg-deb"),
                               {QStringLiteral("-f"), m_deb, QStringLiteral("Description")});
        QCOMPARE(d.exitCode, 0);
        // The Description field is searched for the words naming the renderer's outputs.
        for (const char* word : {"PDF", "animated", "GIF"})
            QVERIFY2(d.out.contains(word), d.out.constData());
    }

    void installs() {
        // DPkg::Lock::Timeout=300 waits up to five minutes for another package manager's lock;
        // --no-install-recommends installs only what Depends names.
        const Finished f =
            runAsRoot(QStringLiteral("apt-get"),
                      {QStringLiteral("-o"), QStringLiteral("DPkg::Lock::Timeout=300"),
                       QStringLiteral("install"), QStringLiteral("-y"),
                       QStringLiteral("--no-install-recommends"), m_deb});
        // Set before the result is checked, so cleanupTestCase also purges after a failed or
        // partial install.
        m_installed = true;
        QVERIFY2(f.exitCode == 0, report(f).constData());
        QCOMPARE(packageStatus(), QByteArray("install ok installed"));
        const Finished listed =
            run(QStringLiteral("dpkg"), {QStringLiteral("-L"), QStringLiteral("ortix")});
        QCOMPARE(listed.exitCode, 0);
        // dpkg -L lists every path the package put down, folders included; removesCleanly checks
        // each of them after the purge.
        m_installedPaths =
            QString::fromUtf8(listed.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(m_installedPaths.contains(QStringLiteral("/usr/bin/ortix")));
        QVERIFY(m_installedPaths.contains(QStringLiteral("/usr/share/ortix/help.orx")));
    }

    // The installed ortix-render answers --help and --version and draws an installed example
    // as the built one draws the source's.
    void installedRenderer_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("output");  // expected at the start of standard output
        QTest::newRow("--version")
            << QStringList{"--version"} << QByteArray("ortix-render " ORTIX_VERSION "\n");
        QTest::newRow("--help") << QStringList{"--help"}
                                << QByteArray("Usage: /usr/bin/ortix-render");
        // %out stands for the output picture both in the arguments and in the expected start of
        // standard output.
        QTest::newRow("an installed example")
            << QStringList{"-n", "4", "-o", "%out",
                           kPrefix + "/share/ortix/examples/koch-snowflake-run.orx"}
            << QByteArray("%out: string length ");
    }
    void installedRenderer() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, output);
        const QString out = m_dir.filePath(QStringLiteral("installed.png"));
        // The picture is deleted first so one left by an earlier row cannot pass for a new one.
        QFile::remove(out);
        for (QString& a : arguments) a.replace(QStringLiteral("%out"), out);
        output.replace("%out", out.toUtf8());
        const Finished f = run(kPrefix + QStringLiteral("/bin/ortix-render"), arguments);
        QVERIFY2(f.exitCode == 0, report(f).constData());
        QVERIFY2(f.out.startsWith(output), f.out.constData());
        // Rows without -o only print; only the example row goes on to compare pictures.
        if (!arguments.contains(QStringLiteral("-o"))) return;

        const QString built = m_dir.filePath(QStringLiteral("built.png"));
        // The built renderer draws the source tree's copy of the same example with the same -n 4,
        // so the two pictures must match pixel for pixel.
        const Finished b =
            run(QStringLiteral(ORTIX_RENDER_EXECUTABLE),
                {QStringLiteral("-n"), QStringLiteral("4"), QStringLiteral("-o"), built,
                 QStringLiteral(ORTIX_SOURCE_DIR "/examples/koch-snowflake-run.orx")});
        QVERIFY2(b.exitCode == 0, report(b).constData());
        const QImage installedImage(out);
        QCOMPARE(installedImage.size(), QSize(639, 471));
        // More than 1000 pure black pixels shows the picture is not blank, which equality with the
        // built picture alone would not prove.
        QVERIFY(countColour(installedImage.convertToFormat(QImage::Format_RGB32), qRgb(0, 0, 0)) >
                1000);
        QCOMPARE(installedImage, QImage(built));
    }

    // The installed program started in a folder without help.orx shows the installed help text
    // in Text1, as the built program shows the source's help.orx from the source folder.
    void installedHelpFromAnyFolder() {
        // An empty temporary folder holds no help.orx, so the installed program cannot pick one up
        // from its working folder.
        QTemporaryDir empty;
        XSession x(XSession::display());
        QImage shown;
        {
            OrtixProgram installed(x, kPrefix + QStringLiteral("/bin/ortix"), empty.path());
            QVERIFY(installed.start());
            // Text1 is grabbed before Help is chosen, to tell the painted help text from the empty
            // field.
            const QImage before = installed.area(kText1);
            // The caption names the file as the built program's does, wherever it was found.
            QVERIFY(chooseHelp(installed, QStringLiteral("help.orx")));
            // Two grabs alike and unlike the empty field: the help text is painted.
            QVERIFY(XSession::waitFor([&] {
                const QImage now = installed.area(kText1);
                // shown starts as a null image, so the first grab never counts; two equal grabs in
                // a row are needed.
                const bool settled = now != before && now == shown;
                shown = now;
                return settled;
            }));
        }
        // The installed program has ended, so its window cannot cover the built one's or be
        // covered.
        OrtixProgram built(x, QStringLiteral(ORTIX_EXECUTABLE), QStringLiteral(ORTIX_SOURCE_DIR));
        QVERIFY(built.start());
        QVERIFY(chooseHelp(built, QStringLiteral("help.orx")));
        // shown holds the installed program's painted Text1; the built program must paint exactly
        // the same pixels.
        QVERIFY(XSession::waitFor([&] { return built.area(kText1) == shown; }));
        // Text1 draws its text in green.
        QVERIFY(countColour(shown, qRgb(0, 255, 0)) > 200);
    }

    // Removing the package leaves none of its files, and none of its folders that no other
    // package shares.
    void removesCleanly() {
        const Finished f =
            runAsRoot(QStringLiteral("apt-get"),
                      {QStringLiteral("-o"), QStringLiteral("DPkg::Lock::Timeout=300"),
                       QStringLiteral("remove"), QStringLiteral("--purge"), QStringLiteral("-y"),
                       QStringLiteral("ortix")});
        QVERIFY2(f.exitCode == 0, report(f).constData());
        // Cleared only after success, so a failed purge is tried again in cleanupTestCase.
        m_installed = false;
        QVERIFY(!packageStatus().contains("installed"));
        // An empty list would skip every check below and let the test pass without checking
        // anything.
        QVERIFY(!m_installedPaths.isEmpty());
        for (const QString& path : std::as_const(m_installedPaths)) {
            const QFileInfo info(path);
            // A path that is gone passes; one that is left must be a real folder either owned by
            // another package (dpkg -S exits 0) or still holding other entries.
            if (!info.exists()) continue;
            QVERIFY2(info.isDir() && !info.isSymLink(), qPrintable(path + " is left"));
            const bool shared =
                run(QStringLiteral("dpkg"), {QStringLiteral("-S"), path}).exitCode == 0;
            const bool holdsOthers = !QDir(path).isEmpty();
            QVERIFY2(shared || holdsOthers, qPrintable(path + " is left empty"));
        }
        // dpkg keeps per-package records in this folder named after the package, with an
        // architecture after a colon for some packages; a purge must leave none.
        const QStringList records =
            QDir(QStringLiteral("/var/lib/dpkg/info"))
                .entryList({QStringLiteral("ortix.*"), QStringLiteral("ortix:*")});
        QCOMPARE(records, QStringList());
    }

    void cleanupTestCase() {
        // Runs even after a failed test; its result is ignored, as it only tries to leave the
        // machine without the package.
        if (m_installed)
            runAsRoot(QStringLiteral("apt-get"),
                      {QStringLiteral("remove"), QStringLiteral("--purge"), QStringLiteral("-y"),
                       QStringLiteral("ortix")});
    }

private:
    // Holds the built package, its unpacked contents and the rendered pictures, and is removed
    // with the test object.
    QTemporaryDir m_dir;
    // Path of the built package, set in initTestCase.
    QString m_deb;
    // Folder the package was unpacked into, set in initTestCase.
    QString m_contents;
    // Every path dpkg listed for the installed package, filled by installs and checked by
    // removesCleanly.
    QStringList m_installedPaths;
    // True while the package may be installed on this machine, so cleanupTestCase knows to purge
    // it.
    bool m_installed = false;
};

QTEST_GUILESS_MAIN(TestPackage)
#include "test_package.moc"
