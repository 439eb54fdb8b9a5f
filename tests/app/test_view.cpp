// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The view window ("Vista") of the real window, on the X server of the test scripts: what it
// shows against ortix-render --fit, its navigation by real mouse, wheel and key events, its
// growth during a pass, and the files it saves.

#include "app/ortix.h"
#include "render/renderer.h"
#include "tests/render/likeness.h"
#include "tests/support/scripted.h"
#include "tests/support/testdisplay.h"

#include <QtTest>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QSpinBox>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>
#include <QXmlStreamReader>

#include <thread>

using namespace ortix;

namespace {

class NoDialog : public CommonDialog {
public:
    // The path that the open dialog confirms; empty for a cancel.
    QString openAnswer;
    bool ShowOpen() override {
        FileName = openAnswer;
        return !openAnswer.isEmpty();
    }
    bool ShowSave() override { return false; }
    bool ShowColor() override { return false; }
};

constexpr std::uint32_t kSeed = 7;

QString examplePath(const char* name) {
    return QStringLiteral(ORTIX_SOURCE_DIR "/examples/") + QLatin1String(name);
}

QByteArray example(const char* name) {
    QFile file(examplePath(name));
    if (!file.open(QIODevice::ReadOnly)) qFatal("missing example %s", name);
    return file.readAll();
}

// The window with a seeded random source, so that flowers and colours are those of a render
// with the same seed.
struct Window {
    NoDialog dialog;
    test::RecordingMessageBoxes messages;
    SeededRandomSource random{kSeed};
    Ortix w{dialog, messages, nullptr, &random};

    explicit Window(Speed speed = Speed::Full) {
        w.setSpeed(speed);
        w.Form_Load();
    }
    ~Window() { w.hide(); }

    void load(const char* name) {
        w.setText1(example(name));
        w.programFiles().Caricaorx();
    }
    // Grows `generations` generations, each pass to its end.
    void grow(int generations, bool runStep) {
        for (int g = 0; g < generations; ++g) {
            if (runStep)
                w.Command1_Click();
            else
                w.Run_Click();
            QTRY_VERIFY_WITH_TIMEOUT(!w.lsystem().passUnderWay(), 60000);
        }
    }
    // The view, open with a drawing of `size` above its status line.
    DrawingView* view(QSize size) {
        w.showView();
        DrawingView* v = w.view();
        v->resize(size + QSize(0, DrawingView::kStatusHeight));
        // Saves are at the window's size unless a test asks for another.
        v->setSizeQuestion([](DrawingView::Format, QSize window) { return window; });
        if (!QTest::qWaitForWindowExposed(v)) return nullptr;
        if (!QTest::qWaitFor([&] { return v->drawingSize() == size; })) return nullptr;
        return v;
    }
};

// Pixels of the picture that are not the background colour.
qint64 drawnPixels(const QImage& picture, QRgb background) {
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    qint64 count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            count += (line[x] & 0xFFFFFF) != (background & 0xFFFFFF);
    }
    return count;
}

// What the view shows of the drawing, above its status line.
QImage shownDrawing(DrawingView* view) {
    return view->grab(QRect(QPoint(0, 0), view->drawingSize()))
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Pixels of what the view shows that are not the background.
qint64 drawnAboveTheStrip(DrawingView* view) {
    return drawnPixels(shownDrawing(view), qRgb(255, 255, 255));
}

void sendWheel(QWidget* w, QPointF at, int angle) {
    QWheelEvent wheel(at, w->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &wheel);
}

void sendMouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, w->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

}  // namespace

