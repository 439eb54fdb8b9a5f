#include "render/options.h"
#include "render/progress.h"
#include "render/renderer.h"

#include <QCoreApplication>

#include <unistd.h>

#include <csignal>
#include <cstdio>

using namespace ortix;

int main(int argc, char* argv[]) {
    // A write beyond the file-size limit (ulimit -f) then fails like any other write, and is
    // reported as one, instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ortix-render"));

    const auto parsed = parseCommandLine(QCoreApplication::arguments());
    if (const CommandLineExit* exit = std::get_if<CommandLineExit>(&parsed)) {
        std::FILE* out = exit->status == RenderStatus::Done ? stdout : stderr;
        std::fprintf(out, "%s\n", qPrintable(exit->text.trimmed()));
        return int(exit->status);
    }
    const RenderOptions& options = std::get<RenderOptions>(parsed);

    ProgressBar progress(stderr, isatty(STDERR_FILENO) != 0);
    const auto result = render(options, &progress);
    if (const RenderFailure* failure = std::get_if<RenderFailure>(&result)) {
        std::fprintf(stderr, "ortix-render: %s\n", failure->message.toLocal8Bit().constData());
        return int(failure->status);
    }
    const RenderSummary& summary = std::get<RenderSummary>(result);
    std::printf("%s: string length %lld, %lld lines and %lld circles drawn, %.2f s\n",
                qPrintable(options.outputPath), static_cast<long long>(summary.stringLength),
                static_cast<long long>(summary.linesDrawn),
                static_cast<long long>(summary.circlesDrawn),
                double(summary.milliseconds) / 1000.0);
    return int(RenderStatus::Done);
}
