// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/ortix.h"
#include "platform/canvas.h"
#include "platform/randomsource.h"
#include "platform/svgwriter.h"
#include "render/pdfwriter.h"
#include "tests/render/renderrun.h"
#include "tests/support/scripted.h"

#include <QtTest>

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <optional>

using namespace ortix;
using namespace ortix::test;

namespace {

// One drawing element of an SVG with the presentation attributes it inherits.
struct SvgShape {
    // The element's local name, or "polyline" for each segment taken from a path.
    QString kind;
    // The element's own attributes over those of every ancestor; a name set lower in the tree
    // replaces the inherited value.
    QMap<QString, QString> attributes;
};

// The lines of a path's data made of moves and lines in absolute coordinates ("M x y x y ...";
// a pair after another is a line to it).
QList<QList<QPointF>> pathLines(const QString& data) {
    // Each "M" opens a new line, and the number pairs after it are appended to that line.
    QList<QList<QPointF>> lines;
    QString spaced = data;
    // Spaces around each M and commas turned into spaces let one split read any mix. For example,
    // "M1,2 3,4M5,6" becomes the lines [(1,2),(3,4)] and [(5,6)].
    spaced.replace(QLatin1Char('M'), QStringLiteral(" M "))
        .replace(QLatin1Char(','), QLatin1Char(' '));
    const QStringList words = spaced.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < words.size();) {
        if (words[i] == QLatin1String("M")) {
            lines.append(QList<QPointF>());
            ++i;
            continue;
        }
        // A number before any M, or a lone number at the end, gives a warning and an empty result,
        // so the caller finds no segments and its counts fail.
        if (lines.isEmpty() || i + 1 >= words.size()) {
            qWarning("unexpected path data %s", qPrintable(data));
            return {};
        }
        lines.last().append(QPointF(words[i].toDouble(), words[i + 1].toDouble()));
        i += 2;
    }
    return lines;
}

// The shapes (polyline, circle, ellipse, rect, image) of an SVG, in document order; each
// segment of a path is a polyline of two points. Every group
// must have the identity transform, so the shapes' coordinates are the canvas's.
QList<SvgShape> svgShapes(const QByteArray& svg) {
    // Shapes found so far, in document order.
    QList<SvgShape> shapes;
    // A stack of inherited attribute maps. It starts with one empty map, so the root element also
    // has a parent to copy from.
    QList<QMap<QString, QString>> inherited{{}};
    QXmlStreamReader xml(svg);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            // Starts from the innermost open element's attributes, so the element's own attributes
            // override what it inherits.
            QMap<QString, QString> attributes = inherited.last();
            for (const QXmlStreamAttribute& a : xml.attributes())
                attributes[a.name().toString()] = a.value().toString();
            const QString kind = xml.name().toString();
            // A group only produces a warning. Since "matrix(1,0,0,1,0,0)" is compared as exact
            // text, any other spelling of the identity also warns.
            if (kind == QLatin1String("g")) {
                const QString transform = attributes.value(QStringLiteral("transform"));
                if (!transform.isEmpty() && transform != QLatin1String("matrix(1,0,0,1,0,0)"))
                    qWarning("unexpected transform %s", qPrintable(transform));
            }
            if (kind == QLatin1String("path")) {
                // Every segment of the path's lines, as a polyline of its two ends.
                for (const QList<QPointF>& line : pathLines(attributes.value(QStringLiteral("d"))))
                    for (qsizetype i = 1; i < line.size(); ++i) {
                        // Each segment carries all of the path's attributes, d included, plus a
                        // points value that polylinePoints can read.
                        QMap<QString, QString> segment = attributes;
                        // Written as "x1,y1 x2,y2", the same form a polyline's points attribute
                        // has.
                        segment[QStringLiteral("points")] = QStringLiteral("%1,%2 %3,%4")
                                                                .arg(line[i - 1].x())
                                                                .arg(line[i - 1].y())
                                                                .arg(line[i].x())
                                                                .arg(line[i].y());
                        shapes.append({QStringLiteral("polyline"), segment});
                    }
            }
            // Other elements, such as svg, title or g, are not shapes. They still pass their
            // attributes on to their children.
            if (kind == QLatin1String("polyline") || kind == QLatin1String("circle") ||
                kind == QLatin1String("ellipse") || kind == QLatin1String("rect") ||
                kind == QLatin1String("image"))
                shapes.append({kind, attributes});
            // Pushed for every start element, shape or not, so each end element below pops exactly
            // the map its start element pushed.
            inherited.append(attributes);
        } else if (xml.isEndElement()) {
            inherited.removeLast();
        }
    }
    // A parse error only produces a warning. The shapes read before it are returned, and the
    // caller's counts decide the result.
    if (xml.hasError()) qWarning("SVG does not parse: %s", qPrintable(xml.errorString()));
    return shapes;
}

QList<QPointF> polylinePoints(const SvgShape& shape) {
    QList<QPointF> points;
    const QStringList pairs = shape.attributes.value(QStringLiteral("points"))
                                  .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& pair : pairs) {
        const QStringList xy = pair.split(QLatin1Char(','));
        points.append(QPointF(xy.value(0).toDouble(), xy.value(1).toDouble()));
    }
    return points;
}

// A missing or non-numeric attribute reads as 0.0.
double attribute(const SvgShape& shape, const char* name) {
    return shape.attributes.value(QLatin1String(name)).toDouble();
}

// A program whose every generation is four times the one before: "A" grows to 4^n symbols and
// draws nothing, so only the memory limits stop it.
// Every expansion holds an "H", so it cannot be drawn by expansion either.
const QByteArray kGrowing = "90\n\r1\n\rA\n\rHAAAA\n\r\n\r\r\n";
// Ten RunStep generations of a Koch curve: 5^10 = 9,765,625 lines, small enough to stay inside
// the image.
const QByteArray kTenMillionLines = "90\n\r0.01\n\rF\n\rF=F+F-F-F+F\n\r\n\r\r\n";
// Written where the output will go before each limited run. After a failing run the file must
// still hold these bytes.
const QByteArray kOldOutput = "the file that was there";

// 1 GiB, the address-space, data-size and control-group limit used below.
constexpr qint64 kGiB = 1024LL * 1024 * 1024;

