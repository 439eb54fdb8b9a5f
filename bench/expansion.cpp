// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Generations drawn by expansion against the usual walk of a string, in one run: the dragon's
// generations 20 and 30 fitted as the renderer chooses to draw them (by expansion), the
// dragon's generation 40 fitted, views of a few hundred segments in the dragon's generation 40
// and the bush's generation 30, generation 40 of every sample program and of squares drawn on
// top of each other (fitted, and a view of a few segments), each against the dragon's
// generation 20 walked, and the size of an SVG of the dragon's generation 40; the renderer
// runs as its own process, so each figure has its own peak memory. Then the engine against the
// walk on a plant that fits in the memory, in this process. Every figure is the median of a
// few runs with the spread from the fastest to the slowest.
#include "bench/figures.h"
#include "render/options.h"
#include "render/renderer.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

extern char** environ;

using namespace ortix;
using namespace ortix::bench;

namespace {

constexpr int kRuns = 3;

struct Timed {
    std::vector<double> ms;
    double peakBytes = 0;
    bool ok = true;
};

// The renderer run kRuns times as a process: wall times and the largest peak resident memory.
// `limit`: seconds after which a run is ended and counted as failed (0: none).
Timed runProcess(const std::string& renderer, const std::vector<std::string>& args, int limit = 0) {
    Timed t;
    for (int i = 0; i < kRuns && t.ok; ++i) {
        std::vector<char*> argv{const_cast<char*>(renderer.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        const double start = nowMs();
        pid_t pid = 0;
        if (posix_spawn(&pid, renderer.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            t.ok = false;
            return t;
        }
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        rusage usage{};
        for (;;) {
            const pid_t done = wait4(pid, &status, limit > 0 ? WNOHANG : 0, &usage);
            if (done == pid) break;
            if (limit > 0 && nowMs() - start > limit * 1000.0) {
                kill(pid, SIGTERM);
                wait4(pid, &status, 0, &usage);
                status = 1 << 8;
                break;
            }
            timespec pause{0, 20000000};
            nanosleep(&pause, nullptr);
        }
        t.ms.push_back(nowMs() - start);
        t.peakBytes = std::max(t.peakBytes, double(usage.ru_maxrss) * 1024.0);
        t.ok = t.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return t;
}

Timed runHere(RenderOptions options) {
    Timed t;
    for (int i = 0; i < kRuns; ++i) {
        const double start = nowMs();
        t.ok = t.ok && std::holds_alternative<RenderSummary>(render(options, nullptr));
        t.ms.push_back(nowMs() - start);
    }
    return t;
}

std::string spread(const std::vector<double>& v) {
    return ms(median(v)) + " (" + ms(minimum(v)) + ".." +
           ms(*std::max_element(v.begin(), v.end())) + ")";
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_expansion RENDERER EXAMPLES\n");
        return 2;
    }
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    const std::string renderer = argv[1];
    const std::string examples = argv[2];
    const std::string dragon = examples + "/dragon-run.orx";
    const std::string bush = examples + "/bush-runstep.orx";
    const std::string plant = examples + "/flowering-plant-run.orx";
    const std::string out = dir.filePath(QStringLiteral("e.png")).toStdString();
    const std::vector<std::string> size{"--size", "1280x800", "-o", out};
    auto with = [&](std::vector<std::string> args, const std::string& program) {
        args.insert(args.end(), size.begin(), size.end());
        args.push_back(program);
        return args;
    };

    // The walk of the dragon's generation 20, in this process: the renderer itself now draws it
    // by expansion, its walk passing through 8·10^6 symbols.
    RenderOptions walked20;
    walked20.programPath = QString::fromStdString(dragon);
    walked20.outputPath = QString::fromStdString(out);
    walked20.generations = 20;
    walked20.imageSize = QSize(1280, 800);
    walked20.fit = true;
    walked20.walk = true;
    const Timed usual = runHere(walked20);
    const Timed chosen20 = runProcess(renderer, with({"-n", "20", "--fit"}, dragon));
    const Timed chosen30 = runProcess(renderer, with({"-n", "30", "--fit"}, dragon));
    const Timed deep = runProcess(renderer, with({"-n", "40", "--fit"}, dragon));
    const Timed dragonView =
        runProcess(renderer, with({"-n", "40", "--view", "1000,1000,1160,1100"}, dragon));
    const Timed bushView =
        runProcess(renderer, with({"--runstep", "-n", "30", "--view", "-60,0,60,75"}, bush));
    if (!usual.ok || !chosen20.ok || !chosen30.ok || !deep.ok || !dragonView.ok || !bushView.ok) {
        std::printf("a renderer run failed  NOT HELD\n");
        return 1;
    }
    const std::string reference = "dragon 20 walked " + spread(usual.ms);
    printFigure(14, "dragon 20 --fit as the renderer chooses (by expansion)", spread(chosen20.ms),
                reference, median(chosen20.ms) / median(usual.ms), 1.0);
    printFigure(14, "dragon 30 --fit as the renderer chooses (4.3·10^9 symbols, walked in 944 s)",
                spread(chosen30.ms), reference, median(chosen30.ms) / median(usual.ms), 2.0);
    printFigure(14, "dragon 40 (10^12 segments) --fit 1280x800 by expansion", spread(deep.ms),
                reference, median(deep.ms) / median(usual.ms), 2.0);
    printFigure(14, "dragon 40 --fit peak memory", mb(deep.peakBytes), "200 MB",
                deep.peakBytes / (200.0 * 1024 * 1024), 1.0);
    printFigure(14, "dragon 40 --view of a few hundred segments", spread(dragonView.ms), reference,
                median(dragonView.ms) / median(usual.ms), 0.5);
    printFigure(14, "bush 30 (RunStep, 10^27 symbols) --view of a few hundred segments",
                spread(bushView.ms), reference, median(bushView.ms) / median(usual.ms), 0.5);
    printFigure(14, "bush 30 view peak memory", mb(bushView.peakBytes), "200 MB",
                bushView.peakBytes / (200.0 * 1024 * 1024), 1.0);

    printFigure(14, "dragon 30 --fit peak memory", mb(chosen30.peakBytes), "200 MB",
                chosen30.peakBytes / (200.0 * 1024 * 1024), 1.0);

    // Generation 40 of every sample program and of squares drawn on top of each other, fitted
    // and in a view of a few segments about home; a run over two minutes is ended and shown so.
    QFile squaresFile(dir.filePath(QStringLiteral("squares.orx")));
    if (!squaresFile.open(QIODevice::WriteOnly) ||
        squaresFile.write("90\n\r5\n\rA\n\rF+F+F+F+AA\n\r\n\r\r\n") < 0)
        return 1;
    squaresFile.close();
    const std::vector<std::pair<std::string, bool>> programs{
        {squaresFile.fileName().toStdString(), false},
        {dragon, false},
        {bush, true},
        {examples + "/koch-island-runstep.orx", true},
        {examples + "/koch-snowflake-run.orx", false},
        {plant, false},
        {examples + "/vine-arcs-run.orx", false}};
    for (const auto& [program, runStep] : programs) {
        const std::string name =
            QFileInfo(QString::fromStdString(program)).baseName().toStdString();
        for (const bool fitted : {true, false}) {
            std::vector<std::string> args{"-n", "40"};
            if (runStep) args.insert(args.begin(), "--runstep");
            if (fitted) {
                args.push_back("--fit");
            } else {
                args.push_back("--view");
                args.push_back("-20,-20,30,30");
            }
            const Timed t = runProcess(renderer, with(args, program), 120);
            const std::string what =
                name + " 40 " + (fitted ? "--fit" : "--view of a few segments");
            if (!t.ok) {
                std::printf("[14] %s: ended after 120 s or failed  NOT HELD\n", what.c_str());
                continue;
            }
            printFigure(14, what, spread(t.ms), reference, median(t.ms) / median(usual.ms), 2.0);
        }
    }

    // An SVG of the dragon's generation 40 fitted: parts under a pixel are written as runs of
    // pixels merged by colour.
    const std::string svg = dir.filePath(QStringLiteral("d.svg")).toStdString();
    const Timed vector =
        runProcess(renderer, {"-n", "40", "--fit", "--size", "1280x800", "-o", svg, dragon}, 120);
    const double svgBytes = double(QFileInfo(QString::fromStdString(svg)).size());
    printFigure(14, "SVG of dragon 40 --fit 1280x800", mb(svgBytes), "5 MB",
                vector.ok ? svgBytes / (5.0 * 1024 * 1024) : 99.0, 1.0);

    // The plant at a generation that fits: the engine against the walk, both fitted.
    RenderOptions options;
    options.programPath = QString::fromStdString(plant);
    options.outputPath = QString::fromStdString(out);
    options.generations = 10;
    options.imageSize = QSize(1280, 800);
    options.fit = true;
    options.seed = 1;
    const Timed walked = runHere(options);
    options.expand = true;
    const Timed expanded = runHere(options);
    printFigure(14, "flowering plant 10 --fit by expansion", spread(expanded.ms),
                "walked " + spread(walked.ms), median(expanded.ms) / median(walked.ms), 1.0);
    return 0;
}
