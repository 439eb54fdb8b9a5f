#include "platform/canvasview.h"

#include <QPainter>
#include <QScreen>

#include <cmath>

namespace ortix {

CanvasView::CanvasView(Canvas& canvas, Sprite& sprite, QWidget* parent)
    : QWidget(parent), m_canvas(canvas), m_sprite(sprite) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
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
    return rate >= 20.0 && rate <= 500.0 ? int(std::ceil(1000.0 / rate)) : 16;
}

void CanvasView::requestRepaint() {
    if (m_pending) return;
    m_pending = true;
    const qint64 wait = frameInterval() - m_sinceFlush.elapsed();
    if (wait <= 0)
        flush();
    else
        m_timer.start(int(wait));
}

void CanvasView::flush() {
    m_pending = false;
    m_sinceFlush.restart();
    update();
}

void CanvasView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int b = Canvas::kBorder;
    // The frame as four filled strips: the same pixels as an outlined rectangle, at a
    // fraction of the cost in every frame of a pass.
    const QColor frame(64, 64, 64);
    const int w = width(), h = height();
    p.fillRect(0, 0, w, b, frame);
    p.fillRect(0, h - b, w, b, frame);
    p.fillRect(0, b, b, h - 2 * b, frame);
    p.fillRect(w - b, b, b, h - 2 * b, frame);
    p.drawImage(QPoint(b, b), m_canvas.image());

    const QSize inner = m_canvas.innerSize();
    p.setClipRect(QRect(QPoint(b, b), inner));
    p.translate(b, b);
    for (const SpriteSegment& s : m_sprite.segments) {
        if (!s.visible) continue;
        double x1 = s.X1, y1 = s.Y1, x2 = s.X2, y2 = s.Y2;
        if (!clipLine(x1, y1, x2, y2, inner.width(), inner.height(), 4.0)) continue;
        p.setPen(QPen(s.color, 1, s.dotted ? Qt::DotLine : Qt::SolidLine));
        p.drawLine(QPointF(x1, y1), QPointF(x2, y2));
    }
}

}  // namespace ortix
