// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/canvasview.h"

#include "platform/spritepainter.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

#include <cmath>

namespace ortix {

CanvasView::CanvasView(Canvas& canvas, Sprite& sprite, QWidget* parent)
    : QWidget(parent), m_canvas(canvas), m_sprite(sprite) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    // The single-shot timer runs flush at the end of a frame for requests that came too soon after
    // the last flush.
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { flush(); });
    m_sinceFlush.start();
    m_canvas.setRepaintHandler([this] { requestRepaint(); });
    m_sprite.changeHandler = [this] { requestRepaint(); };
}

CanvasView::~CanvasView() {
    m_canvas.setRepaintHandler({});
    m_sprite.changeHandler = {};
}

int CanvasView::frameInterval() const {
    const QScreen* s = screen();
    const double rate = s ? s->refreshRate() : 60.0;
    // No screen counts as 60 Hz, giving ceil(16.67) = 17 ms; 144 Hz gives 7 ms; a rate outside 20
    // to 500 Hz gives 16 ms.
    return rate >= 20.0 && rate <= 500.0 ? int(std::ceil(1000.0 / rate)) : 16;
}

void CanvasView::requestRepaint() {
    // Requests while one is pending are absorbed: the update already scheduled will show their
    // state too.
    if (m_pending) return;
    m_pending = true;
    // With a 17 ms frame, a request 5 ms after the last flush waits 12 ms; one 30 ms after it
    // flushes at once.
    const qint64 wait = frameInterval() - m_sinceFlush.elapsed();
    if (wait <= 0)
        flush();
    else
        m_timer.start(int(wait));
}

void CanvasView::showNow() {
    if (!m_pending) return;
    // The timer is stopped so the pending flush does not run a second time.
    m_timer.stop();
    flush();
}

void CanvasView::flush() {
    m_pending = false;
    // update only schedules a paint event; the next frame is counted from here.
    m_sinceFlush.restart();
    update();
}

void CanvasView::keyPressEvent(QKeyEvent* event) {
    const bool menuKey = event->key() == Qt::Key_Menu && event->modifiers() == Qt::NoModifier;
    const bool shiftF10 = event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier;
    if (!menuKey && !shiftF10) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    const QPoint centre = rect().center();
    // Sent synchronously with the keyboard reason at the widget's centre, so the menu opens as for
    // any keyboard request.
    QContextMenuEvent request(QContextMenuEvent::Keyboard, centre, mapToGlobal(centre));
    QCoreApplication::sendEvent(this, &request);
}

void CanvasView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void CanvasView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void CanvasView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int b = Canvas::kBorder;
    // The frame as four filled strips: the same pixels as an outlined rectangle, at a
    // fraction of the cost in every frame of a pass.
    // With the keyboard focus the frame takes the highlight colour, as the fields' frames do.
    const QColor frame = hasFocus() ? palette().color(QPalette::Highlight) : QColor(64, 64, 64);
    const int w = width(), h = height();
    p.fillRect(0, 0, w, b, frame);
    p.fillRect(0, h - b, w, b, frame);
    p.fillRect(0, b, b, h - 2 * b, frame);
    p.fillRect(w - b, b, b, h - 2 * b, frame);
    // image() ends the canvas's painters, so queued raster drawing is in the image shown.
    p.drawImage(QPoint(b, b), m_canvas.image());

    p.translate(b, b);
    paintSprite(p, m_sprite, m_canvas.innerSize());
}

}  // namespace ortix
