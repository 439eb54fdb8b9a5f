// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/svgwriter.h"

#include <QBuffer>
#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace ortix {

namespace {

// Bytes gathered before they go to the device, and the longest path element written; a path
// longer than that continues in a new element, which keeps every attribute of a size any SVG
// reader takes.
constexpr qsizetype kChunk = 64 * 1024;
constexpr qsizetype kLongestPath = 256 * 1024;

QByteArray escaped(const QString& text) {
    return text.toHtmlEscaped().toUtf8();
}

QByteArray colour(const QColor& color) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", color.red(), color.green(), color.blue());
    return QByteArray(text, 7);
}

}  // namespace

class SvgPaintEngine final : public QPaintEngine {
public:
    SvgPaintEngine(QIODevice& device, QByteArray header)
        : QPaintEngine(QPaintEngine::PaintEngineFeatures(QPaintEngine::AllFeatures) &
                       ~QPaintEngine::PaintEngineFeatures(
                           QPaintEngine::PatternBrush | QPaintEngine::PerspectiveTransform |
                           QPaintEngine::ConicalGradientFill | QPaintEngine::PorterDuff)),
          m_device(device),
          m_header(std::move(header)) {}

    std::optional<QString> failure() const { return m_failure; }

    bool begin(QPaintDevice*) override {
        m_out.reserve(kChunk + 1024);
        put(m_header);
        return !m_failure;
    }

    bool end() override {
        closePath();
        put("</svg>\n");
        send();
        return !m_failure;
    }

    void updateState(const QPaintEngineState& state) override {
        const QPaintEngine::DirtyFlags dirty = state.state();
        if (dirty & DirtyPen) m_pen = state.pen();
        if (dirty & DirtyBrush) m_brush = state.brush();
        if (dirty & DirtyTransform) m_transform = state.transform();
        if (dirty & (DirtyPen | DirtyBrush)) m_style.clear();
    }

    void drawLines(const QLineF* lines, int count) override {
        if (m_pen.style() == Qt::NoPen) return;
        const bool dashed = m_pen.style() != Qt::SolidLine;
        for (int i = 0; i < count; ++i) {
            const QPointF a = m_transform.map(lines[i].p1());
            const QPointF b = m_transform.map(lines[i].p2());
            if (!m_pathOpen || m_pathPen != m_pen || m_pathBytes > kLongestPath) {
                closePath();
                openPath();
            }
            // A dashed line starts its pattern afresh, as the raster canvas draws it.
            if (!m_atPoint || dashed || a != m_point) {
                put("M");
                point(a);
                put(" ");
            } else {
                put(" ");
            }
            point(b);
            m_point = b;
            m_atPoint = true;
        }
    }

    // The x, y, width and height attributes of a rectangle.
    void area(const QRectF& r) {
        put("x=\"");
        number(r.x());
        put("\" y=\"");
        number(r.y());
        put("\" width=\"");
        number(r.width());
        put("\" height=\"");
        number(r.height());
        put("\"");
    }

    void drawRects(const QRectF* rects, int count) override {
        closePath();
        for (int i = 0; i < count; ++i) {
            put("<rect ");
            area(m_transform.mapRect(rects[i]));
            put(" ");
            put(shapeStyle());
            put("/>\n");
        }
    }

    void drawEllipse(const QRectF& rect) override {
        closePath();
        const QRectF r = m_transform.mapRect(rect);
        const QPointF c = r.center();
        const bool round = r.width() == r.height();
        put(round ? "<circle cx=\"" : "<ellipse cx=\"");
        number(c.x());
        put("\" cy=\"");
        number(c.y());
        if (round) {
            put("\" r=\"");
            number(r.width() / 2);
        } else {
            put("\" rx=\"");
            number(r.width() / 2);
            put("\" ry=\"");
            number(r.height() / 2);
        }
        put("\" ");
        put(shapeStyle());
        put("/>\n");
    }

    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        if (count < 2) return;
        closePath();
        put("<path ");
        put(mode == PolylineMode ? lineStyle() : shapeStyle());
        put("d=\"M");
        for (int i = 0; i < count; ++i) {
            if (i > 0) put(" ");
            point(m_transform.map(points[i]));
        }
        put(mode == PolylineMode ? "\"/>\n" : "Z\"/>\n");
    }

    void drawPath(const QPainterPath& path) override {
        for (const QPolygonF& polygon : path.toSubpathPolygons(m_transform))
            drawPolygon(polygon.constData(), int(polygon.size()), OddEvenMode);
    }

    void drawImage(const QRectF& target, const QImage& image, const QRectF& source,
                   Qt::ImageConversionFlags) override {
        closePath();
        QByteArray png;
        QBuffer buffer(&png);
        if (!buffer.open(QIODevice::WriteOnly) ||
            !image.copy(source.toAlignedRect()).save(&buffer, "PNG"))
            return;
        put("<image ");
        area(m_transform.mapRect(target));
        put(" preserveAspectRatio=\"none\" xlink:href=\"data:image/png;base64,");
        put(png.toBase64());
        put("\"/>\n");
    }

    void drawPixmap(const QRectF& target, const QPixmap& pixmap, const QRectF& source) override {
        drawImage(target, pixmap.toImage(), source, Qt::AutoColor);
    }

    Type type() const override { return QPaintEngine::SVG; }

