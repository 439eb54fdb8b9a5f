// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/ortix.h"
#include "platform/canvasview.h"
#include "platform/randomsource.h"
#include "tests/render/renderrun.h"
#include "tests/support/scripted.h"
#include "turtle/palette.h"

#include <QtTest>

#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <webp/demux.h>

#include <cmath>
#include <optional>

using namespace ortix;
using namespace ortix::test;

namespace {

// A black line, then a fan of 200 lines three pixels wide beyond it, each in a colour drawn
// at random: with seed 1 every colour of the palette is on the canvas (the paper white).
QByteArray sixteenColours() {
    QByteArray axiom = "RFf";
    // Each turn of the loop appends one bracketed group, so the axiom ends up as the opening three
    // characters followed by 200 groups; the animation row built from this program asks for a
    // single generation.
    for (int i = 0; i < 200; ++i) axiom += "[cF]+";
    return programText("1.8", "150", axiom);
}

// Collects the distinct pixel values of the picture after it passes through rgb(). Its size counts
// colours, for example 2 for an aliased line on paper, and its contents can be compared as sets
// between two pictures.
QSet<QRgb> colours(const QImage& image) {
    const QImage x = rgb(image);
    QSet<QRgb> set;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) set.insert(x.pixel(col, row));
    return set;
}

// The mean difference of two pictures of one size, in levels of 0..255 per channel, after
// each pixel is averaged with its eight neighbours: what two rasterisers that round an edge
// differently, or smooth it, leave of the difference is small.
double blurredDifference(const QImage& a, const QImage& b) {
    const QImage x = rgb(a), y = rgb(b);
    // Averages one channel over the 3x3 block around (col, row), skipping neighbours outside the
    // picture. A corner therefore averages 4 pixels, an edge 6 and an inner pixel 9, so n is never
    // zero.
    const auto average = [](const QImage& image, int col, int row, int shift) {
        int sum = 0, n = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (image.valid(col + dx, row + dy)) {
                    // The shift picks the channel out of the 0xAARRGGBB value: 0 for blue, 8 for
                    // green and 16 for red. Alpha is never read.
                    sum += int((image.pixel(col + dx, row + dy) >> shift) & 0xFF);
                    ++n;
                }
        return double(sum) / n;
    };
    // The softening shrinks an edge that moved by a pixel. A dark one-pixel vertical line in
    // column c of one picture and in column c+1 of the other differs by 255 in two pixels a row.
    // Blurred, each picture reads 85 over three columns, and only columns c-1 and c+2 differ, by
    // 85 each: 170 a row instead of 510.
    double total = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col)
            for (int shift : {0, 8, 16})
                total += std::abs(average(x, col, row, shift) - average(y, col, row, shift));
    // Divides by three channels times the pixel count, so the result is the mean per channel,
    // 0..255. The caller must pass two pictures of one size, because only x's bounds drive the
    // loops.
    return total / (3.0 * x.width() * x.height());
}

// Decoded animation frames with their display times, index for index. Both lists get one entry
// each per frame the decoder yields.
struct Frames {
    QList<QImage> images;
    QList<int> durationsMs;
};

// Every frame of an animated WebP, decoded by libwebp's own demuxer.
Frames decodeWebP(const QByteArray& bytes) {
    // Returns an empty Frames at the first failure, so a caller's frame-count comparison fails
    // instead of reaching first() on an empty list.
    Frames frames;
    WebPData data{reinterpret_cast<const uint8_t*>(bytes.constData()), std::size_t(bytes.size())};
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return frames;
    // BGRA bytes are what Format_ARGB32 reads on a little-endian host, which lets the decoder's
    // buffer be wrapped below without reordering.
    options.color_mode = MODE_BGRA;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (!decoder) return frames;
    WebPAnimInfo info;
    WebPAnimDecoderGetInfo(decoder, &info);
    // libwebp gives each frame the time it ends, counted from the start of the animation.
    // Subtracting the previous end gives its own duration, e.g. ends at 33, 66 and 2066 ms give
    // 33, 33 and 2000.
    int previous = 0;
    while (WebPAnimDecoderHasMoreFrames(decoder)) {
        uint8_t* pixels = nullptr;
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(decoder, &pixels, &timestamp)) break;
        // The QImage wraps the decoder's buffer without copying, with four bytes a pixel per row.
        // The buffer is reused by the next GetNext and freed by Delete, so convertToFormat must
        // make the owned copy before the loop goes on.
        const QImage frame(pixels, int(info.canvas_width), int(info.canvas_height),
                           int(info.canvas_width) * 4, QImage::Format_ARGB32);
        frames.images.append(frame.convertToFormat(QImage::Format_RGB32));
        frames.durationsMs.append(timestamp - previous);
        previous = timestamp;
    }
    WebPAnimDecoderDelete(decoder);
    return frames;
}

