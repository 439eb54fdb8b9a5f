#include "app/ortix.h"
#include "app/qtitalian.h"
#include "platform/qtcommondialog.h"
#include "platform/qtmessageboxes.h"

#include <QApplication>

#include <csignal>

int main(int argc, char* argv[]) {
    // A write beyond the file-size limit (ulimit -f) then fails like any other write, and is
    // reported as one, instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ortix"));
    // Without the file Qt's dialogs keep their own language; the program starts all the same.
    ortix::installQtItalian(app);

    ortix::QtCommonDialog dialog;
    ortix::QtMessageBoxes messages;
    ortix::Ortix window(dialog, messages);
    dialog.setParentWidget(&window);
    messages.setParentWidget(&window);
    window.Form_Load();
    return QApplication::exec();
}