// AddressSanitizer reserves terabytes of address space and keeps freed memory in quarantine:
// the memory limits are tried in the plain build only.
#if defined(ORTIX_SANITIZED)
constexpr bool kSanitized = true;
#else
// Rows and tests that depend on memory limits are left out when this is true.
constexpr bool kSanitized = false;
#endif

}  // namespace

// Every test function shares m_dir. Each writes its programs and outputs there under fixed names,
// so a later row overwrites an earlier row's files.
class TestRender : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // An absolute path inside the shared temporary folder.
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Returns the file's absolute name, or an empty string when it cannot be written in full.
    // Callers check for the empty string.
    QString writeProgram(const QString& name, const QByteArray& bytes) {
        QFile file(path(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
        return file.fileName();
    }

private Q_SLOTS:
    // Every test writes into m_dir, so a folder that cannot be made stops the whole run here.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // The renderer's PNG and BMP are the window's canvas, pixel for pixel, after the same
    // commands with the same random numbers.
    void matchesWindow_data() {
        QTest::addColumn<QByteArray>("program");
        QTest::addColumn<bool>("runStep");
        QTest::addColumn<int>("generations");
        // With seed -1 the window is given no source and the renderer no --seed. Both then draw
        // from their unseeded source.
        QTest::addColumn<int>("seed");  // -1: none, both use their unseeded source

        QTest::newRow("koch-snowflake-run, 4 Run")
            << example("koch-snowflake-run.orx") << false << 4 << -1;
        QTest::newRow("flowering-plant-run, 3 Run, seed 7")
            << example("flowering-plant-run.orx") << false << 3 << 7;
        QTest::newRow("flowering-plant-run, 4 Run, seed 2024")
            << example("flowering-plant-run.orx") << false << 4 << 2024;
        QTest::newRow("dragon-run, 10 Run") << example("dragon-run.orx") << false << 10 << -1;
        QTest::newRow("koch-island-runstep, 3 RunStep")
            << example("koch-island-runstep.orx") << true << 3 << -1;
        QTest::newRow("bush-runstep, 4 RunStep") << example("bush-runstep.orx") << true << 4 << -1;
        QTest::newRow("vine-arcs-run, 2 Run, seed 3")
            << example("vine-arcs-run.orx") << false << 2 << 3;
        QTest::newRow("vine-arcs-run, 4 Run, seed 11")
            << example("vine-arcs-run.orx") << false << 4 << 11;
        // Base halved, pen widths, line colours and flowers carried from pass to pass.
        QTest::newRow("state carried over passes, seed 5")
            << programText("30", "80", "RFA", "c2F[+Fu]tA[-Fg]") << false << 4 << 5;
        // "c" before any figure draws from the unseeded source's fixed start.
        QTest::newRow("random line colours without a seed")
            << programText("90", "40", "FA", "c+FA") << false << 5 << -1;
        // Lines end in CR LF here, unlike the LF CR that programText writes. The renderer must
        // read both the same way as the window does.
        QTest::newRow("program file with CR LF lines")
            << QByteArray("60\r\n12\r\nF--F--F\r\n\r\n\r\n\r\n") << false << 1 << -1;
    }
    // Drives the window exactly as a user would, then renders the same program with the
    // command-line renderer, and requires the two pictures to be identical.
    void matchesWindow() {
        QFETCH(QByteArray, program);
        QFETCH(bool, runStep);
        QFETCH(int, generations);
        QFETCH(int, seed);
        const QString programPath = writeProgram(QStringLiteral("program.orx"), program);
        QVERIFY(!programPath.isEmpty());

        // The scripted dialog answers the load command's file request with programPath.
        ScriptedDialog dialog;
        dialog.confirmFile(programPath);
        RecordingMessageBoxes messages;
        // A seeded source is made only when the row gives a seed. Otherwise nullptr lets the
        // window use its own unseeded source.
        std::optional<SeededRandomSource> random;
        if (seed >= 0) random.emplace(std::uint32_t(seed));
        Ortix window(dialog, messages, nullptr, random ? &*random : nullptr);
        // Form_Load runs before any command, as it would when the window opens.
        window.Form_Load();
        window.LoadProg->trigger();
        // Each generation's pass ends before the next is chosen.
        for (int g = 0; g < generations; ++g) {
            if (runStep)
                window.Command1->click();
            else
                window.Run->trigger();
            // QTRY_VERIFY_WITH_TIMEOUT processes events while it polls, for up to 60 s, so a pass
            // that moves forward through the event loop can finish before the next click.
            QTRY_VERIFY_WITH_TIMEOUT(!window.lsystem().passUnderWay(), 60000);
        }
        // A message box, such as a refusal or an error, would make the window's picture an unfair
        // expectation.
        QVERIFY(messages.shown.isEmpty());
        // copy() gives an image of its own, so nothing the canvas draws later can change the
        // expectation.
        const QImage expected = window.canvas().image().copy();
        // Two blank pictures would match trivially, so the window must have drawn something.
        QVERIFY2(!drawnArea(expected).isNull(), "the window drew nothing");

        // PNG and BMP are both lossless, so each must match the window's canvas exactly.
        for (const char* suffix : {"png", "bmp"}) {
            const QString out = path(QStringLiteral("window.") + QLatin1String(suffix));
            QStringList arguments{QStringLiteral("-n"), QString::number(generations),
                                  QStringLiteral("-o"), out, programPath};
            if (runStep) arguments.prepend(QStringLiteral("--runstep"));
            // The same number seeds the window's source above, so both draw the same random
            // figures.
            if (seed >= 0) arguments << QStringLiteral("--seed") << QString::number(seed);
            const Finished f = runRenderer(arguments);
            QVERIFY2(f.exitCode == 0, f.err.constData());
            const QImage actual(out);
            // The renderer's default size, the same size the window's canvas image has.
            QCOMPARE(actual.size(), QSize(639, 471));
            QCOMPARE(differingPixels(actual, expected), 0);
            // The renderer reports the final string length. It must equal the length the window
            // reached after the same number of generations.
            QVERIFY(f.out.contains("string length " +
                                   QByteArray::number(window.lsystem().CurrentString.size())));
        }
    }

    // The same seed gives the same flowers; another seed other dot colours.
    void seedFixesFigures() {
        const QString program =
            writeProgram(QStringLiteral("plant.orx"), example("flowering-plant-run.orx"));
        QImage images[3];
        // The first two runs share a seed and the third has a different one. The first pair must
        // match and the second pair must differ.
        const int seeds[3] = {7, 7, 8};
        for (int i = 0; i < 3; ++i) {
            const QString out = path(QStringLiteral("seed%1.png").arg(i));
            const Finished f =
                runRenderer({QStringLiteral("-n"), QStringLiteral("3"), QStringLiteral("--seed"),
                             QString::number(seeds[i]), QStringLiteral("-o"), out, program});
            QVERIFY2(f.exitCode == 0, f.err.constData());
            // A run that wrote no file gives a null image, and differingPixels then returns -1 for
            // the size mismatch.
            images[i] = QImage(out);
        }
        QCOMPARE(differingPixels(images[0], images[1]), 0);
        QVERIFY(differingPixels(images[0], images[2]) > 0);
    }

    // F+F+F+F+ with angle 90 and base 30: a square of four 30-pixel lines above and to the
    // left of the origin (320.5, 416), on a white background.
    void svgSquare() {
        // Angle 90, base 30, axiom F+F+F+F+ and no rules: four 30-pixel lines with a 90-degree
        // turn after each.
        const QString program =
            writeProgram(QStringLiteral("square.orx"), programText("90", "30", "F+F+F+F+"));
        const QString out = path(QStringLiteral("square.svg"));
        const Finished f = runRenderer({QStringLiteral("-o"), out, program});
        QVERIFY2(f.exitCode == 0, f.err.constData());
        // Eight symbols: four F and four +. Each F is one line.
        QVERIFY(f.out.contains("string length 8, 4 lines and 0 circles drawn"));

        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray svg = file.readAll();
        // The view box is the canvas size, so SVG coordinates are canvas pixels.
        QVERIFY(svg.contains("viewBox=\"0 0 639 471\""));
        const QList<SvgShape> shapes = svgShapes(svg);
        QList<SvgShape> lines;
        for (const SvgShape& s : shapes)
            if (s.kind == QLatin1String("polyline")) lines.append(s);
        // Each line of the square must come out as one two-point segment, whether the file writes
        // it as a polyline or as part of a path.
        QCOMPARE(lines.size(), 4);

        // From the origin the first F goes up 30 to (320.5, 386). Each + then turns it left, then
        // down, then right, back to the start.
        const QList<QPointF> corners{{320.5, 416}, {320.5, 386}, {290.5, 386}, {290.5, 416}};
        for (int i = 0; i < 4; ++i) {
            const QList<QPointF> points = polylinePoints(lines[i]);
            QCOMPARE(points.size(), 2);
            const QLineF line(points[0], points[1]);
            QVERIFY2(std::abs(line.length() - 30.0) < 1e-3,
                     qPrintable(QString::number(line.length())));
            // manhattanLength under 1e-3 allows only rounding in how the coordinates are written.
            QVERIFY((line.p1() - corners[i]).manhattanLength() < 1e-3);
            QVERIFY((line.p2() - corners[(i + 1) % 4]).manhattanLength() < 1e-3);
            QCOMPARE(lines[i].attributes.value(QStringLiteral("stroke")),
                     QStringLiteral("#000000"));
            QCOMPARE(attribute(lines[i], "stroke-width"), 1.0);
        }
        // The first shape is the background: a white rect over the whole 639x471 canvas.
        QCOMPARE(shapes.first().kind, QStringLiteral("rect"));
        QCOMPARE(shapes.first().attributes.value(QStringLiteral("fill")),
                 QStringLiteral("#ffffff"));
        QCOMPARE(attribute(shapes.first(), "width"), 639.0);
        QCOMPARE(attribute(shapes.first(), "height"), 471.0);
    }

    // A path with a hole (even-odd), a dashed line, a rectangle and an ellipse, painted through
    // a painter scaled by 2 into each vector writer and into a raster picture: the document,
    // rasterised by another program, is the raster picture up to the smoothing of edges; the
    // hole stays empty and every shape is at its place and size.
    void writersDrawLikeRaster_data() {
        QTest::addColumn<QString>("format");
        QTest::newRow("SVG (rsvg-convert)") << QStringLiteral("svg");
        QTest::newRow("PDF (pdftoppm)") << QStringLiteral("pdf");
    }
    // The same paint function feeds a raster image and a vector writer. An external program then
    // rasterises the vector file so the two can be compared pixel by pixel.
    void writersDrawLikeRaster() {
        QFETCH(QString, format);
        const QSize size(200, 160);
        // Shared by both targets, so any difference comes from the writer and the rasteriser, not
        // from the drawing.
        const auto paint = [](QPainter& p) {
            // The logical 100x80 drawing fills the 200x160 device. Every coordinate checked below
            // is a device coordinate, twice the logical one.
            p.scale(2, 2);
            p.fillRect(QRectF(0, 0, 100, 80), Qt::white);
            QPainterPath ring;
            // Under the odd-even rule the inner square, covered twice, is left unfilled and forms
            // the hole.
            ring.setFillRule(Qt::OddEvenFill);
            ring.addRect(10, 10, 40, 40);
            ring.addRect(20, 20, 20, 20);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::blue);
            p.drawPath(ring);
            // FlatCap keeps each dash to exactly its pattern length, so the gap sampled below is
            // not covered by caps.
            p.setPen(QPen(Qt::red, 2, Qt::DashLine, Qt::FlatCap));
            p.drawLine(QPointF(5, 65), QPointF(95, 65));
            p.setPen(QPen(Qt::darkGreen, 1));
            p.setBrush(Qt::yellow);
            p.drawEllipse(QRectF(60, 10, 30, 20));
        };
        QImage raster(size, QImage::Format_RGB32);
        {
            QPainter painter(&raster);
            // Antialiasing makes the raster's edges smooth like a rasteriser's. Only edge pixels
            // should then differ.
            painter.setRenderHint(QPainter::Antialiasing);
            paint(painter);
        }

        const QString out = path(QStringLiteral("shapes.") + format);
        const QString picture = path(QStringLiteral("shapes-raster.png"));
        // Removing an earlier row's picture means a rasteriser that writes nothing fails at the
        // size check instead of passing on a stale file.
        QFile::remove(picture);
        {
            QFile file(out);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Declared after file, so it is destroyed before the file closes. The painter ends
            // first of all, so the document is complete on disk before the rasteriser reads it.
            std::unique_ptr<QPaintDevice> writer;
            if (format == QLatin1String("svg"))
                writer = std::make_unique<SvgWriter>(file, size, QStringLiteral("shapes"),
                                                     QStringLiteral("shapes"));
            else
                writer = std::make_unique<PdfWriter>(file, size, QStringLiteral("shapes"));
            QPainter painter;
            QVERIFY(painter.begin(writer.get()));
            paint(painter);
            QVERIFY(painter.end());
        }
        QProcess rasteriser;
        // rsvg-convert writes picture directly. pdftoppm with -singlefile writes the given prefix
        // plus ".png", which is the same picture path.
        if (format == QLatin1String("svg"))
            rasteriser.start(QStringLiteral("rsvg-convert"), {QStringLiteral("-o"), picture, out});
        else
            rasteriser.start(
                QStringLiteral("pdftoppm"),
                {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"),
                 QStringLiteral("-singlefile"), out, path(QStringLiteral("shapes-raster"))});
        // A missing tool or a failed conversion fails here, with the tool's error output as the
        // message.
        QVERIFY2(rasteriser.waitForFinished(60000) && rasteriser.exitCode() == 0,
                 rasteriser.readAllStandardError().constData());
        // Converted to RGB32 so pixel values compare like the raster image's.
        const QImage document = rgb(QImage(picture));
        QCOMPARE(document.size(), size);

        // Pixels far apart in some channel: only along edges, smoothed differently.
        int far = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const QRgb a = raster.pixel(x, y), b = document.pixel(x, y);
                if (std::abs(qRed(a) - qRed(b)) > 96 || std::abs(qGreen(a) - qGreen(b)) > 96 ||
                    std::abs(qBlue(a) - qBlue(b)) > 96)
                    ++far;
            }
        // Fewer than one pixel in fifty: 200 * 160 / 50 = 640 pixels at most.
        QVERIFY2(far < size.width() * size.height() / 50, qPrintable(QString::number(far)));
        // The hole, the ring, the ellipse's inside, a dash and a gap between dashes.
        QCOMPARE(document.pixel(60, 60), qRgb(255, 255, 255));
        // Device (30, 60) is logical (15, 30), between the outer edge at 10 and the hole at 20, so
        // it is blue.
        QCOMPARE(document.pixel(30, 60), qRgb(0, 0, 255));
        // Device (150, 40) is logical (75, 20), the ellipse's centre (60 + 15, 10 + 10), so it is
        // filled yellow.
        QCOMPARE(document.pixel(150, 40), qRgb(255, 255, 0));
        // DashLine is 4 pen widths on and 2 off. At width 2 from x 5, a dash covers 5 to 13 and a
        // gap 13 to 17, so device x 14 (logical 7) is in a dash and x 30 (logical 15) is in the
        // gap.
        QCOMPARE(raster.pixel(14, 130), document.pixel(14, 130));
        QCOMPARE(raster.pixel(30, 130), document.pixel(30, 130));
        // The dash and gap samples must differ, or the two equalities above could both hold with
        // no dashes drawn.
        QVERIFY(raster.pixel(14, 130) != raster.pixel(30, 130));
    }

    // Each drawing operation reaches the SVG with its settings, and the mirror leaves the
    // raster image exactly as it is without one.
    void mirrorDrawsAlike_data() {
        QTest::addColumn<bool>("circle");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dotted");
        QTest::addColumn<bool>("filled");
        QTest::addColumn<float>("aspect");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("strokeWidth");
        QTest::addColumn<bool>("dashed");
        QTest::addColumn<QString>("fill");
        QTest::addColumn<QSizeF>("radii");

        QTest::newRow("thin line") << false << 1 << false << true << 1.0f << "polyline"
                                   << "1" << false << "none" << QSizeF();
        QTest::newRow("wide line") << false << 10 << false << true << 1.0f << "polyline"
                                   << "10" << false << "none" << QSizeF();
        QTest::newRow("dotted line") << false << 1 << true << true << 1.0f << "polyline"
                                     << "1" << true << "none" << QSizeF();
        QTest::newRow("dotted style at width 3 draws solid")
            << false << 3 << true << true << 1.0f << "polyline"
            << "3" << false << "none" << QSizeF();
        QTest::newRow("filled circle") << true << 1 << false << true << 1.0f << "circle"
                                       << "1" << false << "#0000ff" << QSizeF(9, 9);
        QTest::newRow("dotted filled circle") << true << 1 << true << true << 1.0f << "circle"
                                              << "1" << true << "#0000ff" << QSizeF(9, 9);
        QTest::newRow("open circle") << true << 5 << false << false << 1.0f << "circle"
                                     << "5" << false << "none" << QSizeF(9, 9);
        // A flat ellipse keeps the radius across and multiplies it by the aspect upright: 9 * 0.3
        // = 2.7. The upright row divides across instead: 9 / 3 = 3.
        QTest::newRow("flat ellipse, aspect 0.3") << true << 1 << false << true << 0.3f << "ellipse"
                                                  << "1" << false << "#0000ff" << QSizeF(9, 2.7);
        QTest::newRow("upright ellipse, aspect 3")
            << true << 1 << false << true << 3.0f << "ellipse"
            << "1" << false << "#0000ff" << QSizeF(3, 9);
    }
    // Draws one shape on a plain canvas and on one mirrored into an SVG writer. The mirror must
    // leave the raster untouched, and the SVG must carry the same settings.
    void mirrorDrawsAlike() {
        QFETCH(bool, circle);
        QFETCH(int, width);
        QFETCH(bool, dotted);
        QFETCH(bool, filled);
        QFETCH(float, aspect);
        QFETCH(QString, kind);
        QFETCH(QString, strokeWidth);
        QFETCH(bool, dashed);
        QFETCH(QString, fill);
        QFETCH(QSizeF, radii);

        // Both canvases have the same size, so their images can be compared pixel by pixel.
        Canvas plain(QSize(102, 82));
        Canvas mirrored(QSize(102, 82));
        QBuffer bytes;
        QVERIFY(bytes.open(QIODevice::WriteOnly));
        // The writer is sized to the mirrored canvas's inner size, so SVG coordinates are the
        // canvas's drawing coordinates.
        SvgWriter svg(bytes, mirrored.innerSize(), QString(), QString());
        QVERIFY(mirrored.setMirror(&svg));
        // Both canvases get identical calls in the same order. Only the mirror sets them apart.
        for (Canvas* canvas : {&plain, &mirrored}) {
            canvas->clear();
            canvas->setDrawWidth(qint16(width));
            canvas->setDrawStyle(dotted ? DrawStyle::Dotted : DrawStyle::Solid);
            canvas->setFillStyle(filled ? FillStyle::Solid : FillStyle::Transparent);
            canvas->setFillColor(QColor(0, 0, 255));
            if (circle)
                canvas->circle(50.0f, 40.0f, 9.0f, QColor(255, 0, 0), aspect);
            else
                canvas->line(10.0f, 20.0f, 90.5f, 60.0f, QColor(255, 0, 0));
        }
        // The mirror is detached before either picture or the bytes are read.
        mirrored.setMirror(nullptr);
        // Mirroring must not change a single raster pixel.
        QCOMPARE(differingPixels(mirrored.image(), plain.image()), 0);
        // A blank pair would pass the comparison above trivially.
        QVERIFY(!drawnArea(plain.image()).isNull());

        const QList<SvgShape> shapes = svgShapes(bytes.data());
        // Two shapes: the rect that the clear writes, and then the one drawn shape.
        QCOMPARE(shapes.size(), 2);
        QCOMPARE(shapes[0].kind, QStringLiteral("rect"));
        const SvgShape& shape = shapes[1];
        QCOMPARE(shape.kind, kind);
        QCOMPARE(shape.attributes.value(QStringLiteral("stroke")), QStringLiteral("#ff0000"));
        QCOMPARE(shape.attributes.value(QStringLiteral("stroke-width")), strokeWidth);
        // Only the dotted rows at width 1 carry a dash array. Per the row named for it, a dotted
        // style at width 3 draws solid.
        QCOMPARE(shape.attributes.contains(QStringLiteral("stroke-dasharray")), dashed);
        QCOMPARE(shape.attributes.value(QStringLiteral("fill")), fill);
        if (circle) {
            QCOMPARE(attribute(shape, "cx"), 50.0);
            QCOMPARE(attribute(shape, "cy"), 40.0);
            if (kind == QLatin1String("circle")) {
                // A circle's radius is compared exactly. The ellipse radii below come from a float
                // aspect, 0.3f, which is not exactly 0.3, so they get a tolerance.
                QCOMPARE(attribute(shape, "r"), radii.width());
            } else {
                QVERIFY(std::abs(attribute(shape, "rx") - radii.width()) < 1e-4);
                QVERIFY(std::abs(attribute(shape, "ry") - radii.height()) < 1e-4);
            }
        } else {
            // The half-pixel end, 90.5, must reach the SVG unrounded.
            QCOMPARE(polylinePoints(shape), (QList<QPointF>{{10, 20}, {90.5, 60}}));
        }
    }

    // Background colour and picture reach the SVG: each clear covers it with the colour and
    // draws the picture from the corner.
    void mirrorBackgrounds() {
        // The 62x42 canvas gives background rects of 60x40 in the checks below, the inner drawing
        // area.
        Canvas canvas(QSize(62, 42));
        QBuffer bytes;
        QVERIFY(bytes.open(QIODevice::WriteOnly));
        SvgWriter svg(bytes, canvas.innerSize(), QString(), QString());
        QVERIFY(canvas.setMirror(&svg));
        canvas.setBackgroundColor(QColor(0, 0, 128));
        QImage picture(20, 10, QImage::Format_RGB32);
        picture.fill(QColor(255, 255, 0));
        canvas.setBackgroundPicture(picture);
        // The clear covers the area with the colour and draws the picture from the corner.
        canvas.clear();
        canvas.showPicture(picture.scaled(30, 15));
        canvas.setMirror(nullptr);

        const QList<SvgShape> shapes = svgShapes(bytes.data());
        // Five shapes, in this order: three 60x40 rects of the background colour, the 20x10
        // picture at the corner after the second rect, and the shown picture last.
        QCOMPARE(shapes.size(), 5);
        const QStringList kinds{shapes[0].kind, shapes[1].kind, shapes[2].kind, shapes[3].kind,
                                shapes[4].kind};
        QCOMPARE(kinds, (QStringList{QStringLiteral("rect"), QStringLiteral("rect"),
                                     QStringLiteral("image"), QStringLiteral("rect"),
                                     QStringLiteral("image")}));
        for (int i : {0, 1, 3}) {
            QCOMPARE(shapes[i].attributes.value(QStringLiteral("fill")), QStringLiteral("#000080"));
            QCOMPARE(attribute(shapes[i], "width"), 60.0);
            QCOMPARE(attribute(shapes[i], "height"), 40.0);
        }
        QCOMPARE(attribute(shapes[2], "width"), 20.0);
        QCOMPARE(attribute(shapes[2], "height"), 10.0);
        QCOMPARE(attribute(shapes[4], "width"), 30.0);
        QCOMPARE(attribute(shapes[2], "x"), 0.0);
        QCOMPARE(attribute(shapes[2], "y"), 0.0);
        // (5, 5) lies within the 20x10 yellow background picture at the corner.
        QCOMPARE(canvas.image().pixel(5, 5), qRgb(255, 255, 0));
        QCOMPARE(canvas.image().pixel(50, 30), qRgb(0, 0, 128));
    }

    // A plant too large for the window: drawn as the window draws it, it runs off the image;
    // with --fit it lies inside, with a clear margin, and fills the image in one direction.
    void fitKeepsPlantInside_data() {
        QTest::addColumn<QByteArray>("program");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QSize>("size");

        QTest::newRow("bush, 5 RunStep")
            << example("bush-runstep.orx")
            << QStringList{QStringLiteral("--runstep"), QStringLiteral("-n"), QStringLiteral("5")}
            << QSize(639, 471);
        QTest::newRow("bush, 5 RunStep, 300x200")
            << example("bush-runstep.orx")
            << QStringList{QStringLiteral("--runstep"), QStringLiteral("-n"), QStringLiteral("5"),
                           QStringLiteral("--size"), QStringLiteral("300x200")}
            << QSize(300, 200);
        QTest::newRow("flowering plant, 6 Run")
            << example("flowering-plant-run.orx")
            << QStringList{QStringLiteral("-n"), QStringLiteral("6"), QStringLiteral("--seed"),
                           QStringLiteral("1")}
            << QSize(639, 471);
    }
    // Renders each plant three times: plain PNG, fitted PNG and fitted SVG. The plain run must
    // overflow, and both fitted runs must stay inside.
    void fitKeepsPlantInside() {
        QFETCH(QByteArray, program);
        QFETCH(QStringList, options);
        QFETCH(QSize, size);
        const QString programPath = writeProgram(QStringLiteral("large.orx"), program);
        // The whole image in pixels, used for the margin and the SVG containment checks.
        const QRect image(QPoint(0, 0), size);

        const QString plainOut = path(QStringLiteral("plain.png"));
        Finished f =
            runRenderer(options + QStringList{QStringLiteral("-o"), plainOut, programPath});
        QVERIFY2(f.exitCode == 0, f.err.constData());
        const QRect plain = drawnArea(QImage(plainOut));
        // A plain drawing that touches the top, left or right edge is taken to run off the image.
        // Without that, the fitted checks would prove nothing.
        QVERIFY2(plain.top() == 0 || plain.left() == 0 || plain.right() == size.width() - 1,
                 "the plant should not fit without --fit");

        const QString fitOut = path(QStringLiteral("fit.png"));
        f = runRenderer(options + QStringList{QStringLiteral("--fit"), QStringLiteral("-o"), fitOut,
                                              programPath});
        QVERIFY2(f.exitCode == 0, f.err.constData());
        const QImage fitted(fitOut);
        QCOMPARE(fitted.size(), size);
        const QRect drawn = drawnArea(fitted);
        // A margin of at least 4 pixels: for 300x200 the drawing must lie within x 4..295 and y
        // 4..195.
        QVERIFY(image.adjusted(4, 4, -4, -4).contains(drawn));
        // At least 85% in either direction: for 639x471 that is 400.35 rows or 543.15 columns.
        QVERIFY2(drawn.height() >= 0.85 * size.height() || drawn.width() >= 0.85 * size.width(),
                 "the fitted plant should fill the image");
        // Centred: the margins on opposite sides differ by little.
        QVERIFY(std::abs(drawn.left() - (size.width() - 1 - drawn.right())) <= 0.1 * size.width());
        QVERIFY(std::abs(drawn.top() - (size.height() - 1 - drawn.bottom())) <=
                0.1 * size.height());

        // The fitted SVG lies inside its view box too.
        const QString svgOut = path(QStringLiteral("fit.svg"));
        f = runRenderer(options + QStringList{QStringLiteral("--fit"), QStringLiteral("-o"), svgOut,
                                              programPath});
        QVERIFY2(f.exitCode == 0, f.err.constData());
        QFile file(svgOut);
        QVERIFY(file.open(QIODevice::ReadOnly));
        int lines = 0;
        for (const SvgShape& shape : svgShapes(file.readAll())) {
            if (shape.kind != QLatin1String("polyline")) continue;
            ++lines;
            // Every end point of every segment must lie within the view box, which is the image
            // rectangle.
            for (const QPointF& p : polylinePoints(shape)) QVERIFY(QRectF(image).contains(p));
        }
        // More than a thousand segments shows that the SVG really holds the plant and was parsed.
        QVERIFY(lines > 1000);
    }

    // The rows give each failure class its exit code: 1 for an unreadable program, 2 for a bad
    // command line, 3 for a generation that is refused, and 4 for an output that cannot be
    // written.
    void badInputs_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");

        // Relative names resolve in m_dir, the child's working folder in badInputs.
        const QString good = QStringLiteral("good.orx");
        const QString out = QStringLiteral("bad.png");
        QTest::newRow("missing program file")
            << QStringList{QStringLiteral("-o"), out, QStringLiteral("missing.orx")} << 1
            << "ortix-render: cannot read the program file 'missing.orx': no such file.";
        QTest::newRow("program file is a folder")
            << QStringList{QStringLiteral("-o"), out, QStringLiteral(".")} << 1
            << "ortix-render: cannot read the program file '.': it is a folder.";
        QTest::newRow("unknown option")
            << QStringList{QStringLiteral("--colour"), QStringLiteral("-o"), out, good} << 2
            << "ortix-render: Unknown option 'colour'.";
        QTest::newRow("no output file")
            << QStringList{good} << 2 << "ortix-render: no output file given (-o).";
        QTest::newRow("output format unknown")
            << QStringList{QStringLiteral("-o"), QStringLiteral("bad.tiff"), good} << 2
            << "ortix-render: the output file must end in .png, .bmp, .svg or .pdf";
        QTest::newRow("no program file") << QStringList{QStringLiteral("-o"), out} << 2
                                         << "ortix-render: no program file given.";
        QTest::newRow("two program files") << QStringList{QStringLiteral("-o"), out, good, good}
                                           << 2 << "ortix-render: one program file only, got 2.";
        QTest::newRow("generations not a number")
            << QStringList{QStringLiteral("-n"), QStringLiteral("many"), QStringLiteral("-o"), out,
                           good}
            << 2 << "ortix-render: -n takes a whole number of at least 1, not 'many'.";
        QTest::newRow("no generations")
            << QStringList{QStringLiteral("-n"), QStringLiteral("0"), QStringLiteral("-o"), out,
                           good}
            << 2 << "ortix-render: -n takes a whole number of at least 1, not '0'.";
        QTest::newRow("size without height")
            << QStringList{QStringLiteral("--size"), QStringLiteral("640"), QStringLiteral("-o"),
                           out, good}
            << 2 << "ortix-render: --size takes WIDTHxHEIGHT, each 1..16384 pixels, not '640'.";
        // Only the end of the message is compared, since err.contains accepts any prefix.
        QTest::newRow("size too large")
            << QStringList{QStringLiteral("--size"), QStringLiteral("20000x10"),
                           QStringLiteral("-o"), out, good}
            << 2 << "not '20000x10'.";
        QTest::newRow("negative seed")
            << QStringList{QStringLiteral("--seed"), QStringLiteral("-3"), QStringLiteral("-o"),
                           out, good}
            << 2 << "ortix-render: --seed takes a whole number 0..4294967295, not '-3'.";
        // huge.orx, written by badInputs, is refused at generation 3 for PNG and already at
        // generation 2 for SVG.
        QTest::newRow("generation refused")
            << QStringList{QStringLiteral("-n"), QStringLiteral("3"), QStringLiteral("-o"), out,
                           QStringLiteral("huge.orx")}
            << 3 << "ortix-render: generation 3 cannot be drawn by expansion: ";
        QTest::newRow("generation refused, SVG")
            << QStringList{QStringLiteral("-n"), QStringLiteral("2"), QStringLiteral("-o"),
                           QStringLiteral("bad.svg"), QStringLiteral("huge.orx")}
            << 3 << "ortix-render: generation 2 cannot be drawn by expansion: ";
        QTest::newRow("output folder missing")
            << QStringList{QStringLiteral("-o"), QStringLiteral("no-such-folder/bad.png"), good}
            << 4 << "ortix-render: cannot write the output file 'no-such-folder/bad.png'";
    }
    // Runs the renderer with bad arguments in m_dir and checks that it ends normally with the
    // row's code and message, prints nothing on standard output and leaves no file behind.
    void badInputs() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        // Written again for every row, so good.orx exists whatever an earlier row or test left.
        QVERIFY(!writeProgram(QStringLiteral("good.orx"), programText("90", "10", "F")).isEmpty());
        // Each generation multiplies the string by a million: the second is refused.
        QVERIFY(!writeProgram(QStringLiteral("huge.orx"),
                              programText("90", "10", "A", "H" + QByteArray(999, 'B'),
                                          QByteArray(1000, 'A')))
                     .isEmpty());
        // Outputs of every row are named bad*. Removing earlier ones first means the check at the
        // end sees only what this run left.
        const QStringList leftovers{QStringLiteral("bad*")};
        QDir dir(m_dir.path());
        for (const QString& name : dir.entryList(leftovers, QDir::Files | QDir::Hidden))
            dir.remove(name);

        QProcess process;
        process.setWorkingDirectory(m_dir.path());
        // Started directly in m_dir, so the rows' relative program and output names resolve there.
        process.start(QStringLiteral(ORTIX_RENDER_EXECUTABLE), arguments);
        QVERIFY(process.waitForFinished(120000));
        // A crash would also give some exit code. It must be a normal exit with the row's code.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        QVERIFY2(err.contains(message), qPrintable(err));
        QCOMPARE(process.exitCode(), exitCode);
        // A failing run writes nothing on standard output, not even a partial report.
        QVERIFY(process.readAllStandardOutput().isEmpty());
        // Neither the output nor a temporary file of it is left behind.
        QCOMPARE(dir.entryList(leftovers, QDir::Files | QDir::Hidden), QStringList());
    }

    // Help and the version go to standard output and end with status 0.
    void helpAndVersion_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QByteArrayList>("expected");
        QTest::newRow("--help") << QStringLiteral("--help")
                                << QByteArrayList{"Usage: ", "--runstep", "--fit", "--version"};
        QTest::newRow("-h") << QStringLiteral("-h") << QByteArrayList{"Usage: ", "--help"};
        QTest::newRow("--version")
            << QStringLiteral("--version") << QByteArrayList{"ortix-render " ORTIX_VERSION "\n"};
    }

    // Real runs under the limits a user or a system sets: a generation beyond them is refused
    // (exit 3) instead of aborting, a program file without an end is read up to the memory
    // budget (exit 1), large drawings stay within them, and an output beyond the file-size
    // limit fails as a write (exit 4) and leaves the old file as it was.
    void underLimits_data() {
        QTest::addColumn<QByteArray>("program");
        QTest::addColumn<QStringList>("arguments");  // before -o
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("resource");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");  // on standard error, or on standard output

        // Under AddressSanitizer these memory-limit rows are not added at all. The file-size rows
        // below still run.
        if (!kSanitized) {
            const QString refused =
                QStringLiteral("ortix-render: generation 17 cannot be drawn by expansion: ");
            // "A" grows to 4^17, about 17.2 billion symbols, far beyond the 1 GiB address space,
            // so the renderer must refuse with exit 3 instead of aborting.
            QTest::newRow("generation beyond the address space")
                << kGrowing << QStringList{QStringLiteral("-n"), QStringLiteral("17")}
                << QStringLiteral("out.png") << int(RLIMIT_AS) << kGiB << 3 << refused;
            QTest::newRow("generation beyond the data size")
                << kGrowing << QStringList{QStringLiteral("-n"), QStringLiteral("17")}
                << QStringLiteral("out.png") << int(RLIMIT_DATA) << kGiB << 3 << refused;
            // An empty program column makes underLimits read /dev/zero, which never ends. It must
            // be refused at the memory budget with exit 1.
            QTest::newRow("/dev/zero as the program file")
                << QByteArray() << QStringList() << QStringLiteral("out.png") << int(RLIMIT_AS)
                << kGiB << 1
                << "ortix-render: cannot read the program file '/dev/zero': it is larger than the "
                   "memory allows.";
            const QStringList tenMillion{QStringLiteral("--runstep"), QStringLiteral("-n"),
                                         QStringLiteral("10")};
            // F becomes F+F-F-F+F, so the length grows as 2 * 5^n - 1. For n = 10 that is 2 *
            // 9765625 - 1 = 19531249 symbols and 9765625 lines, all within 1 GiB.
            QTest::newRow("SVG of ten million lines")
                << kTenMillionLines << tenMillion << QStringLiteral("out.svg") << int(RLIMIT_AS)
                << kGiB << 0 << "string length 19531249, 9765625 lines and 0 circles drawn";
            QTest::newRow("fitted SVG of ten million lines")
                << kTenMillionLines << tenMillion + QStringList{QStringLiteral("--fit")}
                << QStringLiteral("out.svg") << int(RLIMIT_AS) << kGiB << 0
                << "string length 19531249, 9765625 lines and 0 circles drawn";
        }
        // Fourteen dragon generations at 4000x4000 give an output well beyond the 64 KiB file-size
        // limit used below.
        const QStringList large{QStringLiteral("-n"), QStringLiteral("14"),
                                QStringLiteral("--size"), QStringLiteral("4000x4000")};
        // The write must fail as a write, with exit 4 and the "File too large" message, not as a
        // kill.
        QTest::newRow("SVG beyond the file-size limit")
            << example("dragon-run.orx") << large << QStringLiteral("out.svg") << int(RLIMIT_FSIZE)
            << qint64(64 * 1024) << 4
            << "ortix-render: cannot write the output file 'out.svg': File too large.";
        QTest::newRow("PNG beyond the file-size limit")
            << example("dragon-run.orx") << large << QStringLiteral("out.png") << int(RLIMIT_FSIZE)
            << qint64(64 * 1024) << 4
            << "ortix-render: cannot write the output file 'out.png': File too large.";
    }
    // Runs the renderer in a fresh folder under one resource limit. It checks the exit code and
    // message, that the old output survives any failure, and that no other out* file remains.
    void underLimits() {
        QFETCH(QByteArray, program);
        QFETCH(QStringList, arguments);
        QFETCH(QString, output);
        QFETCH(int, resource);
        QFETCH(qint64, limit);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        // A folder per row, so the out* listing and the old output belong only to this row.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString programPath =
            program.isEmpty() ? QStringLiteral("/dev/zero") : dir.filePath(QStringLiteral("p.orx"));
        if (!program.isEmpty()) QVERIFY(writeBytes(programPath, program));
        // The old output is in place before the run, so a failure must leave these exact bytes.
        QVERIFY(writeBytes(dir.filePath(output), kOldOutput));

        const Finished f = runLimited(
            dir.path(), arguments + QStringList{QStringLiteral("-o"), output, programPath},
            resource, limit);
        QVERIFY2(f.exitCode == exitCode, f.err.constData());
        // A successful run reports on standard output, a failing one on standard error.
        QVERIFY2((exitCode == 0 ? f.out : f.err).contains(message.toUtf8()),
                 (f.out + f.err).constData());
        // The old output stays unless a new one was written; no temporary file is left.
        QDir folder(dir.path());
        // Exactly one out* file: any temporary file beside the output would also match and fail
        // this.
        QCOMPARE(folder.entryList({QStringLiteral("out*")}, QDir::Files | QDir::Hidden),
                 QStringList{output});
        if (exitCode != 0) QCOMPARE(fileBytes(dir.filePath(output)), kOldOutput);
        if (exitCode == 0 && output.endsWith(QLatin1String(".svg"))) {
            // A few bytes a line: consecutive lines share their points.
            const qint64 size = QFileInfo(dir.filePath(output)).size();
            // Under 20 bytes a line on average: 20 * 9765625 = 195,312,500 bytes at most.
            QVERIFY2(size < 20 * 9765625, qPrintable(QString::number(size)));
        }
    }

    // An output to a full disk (a small tmpfs mounted over a folder) fails, and the old file
    // stays whole.
    void fullDisk_data() {
        QTest::addColumn<QString>("output");
        QTest::newRow("SVG") << QStringLiteral("out.svg");
        QTest::newRow("PNG") << QStringLiteral("out.png");
        QTest::newRow("BMP") << QStringLiteral("out.bmp");
    }
    // Needs the right to mount. It writes into a 64 KiB tmpfs that already holds the old output,
    // and expects exit 4 with "No space left on device" and the old bytes untouched.
    void fullDisk() {
        QFETCH(QString, output);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString full = dir.filePath(QStringLiteral("full"));
        QVERIFY(QDir().mkpath(full));
        // Mounting usually needs root. Without it the test is skipped, not failed.
        if (mount("tmpfs", QFile::encodeName(full).constData(), "tmpfs", 0, "size=64k") != 0)
            QSKIP(
                "a small file system cannot be mounted here (the file-size limit rows of "
                "underLimits cover the failing write)");
        // The scope guard unmounts on every way out, including an early return from a failed
        // QVERIFY, so the temporary folder can be removed.
        const auto unmount = qScopeGuard([&] { umount(QFile::encodeName(full).constData()); });
        const QString programPath = dir.filePath(QStringLiteral("dragon.orx"));
        QVERIFY(writeBytes(programPath, example("dragon-run.orx")));
        // The old output is written inside the tmpfs and takes part of its 64 KiB.
        QVERIFY(writeBytes(full + QLatin1Char('/') + output, kOldOutput));

        // Resource -1 sets no limit, and the limit 0 is then unused. The working folder is the
        // tmpfs, so the relative output lands there while the program is read from outside.
        const Finished f =
            runLimited(full,
                       {QStringLiteral("-n"), QStringLiteral("14"), QStringLiteral("--size"),
                        QStringLiteral("4000x4000"), QStringLiteral("-o"), output, programPath},
                       -1, 0);
        QVERIFY2(f.exitCode == 4, f.out + f.err);
        QVERIFY2(f.err.contains("ortix-render: cannot write the output file '" + output.toUtf8() +
                                "': No space left on device."),
                 f.err.constData());
        // The only file left on the tmpfs is the old output; a temporary file beside it would fail
        // here.
        QCOMPARE(QDir(full).entryList(QDir::Files | QDir::Hidden), QStringList{output});
        QCOMPARE(fileBytes(full + QLatin1Char('/') + output), kOldOutput);
    }

