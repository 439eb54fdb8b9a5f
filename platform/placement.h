// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A drawing placed on a painter at any place and zoom: its extent, the placement that fits it
// to an area, and a painter of its shapes at a placement. Positions and radii scale with the
// placement; pen widths stay in the painter's pixels, as `ortix-render --fit` paints a fitted
// drawing.
#pragma once

#include "platform/canvas.h"

#include <QColor>
#include <QPainter>
#include <QRect>
#include <QRectF>
#include <QSize>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace ortix {

class Sight;

// The smallest rectangle holding every painted line's end points and every circle's box, and
// the widest pen among them: in doubles, or in floats (the canvas's own coordinates) where
// many are kept.
template <typename Real>
struct BasicExtent {
    Real left = std::numeric_limits<Real>::infinity();
    Real top = left;
    Real right = -left;
    Real bottom = -left;
    qint16 widest = 1;

    void add(double x, double y) {
        if (!std::isfinite(x) || !std::isfinite(y)) return;
        left = std::min(left, Real(x));
        right = std::max(right, Real(x));
        top = std::min(top, Real(y));
        bottom = std::max(bottom, Real(y));
    }
    // Another box, each edge taken to the nearest of this one's numbers.
    template <typename Other>
    void add(const BasicExtent<Other>& other) {
        if (other.empty()) return;
        left = std::min(left, Real(other.left));
        right = std::max(right, Real(other.right));
        top = std::min(top, Real(other.top));
        bottom = std::max(bottom, Real(other.bottom));
        widest = std::max(widest, other.widest);
    }
    // A line from the canvas with its pen width.
    void addLine(float x1, float y1, float x2, float y2, qint16 width) {
        widest = std::max(widest, width);
        add(x1, y1);
        add(x2, y2);
    }
    // A circle from the canvas (see Canvas::circle) with its pen width.
    void addCircle(float x, float y, float radius, float aspect, qint16 width) {
        widest = std::max(widest, width);
        const QPointF axes = ellipseSemiAxes(radius, aspect);
        add(x - axes.x(), y - axes.y());
        add(x + axes.x(), y + axes.y());
    }
    bool empty() const { return left > right; }
    // Whether the box, grown by its widest pen, reaches the sight (see Sight::reaches).
    bool reaches(const Sight& sight) const;
};
using Extent = BasicExtent<double>;

// Where a drawing lands on a painter: the drawing's point (cx, cy) at the painter's point
// (ix, iy), every length multiplied by scale.
struct Placement {
    double scale = 1.0;
    double cx = 0, cy = 0;
    double ix = 0, iy = 0;

    float x(float v) const { return float((v - cx) * scale + ix); }
    float y(float v) const { return float((v - cy) * scale + iy); }
    // The drawing's point at a point of the painter.
    double drawingX(double px) const { return (px - ix) / scale + cx; }
    double drawingY(double py) const { return (py - iy) / scale + cy; }

    bool operator==(const Placement&) const = default;
};

// The whole extent, centred on an area of `area` pixels with a margin of half the widest pen
// plus 3% of the area's smaller side (at least 4 pixels): how --fit places a drawing.
Placement fitPlacement(const Extent& extent, QSize area);

// An area of a painter as the drawing sees it: which boxes of the drawing, placed and grown by
// their widest pen, reach it. A box that only just misses may count as reaching (by a pixel at
// most), never the other way round, so that a painting that walks the boxes that reach
// loses nothing.
class Sight {
public:
    Sight(const Placement& placement, QSize area);

    // The area's edges in the drawing's coordinates.
    double left() const { return m_left; }
    double top() const { return m_top; }
    double right() const { return m_right; }
    double bottom() const { return m_bottom; }
    // How far a pen of `widest` pixels reaches out of a box, in the drawing's lengths.
    double grow(qint16 widest) const { return (2.0 * std::max<int>(widest, 1) + 3.0) * m_perPixel; }
    bool reaches(double left, double top, double right, double bottom, qint16 widest) const {
        const double g = grow(widest);
        return left <= right && top <= bottom && right >= m_left - g && left <= m_right + g &&
               bottom >= m_top - g && top <= m_bottom + g;
    }

private:
    double m_left, m_top, m_right, m_bottom;
    double m_perPixel;
};

template <typename Real>
bool BasicExtent<Real>::reaches(const Sight& sight) const {
    return sight.reaches(left, top, right, bottom, widest);
}

// Paints the lines and circles a canvas is asked to draw (those drawn with DrawMode::CopyPen)
// onto a painter, placed by `placement` on an area of `area` pixels, with the canvas's pens: no
// smoothing, round caps and joins, each pen's width in the painter's pixels, as
// `ortix-render --fit` paints a fitted drawing. Shapes that miss the area are left out; while
// `painting` is false nothing is painted at all.
class PlacedPainter final : public CanvasObserver {
public:
    PlacedPainter(QPainter& painter, const Placement& placement, QSize area);
    ~PlacedPainter() override { flush(); }
    PlacedPainter(const PlacedPainter&) = delete;
    PlacedPainter& operator=(const PlacedPainter&) = delete;

    // Solid lines in a row with one pen are handed to the painter together; this hands over
    // those still waiting.
    void flush();

    bool painting = true;

    // The painter's pixels the shapes painted so far may have touched (in its logical
    // coordinates, whole pixels); empty when none.
    QRect touched() const;

    void lineDrawn(const Canvas& canvas, float x1, float y1, float x2, float y2,
                   const QColor& color) override;
    void circleDrawn(const Canvas& canvas, float x, float y, float radius, const QColor& outline,
                     float aspect) override;

private:
    QPainter& m_painter;
    Placement m_placement;
    QSize m_area;
    // The pen the painter holds, so that a run of lines alike sets it once.
    bool m_penSet = false;
    QRgb m_penColor = 0;
    qint16 m_penWidth = 0;
    DrawStyle m_penStyle = DrawStyle::Solid;
    std::vector<QLineF> m_lines;
    // What the painted shapes cover, pens included.
    double m_left = std::numeric_limits<double>::infinity(), m_top = m_left;
    double m_right = -m_left, m_bottom = -m_left;
    void cover(double left, double top, double right, double bottom, double pen) {
        m_left = std::min(m_left, left - pen);
        m_top = std::min(m_top, top - pen);
        m_right = std::max(m_right, right + pen);
        m_bottom = std::max(m_bottom, bottom + pen);
    }
};

}  // namespace ortix
