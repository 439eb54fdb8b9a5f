// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Print-quality pictures and the renderer's threads, each figure measured side by side in one
// run, a few times over (median, with the spread from the fastest to the slowest run).
//
//   bench_scaled floor RENDERER EXAMPLES    figure 11: each scaled command of ortix-render
//       against its floor: the same lines and ellipses, recorded from the same render,
//       painted again on a QPainter in the picture's pixels on an image of its size, plus
//       encoding the same PNG.
//   bench_scaled threads RENDERER EXAMPLES  figure 12: --threads 1 against --threads 2 on a
//       plant of ten million symbols at scale 1 and on the flowering plant at --scale 8
//       --antialias, and the peak memory of both.
#include "bench/figures.h"

#include "platform/canvas.h"
#include "render/options.h"
#include "render/renderer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstring>
#include <string>
#include <vector>

using namespace ortix;
using namespace ortix::bench;

namespace {

constexpr int kRuns = 3;

// A branching plant of lines: A becomes "FF[+A]FF[-A]+A" each generation; generation 13
// has 10.4 million symbols.
constexpr const char* kPlant = "22.5\n\r4\n\rA\n\rFF[+A]FF[-A]+A\n\r\n\r\r\n";

struct Run {
    bool ok = false;
    double ms = 0;
    double cpuMs = 0;  // user and system time of all its threads
    double peakBytes = 0;
};

// RENDERER with `arguments` in a fresh process: its wall time and peak resident memory.
Run runRenderer(const std::string& renderer, const std::vector<std::string>& arguments) {
    Run run;
    const double start = nowMs();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        std::vector<char*> argv{const_cast<char*>(renderer.c_str())};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(renderer.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return run;
    run.ms = nowMs() - start;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peakBytes = double(usage.ru_maxrss) * 1024.0;
    const auto msOf = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    run.cpuMs = msOf(usage.ru_utime) + msOf(usage.ru_stime);
    return run;
}

// Keeps every line and ellipse handed to it, in the picture's pixels.
class Recorder final : public RasterPainter {
public:
    struct Primitive {
        QRectF geometry;  // a line's ends as (x1, y1) and (x2, y2), or an ellipse's box
        QColor color;
        qreal width;
        Qt::PenStyle style;
        bool ellipse;
        std::optional<QColor> fill;
    };
    std::vector<Primitive> primitives;
    QSize size;
    bool antialias = false;

    void begin(QImage& image, bool smooth) override {
        size = image.size();
        antialias = smooth;
    }
    void drawLine(const QLineF& line, const QColor& color, qreal width,
                  Qt::PenStyle style) override {
        primitives.push_back({QRectF(line.p1(), line.p2()), color, width, style, false, {}});
    }
    void drawEllipse(const QRectF& box, const QColor& outline, qreal width, Qt::PenStyle style,
                     const QColor* fill) override {
        primitives.push_back(
            {box, outline, width, style, true, fill ? std::optional<QColor>(*fill) : std::nullopt});
    }
    void end() override {}
};

// The recorded primitives painted on a fresh image of the picture's size, and the image
// encoded as a PNG; milliseconds.
double floorMs(const Recorder& recorded) {
    const double start = nowMs();
    QImage image(recorded.size, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, recorded.antialias);
        for (const Recorder::Primitive& p : recorded.primitives) {
            const QPen pen(p.color, p.width, p.style, Qt::RoundCap, Qt::RoundJoin);
            if (painter.pen() != pen) painter.setPen(pen);
            if (!p.ellipse) {
                painter.drawLine(p.geometry.topLeft(), p.geometry.bottomRight());
                continue;
            }
            const QBrush brush = p.fill ? QBrush(*p.fill) : QBrush();
            if (painter.brush() != brush) painter.setBrush(brush);
            painter.drawEllipse(p.geometry);
        }
    }
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    image.save(&png, "PNG");
    return nowMs() - start;
}

std::string spread(const std::vector<double>& v) {
    return ms(median(v)) + " (" + ms(minimum(v)) + ".." +
           ms(*std::max_element(v.begin(), v.end())) + ")";
}

std::vector<std::string> withThreads(std::vector<std::string> args, int threads) {
    args.insert(args.begin(), {"--threads", std::to_string(threads)});
    return args;
}

int floors(const std::string& renderer, const QString& examples, const QTemporaryDir& dir) {
    struct Command {
        const char* what;
        std::vector<std::string> args;
    };
    const std::string plant = (examples + QStringLiteral("/flowering-plant-run.orx")).toStdString();
    const std::string dragon = (examples + QStringLiteral("/dragon-run.orx")).toStdString();
    const std::string out = dir.filePath(QStringLiteral("scaled.png")).toStdString();
    const std::vector<Command> commands = {
        {"flowering plant -n 7 --scale 8",
         {"-n", "7", "--seed", "1", "--fit", "--scale", "8", "-o", out, plant}},
        {"flowering plant -n 7 --scale 8 --antialias",
         {"-n", "7", "--seed", "1", "--fit", "--scale", "8", "--antialias", "-o", out, plant}},
        {"dragon -n 16 --scale 8", {"-n", "16", "--fit", "--scale", "8", "-o", out, dragon}},
    };
    for (const Command& command : commands) {
        QStringList arguments{QStringLiteral("ortix-render")};
        for (const std::string& a : command.args) arguments << QString::fromStdString(a);
        auto parsed = parseCommandLine(arguments);
        if (!std::holds_alternative<RenderOptions>(parsed)) return 1;
        RenderOptions options = std::get<RenderOptions>(parsed);
        Recorder recorder;
        options.rasterPainter = &recorder;
        if (!std::holds_alternative<RenderSummary>(render(options, nullptr))) {
            std::printf("[11] %s could not be recorded  NOT HELD\n", command.what);
            continue;
        }
        std::vector<double> one, all, floor;
        double peak = 0;
        bool ok = true;
        for (int i = 0; i < kRuns && ok; ++i) {
            const Run single = runRenderer(renderer, withThreads(command.args, 1));
            const Run cores = runRenderer(renderer, command.args);
            ok = single.ok && cores.ok;
            one.push_back(single.ms);
            all.push_back(cores.ms);
            peak = std::max(peak, single.peakBytes);
            floor.push_back(floorMs(recorder));
        }
        if (!ok) {
            std::printf("[11] %s stopped short  NOT HELD\n", command.what);
            continue;
        }
        const std::string what = std::string(command.what) + " (" +
                                 std::to_string(recorder.primitives.size()) + " primitives, peak " +
                                 mb(peak) + ")";
        printFigure(11, what + ", --threads 1", spread(one), "floor " + spread(floor),
                    median(one) / median(floor), 1.5);
        printFigure(11, what + ", every core", spread(all), "floor " + spread(floor),
                    median(all) / median(floor), 1.5);
    }
    return 0;
}

int threads(const std::string& renderer, const QString& examples, const QTemporaryDir& dir) {
    QFile program(dir.filePath(QStringLiteral("plant.orx")));
    if (!program.open(QIODevice::WriteOnly) || program.write(kPlant) != qint64(std::strlen(kPlant)))
        return 1;
    program.close();
    const std::string out = dir.filePath(QStringLiteral("threads.png")).toStdString();
    struct Command {
        const char* what;
        std::vector<std::string> args;
    };
    const std::vector<Command> commands = {
        {"plant of 10.4 million symbols, scale 1",
         {"-n", "13", "-o", out, program.fileName().toStdString()}},
        {"flowering plant -n 7 --scale 8 --antialias",
         {"-n", "7", "--seed", "1", "--fit", "--scale", "8", "--antialias", "-o", out,
          (examples + QStringLiteral("/flowering-plant-run.orx")).toStdString()}},
    };
    for (const Command& command : commands) {
        std::vector<double> one, two, cpuOne, cpuTwo;
        double peakOne = 0, peakTwo = 0;
        bool ok = true;
        for (int i = 0; i < kRuns && ok; ++i) {
            const Run single = runRenderer(renderer, withThreads(command.args, 1));
            const Run dual = runRenderer(renderer, withThreads(command.args, 2));
            ok = single.ok && dual.ok;
            one.push_back(single.ms);
            two.push_back(dual.ms);
            cpuOne.push_back(single.cpuMs);
            cpuTwo.push_back(dual.cpuMs);
            peakOne = std::max(peakOne, single.peakBytes);
            peakTwo = std::max(peakTwo, dual.peakBytes);
        }
        if (!ok) {
            std::printf("[12] %s stopped short  NOT HELD\n", command.what);
            continue;
        }
        // A speed-up is held when it reaches 1.6: printed as its inverse against 1 / 1.6. The
        // processor time of all threads says how much work the bands add.
        printFigure(12,
                    std::string(command.what) + ", --threads 2 against 1 (speed-up " +
                        fmt("%.2f", median(one) / median(two)) + "; processor time " +
                        ms(median(cpuTwo)) + " against " + ms(median(cpuOne)) + ")",
                    spread(two), spread(one), median(two) / median(one), 1.0 / 1.6);
        // The bands' batches in flight and the threads' stacks: at most 16 MB more.
        printFigure(12, std::string(command.what) + ", peak memory of --threads 2", mb(peakTwo),
                    mb(peakOne) + " of --threads 1 + 16 MB",
                    peakTwo / (peakOne + 16.0 * 1024 * 1024), 1.0);
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 4 || (std::strcmp(argv[1], "floor") != 0 && std::strcmp(argv[1], "threads") != 0)) {
        std::fprintf(stderr, "usage: bench_scaled floor|threads RENDERER EXAMPLES\n");
        return 2;
    }
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    const QString examples = QString::fromLocal8Bit(argv[3]);
    if (std::strcmp(argv[1], "floor") == 0) return floors(argv[2], examples, dir);
    return threads(argv[2], examples, dir);
}
