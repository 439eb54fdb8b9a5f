#include "app/ortix.h"
#include "platform/qtcommondialog.h"
#include "platform/qtmessageboxes.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ortix"));

    ortix::QtCommonDialog dialog;
    ortix::QtMessageBoxes messages;
    ortix::Ortix window(dialog, messages);
    dialog.setParentWidget(&window);
    messages.setParentWidget(&window);
    window.Form_Load();
    return QApplication::exec();
}
