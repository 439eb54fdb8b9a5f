#pragma once

#include "platform/pump.h"

#include <QPointer>
#include <QWidget>

namespace ortix {

// The real window's pump: focus to Text1, then the pending events of the application.
class QtPump final : public Pump {
public:
    void setText1(QWidget* text1) { m_text1 = text1; }
    void focusText1() override;
    void processEvents() override;
    bool stopRequested() const override { return m_stop; }
    // The program is ending: every pass and figure stops at its next yield.
    void requestStop() { m_stop = true; }

private:
    QPointer<QWidget> m_text1;
    bool m_stop = false;
};

}  // namespace ortix
