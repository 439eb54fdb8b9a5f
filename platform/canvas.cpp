// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "canvas.h"

#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace ortix {

// Lines are cut to a window a little larger than the drawing area, so that QPainter only
// ever sees coordinates it can rasterise.
bool clipLine(double& x1, double& y1, double& x2, double& y2, double w, double h, double margin) {
    // Any NaN or infinity rejects the whole line before it can reach the arithmetic below.
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
        return false;
    // With w = 100, h = 100 and margin = 4 the window runs from -4 to 104 on both axes.
    const double xmin = -margin, ymin = -margin, xmax = w + margin, ymax = h + margin;
    const double dx = x2 - x1, dy = y2 - y1;
    // Most lines lie wholly inside or wholly beyond one edge. One inside ends as the full
    // clipping below ends it (x1 + 1 * dx); one beyond an edge would at most leave a point
    // out there, which paints nothing inside.
    const auto within = [](double a, double b, double lo, double hi) {
        return a >= lo && b >= lo && a <= hi && b <= hi;
    };
    if (within(x1, x2, xmin, xmax) && within(y1, y2, ymin, ymax)) {
        x2 = x1 + dx;
        y2 = y1 + dy;
        return true;
    }
    // Both ends beyond the same edge: no point of the segment can enter the window, so it is
    // dropped before the parametric pass.
    if ((x1 < xmin && x2 < xmin) || (x1 > xmax && x2 > xmax) || (y1 < ymin && y2 < ymin) ||
        (y1 > ymax && y2 > ymax))
        return false;
    // Liang–Barsky clipping: t runs from 0 at the first end to 1 at the second, and each edge
    // raises t0 where the line enters or lowers t1 where it leaves. For (-10, 50) to (50, 50) in
    // the window above, the left edge gives t = -6 / -60 = 0.1, moving the first end to (-4, 50);
    // the right edge gives 1.9, which leaves t1 at 1.
    double t0 = 0.0, t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - xmin, xmax - x1, y1 - ymin, ymax - y1};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this edge, the line is wholly outside when its start lies beyond it (q < 0);
        // otherwise this edge sets no bound.
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    // The new first end goes into temporaries because the second end is computed from the original
    // x1 and y1.
    const double nx1 = x1 + t0 * dx, ny1 = y1 + t0 * dy;
    x2 = x1 + t1 * dx;
    y2 = y1 + t1 * dy;
    x1 = nx1;
    y1 = ny1;
    return true;
}

// The drawn image is the outer size less kBorder on each side, at least 1 by 1: 641 by 473 gives
// 639 by 471.
Canvas::Canvas(QSize outerSize)
    : m_outerSize(outerSize),
      m_image(
          outerSize.shrunkBy(QMargins(kBorder, kBorder, kBorder, kBorder)).expandedTo(QSize(1, 1)),
          QImage::Format_RGB32) {
    m_image.fill(m_backgroundColor);
}

// Every painter is ended, and a raster painter's pending work finished, before the canvas and its
// image go away.
Canvas::~Canvas() {
    endPainting();
    setMirror(nullptr);
}

// The QPainter and the raster painter take turns on the image: ending the raster painter first
// puts everything it was handed into the image, so what the QPainter draws next lands over it in
// call order.
QPainter& Canvas::painter() {
    if (m_imageRasterActive) {
        m_imageRaster->end();
        m_imageRasterActive = false;
    }
    if (!m_painter.isActive()) {
        m_painter.begin(&m_image);
        m_painter.setRenderHint(QPainter::Antialiasing, false);
    }
    return m_painter;
}

RasterPainter& Canvas::imageRaster() {
    if (m_painter.isActive()) m_painter.end();
    if (!m_imageRasterActive) {
        m_imageRaster->begin(m_image, false);
        m_imageRasterActive = true;
    }
    return *m_imageRaster;
}

// Called before the image is read, filled, copied or given a new painter, so no painter still owes
// drawing to it.
void Canvas::endPainting() {
    if (m_painter.isActive()) m_painter.end();
    if (m_imageRasterActive) {
        m_imageRaster->end();
        m_imageRasterActive = false;
    }
}

void Canvas::setImagePainter(RasterPainter* painter) {
    endPainting();
    m_imageRaster = painter;
}