private:
    void put(QByteArrayView bytes) {
        if (m_failure) return;
        m_out.append(bytes);
        if (m_pathOpen) m_pathBytes += bytes.size();
        if (m_out.size() >= kChunk) send();
    }

    // Every byte gathered goes to the device, or the failure is kept.
    void send() {
        if (m_failure || m_out.isEmpty()) return;
        errno = 0;
        if (m_device.write(m_out) != m_out.size()) {
            // A file device can lose the system's reason (a short write before the full disk
            // or the size limit is reached); the reason of the failed system call says more.
            const int error = errno;
            const QString reason = m_device.errorString();
            m_failure = error != 0         ? QString::fromLocal8Bit(std::strerror(error))
                        : reason.isEmpty() ? QStringLiteral("writing failed")
                                           : reason;
        }
        m_out.clear();
    }

    void number(double value) {
        char text[32];
        if (!std::isfinite(value)) value = 0;
        const auto result =
            std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
        put(QByteArrayView(text, result.ptr - text));
    }

    void point(QPointF p) {
        number(p.x());
        put(" ");
        number(p.y());
    }

    QByteArray penStyle() const {
        const qreal width = m_pen.widthF() > 0 ? m_pen.widthF() : 1.0;
        QByteArray style = "stroke=\"" + colour(m_pen.color()) + "\" stroke-width=\"" +
                           QByteArray::number(width) + "\" ";
        if (m_pen.color().alpha() != 255)
            style += "stroke-opacity=\"" + QByteArray::number(m_pen.color().alphaF()) + "\" ";
        style += QByteArrayLiteral("stroke-linecap=\"") +
                 (m_pen.capStyle() == Qt::RoundCap    ? "round"
                  : m_pen.capStyle() == Qt::SquareCap ? "square"
                                                      : "butt") +
                 "\" stroke-linejoin=\"" +
                 (m_pen.joinStyle() == Qt::RoundJoin   ? "round"
                  : m_pen.joinStyle() == Qt::BevelJoin ? "bevel"
                                                       : "miter") +
                 "\" ";
        if (m_pen.style() != Qt::SolidLine) {
            QByteArray dashes;
            for (const qreal dash : m_pen.dashPattern()) {
                if (!dashes.isEmpty()) dashes += ',';
                dashes += QByteArray::number(dash * width);
            }
            style += "stroke-dasharray=\"" + dashes + "\" stroke-dashoffset=\"" +
                     QByteArray::number(m_pen.dashOffset() * width) + "\" ";
        }
        return style;
    }

    QByteArray lineStyle() const {
        if (m_pen.style() == Qt::NoPen) return "fill=\"none\" stroke=\"none\" ";
        return "fill=\"none\" " + penStyle();
    }

    // Fill and outline of a closed shape, kept until the pen or the brush changes.
    const QByteArray& shapeStyle() {
        if (!m_style.isEmpty()) return m_style;
        if (m_brush.style() == Qt::NoBrush) {
            m_style = "fill=\"none\" ";
        } else {
            m_style = "fill=\"" + colour(m_brush.color()) + "\" ";
            if (m_brush.color().alpha() != 255)
                m_style += "fill-opacity=\"" + QByteArray::number(m_brush.color().alphaF()) + "\" ";
        }
        m_style += m_pen.style() == Qt::NoPen ? QByteArray("stroke=\"none\" ") : penStyle();
        return m_style;
    }

    void openPath() {
        put("<path ");
        put(lineStyle());
        put("d=\"");
        m_pathOpen = true;
        m_pathPen = m_pen;
        m_pathBytes = 0;
        m_atPoint = false;
    }

    void closePath() {
        if (!m_pathOpen) return;
        m_pathOpen = false;
        m_atPoint = false;
        put("\"/>\n");
    }

    QIODevice& m_device;
    QByteArray m_header;
    QByteArray m_out;
    std::optional<QString> m_failure;

    QPen m_pen;
    QBrush m_brush;
    QTransform m_transform;
    QByteArray m_style;

    bool m_pathOpen = false;
    QPen m_pathPen;
    qsizetype m_pathBytes = 0;
    bool m_atPoint = false;
    QPointF m_point;
};

SvgWriter::SvgWriter(QIODevice& device, QSize size, const QString& title,
                     const QString& description)
    : VectorPage(size) {
    const QByteArray w = QByteArray::number(size.width());
    const QByteArray h = QByteArray::number(size.height());
    QByteArray header =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
        "<svg width=\"" +
        w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + ' ' + h +
        "\" xmlns=\"http://www.w3.org/2000/svg\" "
        "xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.2\" "
        "baseProfile=\"tiny\">\n"
        "<title>" +
        escaped(title) + "</title>\n<desc>" + escaped(description) + "</desc>\n";
    m_engine = std::make_unique<SvgPaintEngine>(device, std::move(header));
}

SvgWriter::~SvgWriter() = default;

QPaintEngine* SvgWriter::paintEngine() const {
    return m_engine.get();
}

std::optional<QString> SvgWriter::failure() const {
    return m_engine->failure();
}

}  // namespace ortix
