// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/canvas.h"
#include "platform/sprite.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

namespace ortix {

// Shows the canvas image inside a one-pixel frame, with the sprite drawn over it; the frame
// takes the palette's highlight colour while the view has the keyboard focus.
//
// The canvas and the sprite tell the view of every change they undergo (a line, a circle, a
// box, a clear, a background; a move, turn or recolouring of the arrow). This is the one
// place where those requests are coalesced to the display's frame: a drawing pass changes
// the canvas far more often than a screen can show. The first request in a frame is shown
// at once; the rest wait for the frame's end, so the newest state is always on screen within
// one frame of the last change, whether a pass or a figure ended there or a modal dialog
// runs its own event loop from there on.
class CanvasView : public QWidget {
public:
    CanvasView(Canvas& canvas, Sprite& sprite, QWidget* parent = nullptr);
    ~CanvasView() override;

    void requestRepaint();
    // Shows what changed at once, without waiting for the frame's end: a paced pass has
    // carried out its share of the frame.
    void showNow();
    QSize sizeHint() const override { return m_canvas.outerSize(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    // The Menu key and Shift+F10 ask for the context menu, as the right mouse button does.
    void keyPressEvent(QKeyEvent* event) override;
    // The frame shows the keyboard focus.
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void flush();
    int frameInterval() const;

    Canvas& m_canvas;
    Sprite& m_sprite;
    QTimer m_timer;
    QElapsedTimer m_sinceFlush;
    bool m_pending = false;
};

}  // namespace ortix
