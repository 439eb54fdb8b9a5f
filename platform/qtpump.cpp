#include "platform/qtpump.h"

#include <QCoreApplication>

namespace ortix {

void QtPump::focusText1() {
    if (m_text1 && !m_text1->hasFocus()) m_text1->setFocus(Qt::OtherFocusReason);
}

void QtPump::processEvents() {
    if (!m_stop) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace ortix
