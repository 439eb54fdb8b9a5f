// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/ortix.h"
#include "app/qtitalian.h"
#include "generation/pace.h"
#include "platform/qtcommondialog.h"
#include "platform/qtmessageboxes.h"
#include "platform/standarddescriptors.h"

#include <QApplication>
#include <QCommandLineParser>

#include <csignal>
#include <cstdio>

namespace {

// The program's own options; Qt's (-platform, -display ...) are taken by QApplication first.
struct Options {
    QCommandLineParser parser;
    QCommandLineOption version{QStringLiteral("version"), QStringLiteral("Show the version.")};
    QCommandLineOption speed{
        QStringLiteral("speed"),
        QStringLiteral("How fast each drawing pass grows: lenta (one symbol a frame), normale "
                       "(every pass in about two seconds; the default) or massima."),
        QStringLiteral("lenta|normale|massima"), QStringLiteral("normale")};
    Options() {
        parser.setApplicationDescription(QStringLiteral("Ortix draws L-systems with a turtle."));
        parser.addHelpOption();
        parser.addOptions({version, speed});
    }
};

void sayVersion() {
    std::printf("ortix %s\n", ORTIX_VERSION);
}

}  // namespace

int main(int argc, char* argv[]) {
    // No file the program or the toolkit opens takes the number of a closed standard stream.
    ortix::openStandardDescriptors();
    // A write beyond the file-size limit (ulimit -f) then fails like any other write, and is
    // reported as one, instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    {
        // The version and the usage are told without a display; a wrong option is told once
        // the toolkit has taken its own.
        Options early;
        QStringList arguments;
        for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
        if (early.parser.parse(arguments) && early.parser.isSet(early.version)) {
            sayVersion();
            return 0;
        }
        if (early.parser.isSet(QStringLiteral("help"))) {
            // Without an application object the parser cannot name the program.
            QString usage = early.parser.helpText();
            usage.replace(QLatin1String("<executable_name>"), QLatin1String("ortix"));
            std::fputs(qPrintable(usage), stdout);
            return 0;
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ortix"));

    Options options;
    if (!options.parser.parse(QApplication::arguments())) {
        std::fprintf(stderr, "ortix: %s\n", qPrintable(options.parser.errorText()));
        return 2;
    }
    if (options.parser.isSet(QStringLiteral("help"))) options.parser.showHelp(0);
    if (options.parser.isSet(options.version)) {
        sayVersion();
        return 0;
    }
    const auto speed = ortix::speedNamed(options.parser.value(options.speed).toStdString());
    if (!speed || !options.parser.positionalArguments().isEmpty()) {
        std::fprintf(
            stderr, "ortix: %s\n",
            speed ? "this program takes no file names" : "--speed takes lenta, normale or massima");
        return 2;
    }

    // Without the file Qt's dialogs keep their own language; the program starts all the same.
    ortix::installQtItalian(app);

    ortix::QtCommonDialog dialog;
    ortix::QtMessageBoxes messages;
    ortix::Ortix window(dialog, messages);
    window.setSpeed(*speed);
    dialog.setParentWidget(&window);
    messages.setParentWidget(&window);
    window.Form_Load();
    return QApplication::exec();
}
