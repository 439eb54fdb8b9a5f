#include "app/ortix.h"
#include "platform/canvas.h"
#include "platform/randomsource.h"
#include "tests/support/scripted.h"

#include <QtTest>

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QSvgGenerator>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cmath>
#include <optional>

using namespace ortix;
using namespace ortix::test;

namespace {

// Six lines as the program writes them: LF CR between the lines, CR LF after the last.
QByteArray programText(const QByteArray& angle, const QByteArray& base, const QByteArray& axiom,
                       const QByteArray& rule1 = {}, const QByteArray& rule2 = {},
                       const QByteArray& rule3 = {}) {
    return angle + "\n\r" + base + "\n\r" + axiom + "\n\r" + rule1 + "\n\r" + rule2 + "\n\r" +
           rule3 + "\r\n";
}

QByteArray example(const char* name) {
    QFile file(QStringLiteral(ORTIX_SOURCE_DIR "/examples/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly)) qFatal("missing example %s", name);
    return file.readAll();
}

struct Finished {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Finished runRenderer(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(ORTIX_RENDER_EXECUTABLE), arguments);
    Finished f;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return f;
    }
    f.exitCode = process.exitCode();
    f.out = process.readAllStandardOutput();
    f.err = process.readAllStandardError();
    return f;
}

int differingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return -1;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col)
            if (x.pixel(col, row) != y.pixel(col, row)) ++n;
    return n;
}

// The rectangle of pixels that differ from white; null when there are none.
QRect drawnArea(const QImage& image) {
    QRect area;
    for (int row = 0; row < image.height(); ++row)
        for (int col = 0; col < image.width(); ++col)
            if (image.pixel(col, row) != qRgb(255, 255, 255))
                area = area.united(QRect(col, row, 1, 1));
    return area;
}

// One drawing element of an SVG with the presentation attributes it inherits.
struct SvgShape {
    QString kind;
    QMap<QString, QString> attributes;
};

// The shapes (polyline, circle, ellipse, rect, image) of an SVG, in document order. Every group
// must have the identity transform, so the shapes' coordinates are the canvas's.
QList<SvgShape> svgShapes(const QByteArray& svg) {
    QList<SvgShape> shapes;
    QList<QMap<QString, QString>> inherited{{}};
    QXmlStreamReader xml(svg);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            QMap<QString, QString> attributes = inherited.last();
            for (const QXmlStreamAttribute& a : xml.attributes())
                attributes[a.name().toString()] = a.value().toString();
            const QString kind = xml.name().toString();
            if (kind == QLatin1String("g")) {
                const QString transform = attributes.value(QStringLiteral("transform"));
                if (!transform.isEmpty() && transform != QLatin1String("matrix(1,0,0,1,0,0)"))
                    qWarning("unexpected transform %s", qPrintable(transform));
            }
            if (kind == QLatin1String("polyline") || kind == QLatin1String("circle") ||
                kind == QLatin1String("ellipse") || kind == QLatin1String("rect") ||
                kind == QLatin1String("image"))
                shapes.append({kind, attributes});
            inherited.append(attributes);
        } else if (xml.isEndElement()) {
            inherited.removeLast();
        }
    }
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

double attribute(const SvgShape& shape, const char* name) {
    return shape.attributes.value(QLatin1String(name)).toDouble();
}

}  // namespace