// Each call tears down the old mirror, even with a null device, which is how setMirror(nullptr)
// removes one; m_mirror is set only after begin succeeds, so a failed begin leaves none.
bool Canvas::setMirror(QPaintDevice* device, qreal scale, bool antialias) {
    if (m_mirrorPainter.isActive()) m_mirrorPainter.end();
    endMirrorRaster();
    m_mirror = nullptr;
    m_mirrorImage = nullptr;
    m_mirrorRaster = nullptr;
    m_mirrorScale = scale;
    m_mirrorAntialias = antialias;
    if (!device || !m_mirrorPainter.begin(device)) return false;
    m_mirrorPainter.setRenderHint(QPainter::Antialiasing, antialias);
    m_mirrorPainter.setRenderHint(QPainter::SmoothPixmapTransform, antialias);
    // The scale sits in the painter's transform, so every coordinate and pen width drawn on the
    // mirror is enlarged by it.
    if (scale != 1.0) m_mirrorPainter.scale(scale, scale);
    m_mirror = device;
    return true;
}

// The mirror's QPainter is not begun here but on first use in mirrorPainter, since it and the
// raster painter take turns on the same image.
void Canvas::setMirror(QImage* image, RasterPainter* painter, int scale, bool antialias) {
    setMirror(nullptr);
    if (!image || !painter) return;
    m_mirror = image;
    m_mirrorImage = image;
    m_mirrorRaster = painter;
    m_mirrorScale = scale;
    m_mirrorAntialias = antialias;
}

// A vector mirror's painter is already active from setMirror; only a raster mirror's is begun
// here, after its raster painter has finished.
QPainter& Canvas::mirrorPainter() {
    if (m_mirrorRaster && !m_mirrorPainter.isActive()) {
        endMirrorRaster();
        m_mirrorPainter.begin(m_mirrorImage);
        m_mirrorPainter.setRenderHint(QPainter::Antialiasing, m_mirrorAntialias);
        m_mirrorPainter.setRenderHint(QPainter::SmoothPixmapTransform, m_mirrorAntialias);
        if (m_mirrorScale != 1.0) m_mirrorPainter.scale(m_mirrorScale, m_mirrorScale);
    }
    return m_mirrorPainter;
}

RasterPainter& Canvas::mirrorRaster() {
    if (m_mirrorPainter.isActive()) m_mirrorPainter.end();
    if (!m_mirrorRasterActive) {
        m_mirrorRaster->begin(*m_mirrorImage, m_mirrorAntialias);
        m_mirrorRasterActive = true;
    }
    return *m_mirrorRaster;
}

void Canvas::endMirrorRaster() {
    if (m_mirrorRasterActive) {
        m_mirrorRaster->end();
        m_mirrorRasterActive = false;
    }
}

template <typename Op>
void Canvas::paint(Op&& op) {
    op(painter());
    if (m_mirror) op(mirrorPainter());
}

// The rectangle is the image's size in image pixels; the mirror painter's scale enlarges it to
// cover the whole scaled mirror.
void Canvas::coverMirror(const QImage* picture) {
    if (!m_mirror) return;
    QPainter& p = mirrorPainter();
    p.fillRect(QRect(QPoint(0, 0), m_image.size()), m_backgroundColor);
    if (picture) p.drawImage(0, 0, *picture);
}

// Ending both raster painters here puts their queued lines and ellipses into the image and the
// raster mirror before either is read.
const QImage& Canvas::image() {
    endPainting();
    endMirrorRaster();
    return m_image;
}

void Canvas::tellCleared() {
    if (m_observer) m_observer->cleared(*this);
    if (m_secondObserver) m_secondObserver->cleared(*this);
}

// Observers hear of the clear before the image changes; painting ends before the fill, so drawing
// still queued cannot land over the fresh background.
void Canvas::clear() {
    tellCleared();
    endPainting();
    m_image.fill(m_backgroundColor);
    if (m_backgroundPicture) {
        QPainter p(&m_image);
        p.drawImage(0, 0, *m_backgroundPicture);
    }
    coverMirror(m_backgroundPicture ? &*m_backgroundPicture : nullptr);
    repaint();
}

void Canvas::setBackgroundColor(const QColor& color) {
    m_backgroundColor = color;
    tellCleared();
    endPainting();
    m_image.fill(color);
    coverMirror(nullptr);
    repaint();
}

