// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/vectorpage.h"

#include <QIODevice>
#include <QPixmap>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace ortix {

namespace {

// put() sends the buffer to the device once it holds this many bytes, which keeps memory bounded
// however much is drawn.
constexpr qsizetype kChunk = 64 * 1024;

}  // namespace

int VectorPage::metric(PaintDeviceMetric metric) const {
    switch (metric) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        // At 96 pixels to the inch and 25.4 mm to the inch: 800 pixels give 211.67, rounded to 212
        // mm.
        case PdmWidthMM: return qRound(m_size.width() * 25.4 / 96);
        case PdmHeightMM: return qRound(m_size.height() * 25.4 / 96);
        case PdmNumColors: return 0x7fffffff;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        // The ratio is 1, so the scaled value is the scale factor itself.
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return QPaintDevice::metric(metric);
    }
}

VectorEngine::VectorEngine(QIODevice& device, PaintEngineFeatures more)
    : QPaintEngine(PaintEngineFeatures(PrimitiveTransform | PainterPaths | PaintOutsidePaintEvent |
                                       Antialiasing) |
                   more),
      m_device(device) {
    // The extra 1024 bytes let a buffer just under the chunk size take a short piece without
    // reallocating before it is sent.
    m_out.reserve(kChunk + 1024);
}

void VectorEngine::put(QByteArrayView bytes) {
    // After a failure, bytes are dropped and the written count stops growing.
    if (m_failure) return;
    m_out.append(bytes);
    m_written += bytes.size();
    if (m_out.size() >= kChunk) send();
}

void VectorEngine::send() {
    if (m_failure || m_out.isEmpty()) return;
    // errno is zeroed so that a value left by an earlier call is not taken as this write's reason.
    errno = 0;
    if (m_device.write(m_out) != m_out.size()) {
        // A file device can lose the system's reason (a short write before the full disk or
        // the size limit is reached); the reason of the failed system call says more.
        const int error = errno;
        const QString reason = m_device.errorString();
        // The system's reason comes first, then the device's own message, then a generic text when
        // both are empty.
        m_failure = error != 0         ? QString::fromLocal8Bit(std::strerror(error))
                    : reason.isEmpty() ? QStringLiteral("writing failed")
                                       : reason;
    }
    // The buffer is emptied even on failure; later puts return before appending.
    m_out.clear();
}

void VectorEngine::updateState(const QPaintEngineState& state) {
    const DirtyFlags dirty = state.state();
    // Only the dirty parts are copied; the rest keep their earlier values.
    if (dirty & DirtyPen) m_pen = state.pen();
    if (dirty & DirtyBrush) m_brush = state.brush();
    if (dirty & DirtyTransform) m_transform = state.transform();
}

double VectorEngine::penWidth() const {
    // The square root of the determinant's magnitude is the mean scale: under scale(2, 3) it is
    // about 2.449, so a pen 2 wide becomes 4.9. Cosmetic and zero-width pens stay 1 pixel.
    const double scale = std::sqrt(std::abs(m_transform.determinant()));
    return m_pen.widthF() > 0 && !m_pen.isCosmetic() ? m_pen.widthF() * scale : 1.0;
}

QList<qreal> VectorEngine::penDashes() const {
    QList<qreal> dashes;
    if (m_pen.style() == Qt::SolidLine || m_pen.style() == Qt::NoPen) return dashes;
    const double width = penWidth();
    // Qt's dash pattern is in units of the pen width: a pattern of 4 and 2 at width 2.5 gives 10
    // and 5 pixels.
    for (const qreal dash : m_pen.dashPattern()) dashes.append(dash * width);
    return dashes;
}

double VectorEngine::penDashOffset() const {
    return m_pen.dashOffset() * penWidth();
}

void VectorEngine::endLines() {
    if (!m_linesOpen) return;
    m_linesOpen = false;
    m_atPoint = false;
    closeLines();
}

void VectorEngine::drawLines(const QLineF* lines, int count) {
    if (!stroked()) return;
    const bool dashed = m_pen.style() != Qt::SolidLine;
    for (int i = 0; i < count; ++i) {
        // A line of no length paints nothing on the canvas, whatever its pen.
        if (lines[i].p1() == lines[i].p2()) continue;
        const QPointF a = m_transform.map(lines[i].p1());
        const QPointF b = m_transform.map(lines[i].p2());
        // A new run starts when none is open, when the pen or the transform changed since it
        // opened, or when the format says it is full.
        if (!m_linesOpen || m_linesPen != m_pen || m_linesTransform != m_transform || linesFull()) {
            endLines();
            openLines();
            m_linesOpen = true;
            m_linesPen = m_pen;
            m_linesTransform = m_transform;
        }
        // A dashed line starts its pattern afresh, as the raster canvas draws it.
        if (!m_atPoint || dashed || a != m_point) moveTo(a);
        lineTo(b);
        m_point = b;
        m_atPoint = true;
    }
}

void VectorEngine::drawRects(const QRectF* rects, int count) {
    // Every other shape first ends the open line run, so elements appear in the order they were
    // painted.
    endLines();
    for (int i = 0; i < count; ++i) {
        // With no rotation or shear, mapRect gives the exact rectangle; otherwise the rectangle
        // goes as a transformed path.
        if (scalesOnly()) {
            writeRect(m_transform.mapRect(rects[i]));
        } else {
            QPainterPath path;
            path.addRect(rects[i]);
            writePath(m_transform.map(path), true);
        }
    }
}

void VectorEngine::drawEllipse(const QRectF& rect) {
    endLines();
    if (scalesOnly())
        writeEllipse(m_transform.mapRect(rect));
    else
        writePath(m_transform.map(ellipsePath(rect)), true);
}

void VectorEngine::drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) {
    // Fewer than two points make no line or shape, so nothing is written.
    if (count < 2) return;
    endLines();
    QPainterPath path;
    path.setFillRule(mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
    path.moveTo(m_transform.map(points[0]));
    for (int i = 1; i < count; ++i) path.lineTo(m_transform.map(points[i]));
    // Polylines stay open and are only stroked; the other modes close the outline and fill it by
    // their fill rule.
    const bool closed = mode != PolylineMode;
    if (closed) path.closeSubpath();
    writePath(path, closed);
}

void VectorEngine::drawPath(const QPainterPath& path) {
    endLines();
    // The path arrives in painter coordinates and is mapped here; walkPath closes only those
    // subpaths that end where they began.
    writePath(m_transform.map(path), true);
}

void VectorEngine::drawPixmap(const QRectF& target, const QPixmap& pixmap, const QRectF& source) {
    endLines();
    // The pixmap is converted to an image, so a format spells pictures only in writeImage.
    writeImage(target, pixmap.toImage(), source);
}

void VectorEngine::drawImage(const QRectF& target, const QImage& image, const QRectF& source,
                             Qt::ImageConversionFlags) {
    endLines();
    writeImage(target, image, source);
}

}  // namespace ortix
