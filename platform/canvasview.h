#pragma once

#include "platform/canvas.h"
#include "platform/sprite.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

namespace ortix {

// Shows the canvas image inside a one-pixel frame, with the sprite drawn over it.
//
// Repaints are coalesced to the display's frame: a drawing pass asks for one after every
// move, far more often than a screen can show, and a synchronous repaint per move would cost
// more than the move itself. The first request in a frame is shown at once; the rest wait
// for the frame's end, so the newest state is always on screen within one frame, including
// after the pass ends or while a modal dialog runs its own event loop.
class CanvasView : public QWidget {
public:
    CanvasView(Canvas& canvas, const Sprite& sprite, QWidget* parent = nullptr);

    void requestRepaint();
    QSize sizeHint() const override { return m_canvas.outerSize(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void flush();
    int frameInterval() const;

    Canvas& m_canvas;
    const Sprite& m_sprite;
    QTimer m_timer;
    QElapsedTimer m_sinceFlush;
    bool m_pending = false;
};

}  // namespace ortix
