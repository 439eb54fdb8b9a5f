// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Figures of the view window ("Vista"), built in this process on the X server named by DISPLAY
// (Xvfb under scripts/bench.sh), with the 8.8-million-symbol plant (generation 13 of
// A -> F[+A]F[-A]+A, angle 25, base 2).
//
//   bench_view fit      the window's "Massima" pass of the plant and the view's first fitted
//                       frame at 1280 x 800, against ortix-render --fit --threads 1 growing the
//                       same string (14 Run generations) at that size
//   bench_view frames [N]  zoom and pan frames of a 1280 x 800 view at zooms that show at
//                       most 100,000 segments, and the fitted frame with every segment in view;
//                       the memory of the view's index against the string's bytes; with N, on
//                       the first N symbols of a later generation of the plant
//   bench_view pace     "Normale" passes of 10,000 and 1,000,000 symbols with the view open
//   bench_view deep     deeper generations in a 1280 x 800 view: the dragon (Run 10) 20 deeper
//                       and the flowering plant (Run 3) 5 deeper, from the keys to the key
//                       handled with a picture shown, to the last picture scaled to the new
//                       extent, and to the whole frame at Massima; the growth at Normale
//   bench_view random   random colours without flowers ("Fc+Fo-F-" repeated, 160,000 and
//                       1,600,000 symbols): the index painted at the canvas's place in pieces of
//                       5,000 symbols, each a walk of its own; its time per piece and the random
//                       numbers drawn again to put each walk's source in place
#include "app/ortix.h"
#include "bench/figures.h"
#include "files/programfiles.h"
#include "platform/qtcommondialog.h"
#include "platform/qtmessageboxes.h"
#include "render/renderer.h"

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstdlib>
#include <cstring>

using namespace ortix;
using namespace ortix::bench;

namespace {

// The number scripts/bench.sh knows these figures by.
constexpr int kTarget = 15;

// Runs the window's events until `done` holds, asking every 2 ms and sleeping in between, so
// that the painting threads have the cores as they would under a person at the window. The
// longest a tick came late is the slowest event handled meanwhile.
template <typename Done>
double runUntil(Done done) {
    if (done()) return 0;
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    constexpr int kTickMs = 2;
    double slowest = 0, last = nowMs();
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const double now = nowMs();
        slowest = std::max(slowest, now - last - kTickMs);
        last = now;
        if (done()) loop.quit();
    });
    tick.start(kTickMs);
    loop.exec();
    return std::max(slowest, 0.0);
}

QByteArray plant(int k) {
    QByteArray s("A");
    for (int g = 0; g < k; ++g) s.replace('A', QByteArrayView("F[+A]F[-A]+A"));
    return s;
}

const char* const kPlantFields[] = {"25", "2", "A", "F[+A]F[-A]+A", "FF", "[-F]"};

struct Program {
    QtCommonDialog dialog;
    QtMessageBoxes messages;
    Ortix window{dialog, messages};

    explicit Program(Speed speed) {
        window.setSpeed(speed);
        window.Form_Load();
        if (!QTest::qWaitForWindowExposed(&window, 10000)) {
            std::fprintf(stderr, "bench_view: the window was never exposed\n");
            std::exit(1);
        }
        for (Field f : kFields) window.setField(f, kPlantFields[fieldIndex(f)]);
    }
    // Runs a pass of `string` to its end.
    double pass(const QByteArray& string) {
        LSystem& core = window.lsystem();
        core.CurrentString = string;
        window.canvas().clear();
        const double t0 = nowMs();
        core.drawingPass();
        while (core.passUnderWay()) QCoreApplication::processEvents(QEventLoop::AllEvents);
        return nowMs() - t0;
    }
    DrawingView* view(QSize size) {
        window.showView();
        DrawingView* v = window.view();
        // The drawing at `size`, above the status line.
        v->resize(size + QSize(0, DrawingView::kStatusHeight));
        if (!QTest::qWaitForWindowExposed(v, 10000)) std::exit(1);
        if (!QTest::qWaitFor([&] { return v->drawingSize() == size; })) std::exit(1);
        return v;
    }
};

