// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A drawing kept as its primitives, so that it can be painted again at any place and zoom:
// the lines and circles a canvas was asked to paint, each with the settings then in force, in
// the order they came. A view places the drawing on its own painter (Placement) and paints
// the primitives that reach its area; positions and radii scale with the placement, pen widths
// stay in the painter's pixels, as `ortix-render --fit` paints a fitted drawing.
#pragma once

#include "platform/canvas.h"

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QSize>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace ortix {

// The smallest rectangle holding every painted line's end points and every circle's box, and
// the widest pen among them.
struct Extent {
    double left = std::numeric_limits<double>::infinity();
    double top = left;
    double right = -left;
    double bottom = -left;
    qint16 widest = 1;

    void add(double x, double y) {
        if (!std::isfinite(x) || !std::isfinite(y)) return;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    void add(const Extent& other);
    // A line from the canvas with its pen width.
    void addLine(float x1, float y1, float x2, float y2, qint16 width);
    // A circle from the canvas (see Canvas::circle) with its pen width.
    void addCircle(float x, float y, float radius, float aspect, qint16 width);
    bool empty() const { return left > right; }
};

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
};

// The whole extent, centred on an area of `area` pixels with a margin of half the widest pen
// plus 3% of the area's smaller side (at least 4 pixels): how --fit places a drawing.
Placement fitPlacement(const Extent& extent, QSize area);

// Records every painted line and circle (those drawn with DrawMode::CopyPen) of the canvases
// it observes, in blocks of kBlock primitives; every kGranule primitives of a block keep their
// extent, so that a painting skips the stretches that do not reach its area. Erasing the
// canvas empties the record.
class DrawingRecord final : public CanvasObserver {
public:
    static constexpr int kBlock = 4096;
    static constexpr int kGranule = 256;

    struct Primitive;
    struct Settings;
    struct Block;
    // The record as it stood when taken: another thread may paint it while this one records on.
    class Snapshot;

    // Stops recording once the primitives would take more than byteLimit bytes.
    explicit DrawingRecord(qint64 byteLimit = std::numeric_limits<qint64>::max());
    ~DrawingRecord() override;

    void lineDrawn(const Canvas& canvas, float x1, float y1, float x2, float y2,
                   const QColor& color) override;
    void circleDrawn(const Canvas& canvas, float x, float y, float radius, const QColor& outline,
                     float aspect) override;
    void cleared(const Canvas&) override { clear(); }

    void clear();
    // Primitives recorded.
    qsizetype size() const { return m_size; }
    // Counts the clears, so that a view can tell a new drawing from a grown one.
    quint64 epoch() const { return m_epoch; }
    const Extent& extent() const { return m_extent; }
    // False once the byte limit stopped the recording: later primitives are missing.
    bool complete() const { return m_complete; }
    // Bytes the primitives, their settings and their index take.
    qint64 bytes() const;

    // Called on the first change after the record was created or after changesSeen(): a view
    // asks for a frame there, and calls changesSeen() when it paints.
    void setChangeHandler(std::function<void()> handler) { m_changeHandler = std::move(handler); }
    void changesSeen() { m_changeTold = false; }

    // Paints the primitives from..to (record order) that reach the painter's area of `area`
    // pixels, placed by `placement`, with the canvas's pens: no smoothing, round caps and joins,
    // each pen's width in the painter's pixels. Nothing else of the painter is touched.
    void paint(QPainter& painter, const Placement& placement, QSize area, qsizetype from = 0,
               qsizetype to = -1) const;
    // Primitives of the stretches that reach the area (what a painting walks).
    qsizetype reaching(const Placement& placement, QSize area) const;

    std::shared_ptr<const Snapshot> snapshot() const;
    // As paint(), on a snapshot; stops early, leaving the painting unfinished, once `stop`
    // holds (it is read between stretches).
    static void paint(const Snapshot& snapshot, QPainter& painter, const Placement& placement,
                      QSize area, const std::function<bool()>& stop);
    static qsizetype size(const Snapshot& snapshot);

private:
    Primitive* append(const Canvas& canvas);
    void changed();

    std::vector<Settings> m_settings;
    std::vector<Block> m_blocks;
    qsizetype m_size = 0;
    Extent m_extent;
    quint64 m_epoch = 0;
    qint64 m_byteLimit;
    bool m_complete = true;
    bool m_changeTold = false;
    std::function<void()> m_changeHandler;
};

}  // namespace ortix