void Canvas::setBackgroundPicture(std::optional<QImage> picture) {
    m_backgroundPicture = std::move(picture);
    repaint();
}

void Canvas::keepImageAsBackground() {
    endPainting();
    m_backgroundPicture = m_image.copy();
}

void Canvas::showPicture(const QImage& picture) {
    tellCleared();
    endPainting();
    m_image.fill(m_backgroundColor);
    QPainter p(&m_image);
    p.drawImage(0, 0, picture);
    coverMirror(&picture);
    repaint();
}

// A width of zero or less draws one pixel wide; Dotted holds only at widths up to one, so Dotted
// at width 3 gives a solid pen.
QPen canvasPen(const QColor& color, qint16 width, DrawStyle style) {
    const bool dotted = style == DrawStyle::Dotted && width <= 1;
    return QPen(color, std::max<qint16>(width, 1), dotted ? Qt::DotLine : Qt::SolidLine,
                Qt::RoundCap, Qt::RoundJoin);
}

QPen Canvas::pen(const QColor& color) const {
    return canvasPen(color, m_drawWidth, m_drawStyle);
}

// Observers are told first, with the unclipped coordinates, even when the line is then neither
// drawn nor visible.
void Canvas::line(float x1, float y1, float x2, float y2, const QColor& color) {
    if (m_observer) m_observer->lineDrawn(*this, x1, y1, x2, y2, color);
    if (m_secondObserver) m_secondObserver->lineDrawn(*this, x1, y1, x2, y2, color);
    if (m_drawMode == DrawMode::NoOperation || !m_drawsItself) return;
    double ax = x1, ay = y1, bx = x2, by = y2;
    // Twice the pen width plus two, so a clipped end lies far enough beyond the edge that its
    // round cap paints nothing inside: width 3 gives a margin of 8.
    const double margin = 2.0 * std::max<int>(m_drawWidth, 1) + 2.0;
    if (!clipLine(ax, ay, bx, by, m_image.width(), m_image.height(), margin)) return;
    // A pass draws line after line with the same settings: the pen is built only when the
    // painter's differs from what pen() would give.
    const bool dotted = m_drawStyle == DrawStyle::Dotted && m_drawWidth <= 1;
    const Qt::PenStyle style = dotted ? Qt::DotLine : Qt::SolidLine;
    const qreal width = std::max<qint16>(m_drawWidth, 1);
    const auto draw = [&](QPainter& p) {
        const QPen& current = p.pen();
        // Each test matches a property that pen() sets, so a painter whose pen already equals it
        // keeps it.
        if (current.style() != style || current.widthF() != width || current.color() != color ||
            current.brush().style() != Qt::SolidPattern || current.capStyle() != Qt::RoundCap ||
            current.joinStyle() != Qt::RoundJoin || current.isCosmetic())
            p.setPen(pen(color));
        p.drawLine(QPointF(ax, ay), QPointF(bx, by));
    };
    if (m_imageRaster)
        imageRaster().drawLine(QLineF(ax, ay, bx, by), color, width, style);
    else
        draw(painter());
    // A raster mirror has no transform, so its coordinates and width are multiplied by the scale
    // here; a vector mirror's painter scales them itself.
    if (m_mirrorRaster) {
        const qreal s = m_mirrorScale;
        mirrorRaster().drawLine(QLineF(ax * s, ay * s, bx * s, by * s), color, width * s, style);
    } else if (m_mirror) {
        draw(m_mirrorPainter);
    }
    repaint();
}

QPointF ellipseSemiAxes(float radius, float aspect) {
    // With radius 10, aspect 0.5 gives semi-axes 10 and 5 and aspect 2 gives 5 and 10; absolute
    // values keep a negative radius or aspect drawable.
    double rx = radius, ry = radius;
    if (aspect < 1.0f)
        ry = double(radius) * aspect;
    else if (aspect > 1.0f)
        rx = double(radius) / aspect;
    return QPointF(std::abs(rx), std::abs(ry));
}