double maximum(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

int fit() {
    const QSize size(1280, 800);
    std::vector<double> viewTimes, renderTimes;
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("plant.orx"));
    {
        QFile f(program);
        if (!f.open(QIODevice::WriteOnly)) return 1;
        f.write("25\n\r2\n\rA\n\rF[+A]F[-A]+A\n\rFF\n\r[-F]\r\n");
    }
    const QByteArray string = plant(13);
    for (int round = 0; round < 3; ++round) {
        {
            Program p(Speed::Full);
            DrawingView* v = p.view(size);
            const double t0 = nowMs();
            p.pass(string);
            // Finished: the exact fit of the whole drawing, painted in full.
            const auto finished = [&] {
                const Placement shown = v->placement();
                const Placement fit = fitPlacement(p.window.walkIndex().extent(), v->drawingSize());
                return shown.scale == fit.scale && shown.cx == fit.cx && shown.cy == fit.cy &&
                       !v->painting();
            };
            v->repaint();
            runUntil([&] {
                v->repaint();
                return finished();
            });
            viewTimes.push_back(nowMs() - t0);
        }
        RenderOptions options;
        options.programPath = program;
        options.outputPath = dir.filePath(QStringLiteral("fit.png"));
        options.generations = 14;
        options.imageSize = size;
        options.fit = true;
        options.threads = 1;
        const double t0 = nowMs();
        const auto result = render(options, nullptr);
        renderTimes.push_back(nowMs() - t0);
        if (!std::holds_alternative<RenderSummary>(result)) return 1;
    }
    printFigure(kTarget,
                "fitted view after a Massima pass of the " + std::to_string(string.size()) +
                    "-symbol plant, 1280 x 800 (view " + ms(minimum(viewTimes)) + " to " +
                    ms(maximum(viewTimes)) + ", render " + ms(minimum(renderTimes)) + " to " +
                    ms(maximum(renderTimes)) + ", medians)",
                ms(median(viewTimes)), ms(median(renderTimes)),
                median(viewTimes) / median(renderTimes), 1.2);
    return 0;
}

int frames(qsizetype symbols) {
    Program p(Speed::Full);
    // The plant, or the first `symbols` of a later generation of it.
    QByteArray string = plant(13);
    for (int g = 14; symbols > string.size(); ++g) string = plant(g);
    if (symbols > 0) string.truncate(symbols);
    std::printf("    %lld symbols\n", static_cast<long long>(string.size()));
    DrawingView* v = p.view(QSize(1280, 800));
    p.pass(string);
    const WalkIndex& index = p.window.walkIndex();
    // The plant draws one segment for every "F".
    const double segmentsPerSymbol = double(string.count('F')) / double(string.size());
    v->repaint();

    // The fitted frame, every segment in view: the key that asks for it handled and a first
    // picture shown (the last frame moved and scaled), then the full picture from the other
    // thread.
    std::vector<double> handled, full;
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(v, Qt::Key_Plus);
        v->repaint();
        runUntil([&] { return !v->painting(); });
        const double t0 = nowMs();
        QTest::keyClick(v, Qt::Key_0);
        v->repaint();
        handled.push_back(nowMs() - t0);
        runUntil([&] { return !v->painting(); });
        v->repaint();
        full.push_back(nowMs() - t0);
    }
    std::printf("    fitted view of %lld symbols: full picture after %s to %s\n",
                static_cast<long long>(index.size()), ms(minimum(full)).c_str(),
                ms(maximum(full)).c_str());
    printFigure(kTarget,
                "fit key handled with its first picture, every segment in view (" +
                    ms(minimum(handled)) + " to " + ms(maximum(handled)) + ", slowest)",
                ms(maximum(handled)), "16 ms", maximum(handled) / 16.0, 1.0);

    // Zoom in about the middle until at most 100,000 segments are in the stretches a frame walks.
    v->fit();
    const QPointF centre(640, 400);
    const auto segments = [&] {
        return double(index.route(v->placement(), v->drawingSize()).symbols) * segmentsPerSymbol;
    };
    while (segments() > 100000 && v->placement().scale < v->maximumScale()) v->zoomAt(centre, 1.25);
    v->repaint();
    runUntil([&] { return !v->painting(); });
    // The moves below must keep within 100,000 segments too: where one does not, the view
    // zooms in further and the frames are taken again.
    std::vector<double> times;
    double most = 0;
    for (int attempt = 0; attempt < 20; ++attempt) {
        times.clear();
        most = 0;
        for (int i = 0; i < 60; ++i) {
            // Six moves that come back where they started, ten times.
            const double t0 = nowMs();
            switch (i % 6) {
                case 0: v->pan(QPointF(40, 25)); break;
                case 1: v->pan(QPointF(-40, -25)); break;
                case 2: v->zoomAt(centre, 1.1); break;
                case 3: v->pan(QPointF(-35, 20)); break;
                case 4: v->pan(QPointF(35, -20)); break;
                default: v->zoomAt(centre, 1 / 1.1); break;
            }
            v->repaint();
            // Until the exact picture is shown, wherever it was painted: a frame painted aside
            // is shown by one more repaint.
            if (v->painting()) {
                runUntil([&] { return !v->painting(); });
                v->repaint();
            }
            times.push_back(nowMs() - t0);
            most = std::max(most, segments());
        }
        if (most <= 100000) break;
        v->zoomAt(centre, 1.25);
    }
    std::printf(
        "    zoom and pan frames, up to %.0f segments in the stretches walked: "
        "median %s, slowest %s\n",
        most, ms(median(times)).c_str(), ms(maximum(times)).c_str());
    printFigure(kTarget, "zoom and pan frame, median", ms(median(times)), "8 ms",
                median(times) / 8.0, 1.0);
    printFigure(kTarget, "zoom and pan frame, slowest", ms(maximum(times)), "16 ms",
                maximum(times) / 16.0, 1.0);
    printFigure(kTarget, "memory of the view's index", mb(double(index.bytes())),
                "half the string " + mb(string.size() / 2.0),
                double(index.bytes()) / (string.size() / 2.0), 1.0);
    return 0;
}

