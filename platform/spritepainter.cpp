// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/spritepainter.h"

#include "platform/canvas.h"

namespace ortix {

void paintSprite(QPainter& painter, const Sprite& sprite, QSize area) {
    painter.save();
    // The area is intersected with any clip the caller already set, so the sprite stays inside
    // both; with no clip, the area alone bounds it.
    painter.setClipRect(QRect(QPoint(0, 0), area),
                        painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    for (const SpriteSegment& s : sprite.segments) {
        if (!s.visible) continue;
        double x1 = s.X1, y1 = s.Y1, x2 = s.X2, y2 = s.Y2;
        // Segments that clipLine rejects are skipped; kept ones are drawn with the endpoints it
        // gives back.
        if (!clipLine(x1, y1, x2, y2, area.width(), area.height(), 4.0)) continue;
        painter.setPen(QPen(s.color, 1, s.dotted ? Qt::DotLine : Qt::SolidLine));
        painter.drawLine(QPointF(x1, y1), QPointF(x2, y2));
    }
    painter.restore();
}

}  // namespace ortix