// Every frame of an animated GIF, decoded by Qt's own reader.
Frames decodeGif(const QString& path) {
    Frames frames;
    QImageReader reader(path, "gif");
    // A null frame ends the loop as well as canRead, so a corrupt file yields the frames read so
    // far rather than looping.
    while (reader.canRead()) {
        const QImage frame = reader.read();
        if (frame.isNull()) break;
        frames.images.append(frame.convertToFormat(QImage::Format_RGB32));
        // nextImageDelay is read after read(), so it gives the delay of the frame just appended.
        // GIF stores delays in hundredths of a second, so these are multiples of 10 ms.
        frames.durationsMs.append(reader.nextImageDelay());
    }
    return frames;
}

// Anything not ending in .gif is taken as WebP. A file that cannot be opened yields no frames.
Frames decode(const QString& path) {
    if (path.endsWith(QLatin1String(".gif"))) return decodeGif(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return decodeWebP(file.readAll());
}

// What the real window shows in its drawing area: the canvas with the sprite over it.
QImage windowView(Ortix& window) {
    // The grab includes the border of Canvas::kBorder pixels on each side. Cropping from (kBorder,
    // kBorder) at the inner size leaves exactly the drawing area, the same size as the renderer's
    // default 639x471 picture.
    const QImage view = window.Pict->grab().toImage();
    return rgb(
        view.copy(QRect(QPoint(Canvas::kBorder, Canvas::kBorder), window.canvas().innerSize())));
}

}  // namespace