#if !defined(ORTIX_SANITIZED)
    // Inside a memory control group of 1 GiB a generation that neither fits nor can be drawn by
    // expansion is refused before the kernel would kill the renderer.
    void insideMemoryGroup() {
        // A group below this process's own, limited to 1 GiB. It is removed again when group goes
        // out of scope.
        MemoryGroup group(kGiB);
        if (!group.isValid())
            QSKIP("no memory control group can be made here (needs root and a memory controller)");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(writeBytes(dir.filePath(QStringLiteral("p.orx")), kGrowing));
        // The child writes itself into the group's cgroup.procs before the renderer starts. No
        // resource limit is set, so only the group's limit applies.
        const Finished f =
            runLimited(dir.path(),
                       {QStringLiteral("-n"), QStringLiteral("17"), QStringLiteral("-o"),
                        QStringLiteral("out.png"), QStringLiteral("p.orx")},
                       -1, 0, group.procs());
        // Exit 3 means the renderer refused generation 17. A kill by the kernel would show as -1
        // instead.
        QVERIFY2(f.exitCode == 3, f.err.constData());
        QVERIFY2(f.err.contains("cannot be drawn by expansion"), f.err.constData());
    }
#endif

    void helpAndVersion() {
        QFETCH(QString, option);
        QFETCH(QByteArrayList, expected);
        // Run with no program and no -o: help and version must not need them.
        const Finished f = runRenderer({option});
        QCOMPARE(f.exitCode, 0);
        for (const QByteArray& text : expected) QVERIFY2(f.out.contains(text), f.out.constData());
        // Nothing on standard error, even though no program file was given.
        QVERIFY(f.err.isEmpty());
    }
};

// QTEST_MAIN makes a main that runs every private slot of TestRender in order, each data row
// separately.
QTEST_MAIN(TestRender)
#include "test_render.moc"