int pace() {
    for (qsizetype symbols : {qsizetype(10'000), qsizetype(1'000'000)}) {
        QByteArray string = plant(13);
        string.truncate(symbols);
        std::vector<double> times;
        for (int round = 0; round < 3; ++round) {
            Program p(Speed::Normal);
            p.view(QSize(800, 600));
            times.push_back(p.pass(string));
        }
        const double off =
            std::max(std::abs(maximum(times) - 2000.0), std::abs(minimum(times) - 2000.0));
        printFigure(kTarget,
                    "Normale with the view open, " + std::to_string(symbols) +
                        " symbols: " + ms(minimum(times)) + " to " + ms(maximum(times)) +
                        " over 3 passes; off two seconds by",
                    ms(off), "10% of 2 s", off / 200.0, 1.0);
    }
    return 0;
}

}  // namespace

// Messages are printed instead of shown, so that a refusal does not wait for a person.
class PrintedMessages : public MessageBoxes {
public:
    MessageAnswer show(const Message& message) override {
        std::printf("    message: %s %s\n", qPrintable(message.text), qPrintable(message.detail));
        ++shown;
        return message.defaultAnswer;
    }
    int shown = 0;
};

int deep() {
    struct Case {
        const char* program;
        int generations;
        int depth;
    };
    for (const Case& c : {Case{"dragon-run.orx", 10, 20}, Case{"flowering-plant-run.orx", 3, 5}}) {
        QFile file(QStringLiteral(ORTIX_SOURCE_DIR "/examples/") + QLatin1String(c.program));
        if (!file.open(QIODevice::ReadOnly)) return 1;
        const QByteArray text = file.readAll();
        for (Speed speed : {Speed::Full, Speed::Normal}) {
            QtCommonDialog dialog;
            PrintedMessages messages;
            Ortix window{dialog, messages};
            window.setSpeed(Speed::Full);
            window.Form_Load();
            if (!QTest::qWaitForWindowExposed(&window, 10000)) return 1;
            window.setText1(text);
            window.programFiles().Caricaorx();
            for (int g = 0; g < c.generations; ++g) {
                window.Run_Click();
                while (window.lsystem().passUnderWay())
                    QCoreApplication::processEvents(QEventLoop::AllEvents);
            }
            window.showView();
            DrawingView* v = window.view();
            v->resize(1280, 800 + DrawingView::kStatusHeight);
            if (!QTest::qWaitForWindowExposed(v, 10000)) return 1;
            if (!QTest::qWaitFor([&] { return v->drawingSize() == QSize(1280, 800); })) return 1;
            v->repaint();
            runUntil([&] { return !v->painting(); });
            window.setSpeed(speed);

            const double t0 = nowMs();
            for (int i = 0; i < c.depth; ++i) QTest::keyClick(v, Qt::Key_BracketRight);
            v->repaint();
            const double handled = nowMs() - t0;
            runUntil([&] { return !v->changingDepth(); });
            v->repaint();
            const double standIn = nowMs() - t0;
            if (messages.shown > 0 || v->depth() != c.depth) {
                std::printf("    %s +%d: refused\n", c.program, c.depth);
                continue;
            }
            const double slowest = runUntil([&] { return !v->painting(); });
            v->repaint();
            const double whole = nowMs() - t0;
            const std::string what =
                std::string(c.program) + " +" + std::to_string(c.depth) + ", 1280 x 800";
            std::printf(
                "    %s at %s: key handled %s, scaled stand-in %s, whole frame %s "
                "(growth %s), slowest event while painting %s\n",
                what.c_str(), speed == Speed::Full ? "Massima" : "Normale", ms(handled).c_str(),
                ms(standIn).c_str(), ms(whole).c_str(), ms(whole - standIn).c_str(),
                ms(slowest).c_str());
            printFigure(kTarget, what + ", each key handled with a picture shown",
                        ms(handled / c.depth), "50 ms", handled / c.depth / 50.0, 1.0);
            printFigure(kTarget, what + ", slowest event while the frame is painted", ms(slowest),
                        "50 ms", slowest / 50.0, 1.0);
            if (speed == Speed::Normal) {
                const double off = std::abs(whole - standIn - 2000.0);
                printFigure(kTarget, what + ", growth at Normale off two seconds by", ms(off),
                            "10% of 2 s", off / 200.0, 1.0);
            }
        }
    }
    return 0;
}

int randomReplay() {
    Program p(Speed::Full);
    constexpr qsizetype kPiece = 5000;
    std::vector<double> perPiece;
    for (int times : {20000, 200000}) {
        QByteArray string;
        for (int i = 0; i < times; ++i) string += "Fc+Fo-F-";
        p.pass(string);
        const WalkIndex& index = p.window.walkIndex();
        QImage image(p.window.canvas().innerSize(), QImage::Format_RGB32);
        std::vector<double> rounds;
        WalkIndex::Replays replayed;
        qsizetype pieces = 0;
        for (int round = 0; round < 3; ++round) {
            image.fill(Qt::white);
            QPainter painter(&image);
            pieces = 0;
            const WalkIndex::Replays before = WalkIndex::replays();
            const double t0 = nowMs();
            for (qsizetype from = index.begin(); from < index.end(); from += kPiece, ++pieces)
                index.paint(painter, Placement{}, image.size(), from, from + kPiece);
            rounds.push_back(nowMs() - t0);
            const WalkIndex::Replays after = WalkIndex::replays();
            replayed = {after.restores - before.restores, after.draws - before.draws};
        }
        const double piece = median(rounds) / double(pieces);
        perPiece.push_back(piece);
        const double drawn = replayed.restores ? double(replayed.draws) / replayed.restores : 0;
        std::printf(
            "    %lld symbols in %lld pieces: %s a piece, %.0f numbers drawn again a "
            "walk\n",
            static_cast<long long>(string.size()), static_cast<long long>(pieces),
            ms(piece).c_str(), drawn);
        printFigure(kTarget,
                    "random numbers drawn again to start a walk, " + std::to_string(string.size()) +
                        " symbols of colours without flowers",
                    fmt("%.0f", drawn), std::to_string(WalkIndex::kRandomStride),
                    drawn / double(WalkIndex::kRandomStride), 1.0);
    }
    printFigure(kTarget, "time of a piece 10 times further into the colours (medians)",
                ms(perPiece[1]), ms(perPiece[0]), perPiece[1] / perPiece[0], 1.5);
    return 0;
}

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const char* mode = argc >= 2 ? argv[1] : "";
    if (std::strcmp(mode, "fit") == 0) return fit();
    if (std::strcmp(mode, "frames") == 0) return frames(argc >= 3 ? std::atoll(argv[2]) : 0);
    if (std::strcmp(mode, "pace") == 0) return pace();
    if (std::strcmp(mode, "deep") == 0) return deep();
    if (std::strcmp(mode, "random") == 0) return randomReplay();
    std::fprintf(stderr, "usage: bench_view fit | frames | pace | deep | random\n");
    return 2;
}