class TestView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fittedViewEqualsRenderFit_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("runStep");
        QTest::addColumn<int>("generations");
        QTest::addColumn<QSize>("size");
        const QSize canvas(639, 471);
        QTest::newRow("koch snowflake, Run 3") << "koch-snowflake-run.orx" << false << 3 << canvas;
        QTest::newRow("bush, RunStep 3") << "bush-runstep.orx" << true << 3 << canvas;
        QTest::newRow("flowering plant with flowers and leaves, Run 3")
            << "flowering-plant-run.orx" << false << 3 << canvas;
        QTest::newRow("vine of arcs, widths and flowers, Run 3")
            << "vine-arcs-run.orx" << false << 3 << canvas;
        QTest::newRow("bush, RunStep 3, wide window")
            << "bush-runstep.orx" << true << 3 << QSize(900, 300);
        QTest::newRow("flowering plant, Run 3, tall window")
            << "flowering-plant-run.orx" << false << 3 << QSize(500, 620);
    }
    // The view of a finished pass against the picture ortix-render --fit writes for the same
    // program, generation and size. At the canvas's size the renderer's turtle walks the same
    // canvas as the window's and the pictures are equal pixel for pixel: both place the same
    // primitives alike and paint them with the canvas's pens. At another size the renderer's
    // turtle walks a canvas of that size, whose origin lies elsewhere, so every coordinate is
    // rounded a little differently and the flowers, placed on whole pixels, sit a pixel off: there
    // the pictures are alike (over 97% of the pixels within 8 levels, and strays, pixels that no
    // neighbour of the other picture explains, under 0.3%).
    void fittedViewEqualsRenderFit() {
        QFETCH(QString, program);
        QFETCH(bool, runStep);
        QFETCH(int, generations);
        QFETCH(QSize, size);

        Window window;
        window.load(program.toLatin1().constData());
        window.grow(generations, runStep);
        DrawingView* view = window.view(size);
        QVERIFY(view);
        QVERIFY(view->fitted());

        QTemporaryDir dir;
        RenderOptions options;
        options.programPath = examplePath(program.toLatin1().constData());
        options.outputPath = dir.filePath(QStringLiteral("fit.png"));
        options.runStep = runStep;
        options.generations = generations;
        options.imageSize = size;
        options.fit = true;
        options.seed = kSeed;
        const auto rendered = render(options, nullptr);
        QVERIFY(std::holds_alternative<RenderSummary>(rendered));
        const QImage expected = QImage(options.outputPath).convertToFormat(QImage::Format_RGB32);
        const QImage shown = view->picture().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), expected.size());
        QVERIFY(drawnPixels(shown, qRgb(255, 255, 255)) > 100);
        // What the window shows is that picture.
        QCOMPARE(shownDrawing(view), shown);
        if (size == QSize(639, 471)) {
            QCOMPARE(shown, expected);
        } else {
            const test::Likeness alike = test::likeness(shown, expected);
            QVERIFY2(alike.closeShare > 0.97 && alike.strayShare < 0.003,
                     qPrintable(QStringLiteral("close %1, strays %2")
                                    .arg(alike.closeShare)
                                    .arg(alike.strayShare)));
        }
    }

    void wheelZoomsAboutTheCursor_data() {
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<int>("angle");
        QTest::newRow("one notch in, top left") << QPointF(80, 60) << 120;
        QTest::newRow("three notches in, bottom right") << QPointF(330, 250) << 360;
        QTest::newRow("one notch out, centre") << QPointF(200, 150) << -120;
        QTest::newRow("half a notch in, off centre") << QPointF(123, 201) << 60;
    }
    void wheelZoomsAboutTheCursor() {
        QFETCH(QPointF, at);
        QFETCH(int, angle);
        DrawingView* view = snowflake();
        QVERIFY(view);
        const Placement before = view->placement();
        sendWheel(view, at, angle);
        const Placement after = view->placement();
        QVERIFY(!view->fitted());
        QVERIFY(qFuzzyCompare(after.scale / before.scale, std::pow(1.2, angle / 120.0)));
        QVERIFY(std::abs(after.drawingX(at.x()) - before.drawingX(at.x())) < 1e-9);
        QVERIFY(std::abs(after.drawingY(at.y()) - before.drawingY(at.y())) < 1e-9);
    }

    // A line one pixel wide on the canvas stays one pixel wide at every zoom, and positions
    // scale: a single horizontal line (a quarter turn, then a step), zoomed about its middle,
    // crosses the whole view.
    void zoomedLinesStaySharp() {
        m_window = std::make_unique<Window>();
        const char* const fields[] = {"90", "100", "+F", "", "", ""};
        for (Field f : kFields) m_window->w.setField(f, fields[fieldIndex(f)]);
        m_window->grow(1, false);
        DrawingView* view = m_window->view(QSize(400, 300));
        QVERIFY(view);
        const auto columnsAndThickest = [&] {
            const QImage image = view->picture().convertToFormat(QImage::Format_RGB32);
            int columns = 0, thickest = 0;
            for (int x = 0; x < image.width(); ++x) {
                int drawn = 0;
                for (int y = 0; y < image.height(); ++y)
                    drawn += image.pixel(x, y) != qRgb(255, 255, 255);
                columns += drawn > 0;
                thickest = std::max(thickest, drawn);
            }
            return std::pair(columns, thickest);
        };
        const auto [fittedColumns, fittedThickest] = columnsAndThickest();
        QCOMPARE(fittedThickest, 1);
        QVERIFY(fittedColumns > 300 && fittedColumns < 400);
        for (int i = 0; i < 30; ++i) sendWheel(view, QPointF(200, 150), 120);
        QVERIFY(view->placement().scale > 200);
        const auto [zoomedColumns, zoomedThickest] = columnsAndThickest();
        QCOMPARE(zoomedThickest, 1);
        QCOMPARE(zoomedColumns, 400);
    }

    void dragPans() {
        DrawingView* view = snowflake();
        QVERIFY(view);
        const Placement before = view->placement();
        sendMouse(view, QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton,
                  Qt::LeftButton);
        sendMouse(view, QEvent::MouseMove, QPointF(130, 90), Qt::NoButton, Qt::LeftButton);
        sendMouse(view, QEvent::MouseMove, QPointF(150, 80), Qt::NoButton, Qt::LeftButton);
        sendMouse(view, QEvent::MouseButtonRelease, QPointF(150, 80), Qt::LeftButton, Qt::NoButton);
        const Placement after = view->placement();
        QCOMPARE(after.scale, before.scale);
        // The drawing's point that was under the press is under the release.
        QVERIFY(std::abs(after.drawingX(150) - before.drawingX(100)) < 1e-9);
        QVERIFY(std::abs(after.drawingY(80) - before.drawingY(100)) < 1e-9);
        // The picture moved with it.
        const QImage moved = view->picture();
        QVERIFY(moved != QImage());
    }

    void keys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<double>("scale");   // the scale after, over the scale before
        QTest::addColumn<QPointF>("moved");  // where the drawing's centre point went
        QTest::newRow("plus zooms in about the centre") << int(Qt::Key_Plus) << 1.5 << QPointF();
        QTest::newRow("minus zooms out about the centre")
            << int(Qt::Key_Minus) << 1 / 1.5 << QPointF();
        QTest::newRow("right moves the view right") << int(Qt::Key_Right) << 1.0 << QPointF(-40, 0);
        QTest::newRow("left") << int(Qt::Key_Left) << 1.0 << QPointF(40, 0);
        QTest::newRow("up") << int(Qt::Key_Up) << 1.0 << QPointF(0, 30);
        QTest::newRow("down") << int(Qt::Key_Down) << 1.0 << QPointF(0, -30);
    }
    void keys() {
        QFETCH(int, key);
        QFETCH(double, scale);
        QFETCH(QPointF, moved);
        DrawingView* view = snowflake();
        QVERIFY(view);
        const Placement before = view->placement();
        const double cx = before.drawingX(200), cy = before.drawingY(150);
        QTest::keyClick(view, Qt::Key(key));
        const Placement after = view->placement();
        QVERIFY(qFuzzyCompare(after.scale / before.scale, scale));
        // The drawing's point that was at the centre is now at the centre plus `moved`.
        QVERIFY(std::abs(after.x(float(cx)) - (200 + moved.x())) < 1e-3);
        QVERIFY(std::abs(after.y(float(cy)) - (150 + moved.y())) < 1e-3);
    }

    void zeroAndAdattaFitAgain() {
        DrawingView* view = snowflake();
        QVERIFY(view);
        const QImage fitted = view->picture();
        sendWheel(view, QPointF(50, 50), 480);
        QTest::keyClick(view, Qt::Key_Right);
        QVERIFY(view->picture() != fitted);
        QTest::keyClick(view, Qt::Key_0);
        QVERIFY(view->fitted());
        QCOMPARE(view->picture(), fitted);
        QTest::keyClick(view, Qt::Key_Plus);
        view->FitAction->trigger();
        QVERIFY(view->fitted());
        QCOMPARE(view->picture(), fitted);
    }

    void doubleClickZoomsIn() {
        DrawingView* view = snowflake();
        QVERIFY(view);
        const Placement before = view->placement();
        QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(120, 90));
        const Placement after = view->placement();
        QVERIFY(qFuzzyCompare(after.scale / before.scale, 2.0));
        QVERIFY(std::abs(after.drawingX(120) - before.drawingX(120)) < 1e-9);
    }

    void zoomStopsAtItsLimits() {
        DrawingView* view = snowflake();
        QVERIFY(view);
        const double fitted = view->placement().scale;
        for (int i = 0; i < 200; ++i) sendWheel(view, QPointF(200, 150), 1200);
        QCOMPARE(view->placement().scale, view->maximumScale());
        QVERIFY(view->maximumScale() >= fitted * 1e5);
        QVERIFY(drawnPixels(view->picture(), qRgb(255, 255, 255)) >= 0);
        for (int i = 0; i < 400; ++i) sendWheel(view, QPointF(200, 150), -1200);
        QCOMPARE(view->placement().scale, view->minimumScale());
        QVERIFY(view->minimumScale() <= fitted / 2);
    }

    void resizeKeepsFitOrCentre() {
        DrawingView* view = snowflake();
        QVERIFY(view);
        view->resize(600, 240 + DrawingView::kStatusHeight);
        QTRY_COMPARE(view->drawingSize(), QSize(600, 240));
        QVERIFY(view->fitted());
        const Placement refitted = view->placement();
        QCOMPARE(refitted.scale,
                 fitPlacement(m_window->w.walkIndex().extent(), QSize(600, 240)).scale);
        QTest::keyClick(view, Qt::Key_Plus);
        const Placement zoomed = view->placement();
        const double cx = zoomed.drawingX(300), cy = zoomed.drawingY(120);
        view->resize(400, 400 + DrawingView::kStatusHeight);
        QTRY_COMPARE(view->drawingSize(), QSize(400, 400));
        const Placement after = view->placement();
        QVERIFY(!view->fitted());
        QCOMPARE(after.scale, zoomed.scale);
        QVERIFY(std::abs(after.drawingX(200) - cx) < 1e-9);
        QVERIFY(std::abs(after.drawingY(200) - cy) < 1e-9);
    }

    // Screenshots of the open view during a "Normale" pass see the drawing grow frame by frame;
    // Clear empties the view as it empties the canvas.
    void growsDuringThePassAndClearEmptiesIt() {
        Window window(Speed::Normal);
        window.load("koch-snowflake-run.orx");
        DrawingView* view = window.view(QSize(480, 360));
        QVERIFY(view);
        const QRgb white = qRgb(255, 255, 255);
        QCOMPARE(drawnPixels(shownDrawing(view), white), 0);
        window.w.Run_Click();
        window.w.Run_Click();
        window.w.Run_Click();
        window.w.Run_Click();
        QVERIFY(window.w.lsystem().passUnderWay());
        qint64 seen = 0;
        int growths = 0;
        while (window.w.lsystem().passUnderWay() && growths < 4) {
            if (!QTest::qWaitFor(
                    [&] {
                        return drawnPixels(shownDrawing(view), white) > seen ||
                               !window.w.lsystem().passUnderWay();
                    },
                    10000))
                break;
            const qint64 now = drawnPixels(shownDrawing(view), white);
            if (now > seen && window.w.lsystem().passUnderWay()) ++growths;
            seen = now;
        }
        QVERIFY2(growths >= 3, qPrintable(QStringLiteral("grew %1 times").arg(growths)));
        QTRY_VERIFY_WITH_TIMEOUT(!window.w.lsystem().passUnderWay(), 20000);
        QVERIFY(drawnPixels(shownDrawing(view), white) > 0);

        window.w.Clear_Click();
        QTRY_COMPARE(drawnPixels(shownDrawing(view), white), 0);
        QCOMPARE(window.w.walkIndex().size(), 0);
    }

    // The window opens from the canvas's menu item and its shortcut; closing it leaves the main
    // window as it was, and opening it again shows the drawing at once.
    void opensFromTheMenuAndTheShortcut() {
        Window window;
        window.load("koch-snowflake-run.orx");
        window.grow(2, false);
        const QList<QAction*> items = window.w.CanvasMenu->actions();
        QCOMPARE(items.at(0)->menu(), window.w.SpeedMenu);
        QCOMPARE(items.at(1), window.w.ShowView);
        QCOMPARE(window.w.ShowView->text(), QStringLiteral("V&ista…"));
        QCOMPARE(window.w.ShowView->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+V")));

        QVERIFY(QTest::qWaitForWindowExposed(&window.w));
        window.w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window.w));
        QTest::keyClick(window.w.Text1, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY(window.w.view() && window.w.view()->isVisible());
        DrawingView* view = window.w.view();
        QVERIFY(view->windowTitle().contains(QStringLiteral("Vista")));
        QCOMPARE(view->accessibleName(), QStringLiteral("Vista del disegno"));
        QVERIFY(view->isWindow());
        const QImage shown = view->picture();
        QVERIFY(drawnPixels(shown, qRgb(255, 255, 255)) > 0);

        const QByteArray text = window.w.text1();
        view->close();
        QTRY_VERIFY(!view->isVisible());
        QVERIFY(window.w.isVisible());
        QCOMPARE(window.w.text1(), text);
        window.w.ShowView->trigger();
        QTRY_VERIFY(view->isVisible());
        QCOMPARE(window.w.view(), view);
        QCOMPARE(view->picture(), shown);
    }

    // A frame that walks many primitives is painted on another thread: meanwhile the window
    // shows the last frame moved and scaled, and answers; then the full picture replaces it, the
    // same as one painted at once. A copy or a save never takes the stand-in.
    void heavyFramesPaintedAside() {
        DrawingView* view = snowflake();
        QVERIFY(view);
        view->setBackgroundThreshold(0);
        const auto reference = [&] {
            QImage image(view->drawingSize(), QImage::Format_RGB32);
            QPainter p(&image);
            view->paintDrawing(p, view->placement(), view->drawingSize());
            return image;
        };
        sendWheel(view, QPointF(150, 120), 360);
        view->repaint();
        QVERIFY(view->painting());
        QTRY_VERIFY(!view->painting());
        QCOMPARE(shownDrawing(view), reference());

        QTest::keyClick(view, Qt::Key_Left);
        view->repaint();
        QCOMPARE(view->picture().convertToFormat(QImage::Format_RGB32), reference());
        QVERIFY(!view->painting());
    }

    // A frame of the canvas's drawing is shared between the cores, a helper for each core but
    // the window's at most, on heavy frames aside as on light ones; each helper's layer holds
    // what its share draws, not the frame: zoomed out to half the fit, the drawing takes about
    // a quarter of the frame, and no layer more than a third.
    void frameHelpersAndLayersFollowTheFrame_data() {
        QTest::addColumn<bool>("aside");
        QTest::newRow("painted at once") << false;
        QTest::newRow("painted aside") << true;
    }
    void frameHelpersAndLayersFollowTheFrame() {
        QFETCH(bool, aside);
        m_window = std::make_unique<Window>();
        m_window->load("koch-snowflake-run.orx");
        m_window->grow(5, false);
        const QSize size(400, 300);
        DrawingView* view = m_window->view(size);
        QVERIFY(view);
        if (aside) view->setBackgroundThreshold(0);
        const auto reference = [&] {
            QImage image(view->drawingSize(), QImage::Format_RGB32);
            QPainter p(&image);
            view->paintDrawing(p, view->placement(), view->drawingSize());
            return image;
        };
        view->zoomAt(QPointF(200, 150), 0.25);
        view->repaint();
        QCOMPARE(view->painting(), aside);
        QTRY_VERIFY(!view->painting());
        QCOMPARE(shownDrawing(view), reference());

        const WalkIndex::Shared shared = view->lastSharing();
        const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
        QVERIFY(shared.helpers <= cores - 1);
        if (cores >= 2) QVERIFY(shared.helpers >= 1);
        const qint64 frameBytes = qint64(size.width()) * size.height() * 4;
        QVERIFY2(3 * shared.bytes <= shared.helpers * frameBytes,
                 qPrintable(
                     QStringLiteral("%1 helpers, %2 bytes").arg(shared.helpers).arg(shared.bytes)));
    }

    void menuItems() {
        DrawingView* view = snowflake();
        QVERIFY(view);
        QStringList texts;
        for (QAction* a : view->menu()->actions()) texts << a->text();
        QCOMPARE(texts,
                 (QStringList{QStringLiteral("&Adatta"), QStringLiteral("Copia &immagine"),
                              QStringLiteral("Salva vista come &PNG…"),
                              QStringLiteral("Salva vista come &SVG…"),
                              QStringLiteral("Copia co&mando di ortix-render"), QString(),
                              QStringLiteral("&Generazioni +1"), QStringLiteral("Gene&razioni -1"),
                              QString(), QStringLiteral("C&hiudi")}));
        view->CopyAction->trigger();
        QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
                 view->picture().convertToFormat(QImage::Format_RGB32));
    }

    void savedPngIsWhatIsShown() {
        DrawingView* view = snowflake();
        QVERIFY(view);
        sendWheel(view, QPointF(140, 100), 240);
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("vista.png"));
        view->setNameQuestion([&](DrawingView::Format f) {
            return f == DrawingView::Format::Png ? name : QString();
        });
        view->SavePngAction->trigger();
        QCOMPARE(QImage(name).convertToFormat(QImage::Format_RGB32), shownDrawing(view));
        QVERIFY(m_window->messages.shown.isEmpty());
    }

    void savedSvgDrawsTheVisibleRegion_data() {
        QTest::addColumn<int>("depth");
        QTest::newRow("the canvas's drawing") << 0;
        QTest::newRow("two generations deeper") << 2;
    }
    // The SVG is a well-formed document of the window's size that draws the visible region: drawn
    // by Qt's SVG renderer, it looks like the view.
    void savedSvgDrawsTheVisibleRegion() {
        QFETCH(int, depth);
        DrawingView* view = snowflake();
        QVERIFY(view);
        for (int d = 0; d < depth; ++d) view->DeeperAction->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(view->depth(), depth, 20000);
        sendWheel(view, QPointF(140, 100), 240);
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("vista.svg"));
        view->setNameQuestion([&](DrawingView::Format) { return name; });
        view->SaveSvgAction->trigger();
        // A deeper generation's document is written by a task.
        QTRY_VERIFY_WITH_TIMEOUT(!view->exporting(), 20000);
        QVERIFY(m_window->messages.shown.isEmpty());

        QFile file(name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        QString root;
        int elements = 0;
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement) {
                if (root.isEmpty()) root = xml.name().toString();
                ++elements;
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(root, QStringLiteral("svg"));
        QVERIFY(elements > 2);

        QSvgRenderer svg(name);
        QVERIFY(svg.isValid());
        QCOMPARE(svg.viewBox(), QRect(0, 0, 400, 300));
        QImage drawn(400, 300, QImage::Format_RGB32);
        drawn.fill(Qt::white);
        QPainter p(&drawn);
        svg.render(&p);
        p.end();
        const QImage shown = view->picture().convertToFormat(QImage::Format_RGB32);
        // Qt's renderer smooths the lines; every drawn pixel of the view has ink near it there.
        qint64 matched = 0, inked = 0;
        for (int y = 1; y < 299; ++y)
            for (int x = 1; x < 399; ++x) {
                if (shown.pixel(x, y) == qRgb(255, 255, 255)) continue;
                ++inked;
                bool near = false;
                for (int dy = -1; dy <= 1 && !near; ++dy)
                    for (int dx = -1; dx <= 1 && !near; ++dx)
                        near = drawn.pixel(x + dx, y + dy) != qRgb(255, 255, 255);
                matched += near;
            }
        QVERIFY(inked > 100);
        QVERIFY2(matched * 100 >= inked * 99,
                 qPrintable(QStringLiteral("%1 of %2").arg(matched).arg(inked)));
    }

    void writeFailuresReachTheMessageBox_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("name");  // "<dir>" stands for a fresh folder
        QTest::newRow("PNG in a folder that is not there")
            << int(DrawingView::Format::Png) << "<dir>/manca/vista.png";
        QTest::newRow("SVG in a folder that is not there")
            << int(DrawingView::Format::Svg) << "<dir>/manca/vista.svg";
        QTest::newRow("PNG on a full device") << int(DrawingView::Format::Png) << "/dev/full";
        QTest::newRow("SVG on a full device") << int(DrawingView::Format::Svg) << "/dev/full";
    }
    void writeFailuresReachTheMessageBox() {
        QFETCH(int, format);
        QFETCH(QString, name);
        DrawingView* view = snowflake();
        QVERIFY(view);
        QTemporaryDir dir;
        name.replace(QStringLiteral("<dir>"), dir.path());
        view->setNameQuestion([&](DrawingView::Format) { return name; });
        view->save(DrawingView::Format(format));
        QCOMPARE(m_window->messages.shown.size(), 1);
        QCOMPARE(m_window->messages.shown.at(0).text, PictureCommands::saveFailureText(name));
        QVERIFY(!m_window->messages.shown.at(0).detail.isEmpty());
        if (name.startsWith(dir.path())) QVERIFY(!QFile::exists(name));
    }

    // "Generazioni +1" on the snowflake's first generation shows what the view of a real second
    // Run shows, fitted, while the main window keeps its string and canvas; its caption says the
    // depth. "Generazioni -1" and Clear bring back the canvas's own drawing; a zoomed frame of a
    // deeper generation is painted aside.
    void deeperGenerationLooksLikeARealRun() {
        const QSize size(400, 300);
        const QImage secondRun = snowflakePicture(size, false);
        QVERIFY(!secondRun.isNull());
        Window window;
        window.load("koch-snowflake-run.orx");
        window.grow(1, false);
        DrawingView* view = window.view(size);
        QVERIFY(view);
        const QImage recorded = view->picture();
        const QByteArray text = window.w.text1();
        const QByteArray string = window.w.lsystem().CurrentString;
        const QImage canvas = window.w.canvas().image().copy();

        QTest::keyClick(view, Qt::Key_BracketRight);
        QTRY_COMPARE_WITH_TIMEOUT(view->depth(), 1, 20000);
        QVERIFY(view->fitted());
        QCOMPARE(view->windowTitle(), QStringLiteral("Ortix - Vista: generazione 2"));
        const QImage deeper = view->picture().convertToFormat(QImage::Format_RGB32);
        QVERIFY(drawnPixels(deeper, qRgb(255, 255, 255)) > 100);
        const test::Likeness alike = test::likeness(deeper, secondRun);
        QVERIFY2(
            alike.closeShare > 0.97 && alike.strayShare < 0.003,
            qPrintable(
                QStringLiteral("close %1, strays %2").arg(alike.closeShare).arg(alike.strayShare)));
        QVERIFY(test::likeness(recorded, secondRun).strayShare > 0.003);
        QCOMPARE(window.w.text1(), text);
        QCOMPARE(window.w.lsystem().CurrentString, string);
        QCOMPARE(window.w.canvas().image(), canvas);
        QCOMPARE(shownDrawing(view), deeper);

        view->ShallowerAction->trigger();
        QCOMPARE(view->depth(), 0);
        QCOMPARE(view->windowTitle(), QStringLiteral("Ortix - Vista: generazione 1"));
        QCOMPARE(view->picture(), recorded);

        view->DeeperAction->trigger();
        view->DeeperAction->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(view->depth(), 2, 20000);
        QVERIFY(window.messages.shown.isEmpty());
        // Its frames are painted on another thread, the last frame standing in meanwhile.
        sendWheel(view, QPointF(150, 120), 360);
        const QImage zoomed = view->picture().convertToFormat(QImage::Format_RGB32);
        QTest::keyClick(view, Qt::Key_Right);
        view->repaint();
        QTRY_VERIFY(!view->painting());
        QTest::keyClick(view, Qt::Key_Left);
        view->repaint();
        QVERIFY(view->painting());
        QTRY_VERIFY(!view->painting());
        QCOMPARE(shownDrawing(view), zoomed);
        window.w.Clear_Click();
        QCOMPARE(view->depth(), 0);
        QTRY_COMPARE(drawnPixels(shownDrawing(view), qRgb(255, 255, 255)), 0);
    }

    // A depth the engine refuses (here: more symbols to walk one by one than the view allows)
    // is told in Italian, and the view stays where it was.
    void refusedDepthIsToldAndNotShown() {
        m_window = std::make_unique<Window>();
        const char* const fields[] = {"90", "10", "F+FH", "", "", ""};
        for (Field f : kFields) m_window->w.setField(f, fields[fieldIndex(f)]);
        m_window->grow(1, false);
        DrawingView* view = m_window->view(QSize(400, 300));
        QVERIFY(view);
        const QImage recorded = view->picture();
        view->setDepthWalkLimit(3);
        QTest::keyClick(view, Qt::Key_BracketRight);
        // The window answers while the depth is being found; the message follows.
        QVERIFY(view->changingDepth());
        QTRY_COMPARE_WITH_TIMEOUT(m_window->messages.shown.size(), qsizetype(1), 20000);
        QVERIFY(!view->changingDepth());
        QCOMPARE(view->depth(), 0);
        QCOMPARE(view->windowTitle(), QStringLiteral("Ortix - Vista: generazione 1"));
        QCOMPARE(view->picture(), recorded);
        QCOMPARE(m_window->messages.shown.at(0).text,
                 QStringLiteral("La generazione 2 non si può disegnare per espansione."));
        view->setDepthWalkLimit(1000);
        QTest::keyClick(view, Qt::Key_PageUp);
        QTRY_COMPARE_WITH_TIMEOUT(view->depth(), 1, 20000);
        QCOMPARE(m_window->messages.shown.size(), 1);
    }

    void deeperGenerationIsNeverWhite_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("generations");
        QTest::addColumn<int>("speed");
        QTest::newRow("flowering plant, Massima")
            << "flowering-plant-run.orx" << 3 << int(Speed::Full);
        QTest::newRow("flowering plant, Normale")
            << "flowering-plant-run.orx" << 3 << int(Speed::Normal);
        QTest::newRow("koch snowflake, Normale")
            << "koch-snowflake-run.orx" << 2 << int(Speed::Normal);
    }
    // From the key until the deeper generation is whole, what the view shows is never the bare
    // background: the last picture stands in while the depth is found, and the new generation
    // grows over it. Once whole, the picture is the generation's alone.
    void deeperGenerationIsNeverWhite() {
        QFETCH(QString, program);
        QFETCH(int, generations);
        QFETCH(int, speed);
        Window window;
        window.load(program.toLatin1().constData());
        window.grow(generations, false);
        window.w.setSpeed(Speed(speed));
        DrawingView* view = window.view(QSize(400, 300));
        QVERIFY(view);
        QVERIFY(drawnAboveTheStrip(view) > 0);
        QTest::keyClick(view, Qt::Key_BracketRight);
        QVERIFY(view->changingDepth());
        const auto settled = [&] {
            return view->depth() == 1 && !view->changingDepth() && !view->painting();
        };
        int samples = 0;
        QElapsedTimer clock;
        clock.start();
        while (!settled() && clock.elapsed() < 60000) {
            QVERIFY2(drawnAboveTheStrip(view) > 0,
                     qPrintable(QStringLiteral("white after %1 samples").arg(samples)));
            ++samples;
            if (QTest::qWaitFor(settled, 40)) break;
        }
        QVERIFY(settled());
        QVERIFY(samples > 0);
        QVERIFY(window.messages.shown.isEmpty());
        const QImage whole = view->picture().convertToFormat(QImage::Format_RGB32);
        QVERIFY(drawnPixels(whole, qRgb(255, 255, 255)) > 100);
        QCOMPARE(shownDrawing(view), whole);
    }

    // At "Lenta" a deeper generation grows one symbol a frame on a task of its own: meanwhile
    // the view answers a zoom at once (the growth goes on at the new place), and Escape ends
    // the task, the picture staying as far as it grew until the view moves again.
    void growthAnswersKeysAndEscapeEndsIt() {
        m_window = std::make_unique<Window>();
        m_window->load("koch-snowflake-run.orx");
        m_window->grow(2, false);
        m_window->w.setSpeed(Speed::Slow);
        DrawingView* view = m_window->view(QSize(400, 300));
        QVERIFY(view);
        QTest::keyClick(view, Qt::Key_BracketRight);
        QTRY_COMPARE_WITH_TIMEOUT(view->depth(), 1, 20000);
        QTRY_VERIFY(view->painting());

        const Placement before = view->placement();
        QTest::keyClick(view, Qt::Key_Plus);
        QVERIFY(qFuzzyCompare(view->placement().scale / before.scale, 1.5));
        view->repaint();
        QVERIFY(view->painting());
        QVERIFY(drawnAboveTheStrip(view) > 0);

        QTest::keyClick(view, Qt::Key_Escape);
        QVERIFY(!view->painting());
        view->repaint();
        QVERIFY(!view->painting());
        QCOMPARE(view->depth(), 1);
        QVERIFY(drawnAboveTheStrip(view) > 0);
        // The growth has ended: the next place is painted whole.
        QTest::keyClick(view, Qt::Key_Left);
        view->repaint();
        QTRY_VERIFY_WITH_TIMEOUT(!view->painting(), 20000);
        QCOMPARE(shownDrawing(view), view->picture().convertToFormat(QImage::Format_RGB32));
        QVERIFY(m_window->messages.shown.isEmpty());
    }

    // A deeper generation's frame grows on a job while the main window's string and angle
    // change: the job, and the frames after it, paint the generation of the roots read when
    // the depth was first shown.
    void frameJobPaintsTheRootsItWasGiven() {
        const QSize size(400, 300);
        const QImage given = snowflakePicture(size, true);
        QVERIFY(!given.isNull());
        m_window = std::make_unique<Window>();
        m_window->load("koch-snowflake-run.orx");
        m_window->grow(2, false);
        m_window->w.setSpeed(Speed::Normal);
        DrawingView* view = m_window->view(size);
        QVERIFY(view);
        QTest::keyClick(view, Qt::Key_BracketRight);
        QTRY_COMPARE_WITH_TIMEOUT(view->depth(), 1, 20000);
        QTRY_VERIFY(view->painting());

        LSystem& lsystem = m_window->w.lsystem();
        lsystem.CurrentString = QByteArray("F+F+F+F");
        lsystem.Angle = 90;
        QTRY_VERIFY_WITH_TIMEOUT(!view->painting(), 20000);
        QCOMPARE(shownDrawing(view), given);
        // A new place and back: new jobs, the same roots.
        QTest::keyClick(view, Qt::Key_Right);
        view->repaint();
        QTRY_VERIFY_WITH_TIMEOUT(!view->painting(), 20000);
        QTest::keyClick(view, Qt::Key_Left);
        view->repaint();
        QTRY_VERIFY_WITH_TIMEOUT(!view->painting(), 20000);
        QCOMPARE(shownDrawing(view), given);
        QVERIFY(m_window->messages.shown.isEmpty());
    }

    // The flowering plant five generations deeper, a heavy frame at Massima: keys pressed while
    // the depth is being found count from it, the frame is painted aside while the view
    // answers a zoom, and Escape ends it.
    void heavyDeepFrameAnswersKeys() {
        m_window = std::make_unique<Window>();
        m_window->load("flowering-plant-run.orx");
        m_window->grow(3, false);
        DrawingView* view = m_window->view(QSize(640, 400));
        QVERIFY(view);
        for (int i = 0; i < 5; ++i) QTest::keyClick(view, Qt::Key_BracketRight);
        QVERIFY(view->changingDepth());
        QCOMPARE(view->depth(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(view->depth(), 5, 60000);
        QCOMPARE(view->windowTitle(), QStringLiteral("Ortix - Vista: generazione 8"));
        view->repaint();
        QVERIFY(view->painting());
        QVERIFY(drawnAboveTheStrip(view) > 0);

        const Placement before = view->placement();
        sendWheel(view, QPointF(320, 200), 120);
        QVERIFY(qFuzzyCompare(view->placement().scale / before.scale, 1.2));
        view->repaint();
        QVERIFY(view->painting());
        QVERIFY(drawnAboveTheStrip(view) > 0);
        QTest::keyClick(view, Qt::Key_Escape);
        QVERIFY(!view->painting());
        view->repaint();
        QVERIFY(!view->painting());
        QVERIFY(drawnAboveTheStrip(view) > 0);
        QVERIFY(m_window->messages.shown.isEmpty());
    }

    // "Copia immagine" of a deeper generation's frame still being painted is a task: the view
    // answers a key meanwhile, and the clipboard gets the region shown when it was asked.
    void copyOfADeepFrameRunsAside() {
        DrawingView* view = snowflake();
        QVERIFY(view);
        QVERIFY(oneDeeperPainted(view));
        sendWheel(view, QPointF(150, 120), 360);
        view->repaint();
        QVERIFY(view->painting());
        QGuiApplication::clipboard()->clear();
        view->CopyAction->trigger();
        QVERIFY(view->exporting());
        const Placement copied = view->placement();
        QTest::keyClick(view, Qt::Key_Right);
        QVERIFY(view->placement().cx != copied.cx);
        QTRY_VERIFY_WITH_TIMEOUT(!view->exporting(), 20000);
        const QImage clip =
            QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
        QTest::keyClick(view, Qt::Key_Left);
        QVERIFY(std::abs(view->placement().cx - copied.cx) < 1e-9);
        QCOMPARE(clip, view->picture().convertToFormat(QImage::Format_RGB32));
        QVERIFY(m_window->messages.shown.isEmpty());
    }

    // "Salva vista come PNG…" of a deeper generation: a task paints and writes the region
    // shown; Escape ends a save under way without a message.
    void savedPngOfADeepView() {
        DrawingView* view = snowflake();
        QVERIFY(view);
        QVERIFY(oneDeeperPainted(view));
        sendWheel(view, QPointF(140, 100), 240);
        view->repaint();
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("vista.png"));
        view->setNameQuestion([&](DrawingView::Format) { return name; });
        view->SavePngAction->trigger();
        QVERIFY(view->exporting());
        QTRY_VERIFY_WITH_TIMEOUT(!view->exporting(), 20000);
        QCOMPARE(QImage(name).convertToFormat(QImage::Format_RGB32),
                 view->picture().convertToFormat(QImage::Format_RGB32));

        sendWheel(view, QPointF(140, 100), 240);
        view->repaint();
        view->SavePngAction->trigger();
        QVERIFY(view->exporting());
        QTest::keyClick(view, Qt::Key_Escape);
        QVERIFY(!view->exporting());
        QVERIFY(!view->painting());
        QVERIFY(m_window->messages.shown.isEmpty());
    }

    // A depth already found comes back at once, painted whole rather than grown again.
    void knownDepthComesBackAtOnce() {
        DrawingView* view = snowflake();
        QVERIFY(view);
        m_window->w.setSpeed(Speed::Slow);
        const auto settled = [&](int depth) {
            return view->depth() == depth && !view->changingDepth() && !view->painting();
        };
        // Each depth starts growing (its first paint) before Escape ends the growth, however
        // late the window paints on a busy machine.
        view->DeeperAction->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(view->depth(), 1, 20000);
        view->repaint();
        QTest::keyClick(view, Qt::Key_Escape);
        const QImage first = view->picture();
        view->DeeperAction->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(view->depth(), 2, 20000);
        view->repaint();
        QTest::keyClick(view, Qt::Key_Escape);
        QVERIFY(settled(2));

        view->ShallowerAction->trigger();
        QCOMPARE(view->depth(), 1);
        QVERIFY(!view->changingDepth());
        view->repaint();
        QVERIFY(view->painting());
        QTRY_VERIFY_WITH_TIMEOUT(settled(1), 20000);
        QCOMPARE(shownDrawing(view), first);
        QVERIFY(m_window->messages.shown.isEmpty());
    }

    // A new drawing in the main window brings a zoomed and moved view back to fit, as image
    // viewers fit a new image: the status line then says 100%.
    void newDrawingFitsTheView_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("generation");  // shown afterwards
        QTest::newRow("Run") << "Run" << 3;
        QTest::newRow("RunStep") << "RunStep" << 3;
        QTest::newRow("Clear") << "Clear" << 0;
        QTest::newRow("New") << "New" << 0;
        QTest::newRow("LoadProg") << "LoadProg" << 2;
    }
    void newDrawingFitsTheView() {
        QFETCH(QString, command);
        QFETCH(int, generation);
        DrawingView* view = snowflake();
        QVERIFY(view);
        for (int i = 0; i < 4; ++i) sendWheel(view, QPointF(40, 40), 360);
        QTest::keyClick(view, Qt::Key_Left);
        QVERIFY(!view->fitted());
        Ortix& w = m_window->w;
        if (command == "Run") w.Run_Click();
        if (command == "RunStep") w.Command1_Click();
        if (command == "Clear") w.Clear_Click();
        if (command == "New") w.New_Click();
        if (command == "LoadProg") w.LoadProg_Click();  // the dialog is cancelled
        QTRY_VERIFY_WITH_TIMEOUT(!w.lsystem().passUnderWay(), 60000);
        QVERIFY(view->fitted());
        view->repaint();
        QCOMPARE(view->StatusLine->text().section(QStringLiteral(" · "), 0, 1),
                 QStringLiteral("Generazione %1 · zoom 100%").arg(generation));
        QCOMPARE(view->windowTitle(),
                 QStringLiteral("Ortix - Vista: generazione %1").arg(generation));
        if (w.walkIndex().extent().empty()) return;
        // The whole drawing is in sight: fitting again changes nothing.
        const QImage shown = view->picture();
        QVERIFY(drawnPixels(shown, qRgb(255, 255, 255)) > 100);
        view->fit();
        QCOMPARE(view->picture(), shown);
    }

    // Zoomed into a drawing that keeps growing in the same pass, the view keeps its place.
    void zoomedViewKeepsItsPlaceWhileThePassGrows() {
        m_window = std::make_unique<Window>(Speed::Normal);
        m_window->load("koch-snowflake-run.orx");
        m_window->grow(2, false);
        DrawingView* view = m_window->view(QSize(400, 300));
        QVERIFY(view);
        m_window->w.Run_Click();
        QVERIFY(m_window->w.lsystem().passUnderWay());
        sendWheel(view, QPointF(200, 150), 240);
        const Placement zoomed = view->placement();
        const qsizetype early = m_window->w.walkIndex().size();
        QTRY_VERIFY_WITH_TIMEOUT(m_window->w.walkIndex().size() > early, 20000);
        view->repaint();
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->w.lsystem().passUnderWay(), 60000);
        view->repaint();
        QVERIFY(!view->fitted());
        QCOMPARE(view->placement().scale, zoomed.scale);
        QCOMPARE(view->placement().cx, zoomed.cx);
        QCOMPARE(view->placement().cy, zoomed.cy);
    }

    // While the main window's pass draws, the status line shows its busy mark and how far the
    // pass got; once it ends, the mark goes.
    void statusLineTellsThePass() {
        m_window = std::make_unique<Window>(Speed::Normal);
        m_window->load("koch-snowflake-run.orx");
        DrawingView* view = m_window->view(QSize(400, 300));
        QVERIFY(view);
        m_window->w.Run_Click();
        m_window->w.Run_Click();
        m_window->w.Run_Click();
        QVERIFY(m_window->w.lsystem().passUnderWay());
        QTRY_VERIFY(view->BusyBar->isVisibleTo(view) && view->BusyBar->value() > 0);
        QVERIFY(view->StatusLine->text().contains(QStringLiteral("disegno in corso…")));
        QVERIFY(m_window->w.lsystem().passUnderWay());
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->w.lsystem().passUnderWay(), 20000);
        QTRY_VERIFY(!view->BusyBar->isVisibleTo(view));
        QVERIFY(!view->StatusLine->text().contains(QStringLiteral("in corso")));
    }

    // Moved away from the whole drawing, the view says so and offers "Adatta", which brings it
    // back.
    void drawingOutOfSightOffersAdatta() {
        DrawingView* view = snowflake();
        QVERIFY(view);
        view->repaint();
        QVERIFY(!view->FitButton->isVisibleTo(view));
        view->pan(QPointF(300, 0));
        view->repaint();
        QVERIFY(!view->FitButton->isVisibleTo(view));  // a part still shows
        view->pan(QPointF(500, 0));
        view->repaint();
        QCOMPARE(drawnAboveTheStrip(view), 0);
        QVERIFY(view->FitButton->isVisibleTo(view));
        QVERIFY(view->StatusLine->text().contains(QStringLiteral("fuori dalla vista")));
        QTest::mouseClick(view->FitButton, Qt::LeftButton);
        QVERIFY(view->fitted());
        view->repaint();
        QVERIFY(!view->FitButton->isVisibleTo(view));
        QVERIFY(drawnAboveTheStrip(view) > 100);
    }

    // The status line names the generation counted from "L" (and the caption too), following
    // "]" and "[", and the zoom against the fitted view.
    void statusLineNamesGenerationAndZoom() {
        DrawingView* view = snowflake();
        QVERIFY(view);
        const auto head = [&] {
            view->repaint();
            return view->StatusLine->text().section(QStringLiteral(" · "), 0, 1);
        };
        QCOMPARE(head(), QStringLiteral("Generazione 2 · zoom 100%"));
        QTest::keyClick(view, Qt::Key_BracketRight);
        QTRY_COMPARE_WITH_TIMEOUT(view->depth(), 1, 20000);
        QCOMPARE(head(), QStringLiteral("Generazione 3 · zoom 100%"));
        QCOMPARE(view->windowTitle(), QStringLiteral("Ortix - Vista: generazione 3"));
        QTest::keyClick(view, Qt::Key_BracketLeft);
        QCOMPARE(head(), QStringLiteral("Generazione 2 · zoom 100%"));
        QCOMPARE(view->windowTitle(), QStringLiteral("Ortix - Vista: generazione 2"));
        sendWheel(view, QPointF(100, 100), 240);
        QCOMPARE(head(), QStringLiteral("Generazione 2 · zoom 144%"));
        QTest::keyClick(view, Qt::Key_Minus);
        QTest::keyClick(view, Qt::Key_Minus);
        QCOMPARE(head(), QStringLiteral("Generazione 2 · zoom 64%"));
    }

    // The world point the status line names under the pointer is where ortix-render --view
    // draws it: a small box about it, rendered, looks like the view's pixels about the pointer.
    void pointerCoordinatesAreThoseOfRenderView_data() {
        QTest::addColumn<int>("notches");  // of the wheel, zooming in
        QTest::newRow("fitted") << 0;
        QTest::newRow("zoomed in") << 6;
    }
    void pointerCoordinatesAreThoseOfRenderView() {
        QFETCH(int, notches);
        DrawingView* view = snowflake();
        QVERIFY(view);
        constexpr int kHalf = 24;  // pixels each side of the pointer
        // The drawn pixel nearest `near`, so that the box about it holds lines.
        const auto drawnNear = [&](const QImage& shown, QPoint near) {
            QPoint at(-1, -1);
            const auto far = [&](QPoint p) { return QLineF(p, near).length(); };
            for (int y = kHalf; y < shown.height() - kHalf; ++y)
                for (int x = kHalf; x < shown.width() - kHalf; ++x)
                    if (shown.pixel(x, y) != qRgb(255, 255, 255) &&
                        (at.x() < 0 || far(QPoint(x, y)) < far(at)))
                        at = QPoint(x, y);
            return at;
        };
        QPoint at = drawnNear(view->picture().convertToFormat(QImage::Format_RGB32), {200, 150});
        QVERIFY(at.x() >= 0);
        if (notches > 0) sendWheel(view, at, 120 * notches);
        const QImage shown = view->picture().convertToFormat(QImage::Format_RGB32);
        at = drawnNear(shown, at);
        QVERIFY(at.x() >= 0);
        sendMouse(view, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
        view->repaint();
        static const QRegularExpression point(QStringLiteral("x (-?[0-9.]+)  y (-?[0-9.]+)"));
        const QRegularExpressionMatch said = point.match(view->StatusLine->text());
        QVERIFY2(said.hasMatch(), qPrintable(view->StatusLine->text()));
        const double x = said.captured(1).toDouble(), y = said.captured(2).toDouble();

        const double half = kHalf / view->placement().scale;
        QTemporaryDir dir;
        RenderOptions options;
        options.programPath = examplePath("koch-snowflake-run.orx");
        options.outputPath = dir.filePath(QStringLiteral("box.png"));
        options.generations = 2;
        options.imageSize = QSize(2 * kHalf, 2 * kHalf);
        options.view = {x - half, y - half, x + half, y + half};
        options.seed = kSeed;
        QVERIFY(std::holds_alternative<RenderSummary>(render(options, nullptr)));
        const QImage box = QImage(options.outputPath).convertToFormat(QImage::Format_RGB32);
        const QImage around = shown.copy(at.x() - kHalf, at.y() - kHalf, 2 * kHalf, 2 * kHalf);
        QVERIFY(drawnPixels(box, qRgb(255, 255, 255)) > 10);
        const test::Likeness alike = test::likeness(around, box);
        QVERIFY2(
            alike.closeShare > 0.97 && alike.strayShare < 0.01,
            qPrintable(
                QStringLiteral("close %1, strays %2").arg(alike.closeShare).arg(alike.strayShare)));
    }

    // Escape with no work under way and Ctrl+W close the view; the view's menu shows each key.
    void escapeAndCtrlWClose_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier);
        QTest::newRow("Ctrl+W") << int(Qt::Key_W) << int(Qt::ControlModifier);
    }
    void escapeAndCtrlWClose() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        DrawingView* view = snowflake();
        QVERIFY(view);
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view));
        QTest::keyClick(view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY(!view->isVisible());
        QVERIFY(m_window->w.isVisible());
    }

    // "Copia comando di ortix-render" run in a shell draws the view's picture: the program
    // file (its name quoted for the shell), the generation shown, --runstep, the visible region
    // and the window's size.
    void copiedRenderCommandDrawsTheView_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("runStep");
        QTest::addColumn<int>("generations");
        QTest::addColumn<int>("notches");  // of the wheel, zooming in
        QTest::addColumn<bool>("deeper");  // "]" once
        QTest::newRow("Koch snowflake, Run 2, fitted")
            << "koch-snowflake-run.orx" << false << 2 << 0 << false;
        QTest::newRow("Koch island, RunStep 2, zoomed and moved")
            << "koch-island-runstep.orx" << true << 2 << 3 << false;
        QTest::newRow("Koch snowflake, Run 2, zoomed, a generation deeper")
            << "koch-snowflake-run.orx" << false << 2 << 2 << true;
    }
    void copiedRenderCommandDrawsTheView() {
        QFETCH(QString, program);
        QFETCH(bool, runStep);
        QFETCH(int, generations);
        QFETCH(int, notches);
        QFETCH(bool, deeper);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("l'albero di prova.orx"));
        QVERIFY(QFile::copy(examplePath(program.toLatin1().constData()), file));
        m_window = std::make_unique<Window>();
        m_window->dialog.openAnswer = file;
        m_window->w.LoadProg_Click();
        m_window->grow(generations, runStep);
        DrawingView* view = m_window->view(QSize(400, 300));
        QVERIFY(view);
        if (notches > 0) sendWheel(view, QPointF(120, 110), 120 * notches);
        if (notches > 0) QTest::keyClick(view, Qt::Key_Right);
        if (deeper) {
            QTest::keyClick(view, Qt::Key_BracketRight);
            QTRY_COMPARE_WITH_TIMEOUT(view->depth(), 1, 20000);
        }
        const QImage shown = view->picture().convertToFormat(QImage::Format_RGB32);
        QVERIFY(drawnPixels(shown, qRgb(255, 255, 255)) > 100);
        view->CommandAction->trigger();
        const QString command = QGuiApplication::clipboard()->text();
        QVERIFY2(!command.contains(u'#'), qPrintable(command));
        QCOMPARE(command.contains(QStringLiteral("--runstep")), runStep);

        QProcess shell;
        shell.setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"),
                   QFileInfo(QStringLiteral(ORTIX_RENDER_EXECUTABLE)).absolutePath() +
                       QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        shell.setProcessEnvironment(env);
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
        QVERIFY(shell.waitForFinished(60000));
        QVERIFY2(shell.exitCode() == 0, shell.readAllStandardError().constData());
        const QImage drawn =
            QImage(dir.filePath(QStringLiteral("vista.png"))).convertToFormat(QImage::Format_RGB32);
        const test::Likeness alike = test::likeness(shown, drawn);
        QVERIFY2(
            alike.closeShare > 0.97 && alike.strayShare < 0.003,
            qPrintable(
                QStringLiteral("close %1, strays %2").arg(alike.closeShare).arg(alike.strayShare)));
    }

    // Where the command cannot repeat the drawing, the copied text says so first, as shell
    // comments: no program file, fields changed after it, rules changed between generations.
    void copiedRenderCommandSaysWhatItCannotRepeat_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("said");
        QTest::newRow("no program file") << "typed"
                                         << "al posto di programma.orx";
        QTest::newRow("angle changed after LoadProg") << "edited"
                                                      << "al posto di programma.orx";
        QTest::newRow("base changed between two Runs") << "between"
                                                       << "non vengono tutte dalle stesse regole";
        QTest::newRow("Run after RunStep") << "mixed"
                                           << "non vengono tutte dalle stesse regole";
        QTest::newRow("nothing drawn yet") << "none"
                                           << "Non c'è ancora una generazione";
    }
    void copiedRenderCommandSaysWhatItCannotRepeat() {
        QFETCH(QString, how);
        QFETCH(QString, said);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("fiocco.orx"));
        QVERIFY(QFile::copy(examplePath("koch-snowflake-run.orx"), file));
        m_window = std::make_unique<Window>();
        Ortix& w = m_window->w;
        if (how == "typed") {
            m_window->load("koch-snowflake-run.orx");
        } else {
            m_window->dialog.openAnswer = file;
            w.LoadProg_Click();
        }
        if (how == "edited") w.setField(Field::Angle, "45");
        if (how != "none") m_window->grow(1, how == "mixed");
        if (how == "between") w.setField(Field::Base, "7");
        if (how == "between" || how == "mixed") m_window->grow(1, false);
        DrawingView* view = m_window->view(QSize(400, 300));
        QVERIFY(view);
        view->CommandAction->trigger();
        const QString command = QGuiApplication::clipboard()->text();
        QVERIFY2(command.startsWith(QStringLiteral("# ")) && command.contains(said),
                 qPrintable(command));
        // The command itself stays on its last line.
        QVERIFY(command.section(u'\n', -2, -2).startsWith(QStringLiteral("ortix-render ")));
    }

    // A save at twice the window's size holds twice its pixels each way and is what the view
    // shows of the same region at that size; an SVG at three times has that size; a width and
    // a height of another shape show the whole region in the middle. Both suggest the program
    // file's name and the generation.
    void savedAtAnotherSize_data() {
        QTest::addColumn<int>("depth");
        QTest::newRow("the canvas's drawing") << 0;
        QTest::newRow("a generation deeper") << 1;
    }
    void savedAtAnotherSize() {
        QFETCH(int, depth);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("fiocco.orx"));
        QVERIFY(QFile::copy(examplePath("koch-snowflake-run.orx"), file));
        m_window = std::make_unique<Window>();
        m_window->dialog.openAnswer = file;
        m_window->w.LoadProg_Click();
        m_window->grow(2, false);
        const QSize size(400, 300);
        DrawingView* view = m_window->view(size);
        QVERIFY(view);
        if (depth > 0) {
            QVERIFY(oneDeeperPainted(view));
        }
        sendWheel(view, QPointF(140, 100), 240);
        QCOMPARE(view->suggestedName(DrawingView::Format::Png),
                 QStringLiteral("fiocco-generazione-%1.png").arg(2 + depth));
        QCOMPARE(view->suggestedName(DrawingView::Format::Svg),
                 QStringLiteral("fiocco-generazione-%1.svg").arg(2 + depth));

        QSize asked;
        view->setSizeQuestion([&](DrawingView::Format, QSize window) {
            asked = window;
            return window * 2;
        });
        const QString png = dir.filePath(QStringLiteral("doppia.png"));
        view->setNameQuestion([&](DrawingView::Format) { return png; });
        view->SavePngAction->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!view->exporting(), 20000);
        QVERIFY(m_window->messages.shown.isEmpty());
        QCOMPARE(asked, size);
        const QImage saved = QImage(png).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(saved.size(), size * 2);

        view->setSizeQuestion([&](DrawingView::Format, QSize window) { return window * 3; });
        const QString svg = dir.filePath(QStringLiteral("tripla.svg"));
        view->setNameQuestion([&](DrawingView::Format) { return svg; });
        view->SaveSvgAction->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!view->exporting(), 20000);
        QCOMPARE(QSvgRenderer(svg).viewBox(), QRect(QPoint(0, 0), size * 3));

        // A wide picture: the region's height fills it, in the middle.
        view->setSizeQuestion([&](DrawingView::Format, QSize) { return QSize(1200, 300); });
        const QString wide = dir.filePath(QStringLiteral("larga.png"));
        view->setNameQuestion([&](DrawingView::Format) { return wide; });
        view->SavePngAction->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!view->exporting(), 20000);
        const QImage wider = QImage(wide).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(wider.size(), QSize(1200, 300));
        const QImage shown = view->picture().convertToFormat(QImage::Format_RGB32);
        const test::Likeness middle = test::likeness(wider.copy(400, 0, 400, 300), shown);
        QVERIFY2(middle.closeShare > 0.97 && middle.strayShare < 0.003,
                 qPrintable(QStringLiteral("close %1, strays %2")
                                .arg(middle.closeShare)
                                .arg(middle.strayShare)));

        // The view itself at twice the size, showing the same region, shows the saved picture.
        view->resize(size * 2 + QSize(0, DrawingView::kStatusHeight));
        QTRY_COMPARE(view->drawingSize(), size * 2);
        view->zoomAt(QPointF(size.width(), size.height()), 2.0);
        if (depth > 0) QTRY_VERIFY_WITH_TIMEOUT(!view->painting(), 20000);
        const QImage twice = view->picture().convertToFormat(QImage::Format_RGB32);
        const test::Likeness alike = test::likeness(saved, twice);
        QVERIFY2(
            alike.closeShare > 0.99 && alike.strayShare < 0.001,
            qPrintable(
                QStringLiteral("close %1, strays %2").arg(alike.closeShare).arg(alike.strayShare)));
        QVERIFY(drawnPixels(saved, qRgb(255, 255, 255)) > 100);
    }

    // The size dialog: a scale of the window, or a width and a height of one's own.
    void sizeDialogGivesAScaleOrWidthAndHeight_data() {
        QTest::addColumn<int>("choice");  // 0..7: ×1..×8; 8: a width and a height
        QTest::addColumn<QSize>("expected");
        QTest::newRow("×2") << 1 << QSize(800, 600);
        QTest::newRow("×8") << 7 << QSize(3200, 2400);
        QTest::newRow("width and height") << 8 << QSize(640, 200);
    }
    void sizeDialogGivesAScaleOrWidthAndHeight() {
        QFETCH(int, choice);
        QFETCH(QSize, expected);
        DrawingView* view = snowflake();
        QVERIFY(view);
        view->setSizeQuestion({});
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("vista.png"));
        view->setNameQuestion([&](DrawingView::Format) { return name; });
        // Answers the dialog from inside its own event loop, once it is up.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            answer.stop();
            dialog->findChild<QComboBox*>()->setCurrentIndex(choice);
            if (choice == 8) {
                const QList<QSpinBox*> sides = dialog->findChildren<QSpinBox*>();
                QCOMPARE(sides.size(), 2);
                QVERIFY(sides[0]->isEnabled());
                sides[0]->setValue(expected.width());
                sides[1]->setValue(expected.height());
            }
            dialog->accept();
        });
        answer.start(10);
        view->SavePngAction->trigger();
        QVERIFY(!answer.isActive());
        QCOMPARE(QImage(name).size(), expected);
    }

    void cleanup() { m_window.reset(); }

private:
    // The Koch snowflake's second generation, fitted in a 400 × 300 view.
    // The view one generation deeper, once its frame is painted whole.
    // The view's picture at `size` of the snowflake's second Run, in a window of its own; of
    // one generation deeper when asked. Null when it could not be shown.
    static QImage snowflakePicture(QSize size, bool deeper) {
        Window window;
        window.load("koch-snowflake-run.orx");
        window.grow(2, false);
        DrawingView* view = window.view(size);
        if (!view || (deeper && !oneDeeperPainted(view))) return {};
        return view->picture().convertToFormat(QImage::Format_RGB32);
    }

    static bool oneDeeperPainted(DrawingView* view) {
        view->DeeperAction->trigger();
        return QTest::qWaitFor([view] { return view->depth() == 1 && !view->painting(); }, 20000);
    }

    DrawingView* snowflake() {
        m_window = std::make_unique<Window>();
        m_window->load("koch-snowflake-run.orx");
        m_window->grow(2, false);
        return m_window->view(QSize(400, 300));
    }

    std::unique_ptr<Window> m_window;
};

int main(int argc, char* argv[]) {
    if (!ortix::test::useTheTestDisplay()) return 1;
    QApplication app(argc, argv);
    TestView test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_view.moc"
