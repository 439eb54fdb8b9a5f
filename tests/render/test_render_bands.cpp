// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Larger and smoothed pictures painted in their own pixels against the same pictures painted
// through a scaled QPainter, and pictures painted on several bands against one thread.
#include "render/options.h"
#include "render/renderer.h"
#include "tests/render/likeness.h"

#include <QtTest>

#include <QFile>
#include <QTemporaryDir>

using namespace ortix;

namespace {

struct Example {
    const char* file;
    int generations;
    bool runStep;
};

// Every sample program, grown as far as its notes say.
constexpr Example kExamples[] = {
    {"koch-snowflake-run.orx", 4, false}, {"flowering-plant-run.orx", 3, false},
    {"dragon-run.orx", 10, false},        {"koch-island-runstep.orx", 3, true},
    {"bush-runstep.orx", 4, true},        {"vine-arcs-run.orx", 2, false},
};

QString exampleName(const Example& e) {
    return QString::fromLatin1(e.file).section(QLatin1Char('.'), 0, 0);
}

}  // namespace

class TestRenderBands : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_outputs = 0;

    RenderOptions options(const Example& e, int scale, bool antialias) {
        RenderOptions o;
        o.programPath = QStringLiteral(ORTIX_SOURCE_DIR "/examples/") + QLatin1String(e.file);
        o.generations = e.generations;
        o.runStep = e.runStep;
        o.fit = true;
        o.seed = 1;
        // Heights that two, three or four bands do not share evenly.
        o.imageSize = QSize(400, 301);
        o.scale = scale;
        o.antialias = antialias;
        return o;
    }

    // The file the renderer wrote with these options, or an empty array when it failed.
    QByteArray rendered(RenderOptions o, const char* suffix) {
        o.outputPath =
            m_dir.filePath(QStringLiteral("out%1.").arg(++m_outputs) + QLatin1String(suffix));
        const auto result = render(o, nullptr);
        if (const RenderFailure* failure = std::get_if<RenderFailure>(&result)) {
            qWarning("%s", qPrintable(failure->message));
            return {};
        }
        QFile file(o.outputPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QImage picture(const RenderOptions& o) {
        return QImage::fromData(rendered(o, o.format == OutputFormat::Bmp ? "bmp" : "png"));
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Painted in its own pixels, a larger picture differs from the scaled painter's only where
    // an edge is rasterised a little differently: without smoothing at least 99.5% of the
    // pixels are equal, smoothed at least 99.5% are within 48 levels in every channel, and at
    // most one pixel in 10,000 is a stray (nothing moved by more than a pixel).
    void scaledMatchesScaledPainter_data() {
        QTest::addColumn<int>("example");
        QTest::addColumn<int>("scale");
        QTest::addColumn<bool>("antialias");
        for (int i = 0; i < int(std::size(kExamples)); ++i)
            for (int scale : {2, 3, 8})
                for (bool antialias : {false, true})
                    QTest::addRow("%s scale %d%s", qPrintable(exampleName(kExamples[i])), scale,
                                  antialias ? " smoothed" : "")
                        << i << scale << antialias;
    }
    void scaledMatchesScaledPainter() {
        QFETCH(int, example);
        QFETCH(int, scale);
        QFETCH(bool, antialias);
        RenderOptions o = options(kExamples[example], scale, antialias);
        const QImage own = picture(o);
        o.scaledPainter = true;
        const QImage reference = picture(o);
        QCOMPARE(own.size(), QSize(400, 301) * scale);
        QCOMPARE(reference.size(), own.size());
        const test::Likeness like = test::likeness(own, reference, antialias ? 48 : 0);
        QVERIFY2(like.closeShare >= 0.995, qPrintable(QString::number(like.closeShare)));
        QVERIFY2(like.strayShare <= 0.0001, qPrintable(QString::number(like.strayShare)));
    }

    // Painted on three bands (or two, or four) of uneven height, every picture is the one
    // thread's, pixel for pixel.
    void threadsMatchOneThread_data() {
        QTest::addColumn<int>("example");
        QTest::addColumn<int>("scale");
        QTest::addColumn<bool>("antialias");
        for (int i = 0; i < int(std::size(kExamples)); ++i)
            for (int scale : {1, 3, 8})
                for (bool antialias : {false, true})
                    QTest::addRow("%s scale %d%s", qPrintable(exampleName(kExamples[i])), scale,
                                  antialias ? " smoothed" : "")
                        << i << scale << antialias;
    }
    void threadsMatchOneThread() {
        QFETCH(int, example);
        QFETCH(int, scale);
        QFETCH(bool, antialias);
        RenderOptions o = options(kExamples[example], scale, antialias);
        o.threads = 1;
        const QImage one = picture(o);
        QVERIFY(!one.isNull());
        for (int threads : {2, 3, 4}) {
            o.threads = threads;
            const QImage banded = picture(o);
            QVERIFY2(banded == one, qPrintable(QStringLiteral("%1 threads").arg(threads)));
        }
    }

    // The same for a BMP, a picture as the window shows it (not fitted), and the frames of
    // animations, which are taken while the bands paint.
    void threadsMatchInEveryFormat_data() {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("animate");
        QTest::addColumn<int>("scale");
        QTest::addColumn<bool>("antialias");
        QTest::newRow("BMP") << QStringLiteral("bmp") << false << 1 << false;
        QTest::newRow("window's picture") << QStringLiteral("png") << false << 1 << false;
        QTest::newRow("WebP") << QStringLiteral("webp") << true << 1 << false;
        QTest::newRow("WebP scale 2 smoothed") << QStringLiteral("webp") << true << 2 << true;
        QTest::newRow("GIF scale 3") << QStringLiteral("gif") << true << 3 << false;
    }
    void threadsMatchInEveryFormat() {
        QFETCH(QString, suffix);
        QFETCH(bool, animate);
        QFETCH(int, scale);
        QFETCH(bool, antialias);
        RenderOptions o = options(kExamples[1], scale, antialias);
        o.fit = false;
        o.imageSize = QSize(639, 471);
        o.format = suffix == QLatin1String("bmp")    ? OutputFormat::Bmp
                   : suffix == QLatin1String("webp") ? OutputFormat::WebP
                   : suffix == QLatin1String("gif")  ? OutputFormat::Gif
                                                     : OutputFormat::Png;
        o.animate = animate;
        o.frames = 12;
        o.threads = 1;
        const QByteArray one = rendered(o, qPrintable(suffix));
        QVERIFY(!one.isEmpty());
        o.threads = 3;
        const QByteArray banded = rendered(o, qPrintable(suffix));
        QVERIFY(banded == one);
    }
};

QTEST_GUILESS_MAIN(TestRenderBands)
#include "test_render_bands.moc"
