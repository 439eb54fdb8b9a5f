// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/ortix.h"
#include "app/qtitalian.h"
#include "generation/pace.h"
#include "platform/qtcommondialog.h"
#include "platform/qtmessageboxes.h"

#include <QApplication>
#include <QCommandLineParser>

#include <csignal>
#include <cstdio>

int main(int argc, char* argv[]) {
    // A write beyond the file-size limit (ulimit -f) then fails like any other write, and is
    // reported as one, instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ortix"));

    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("Ortix draws L-systems with a turtle."));
    options.addHelpOption();
    const QCommandLineOption speedOption(
        QStringLiteral("speed"),
        QStringLiteral("How fast each drawing pass grows: lenta (one symbol a frame), normale "
                       "(every pass in about two seconds; the default) or massima."),
        QStringLiteral("lenta|normale|massima"), QStringLiteral("normale"));
    options.addOption(speedOption);
    options.process(app);
    const auto speed = ortix::speedNamed(options.value(speedOption).toStdString());
    if (!speed || !options.positionalArguments().isEmpty()) {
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