bool circleBox(float x, float y, float radius, float aspect, QSize area, QRectF& box) {
    const QPointF axes = ellipseSemiAxes(radius, aspect);
    const double rx = axes.x(), ry = axes.y();
    // A centre or semi-axis beyond four times the area's width plus height, plus 1000, is not
    // drawn: 5440 for a 639 by 471 area.
    const double limit = 4.0 * (area.width() + area.height()) + 1000.0;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(rx) || !std::isfinite(ry) ||
        std::abs(double(x)) > limit || std::abs(double(y)) > limit || rx > limit || ry > limit)
        return false;
    box = QRectF(x - rx, y - ry, 2 * rx, 2 * ry);
    return true;
}

void Canvas::circle(float x, float y, float radius, std::optional<QColor> color, float aspect) {
    if (m_observer)
        m_observer->circleDrawn(*this, x, y, radius, color.value_or(m_foreColor), aspect);
    if (m_secondObserver)
        m_secondObserver->circleDrawn(*this, x, y, radius, color.value_or(m_foreColor), aspect);
    if (m_drawMode == DrawMode::NoOperation || !m_drawsItself) return;
    QRectF box;
    if (!circleBox(x, y, radius, aspect, m_image.size(), box)) return;
    const QColor outlineColor = color.value_or(m_foreColor);
    const QPen outline = pen(outlineColor);
    const bool filled = m_fillStyle == FillStyle::Solid;
    const QBrush brush = filled ? QBrush(m_fillColor) : QBrush();
    const auto draw = [&](QPainter& p) {
        if (p.pen() != outline) p.setPen(outline);
        if (p.brush() != brush) p.setBrush(brush);
        p.drawEllipse(box);
    };
    const QColor* fill = filled ? &m_fillColor : nullptr;
    if (m_imageRaster)
        imageRaster().drawEllipse(box, outlineColor, outline.widthF(), outline.style(), fill);
    else
        draw(painter());
    if (m_mirrorRaster) {
        const qreal s = m_mirrorScale;
        mirrorRaster().drawEllipse(
            QRectF(box.x() * s, box.y() * s, box.width() * s, box.height() * s), outlineColor,
            outline.widthF() * s, outline.style(), fill);
    } else if (m_mirror) {
        draw(m_mirrorPainter);
    }
    repaint();
}

void Canvas::fillPixels(const std::vector<QRect>& rects, const QColor& color) {
    if (rects.empty()) return;
    if (m_observer) m_observer->pixelsFilled(*this, rects, color);
    if (m_secondObserver) m_secondObserver->pixelsFilled(*this, rects, color);
    if (m_drawMode == DrawMode::NoOperation || !m_drawsItself) return;
    // Whole-pixel rectangles always go through the image's QPainter, ending a raster painter first
    // if one was active.
    QPainter& image = painter();
    for (const QRect& r : rects) image.fillRect(r, color);
    if (m_mirror) {
        QPainterPath shape;
        shape.setFillRule(Qt::WindingFill);
        for (const QRect& r : rects) shape.addRect(QRectF(r));
        mirrorPainter().fillPath(shape, color);
    }
    repaint();
}

void Canvas::layOver(const QImage& layer, QRgb key) {
    if (m_drawMode == DrawMode::NoOperation || !m_drawsItself || layer.size() != m_image.size())
        return;
    // The key made clear and the rest opaque: drawn over the image, it leaves exactly the rest.
    QImage masked = layer.convertToFormat(QImage::Format_ARGB32);
    const int width = masked.width();
    for (int y = 0; y < masked.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(masked.scanLine(y));
        // Key 0x00FFFFFF and a pixel 0xFFFFFFFF differ only in alpha, so the pixel becomes fully
        // transparent; a pixel 0x00FF0000 becomes 0xFFFF0000 and replaces the drawing.
        for (int x = 0; x < width; ++x)
            row[x] = ((row[x] ^ key) & 0xFFFFFF) == 0 ? 0 : row[x] | 0xFF000000;
    }
    QPainter& p = painter();
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawImage(0, 0, masked);
    p.restore();
    repaint();
}

void Canvas::box(int x1, int y1, int x2, int y2, const QColor& color) {
    paint([&](QPainter& p) {
        p.save();
        p.setPen(pen(color));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(QPoint(x1, y1), QPoint(x2, y2)).normalized());
        p.restore();
    });
    repaint();
}

void Canvas::repaint() {
    if (m_repaintHandler) m_repaintHandler();
}

}  // namespace ortix
