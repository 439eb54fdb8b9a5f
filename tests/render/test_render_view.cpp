// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// ortix-render --view and generations drawn by expansion: the argument errors, every picture
// format, and generations far beyond the memory drawn in little of it.
#include "tests/render/renderrun.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>

using namespace ortix::test;

namespace {

// Returns true at the first pixel whose RGB differs from pure white; the 0xFFFFFF mask drops
// alpha. An image that failed to load has zero height, so the loops never run and the result is
// false.
bool paintsSomething(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu) return true;
    return false;
}

// The largest resident size of the renderer runs that have ended, in kilobytes.
qint64 childrenPeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    // RUSAGE_CHILDREN reports the largest peak of any single waited-for child, not a sum. It spans
    // every renderer run this process has finished so far, including earlier test cases.
    return usage.ru_maxrss;
}

}  // namespace

// Data-driven tests that run the renderer as a separate process. initTestCase writes two example
// programs into one temporary directory, and every case reads them from there.
class TestRenderView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void viewErrors_data();
    void viewErrors();
    void formats_data();
    void formats();
    void deepGenerations_data();
    void deepGenerations();

private:
    // Lives as long as the test object, so the program files and outputs persist across all cases.
    QTemporaryDir m_dir;
    QString m_dragon, m_bush;
};

void TestRenderView::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_dragon = m_dir.filePath(QStringLiteral("dragon.orx"));
    m_bush = m_dir.filePath(QStringLiteral("bush.orx"));
    QVERIFY(writeBytes(m_dragon, example("dragon-run.orx")));
    QVERIFY(writeBytes(m_bush, example("bush-runstep.orx")));
}

void TestRenderView::viewErrors_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    // Builds the "--view VALUE" argument pair for one data row.
    const auto view = [](const char* value) {
        return QStringList{QStringLiteral("--view"), QString::fromLatin1(value)};
    };
    const QString numbers = QStringLiteral("--view takes four finite numbers");
    const QString order = QStringLiteral("--view needs X0 < X1 and Y0 < Y1");
    QTest::newRow("three numbers") << view("0,0,1") << numbers;
    QTest::newRow("five numbers") << view("0,0,1,1,2") << numbers;
    QTest::newRow("not a number") << view("0,0,one,1") << numbers;
    QTest::newRow("infinite") << view("0,0,inf,1") << numbers;
    QTest::newRow("not a number at all") << view("nan,0,1,1") << numbers;
    QTest::newRow("empty") << view("") << numbers;
    // The order check is strict: equal bounds are rejected just like reversed ones.
    QTest::newRow("X0 equals X1") << view("1,0,1,1") << order;
    QTest::newRow("X0 right of X1") << view("2,0,1,1") << order;
    QTest::newRow("Y0 above Y1") << view("0,3,1,1") << order;
    // The range here is valid, so the only error left to report is the conflict with --fit.
    QTest::newRow("with --fit") << view("0,0,1,1") + QStringList{QStringLiteral("--fit")}
                                << QStringLiteral("--view and --fit cannot be used together");
}

void TestRenderView::viewErrors() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    // The bad arguments come first, followed by the output path and program, so each row differs
    // only in its view arguments.
    const Finished f =
        runRenderer(arguments + QStringList{QStringLiteral("-o"),
                                            m_dir.filePath(QStringLiteral("x.png")), m_dragon});
    // A usage error must exit with 2, and the expected message must appear anywhere in stderr.
    // stderr is printed if the check fails.
    QCOMPARE(f.exitCode, 2);
    QVERIFY2(f.err.contains(message.toUtf8()), f.err.constData());
    // Every row uses the same x.png, so a file left behind by any row would also fail every row
    // after it.
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("x.png"))));
}

void TestRenderView::formats_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("begins");
    // Each row pairs a file name with the leading bytes its format must start with: the PNG
    // signature, "BM", an XML declaration and the PDF header.
    QTest::newRow("PNG") << QStringLiteral("v.png") << QByteArray("\x89PNG");
    QTest::newRow("BMP") << QStringLiteral("v.bmp") << QByteArray("BM");
    QTest::newRow("SVG") << QStringLiteral("v.svg") << QByteArray("<?xml");
    QTest::newRow("PDF") << QStringLiteral("v.pdf") << QByteArray("%PDF");
}

// A view of generation 40 of the dragon (10^12 segments) in every format.
void TestRenderView::formats() {
    QFETCH(QString, name);
    QFETCH(QByteArray, begins);
    const QString out = m_dir.filePath(name);
    const Finished f =
        runRenderer({QStringLiteral("-n"), QStringLiteral("40"), QStringLiteral("--view"),
                     QStringLiteral("-20,-20,60,40"), QStringLiteral("--size"),
                     QStringLiteral("160x120"), QStringLiteral("-o"), out, m_dragon});
    QVERIFY2(f.exitCode == 0, f.err.constData());
    const QByteArray bytes = fileBytes(out);
    QVERIFY(bytes.startsWith(begins));
    // An SVG must hold at least one path element. The PDF is checked only by its header.
    if (name.endsWith(QLatin1String(".svg"))) QVERIFY(bytes.contains("<path"));
    // Raster outputs are loaded back and must hold at least one non-white pixel.
    if (name.endsWith(QLatin1String(".png")) || name.endsWith(QLatin1String(".bmp")))
        QVERIFY(paintsSomething(QImage(out)));
}

void TestRenderView::deepGenerations_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("dragon 40 fitted")
        << QStringList{QStringLiteral("-n"), QStringLiteral("40"), QStringLiteral("--fit")};
    QTest::newRow("dragon 40, a few segments")
        << QStringList{QStringLiteral("-n"), QStringLiteral("40"), QStringLiteral("--view"),
                       QStringLiteral("0,0,50,30")};
    QTest::newRow("bush 30 by RunStep, a few segments")
        << QStringList{QStringLiteral("--runstep"), QStringLiteral("-n"), QStringLiteral("30"),
                       QStringLiteral("--view"), QStringLiteral("-30,0,30,40")};
}

// Pictures of generations whose strings would take terabytes are drawn where the drawing is,
// and no renderer run grows beyond 200 MB.
void TestRenderView::deepGenerations() {
    QFETCH(QStringList, arguments);
    const QString out = m_dir.filePath(QStringLiteral("deep.png"));
    // The program is chosen by the data tag's prefix: rows whose tag starts with "bush" use the
    // bush file. Renaming a row changes which program it draws.
    const QString program =
        QByteArray(QTest::currentDataTag()).startsWith("bush") ? m_bush : m_dragon;
    const Finished f =
        runRenderer(arguments + QStringList{QStringLiteral("--size"), QStringLiteral("320x200"),
                                            QStringLiteral("-o"), out, program});
    QVERIFY2(f.exitCode == 0, f.err.constData());
    QVERIFY(paintsSomething(QImage(out)));
    // 200 * 1024 KB is 200 MB. The peak covers every renderer run finished so far in this process,
    // so the format runs from earlier cases count too.
    QVERIFY2(childrenPeakKilobytes() < 200 * 1024,
             qPrintable(QString::number(childrenPeakKilobytes())));
}

QTEST_GUILESS_MAIN(TestRenderView)
#include "test_render_view.moc"
