// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/placement.h"

#include <QBrush>
#include <QPen>

#include <algorithm>

namespace ortix {

// The area's centre becomes the painter point (ix, iy); an empty extent returns at once with scale
// 1 and the drawing point (0, 0).
Placement fitPlacement(const Extent& extent, QSize area) {
    Placement p;
    p.ix = area.width() / 2.0;
    p.iy = area.height() / 2.0;
    if (extent.empty()) return p;
    // Example: an 800×600 area with a widest pen of 2 gives a margin of 1 + max(4, 18) = 19
    // pixels, leaving room of 762 by 562.
    const double margin =
        extent.widest / 2.0 + std::max(4.0, 0.03 * std::min(area.width(), area.height()));
    // The room is at least one pixel, so the scale stays positive even when the margins take up
    // the whole area.
    const double roomX = std::max(1.0, area.width() - 2.0 * margin);
    const double roomY = std::max(1.0, area.height() - 2.0 * margin);
    const double w = extent.right - extent.left, h = extent.bottom - extent.top;
    // The smaller ratio fits both sides: an extent 100 wide and 50 high in 762 by 562 gets
    // min(7.62, 11.24) = 7.62. A flat extent is scaled by its one side only, and a single point
    // keeps scale 1.
    if (w > 0 && h > 0)
        p.scale = std::min(roomX / w, roomY / h);
    else if (w > 0)
        p.scale = roomX / w;
    else if (h > 0)
        p.scale = roomY / h;
    // The extent's centre lands on the area's centre, so the spare room is split evenly on both
    // sides.
    p.cx = (extent.left + extent.right) / 2.0;
    p.cy = (extent.top + extent.bottom) / 2.0;
    return p;
}

Sight::Sight(const Placement& placement, QSize area) {
    const double s = placement.scale;
    // `!(s > 0)` also catches NaN, which fails every comparison.
    if (!(s > 0) || !std::isfinite(s)) {
        // A placement that shows no lengths: every box counts as reaching.
        const double all = std::numeric_limits<double>::infinity();
        m_left = m_top = -all;
        m_right = m_bottom = all;
        m_perPixel = 0;
        return;
    }
    m_perPixel = 1.0 / s;
    // The placement is inverted: with ix = 400, scale 2 and cx = 10, the left edge is 10 − 400 ×
    // 0.5 = −190.
    m_left = placement.cx - placement.ix * m_perPixel;
    m_right = placement.cx + (area.width() - placement.ix) * m_perPixel;
    m_top = placement.cy - placement.iy * m_perPixel;
    m_bottom = placement.cy + (area.height() - placement.iy) * m_perPixel;
}

namespace {
// A placed coordinate: the float that --fit computes while it is near the area, the exact
// double far from it, where a float would move the line.
double placed(float v, double centre, double scale, double offset) {
    const double d = (double(v) - centre) * scale + offset;
    // Rounding through float gives the same value as Placement::x, so lines and circles placed
    // near the area agree.
    return std::abs(d) < 1048576.0 ? double(float(d)) : d;
}
}  // namespace

PlacedPainter::PlacedPainter(QPainter& painter, const Placement& placement, QSize area)
    : m_painter(painter), m_placement(placement), m_area(area) {
    m_painter.setRenderHint(QPainter::Antialiasing, false);
}

void PlacedPainter::lineDrawn(const Canvas& canvas, float x1, float y1, float x2, float y2,
                              const QColor& color) {
    if (!painting || canvas.drawMode() != DrawMode::CopyPen) return;
    const Placement& p = m_placement;
    double ax = placed(x1, p.cx, p.scale, p.ix);
    double ay = placed(y1, p.cy, p.scale, p.iy);
    double bx = placed(x2, p.cx, p.scale, p.ix);
    double by = placed(y2, p.cy, p.scale, p.iy);
    const qint16 width = canvas.drawWidth();
    // Pens of width 0 or less count as 1. Width 3 gives an 8-pixel margin, used both to clip and
    // to grow the covered box.
    const double margin = 2.0 * std::max<int>(width, 1) + 2.0;
    // A line that clipLine rejects is dropped before it counts towards touched().
    if (!clipLine(ax, ay, bx, by, m_area.width(), m_area.height(), margin)) return;
    cover(std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by), margin);
    const QRgb rgb = color.rgb();
    // Any change of pen first hands over the waiting lines, so they are painted with the pen they
    // were collected under.
    if (!m_penSet || rgb != m_penColor || width != m_penWidth || canvas.drawStyle() != m_penStyle) {
        flush();
        m_painter.setPen(canvasPen(color, width, canvas.drawStyle()));
        m_penSet = true;
        m_penColor = rgb;
        m_penWidth = width;
        m_penStyle = canvas.drawStyle();
    }
    // A dotted line starts its dots afresh: it is painted on its own.
    if (m_penStyle == DrawStyle::Dotted && m_penWidth <= 1) {
        m_painter.drawLine(QPointF(ax, ay), QPointF(bx, by));
        return;
    }
    m_lines.emplace_back(ax, ay, bx, by);
    // Caps the batch at 4096 lines so the vector stays bounded on long runs.
    if (m_lines.size() >= 4096) flush();
}

QRect PlacedPainter::touched() const {
    // Nothing covered yet leaves the edges at +∞ and −∞, which gives an empty rectangle.
    if (m_left > m_right) return {};
    const auto edge = [](double v, double limit) { return std::clamp(v, 0.0, limit); };
    const double w = m_area.width(), h = m_area.height();
    // Edges are clamped to the area, then widened outward to whole pixels by floor and ceil.
    const QPoint topLeft(int(std::floor(edge(m_left, w))), int(std::floor(edge(m_top, h))));
    const QPoint bottomRight(int(std::ceil(edge(m_right, w))), int(std::ceil(edge(m_bottom, h))));
    return QRect(topLeft, bottomRight);
}

void PlacedPainter::flush() {
    if (m_lines.empty()) return;
    m_painter.drawLines(m_lines.data(), int(m_lines.size()));
    m_lines.clear();
}

void PlacedPainter::circleDrawn(const Canvas& canvas, float x, float y, float radius,
                                const QColor& outline, float aspect) {
    if (!painting || canvas.drawMode() != DrawMode::CopyPen) return;
    const Placement& p = m_placement;
    QRectF box;
    // The radius is scaled by the placement, the aspect is passed on unchanged, and a circle
    // without a box is skipped.
    if (!circleBox(p.x(x), p.y(y), float(radius * p.scale), aspect, m_area, box)) return;
    cover(box.left(), box.top(), box.right(), box.bottom(),
          2.0 * std::max<int>(canvas.drawWidth(), 1) + 2.0);
    // Waiting lines are handed over before the pen is replaced.
    flush();
    m_painter.setPen(canvasPen(outline, canvas.drawWidth(), canvas.drawStyle()));
    // Only a solid fill style fills the ellipse; any other style paints an empty brush, leaving
    // the outline alone.
    m_painter.setBrush(canvas.fillStyle() == FillStyle::Solid ? QBrush(canvas.fillColor())
                                                              : QBrush());
    m_painter.drawEllipse(box);
    // The circle replaced the painter's pen, so the next line must set its own pen again.
    m_penSet = false;
}

}  // namespace ortix
