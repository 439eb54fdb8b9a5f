// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "render/interruption.h"
#include "render/options.h"
#include "render/progress.h"
#include "render/renderer.h"

#include "generation/expansion.h"
#include "platform/outputfile.h"
#include "platform/standarddescriptors.h"

#include <QCoreApplication>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <new>

using namespace ortix;

namespace {

// A message with the exact bytes of the file names in it.
void say(std::FILE* out, const QString& text) {
    const QByteArray bytes = fileNameBytes(text) + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), out);
}

}  // namespace

int main(int argc, char* argv[]) {
    // A closed standard output stays closed for "-o -" and lends its number to no other file.
    openStandardDescriptors();
    // A write beyond the file-size limit (ulimit -f) then fails like any other write, and is
    // reported as one, instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // Likewise a write to a FIFO or a pipe whose reader has gone.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ortix-render"));

    // File names are bytes: the arguments keep every byte (see fileNameFromBytes).
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments.append(fileNameFromBytes(argv[i]));
    const auto parsed = parseCommandLine(arguments);
    if (const CommandLineExit* exit = std::get_if<CommandLineExit>(&parsed)) {
        say(exit->status == RenderStatus::Done ? stdout : stderr, exit->text.trimmed());
        return int(exit->status);
    }
    const RenderOptions& options = std::get<RenderOptions>(parsed);

    // Before the output file installs its own cleanup of temporaries on top of it.
    Interruption::install();
    ProgressBar progress(stderr, isatty(STDERR_FILENO) != 0);
    // Whatever ends the render, the progress line is wiped before anything else is said.
    const auto refused = [&](const QString& reason) {
        progress.endPass();
        say(stderr, QStringLiteral("ortix-render: the drawing refused: ") + reason);
        return int(RenderStatus::Refused);
    };
    try {
        const auto result = render(options, &progress, &Interruption::flag());
        progress.endPass();
        if (const RenderFailure* failure = std::get_if<RenderFailure>(&result)) {
            if (failure->status == RenderStatus::Interrupted) {
                const int signal = Interruption::signalNumber();
                say(stderr,
                    QStringLiteral("ortix-render: stopped by %1; %2.")
                        .arg(QLatin1String(Interruption::signalName(signal)), failure->message));
                return int(RenderStatus::Interrupted) + (signal > 0 ? signal : SIGINT);
            }
            say(stderr, QStringLiteral("ortix-render: ") + failure->message);
            return int(failure->status);
        }
        const RenderSummary& summary = std::get<RenderSummary>(result);
        // Standard output may be the picture itself.
        say(writesToStandardOutput(options.outputPath) ? stderr : stdout,
            QStringLiteral("%1: string length %2, %3 lines and %4 circles drawn, %5 s")
                .arg(options.outputPath)
                .arg(summary.expanded ? QString::number(summary.expandedLength, 'g', 4) +
                                            QStringLiteral(" (drawn by expansion)")
                                      : QString::number(summary.stringLength))
                .arg(summary.linesDrawn)
                .arg(summary.circlesDrawn)
                .arg(double(summary.milliseconds) / 1000.0, 0, 'f', 2));
    } catch (const std::bad_alloc&) {
        return refused(QStringLiteral("it needs more memory than is available."));
    } catch (const ExpansionRefusal& refusal) {
        return refused(refusal.message + QLatin1Char('.'));
    } catch (const std::exception& error) {
        return refused(QString::fromLocal8Bit(error.what()) + QLatin1Char('.'));
    }
    return int(RenderStatus::Done);
}