// Runs the command-line renderer on small programs and checks its animations, PDF, SVG and PNG
// outputs against decoded frames, the real window, rasterised pages and each other. It also checks
// that bad options are refused with a message, exit code 2 and no file left behind.
class TestRenderOutputs : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Returns an empty string when the file cannot be opened or is written short, otherwise the
    // absolute path to pass to the renderer.
    QString writeProgram(const QString& name, const QByteArray& bytes) {
        QFile file(path(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
        return file.fileName();
    }

private Q_SLOTS:
    // Runs once before the first test; without a valid directory every path() would point nowhere
    // usable.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // The frames decode and are as many as asked; the first is the empty canvas with the arrow
    // at home, the last what the window shows after the same commands, pixel for pixel, held
    // for two seconds; the others last one frame at the asked pace.
    void animation_data() {
        QTest::addColumn<QByteArray>("program");
        QTest::addColumn<int>("generations");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("fps");

        QTest::newRow("flowering plant, 3 Run, WebP")
            << example("flowering-plant-run.orx") << 3 << "webp" << 120 << 30;
        QTest::newRow("flowering plant, 3 Run, GIF")
            << example("flowering-plant-run.orx") << 3 << "gif" << 120 << 30;
        QTest::newRow("koch snowflake, 4 Run, WebP, 25 frames at 10 fps")
            << example("koch-snowflake-run.orx") << 4 << "webp" << 25 << 10;
        QTest::newRow("koch snowflake, 4 Run, GIF, 25 frames at 10 fps")
            << example("koch-snowflake-run.orx") << 4 << "gif" << 25 << 10;
        // Only this row has one generation, and that is what switches on the exact palette check
        // at the end of animation(). At 20 fps the pace is 50 ms.
        QTest::newRow("sixteen colours, GIF") << sixteenColours() << 1 << "gif" << 40 << 20;
    }
    void animation() {
        QFETCH(QByteArray, program);
        QFETCH(int, generations);
        QFETCH(QString, format);
        QFETCH(int, frames);
        QFETCH(int, fps);
        const QString programPath = writeProgram(QStringLiteral("program.orx"), program);
        QVERIFY(!programPath.isEmpty());
        const QString out = path(QStringLiteral("walk.") + format);
        // Seed 1 here matches the SeededRandomSource(1) given to the window below, so the random
        // choices in the file and in the window agree frame for frame.
        const Finished f =
            runRenderer({QStringLiteral("--animate"), QStringLiteral("--frames"),
                         QString::number(frames), QStringLiteral("--fps"), QString::number(fps),
                         QStringLiteral("--seed"), QStringLiteral("1"), QStringLiteral("-n"),
                         QString::number(generations), QStringLiteral("-o"), out, programPath});
        QVERIFY2(f.exitCode == 0, f.err.constData());

        ScriptedDialog dialog;
        dialog.confirmFile(programPath);
        RecordingMessageBoxes messages;
        SeededRandomSource random(1);
        // A real window driven with scripted dialogs: confirmFile makes LoadProg open programPath,
        // and RecordingMessageBoxes captures any message box instead of showing it.
        Ortix window(dialog, messages, nullptr, &random);
        window.Form_Load();
        window.LoadProg->trigger();
        // Grabbed right after loading, before any Run, this is the reference for the animation's
        // first frame.
        const QImage home = windowView(window);
        // Each generation's pass ends before the next is chosen.
        for (int g = 0; g < generations; ++g) {
            window.Run->trigger();
            // Run starts a pass that proceeds while the event loop turns. QTRY polls until
            // lsystem() reports no pass under way, waiting up to 60 s, before the next Run or the
            // final grab.
            QTRY_VERIFY_WITH_TIMEOUT(!window.lsystem().passUnderWay(), 60000);
        }
        // An empty list means the window raised no error or warning during the runs.
        QVERIFY(messages.shown.isEmpty());
        const QImage finished = windowView(window);

        const Frames decoded = decode(out);
        // The count must match --frames exactly; e.g. 25 at 10 fps for the snowflake rows.
        QCOMPARE(decoded.images.size(), frames);
        QCOMPARE(decoded.images.first().size(), QSize(639, 471));
        // The empty canvas with only the arrow, at the origin.
        const QRect arrow = drawnArea(decoded.images.first());
        QVERIFY(!arrow.isNull());
        // The arrow's drawn area must fit in this fixed box, which is 22x21 pixels. The message
        // prints where it was found.
        QVERIFY2(QRect(QPoint(310, 406), QPoint(331, 426)).contains(arrow),
                 qPrintable(QStringLiteral("arrow at %1,%2 %3x%4")
                                .arg(arrow.x())
                                .arg(arrow.y())
                                .arg(arrow.width())
                                .arg(arrow.height())));
        QCOMPARE(differingPixels(decoded.images.first(), home), 0);
        QCOMPARE(differingPixels(decoded.images.last(), finished), 0);
        // The walk in between: the drawing grows frame by frame.
        const int middle = frames / 2;
        QVERIFY(differingPixels(decoded.images[middle], home) > 0);
        QVERIFY(differingPixels(decoded.images[middle], finished) > 0);

        QCOMPARE(decoded.durationsMs.last(), 2000);
        // Integer division gives the nominal step: 33 ms at 30 fps, 100 at 10, 50 at 20. The 10 ms
        // tolerance covers GIF's hundredths, where 33 can only be stored as 30 or 40.
        const int pace = 1000 / fps;
        // The last frame is left out here because it was checked above to hold for 2000 ms.
        for (int i = 0; i + 1 < frames; ++i)
            QVERIFY2(std::abs(decoded.durationsMs[i] - pace) <= 10,
                     qPrintable(QString::number(decoded.durationsMs[i])));
        if (format == QLatin1String("gif") && generations == 1) {
            // Every colour of the palette, exactly.
            QSet<QRgb> palette;
            // Builds the 16 palette colours; contains() then requires every one of them to appear
            // in the window's picture.
            for (int i = 0; i < 16; ++i) palette.insert(PaletteColor(i).rgb());
            QVERIFY(colours(finished).contains(palette));
            // Equal sets mean the GIF's palette kept every window colour exactly and added none.
            QCOMPARE(colours(decoded.images.last()), colours(finished));
        }
    }

    // With --passes every generation's pass is walked in turn, each from its own first frame.
    void animationOfEveryPass() {
        const QString programPath =
            writeProgram(QStringLiteral("snowflake.orx"), example("koch-snowflake-run.orx"));
        const QString out = path(QStringLiteral("passes.webp"));
        const Finished f =
            runRenderer({QStringLiteral("--animate"), QStringLiteral("--passes"),
                         QStringLiteral("--frames"), QStringLiteral("10"), QStringLiteral("-n"),
                         QStringLiteral("3"), QStringLiteral("-o"), out, programPath});
        QVERIFY2(f.exitCode == 0, f.err.constData());
        const Frames decoded = decode(out);
        // Three generations at 10 frames each: the passes are concatenated, so pass p starts at
        // index 10*p.
        QCOMPARE(decoded.images.size(), 30);
        // Each pass starts again from the empty canvas.
        for (int pass : {1, 2})
            QCOMPARE(differingPixels(decoded.images[10 * pass], decoded.images[0]), 0);
        // Frames 9 and 19 are the last of the first and second passes; they must differ, so each
        // pass draws a different generation.
        QVERIFY(differingPixels(decoded.images[9], decoded.images[19]) > 0);
        QCOMPARE(decoded.durationsMs.last(), 2000);
    }

    // More colours than a palette holds (smoothed edges at twice the size): the GIF keeps the
    // picture close to the lossless WebP of the same command.
    void gifQuantised() {
        const QString programPath =
            writeProgram(QStringLiteral("plant.orx"), example("flowering-plant-run.orx"));
        // Shared by both runs, so the two files differ only in their container: same seed, same 12
        // frames, antialiasing and scale 2.
        const QStringList common{QStringLiteral("--animate"), QStringLiteral("--frames"),
                                 QStringLiteral("12"),        QStringLiteral("--antialias"),
                                 QStringLiteral("--scale"),   QStringLiteral("2"),
                                 QStringLiteral("--seed"),    QStringLiteral("4"),
                                 QStringLiteral("-n"),        QStringLiteral("3")};
        const QString gif = path(QStringLiteral("smooth.gif"));
        const QString webp = path(QStringLiteral("smooth.webp"));
        Finished f = runRenderer(common + QStringList{QStringLiteral("-o"), gif, programPath});
        QVERIFY2(f.exitCode == 0, f.err.constData());
        f = runRenderer(common + QStringList{QStringLiteral("-o"), webp, programPath});
        QVERIFY2(f.exitCode == 0, f.err.constData());
        const Frames quantised = decode(gif);
        const Frames exact = decode(webp);
        QCOMPARE(quantised.images.size(), 12);
        QCOMPARE(exact.images.size(), 12);
        const QImage& a = quantised.images.last();
        const QImage& b = exact.images.last();
        // Twice the default 639x471.
        QCOMPARE(a.size(), QSize(1278, 942));
        // A GIF frame holds at most 256 colours, so more than 256 in the lossless WebP means the
        // GIF must have reduced colours.
        QVERIFY(colours(b).size() > 256);
        double error = 0;
        int worst = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                // d sums the three channel differences, so it ranges from 0 to 765.
                const int d = std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                              std::abs(qBlue(p) - qBlue(q));
                error += d;
                worst = std::max(worst, d);
            }
        // Mean of d over all pixels: below 2.0 means, on average, less than 2 levels of difference
        // summed over the three channels. Worst below 150 bounds any single pixel.
        error /= double(a.width()) * a.height();
        QVERIFY2(error < 2.0, qPrintable(QString::number(error)));
        QVERIFY2(worst < 150, qPrintable(QString::number(worst)));
    }

    // The PDF, rasterised by poppler at 96 pixels to the inch, is the PNG up to how the two
    // rasterisers smooth and round the edges: the same page size, the same drawn area, and
    // little difference once both are softened.
    void pdfMatchesPng_data() {
        QTest::addColumn<QByteArray>("program");
        QTest::addColumn<QStringList>("options");

        QTest::newRow("koch snowflake, 4 Run")
            << example("koch-snowflake-run.orx") << QStringList{QStringLiteral("-n"), "4"};
        QTest::newRow("flowering plant, 3 Run, seed 7")
            << example("flowering-plant-run.orx")
            << QStringList{QStringLiteral("-n"), "3", QStringLiteral("--seed"), "7"};
        // --fit with --size 300x200 gives a page other than the default, so the size comparison
        // below covers a non-default page too.
        QTest::newRow("bush, 4 RunStep, fitted into 300x200")
            << example("bush-runstep.orx")
            << QStringList{QStringLiteral("--runstep"), QStringLiteral("-n"),     "4",
                           QStringLiteral("--fit"),     QStringLiteral("--size"), "300x200"};
        QTest::newRow("dotted lines and widths")
            << programText("45", "60", "pFRF+tFTF+F") << QStringList{};
    }
    void pdfMatchesPng() {
        QFETCH(QByteArray, program);
        QFETCH(QStringList, options);
        const QString programPath = writeProgram(QStringLiteral("page.orx"), program);
        const QString png = path(QStringLiteral("page.png"));
        const QString pdf = path(QStringLiteral("page.pdf"));
        Finished f = runRenderer(options + QStringList{QStringLiteral("-o"), png, programPath});
        QVERIFY2(f.exitCode == 0, f.err.constData());
        f = runRenderer(options + QStringList{QStringLiteral("-o"), pdf, programPath});
        QVERIFY2(f.exitCode == 0, f.err.constData());
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Reading the first five bytes checks the file is a PDF at all before pdftoppm is run on
        // it.
        QVERIFY(file.read(5) == "%PDF-");

        QProcess poppler;
        // With -singlefile pdftoppm writes the one page to the given prefix plus ".png", which is
        // why poppler.png is read below. pdftoppm must be on the PATH: if it cannot start,
        // waitForFinished returns false and the check fails.
        poppler.start(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"),
                       QStringLiteral("-singlefile"), pdf, path(QStringLiteral("poppler"))});
        QVERIFY2(poppler.waitForFinished(60000) && poppler.exitCode() == 0,
                 poppler.readAllStandardError().constData());
        const QImage raster(path(QStringLiteral("poppler.png")));
        const QImage picture(png);
        // At 96 pixels to the inch the page must come out exactly the PNG's size.
        QCOMPARE(raster.size(), picture.size());
        const QRect drawn = drawnArea(picture);
        const QRect rasterDrawn = drawnArea(raster);
        QVERIFY(!drawn.isNull());
        // Each corner of the drawn area may move by at most 2 pixels in x plus y combined between
        // the two rasterisers.
        QVERIFY2((drawn.topLeft() - rasterDrawn.topLeft()).manhattanLength() <= 2 &&
                     (drawn.bottomRight() - rasterDrawn.bottomRight()).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(rasterDrawn.x())
                                .arg(rasterDrawn.y())
                                .arg(rasterDrawn.width())
                                .arg(rasterDrawn.height())));
        const double difference = blurredDifference(picture, raster);
        // Mean blurred difference per channel must stay below 7 of 255.
        QVERIFY2(difference < 7.0, qPrintable(QString::number(difference)));
    }

    // --scale 2: the picture twice as large, every line twice as long and twice as wide.
    void scaleDoubles_data() {
        QTest::addColumn<QByteArray>("axiom");
        // Widths 1, 3 and 10 are those the three axioms draw at scale 1; the checks below double
        // them.
        QTest::addColumn<int>("width");  // of the line at scale 1

        QTest::newRow("thin line") << QByteArray("F") << 1;
        QTest::newRow("line of width 3") << QByteArray("RF") << 3;
        QTest::newRow("line of width 10") << QByteArray("TF") << 10;
    }
    void scaleDoubles() {
        QFETCH(QByteArray, axiom);
        QFETCH(int, width);
        // A horizontal line 100 pixels long to the right of the origin.
        const QString programPath =
            writeProgram(QStringLiteral("line.orx"), programText("90", "100", "+" + axiom));
        // Index 0 holds the scale-1 picture and index 1 the scale-2 picture, through images[scale
        // - 1].
        QImage images[2];
        for (int scale : {1, 2}) {
            const QString out = path(QStringLiteral("line%1.png").arg(scale));
            const Finished f = runRenderer({QStringLiteral("--scale"), QString::number(scale),
                                            QStringLiteral("-o"), out, programPath});
            QVERIFY2(f.exitCode == 0, f.err.constData());
            images[scale - 1] = QImage(out);
        }
        QCOMPARE(images[0].size(), QSize(639, 471));
        QCOMPARE(images[1].size(), QSize(1278, 942));
        const QRect plain = drawnArea(images[0]);
        const QRect doubled = drawnArea(images[1]);
        // Round caps add up to half the width at each end.
        QVERIFY(plain.width() >= 100 && plain.width() <= 101 + width);
        QCOMPARE(plain.height(), width);
        QCOMPARE(doubled.height(), 2 * width);
        // Width and centre may be off by 2 after doubling, allowing for each scale rounding its
        // pixels separately.
        QVERIFY(std::abs(doubled.width() - 2 * plain.width()) <= 2);
        QVERIFY(std::abs(doubled.center().x() - 2 * plain.center().x()) <= 2);
        QVERIFY(std::abs(doubled.center().y() - 2 * plain.center().y()) <= 2);
    }

    // The vector outputs grow with --scale too: the PDF's page and the SVG's view box.
    void scaledPages() {
        const QString programPath =
            writeProgram(QStringLiteral("snowflake.orx"), example("koch-snowflake-run.orx"));
        const QStringList options{QStringLiteral("-n"), QStringLiteral("3"),
                                  QStringLiteral("--scale"), QStringLiteral("2")};
        const QString png = path(QStringLiteral("scaled.png"));
        const QString pdf = path(QStringLiteral("scaled.pdf"));
        const QString svg = path(QStringLiteral("scaled.svg"));
        // Three runs with the same options; only the extension of -o selects the output kind.
        for (const QString& out : {png, pdf, svg}) {
            const Finished f =
                runRenderer(options + QStringList{QStringLiteral("-o"), out, programPath});
            QVERIFY2(f.exitCode == 0, f.err.constData());
        }
        QProcess poppler;
        poppler.start(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"),
                       QStringLiteral("-singlefile"), pdf, path(QStringLiteral("scaledpage"))});
        QVERIFY(poppler.waitForFinished(60000) && poppler.exitCode() == 0);
        const QImage page(path(QStringLiteral("scaledpage.png")));
        // A page rasterised at 96 pixels to the inch must match the scale-2 PNG's 1278x942, so the
        // PDF page also doubled.
        QCOMPARE(page.size(), QSize(1278, 942));
        const double difference = blurredDifference(QImage(png), page);
        QVERIFY2(difference < 7.0, qPrintable(QString::number(difference)));
        QFile file(svg);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The SVG text must carry the doubled view box literally.
        QVERIFY(file.readAll().contains("viewBox=\"0 0 1278 942\""));
    }

    // --antialias smooths edges: colours between the line's and the paper's appear.
    void antialiasSmooths() {
        const QString programPath =
            writeProgram(QStringLiteral("slant.orx"), programText("30", "100", "+RF"));
        const QString plain = path(QStringLiteral("plain.png"));
        const QString smooth = path(QStringLiteral("smooth.png"));
        Finished f = runRenderer({QStringLiteral("-o"), plain, programPath});
        QVERIFY2(f.exitCode == 0, f.err.constData());
        f = runRenderer({QStringLiteral("--antialias"), QStringLiteral("-o"), smooth, programPath});
        QVERIFY2(f.exitCode == 0, f.err.constData());
        // Without --antialias the slanted line leaves only the paper and line colours: exactly 2.
        QCOMPARE(colours(QImage(plain)).size(), 2);
        QVERIFY(colours(QImage(smooth)).size() > 10);
        // Antialiasing must not change the picture's size, unlike --scale.
        QCOMPARE(QImage(smooth).size(), QSize(639, 471));
    }

    void badValues_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");

        // A relative name, written into the temporary directory by badValues() before each row
        // runs.
        const QString good = QStringLiteral("good.orx");
        // Builds --animate, then the row's extra options, then -o with the output name and the
        // program.
        const auto animate = [&](const QString& out, const QStringList& more) {
            return QStringList{QStringLiteral("--animate")} + more +
                   QStringList{QStringLiteral("-o"), out, good};
        };
        QTest::newRow("zero frames")
            << animate(QStringLiteral("bad.webp"), {QStringLiteral("--frames"), "0"})
            << "ortix-render: --frames takes a whole number 1..10000, not '0'.";
        QTest::newRow("unknown extension with --animate")
            << animate(QStringLiteral("bad.png"), {})
            << "ortix-render: an animation's file must end in .webp or .gif: 'bad.png'.";
        QTest::newRow("scale 9") << QStringList{QStringLiteral("--scale"), "9",
                                                QStringLiteral("-o"), QStringLiteral("bad.png"),
                                                good}
                                 << "ortix-render: --scale takes a whole number 1..8, not '9'.";
        QTest::newRow("scale 0") << QStringList{QStringLiteral("--scale"), "0",
                                                QStringLiteral("-o"), QStringLiteral("bad.pdf"),
                                                good}
                                 << "ortix-render: --scale takes a whole number 1..8, not '0'.";
        // 3000x10 at scale 8 is 24000x80; the longer side breaks the 16384-pixel limit the message
        // names.
        QTest::newRow("scale beyond the largest picture")
            << QStringList{QStringLiteral("--scale"),
                           "8",
                           QStringLiteral("--size"),
                           "3000x10",
                           QStringLiteral("-o"),
                           QStringLiteral("bad.png"),
                           good}
            << "ortix-render: --scale 8 makes the picture 24000x80: at most 16384 pixels a side.";
        QTest::newRow("no threads")
            << QStringList{QStringLiteral("--threads"), "0", QStringLiteral("-o"),
                           QStringLiteral("bad.png"), good}
            << "ortix-render: --threads takes a whole number 1..256, not '0'.";
        QTest::newRow("zero frames a second")
            << animate(QStringLiteral("bad.gif"), {QStringLiteral("--fps"), "0"})
            << "ortix-render: --fps takes a number above 0 and at most 100, not '0'.";
        QTest::newRow("animation without --animate")
            << QStringList{QStringLiteral("-o"), QStringLiteral("bad.gif"), good}
            << "ortix-render: 'bad.gif' is an animation: add --animate.";
        QTest::newRow("--frames without --animate")
            << QStringList{QStringLiteral("--frames"), "10", QStringLiteral("-o"),
                           QStringLiteral("bad.png"), good}
            << "ortix-render: --frames needs --animate.";
        QTest::newRow("--animate with --fit")
            << animate(QStringLiteral("bad.webp"), {QStringLiteral("--fit")})
            << "ortix-render: --animate and --fit cannot be used together.";
    }
    void badValues() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        // Written before each row, so a refusal can only come from the options and never from a
        // missing program.
        QVERIFY(!writeProgram(QStringLiteral("good.orx"), programText("90", "10", "F")).isEmpty());
        const QStringList leftovers{QStringLiteral("bad*")};
        QDir dir(m_dir.path());
        // The temporary directory is passed with the arguments so the relative names good.orx and
        // bad.* are resolved there, which is where the leftover check below looks.
        const Finished f = runRenderer(arguments, m_dir.path());
        QVERIFY2(f.err.contains(message.toUtf8()), f.err.constData());
        // Each refusal must exit with 2, print nothing on standard output, and leave no bad* file,
        // hidden or not.
        QCOMPARE(f.exitCode, 2);
        QVERIFY(f.out.isEmpty());
        QCOMPARE(dir.entryList(leftovers, QDir::Files | QDir::Hidden), QStringList());
    }

    void helpListsOutputs() {
        const Finished f = runRenderer({QStringLiteral("--help")});
        QCOMPARE(f.exitCode, 0);
        // Each string must appear in the help text on standard output, and the failure message
        // names the missing one.
        for (const char* option : {"--animate", "--frames <N>", "--fps <F>", "--passes",
                                   "--scale <K>", "--antialias", ".pdf", ".webp", ".gif"})
            QVERIFY2(f.out.contains(option), option);
    }
};

// Builds main() for the test: it creates an application object, which Ortix widgets and grab()
// require, and runs every private slot.
QTEST_MAIN(TestRenderOutputs)
#include "test_render_outputs.moc"