class TestRender : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    QString writeProgram(const QString& name, const QByteArray& bytes) {
        QFile file(path(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
        return file.fileName();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // The renderer's PNG and BMP are the window's canvas, pixel for pixel, after the same
    // commands with the same random numbers.
    void matchesWindow_data() {
        QTest::addColumn<QByteArray>("program");
        QTest::addColumn<bool>("runStep");
        QTest::addColumn<int>("generations");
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
        QTest::newRow("program file with CR LF lines")
            << QByteArray("60\r\n12\r\nF--F--F\r\n\r\n\r\n\r\n") << false << 1 << -1;
    }
    void matchesWindow() {
        QFETCH(QByteArray, program);
        QFETCH(bool, runStep);
        QFETCH(int, generations);
        QFETCH(int, seed);
        const QString programPath = writeProgram(QStringLiteral("program.orx"), program);
        QVERIFY(!programPath.isEmpty());

        ScriptedDialog dialog;
        dialog.confirmFile(programPath);
        RecordingMessageBoxes messages;
        std::optional<SeededRandomSource> random;
        if (seed >= 0) random.emplace(std::uint32_t(seed));
        Ortix window(dialog, messages, nullptr, random ? &*random : nullptr);
        window.Form_Load();
        window.LoadProg->trigger();
        // Each generation's pass ends before the next is chosen.
        for (int g = 0; g < generations; ++g) {
            if (runStep)
                window.Command1->click();
            else
                window.Run->trigger();
            QTRY_COMPARE_WITH_TIMEOUT(window.lsystem().passesUnderWay(), 0, 60000);
        }
        QVERIFY(messages.shown.isEmpty());
        const QImage expected = window.canvas().image().copy();
        QVERIFY2(!drawnArea(expected).isNull(), "the window drew nothing");

        for (const char* suffix : {"png", "bmp"}) {
            const QString out = path(QStringLiteral("window.") + QLatin1String(suffix));
            QStringList arguments{QStringLiteral("-n"), QString::number(generations),
                                  QStringLiteral("-o"), out, programPath};
            if (runStep) arguments.prepend(QStringLiteral("--runstep"));
            if (seed >= 0) arguments << QStringLiteral("--seed") << QString::number(seed);
            const Finished f = runRenderer(arguments);
            QVERIFY2(f.exitCode == 0, f.err.constData());
            const QImage actual(out);
            QCOMPARE(actual.size(), QSize(639, 471));
            QCOMPARE(differingPixels(actual, expected), 0);
            QVERIFY(f.out.contains("string length " +
                                   QByteArray::number(window.lsystem().CurrentString.size())));
        }
    }

    // The same seed gives the same flowers; another seed other dot colours.
    void seedFixesFigures() {
        const QString program =
            writeProgram(QStringLiteral("plant.orx"), example("flowering-plant-run.orx"));
        QImage images[3];
        const int seeds[3] = {7, 7, 8};
        for (int i = 0; i < 3; ++i) {
            const QString out = path(QStringLiteral("seed%1.png").arg(i));
            const Finished f =
                runRenderer({QStringLiteral("-n"), QStringLiteral("3"), QStringLiteral("--seed"),
                             QString::number(seeds[i]), QStringLiteral("-o"), out, program});
            QVERIFY2(f.exitCode == 0, f.err.constData());
            images[i] = QImage(out);
        }
        QCOMPARE(differingPixels(images[0], images[1]), 0);
        QVERIFY(differingPixels(images[0], images[2]) > 0);
    }

    // F+F+F+F+ with angle 90 and base 30: a square of four 30-pixel lines above and to the
    // left of the origin (320.5, 416), on a white background.
    void svgSquare() {
        const QString program =
            writeProgram(QStringLiteral("square.orx"), programText("90", "30", "F+F+F+F+"));
        const QString out = path(QStringLiteral("square.svg"));
        const Finished f = runRenderer({QStringLiteral("-o"), out, program});
        QVERIFY2(f.exitCode == 0, f.err.constData());
        QVERIFY(f.out.contains("string length 8, 4 lines and 0 circles drawn"));

        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray svg = file.readAll();
        QVERIFY(svg.contains("viewBox=\"0 0 639 471\""));
        const QList<SvgShape> shapes = svgShapes(svg);
        QList<SvgShape> lines;
        for (const SvgShape& s : shapes)
            if (s.kind == QLatin1String("polyline")) lines.append(s);
        QCOMPARE(lines.size(), 4);

        const QList<QPointF> corners{{320.5, 416}, {320.5, 386}, {290.5, 386}, {290.5, 416}};
        for (int i = 0; i < 4; ++i) {
            const QList<QPointF> points = polylinePoints(lines[i]);
            QCOMPARE(points.size(), 2);
            const QLineF line(points[0], points[1]);
            QVERIFY2(std::abs(line.length() - 30.0) < 1e-3,
                     qPrintable(QString::number(line.length())));
            QVERIFY((line.p1() - corners[i]).manhattanLength() < 1e-3);
            QVERIFY((line.p2() - corners[(i + 1) % 4]).manhattanLength() < 1e-3);
            QCOMPARE(lines[i].attributes.value(QStringLiteral("stroke")),
                     QStringLiteral("#000000"));
            QCOMPARE(attribute(lines[i], "stroke-width"), 1.0);
        }
        QCOMPARE(shapes.first().kind, QStringLiteral("rect"));
        QCOMPARE(shapes.first().attributes.value(QStringLiteral("fill")),
                 QStringLiteral("#ffffff"));
        QCOMPARE(attribute(shapes.first(), "width"), 639.0);
        QCOMPARE(attribute(shapes.first(), "height"), 471.0);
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
        QTest::newRow("flat ellipse, aspect 0.3") << true << 1 << false << true << 0.3f << "ellipse"
                                                  << "1" << false << "#0000ff" << QSizeF(9, 2.7);
        QTest::newRow("upright ellipse, aspect 3")
            << true << 1 << false << true << 3.0f << "ellipse"
            << "1" << false << "#0000ff" << QSizeF(3, 9);
    }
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

        Canvas plain(QSize(102, 82));
        Canvas mirrored(QSize(102, 82));
        QBuffer bytes;
        QSvgGenerator svg;
        svg.setOutputDevice(&bytes);
        svg.setSize(mirrored.innerSize());
        svg.setViewBox(QRect(QPoint(0, 0), mirrored.innerSize()));
        QVERIFY(mirrored.setMirror(&svg));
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
        mirrored.setMirror(nullptr);
        QCOMPARE(differingPixels(mirrored.image(), plain.image()), 0);
        QVERIFY(!drawnArea(plain.image()).isNull());

        const QList<SvgShape> shapes = svgShapes(bytes.data());
        QCOMPARE(shapes.size(), 2);
        QCOMPARE(shapes[0].kind, QStringLiteral("rect"));
        const SvgShape& shape = shapes[1];
        QCOMPARE(shape.kind, kind);
        QCOMPARE(shape.attributes.value(QStringLiteral("stroke")), QStringLiteral("#ff0000"));
        QCOMPARE(shape.attributes.value(QStringLiteral("stroke-width")), strokeWidth);
        QCOMPARE(shape.attributes.contains(QStringLiteral("stroke-dasharray")), dashed);
        QCOMPARE(shape.attributes.value(QStringLiteral("fill")), fill);
        if (circle) {
            QCOMPARE(attribute(shape, "cx"), 50.0);
            QCOMPARE(attribute(shape, "cy"), 40.0);
            if (kind == QLatin1String("circle")) {
                QCOMPARE(attribute(shape, "r"), radii.width());
            } else {
                QVERIFY(std::abs(attribute(shape, "rx") - radii.width()) < 1e-4);
                QVERIFY(std::abs(attribute(shape, "ry") - radii.height()) < 1e-4);
            }
        } else {
            QCOMPARE(polylinePoints(shape), (QList<QPointF>{{10, 20}, {90.5, 60}}));
        }
    }

    // Background colour and picture reach the SVG: each clear covers it with the colour and
    // draws the picture from the corner.
    void mirrorBackgrounds() {
        Canvas canvas(QSize(62, 42));
        QBuffer bytes;
        QSvgGenerator svg;
        svg.setOutputDevice(&bytes);
        svg.setSize(canvas.innerSize());
        QVERIFY(canvas.setMirror(&svg));
        canvas.setBackgroundColor(QColor(0, 0, 128));
        QImage picture(20, 10, QImage::Format_RGB32);
        picture.fill(QColor(255, 255, 0));
        canvas.setBackgroundPicture(picture);
        canvas.clear();
        canvas.showPicture(picture.scaled(30, 15));
        canvas.setMirror(nullptr);

        const QList<SvgShape> shapes = svgShapes(bytes.data());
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
    void fitKeepsPlantInside() {
        QFETCH(QByteArray, program);
        QFETCH(QStringList, options);
        QFETCH(QSize, size);
        const QString programPath = writeProgram(QStringLiteral("large.orx"), program);
        const QRect image(QPoint(0, 0), size);

        const QString plainOut = path(QStringLiteral("plain.png"));
        Finished f =
            runRenderer(options + QStringList{QStringLiteral("-o"), plainOut, programPath});
        QVERIFY2(f.exitCode == 0, f.err.constData());
        const QRect plain = drawnArea(QImage(plainOut));
        QVERIFY2(plain.top() == 0 || plain.left() == 0 || plain.right() == size.width() - 1,
                 "the plant should not fit without --fit");

        const QString fitOut = path(QStringLiteral("fit.png"));
        f = runRenderer(options + QStringList{QStringLiteral("--fit"), QStringLiteral("-o"), fitOut,
                                              programPath});
        QVERIFY2(f.exitCode == 0, f.err.constData());
        const QImage fitted(fitOut);
        QCOMPARE(fitted.size(), size);
        const QRect drawn = drawnArea(fitted);
        QVERIFY(image.adjusted(4, 4, -4, -4).contains(drawn));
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
            for (const QPointF& p : polylinePoints(shape)) QVERIFY(QRectF(image).contains(p));
        }
        QVERIFY(lines > 1000);
    }

    void badInputs_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");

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
            << QStringList{QStringLiteral("-o"), QStringLiteral("bad.gif"), good} << 2
            << "ortix-render: the output file must end in .png, .bmp or .svg";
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
        QTest::newRow("size too large")
            << QStringList{QStringLiteral("--size"), QStringLiteral("20000x10"),
                           QStringLiteral("-o"), out, good}
            << 2 << "not '20000x10'.";
        QTest::newRow("negative seed")
            << QStringList{QStringLiteral("--seed"), QStringLiteral("-3"), QStringLiteral("-o"),
                           out, good}
            << 2 << "ortix-render: --seed takes a whole number 0..4294967295, not '-3'.";
        QTest::newRow("generation refused")
            << QStringList{QStringLiteral("-n"), QStringLiteral("3"), QStringLiteral("-o"), out,
                           QStringLiteral("huge.orx")}
            << 3
            << "ortix-render: generation 2 of 3 refused: it would have 1,000,000,000,000 symbols, "
               "too many for the available memory.";
        QTest::newRow("generation refused, SVG")
            << QStringList{QStringLiteral("-n"), QStringLiteral("2"), QStringLiteral("-o"),
                           QStringLiteral("bad.svg"), QStringLiteral("huge.orx")}
            << 3 << "ortix-render: generation 2 of 2 refused: it would have";
        QTest::newRow("output folder missing")
            << QStringList{QStringLiteral("-o"), QStringLiteral("no-such-folder/bad.png"), good}
            << 4 << "ortix-render: cannot write the output file 'no-such-folder/bad.png'";
    }
    void badInputs() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QVERIFY(!writeProgram(QStringLiteral("good.orx"), programText("90", "10", "F")).isEmpty());
        // Each generation multiplies the string by a million: the second is refused.
        QVERIFY(!writeProgram(
                     QStringLiteral("huge.orx"),
                     programText("90", "10", "A", QByteArray(1000, 'B'), QByteArray(1000, 'A')))
                     .isEmpty());
        const QStringList leftovers{QStringLiteral("bad*")};
        QDir dir(m_dir.path());
        for (const QString& name : dir.entryList(leftovers, QDir::Files | QDir::Hidden))
            dir.remove(name);

        QProcess process;
        process.setWorkingDirectory(m_dir.path());
        process.start(QStringLiteral(ORTIX_RENDER_EXECUTABLE), arguments);
        QVERIFY(process.waitForFinished(120000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        QVERIFY2(err.contains(message), qPrintable(err));
        QCOMPARE(process.exitCode(), exitCode);
        QVERIFY(process.readAllStandardOutput().isEmpty());
        // Neither the output nor a temporary file of it is left behind.
        QCOMPARE(dir.entryList(leftovers, QDir::Files | QDir::Hidden), QStringList());
    }

    void help() {
        const Finished f = runRenderer({QStringLiteral("--help")});
        QCOMPARE(f.exitCode, 0);
        QVERIFY(f.out.contains("Usage: "));
        QVERIFY(f.out.contains("--runstep"));
        QVERIFY(f.out.contains("--fit"));
        QVERIFY(f.err.isEmpty());
    }
};

QTEST_MAIN(TestRender)
#include "test_render.moc"
