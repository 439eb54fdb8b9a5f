// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The memory of ortix-render's animations: a plant of ten million symbols walked in 120
// frames, as a lossless WebP and as a GIF, each rendered in a fresh process whose peak
// resident memory (ru_maxrss) is read when it ends.
//
//   bench_animation RENDERER   figure 6, RENDERER being build-bench/render/ortix-render
//
// The frames go to the encoder as they are made, so the peak stays within what the render
// of the still picture needs anyway (the last string and the one it was rewritten from),
// one frame, the encoder's own state and 64 MB. The encoder's state is counted as eight
// frames and twice the file for WebP (libwebp keeps the current and previous canvases and
// the candidate sub-frames, and the encoded frames until it assembles the file), and two
// frames for GIF (the previous frame and the changed rectangle's colour table). The still
// PNG's peak is printed beside it for comparison.
//
// The vector outputs are written while they are drawn: a PDF of ten million lines peaks
// within a quarter of what the SVG of the same lines does.
#include "bench/figures.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstring>
#include <vector>

using namespace ortix::bench;

namespace {

// A branching plant of lines: A becomes "FF[+A]FF[-A]+A" each generation; generation 13
// has 10.4 million symbols.
constexpr const char* kPlant = "22.5\n\r4\n\rA\n\rFF[+A]FF[-A]+A\n\r\n\r\r\n";
constexpr int kGenerations = 13;
constexpr double kFrameBytes = 639.0 * 471.0 * 4.0;
// Ten RunStep generations of a Koch curve: 9.8 million lines inside the picture.
constexpr const char* kKochCurve = "90\n\r0.01\n\rF\n\rF=F+F-F-F+F\n\r\n\r\r\n";

struct Run {
    bool ok = false;
    double peakBytes = 0;
    double ms = 0;
    double stringLength = 0;
    double fileBytes = 0;
};

Run render(const char* renderer, const std::vector<std::string>& arguments,
           const QString& outputPath) {
    Run run;
    int out[2];
    if (pipe(out) != 0) return run;
    const double start = nowMs();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDERR_FILENO);
        std::vector<char*> argv{const_cast<char*>(renderer)};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(renderer, argv.data());
        _exit(127);
    }
    close(out[1]);
    QByteArray text;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    close(out[0]);
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return run;
    run.ms = nowMs() - start;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peakBytes = double(usage.ru_maxrss) * 1024.0;
    static const QRegularExpression length(QStringLiteral("string length (\\d+)"));
    run.stringLength = length.match(QString::fromUtf8(text)).captured(1).toDouble();
    run.fileBytes = double(QFileInfo(outputPath).size());
    return run;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_animation RENDERER\n");
        return 2;
    }
    QTemporaryDir dir;
    QFile program(dir.filePath(QStringLiteral("plant.orx")));
    if (!dir.isValid() || !program.open(QIODevice::WriteOnly) ||
        program.write(kPlant) != qint64(std::strlen(kPlant)))
        return 1;
    program.close();
    const std::string programPath = program.fileName().toStdString();
    const auto args = [&](const QString& out, bool animate) {
        std::vector<std::string> a{"-n", std::to_string(kGenerations)};
        if (animate) a.insert(a.end(), {"--animate", "--frames", "120"});
        a.insert(a.end(), {"-o", out.toStdString(), programPath});
        return a;
    };

    const QString png = dir.filePath(QStringLiteral("plant.png"));
    const Run still = render(argv[1], args(png, false), png);
    if (!still.ok) {
        std::printf("[6] the still picture could not be rendered  NOT HELD\n");
        return 0;
    }
    // The string before the last generation: a third of it, less the axiom's share.
    const double strings = still.stringLength + still.stringLength / 3.0;
    for (const char* format : {"webp", "gif"}) {
        const QString out = dir.filePath(QStringLiteral("plant.") + QLatin1String(format));
        const Run animated = render(argv[1], args(out, true), out);
        if (!animated.ok) {
            std::printf("[6] the %s animation could not be rendered  NOT HELD\n", format);
            continue;
        }
        const bool webp = std::strcmp(format, "webp") == 0;
        const double encoder =
            webp ? 8.0 * kFrameBytes + 2.0 * animated.fileBytes : 2.0 * kFrameBytes;
        const double limit = strings + kFrameBytes + encoder + 64.0 * 1024 * 1024;
        printFigure(6,
                    std::string("peak memory, 120-frame ") + format + " of a " +
                        fmt("%.1f", animated.stringLength / 1e6) + "-million-symbol plant (" +
                        ms(animated.ms) + "; still PNG " + mb(still.peakBytes) + ", " +
                        ms(still.ms) + ")",
                    "ru_maxrss " + mb(animated.peakBytes),
                    "(strings " + mb(strings) + " + frame " + mb(kFrameBytes) + " + encoder " +
                        mb(encoder) + " + 64 MB)",
                    animated.peakBytes / limit, 1.0);
    }

    QFile curve(dir.filePath(QStringLiteral("curve.orx")));
    if (!curve.open(QIODevice::WriteOnly) ||
        curve.write(kKochCurve) != qint64(std::strlen(kKochCurve)))
        return 1;
    curve.close();
    Run vector[2];
    for (int i = 0; i < 2; ++i) {
        const QString out = dir.filePath(QLatin1String(i == 0 ? "curve.svg" : "curve.pdf"));
        vector[i] = render(
            argv[1],
            {"--runstep", "-n", "10", "-o", out.toStdString(), curve.fileName().toStdString()},
            out);
    }
    if (!vector[0].ok || !vector[1].ok) {
        std::printf("[6] the SVG or PDF of ten million lines could not be rendered  NOT HELD\n");
        return 0;
    }
    printFigure(6,
                "peak memory, PDF of 9.8 million lines (" + ms(vector[1].ms) + "; SVG " +
                    ms(vector[0].ms) + ")",
                "ru_maxrss " + mb(vector[1].peakBytes),
                "SVG's " + mb(vector[0].peakBytes) + " x 1.25",
                vector[1].peakBytes / (1.25 * vector[0].peakBytes), 1.0);
    return 0;
}
