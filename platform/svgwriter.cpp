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

#include <charconv>
#include <cmath>
#include <cstdio>

namespace ortix {

namespace {

// The longest path element of joined lines written; a path longer than that continues in a
// new element, which keeps every attribute of a size any SVG reader takes.
constexpr qsizetype kLongestPath = 256 * 1024;

// toHtmlEscaped turns <, >, & and " into entities, so a title or description cannot end its
// element or break the markup.
QByteArray escaped(const QString& text) {
    return text.toHtmlEscaped().toUtf8();
}

QByteArray colour(const QColor& color) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", color.red(), color.green(), color.blue());
    // snprintf writes seven characters plus the terminating NUL into the eight-byte buffer; alpha
    // is written separately as an opacity attribute.
    return QByteArray(text, 7);
}

}  // namespace

// Spells each shape VectorEngine hands it as one SVG element after the header; all output goes
// through put(), so once a write fails nothing further reaches the device.
class SvgPaintEngine final : public VectorEngine {
public:
    // AlphaBlend is claimed because translucent colours are written as stroke-opacity and
    // fill-opacity rather than left to Qt.
    SvgPaintEngine(QIODevice& device, QByteArray header)
        : VectorEngine(device, AlphaBlend), m_header(std::move(header)) {}

    // Returning false when the header could not be written makes the painter's begin fail.
    bool begin(QPaintDevice*) override {
        put(m_header);
        return !failure();
    }

    // An open run of lines is closed before the closing tag; send() then flushes the last bytes,
    // which stay buffered while under the chunk size.
    bool end() override {
        endLines();
        put("</svg>\n");
        send();
        return !failure();
    }

    void updateState(const QPaintEngineState& state) override {
        VectorEngine::updateState(state);
        // The cached shape style depends on the pen, the brush and, through penWidth(), the
        // transform, so any of them changing discards it.
        if (state.state() & (DirtyPen | DirtyBrush | DirtyTransform)) m_style.clear();
    }

    Type type() const override { return QPaintEngine::SVG; }

private:
    // Only the source part of the image is cut out and encoded as PNG; if that fails, nothing is
    // written and no failure is recorded.
    void writeImage(const QRectF& target, const QImage& image, const QRectF& source) override {
        QByteArray png;
        QBuffer buffer(&png);
        if (!buffer.open(QIODevice::WriteOnly) ||
            !image.copy(source.toAlignedRect()).save(&buffer, "PNG"))
            return;
        put("<image ");
        // The target is in painter coordinates, so it is mapped into page pixels here;
        // preserveAspectRatio none stretches the picture to fill it exactly.
        area(transform().mapRect(target));
        put(" preserveAspectRatio=\"none\" xlink:href=\"data:image/png;base64,");
        put(png.toBase64());
        put("\"/>\n");
    }

    // --- joined lines ---

    void openLines() override {
        put("<path ");
        put(lineStyle());
        put("d=\"");
        // Recording the byte count right after d=" lets moveTo tell that no point is written yet
        // and leave out the leading space.
        m_pathStart = written();
    }
    void moveTo(QPointF p) override {
        put(written() == m_pathStart ? "M" : " M");
        point(p);
    }
    void lineTo(QPointF p) override {
        put(" ");
        point(p);
    }
    void closeLines() override { put("\"/>\n"); }
    // Counts the bytes of the d attribute since it opened; past 256 KiB VectorEngine closes this
    // element and opens another.
    bool linesFull() const override { return written() - m_pathStart > kLongestPath; }

    // --- shapes ---

    void writePath(const QPainterPath& path, bool closed) override {
        // An empty path writes no element at all.
        if (path.isEmpty()) return;
        put("<path ");
        put(closed ? shapeStyle() : lineStyle());
        // The fill rule matters only for a filled shape, so it is left out otherwise.
        if (closed && filled())
            put(path.fillRule() == Qt::WindingFill ? "fill-rule=\"nonzero\" "
                                                   : "fill-rule=\"evenodd\" ");
        put("d=\"");
        const qint64 start = written();
        walkPath(
            path, closed,
            [&](QPointF p) {
                // Every subpath after the first is set apart by a space, as in "M0 0 L5 5 M9 9".
                put(written() == start ? "M" : " M");
                point(p);
            },
            [&](QPointF p) {
                put(" L");
                point(p);
            },
            [&](QPointF c1, QPointF c2, QPointF p) {
                put(" C");
                point(c1);
                put(" ");
                point(c2);
                put(" ");
                point(p);
            },
            [&] { put(" Z"); });
        put("\"/>\n");
    }

    void writeRect(const QRectF& r) override {
        put("<rect ");
        area(r);
        put(" ");
        put(shapeStyle());
        put("/>\n");
    }

    void writeEllipse(const QRectF& r) override {
        const QPointF c = r.center();
        // A 10 by 10 box at the origin gives a circle with cx 5, cy 5, r 5; unequal sides give an
        // ellipse with separate radii.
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

    void number(double value) {
        char text[32];
        // Infinity and NaN have no SVG spelling, so they are written as 0.
        if (!std::isfinite(value)) value = 0;
        // Six significant digits in general format: 123.456789 becomes 123.457 and 1234567 becomes
        // 1.23457e+06; 32 bytes hold any double spelled this way.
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
        const QPen& p = pen();
        // The width is in page pixels, already scaled by the transform.
        QByteArray style = "stroke=\"" + colour(p.color()) + "\" stroke-width=\"" +
                           QByteArray::number(penWidth()) + "\" ";
        if (p.color().alpha() != 255)
            style += "stroke-opacity=\"" + QByteArray::number(p.color().alphaF()) + "\" ";
        style += QByteArrayLiteral("stroke-linecap=\"") +
                 (p.capStyle() == Qt::RoundCap    ? "round"
                  : p.capStyle() == Qt::SquareCap ? "square"
                                                  : "butt") +
                 "\" stroke-linejoin=\"" +
                 (p.joinStyle() == Qt::RoundJoin   ? "round"
                  : p.joinStyle() == Qt::BevelJoin ? "bevel"
                                                   : "miter") +
                 "\" ";
        // The dashes and their offset are already multiplied by the pen width, as SVG wants them
        // in page pixels.
        const QList<qreal> dashes = penDashes();
        if (!dashes.isEmpty()) {
            QByteArray list;
            for (const qreal dash : dashes) {
                if (!list.isEmpty()) list += ',';
                list += QByteArray::number(dash);
            }
            style += "stroke-dasharray=\"" + list + "\" stroke-dashoffset=\"" +
                     QByteArray::number(penDashOffset()) + "\" ";
        }
        return style;
    }

    QByteArray lineStyle() const {
        // An open path with no pen still gets an element, with neither fill nor stroke.
        if (!stroked()) return "fill=\"none\" stroke=\"none\" ";
        return "fill=\"none\" " + penStyle();
    }

    // Fill and outline of a closed shape, kept until the pen, the brush or the transform
    // changes.
    const QByteArray& shapeStyle() {
        // Consecutive shapes of the same pen, brush and transform reuse this string until
        // updateState clears it.
        if (!m_style.isEmpty()) return m_style;
        if (!filled()) {
            m_style = "fill=\"none\" ";
        } else {
            m_style = "fill=\"" + colour(brush().color()) + "\" ";
            if (brush().color().alpha() != 255)
                m_style += "fill-opacity=\"" + QByteArray::number(brush().color().alphaF()) + "\" ";
        }
        m_style += stroked() ? penStyle() : QByteArray("stroke=\"none\" ");
        return m_style;
    }

    QByteArray m_header;
    QByteArray m_style;
    qint64 m_pathStart = 0;
};

SvgWriter::SvgWriter(QIODevice& device, QSize size, const QString& title,
                     const QString& description)
    : VectorPage(size) {
    const QByteArray w = QByteArray::number(size.width());
    const QByteArray h = QByteArray::number(size.height());
    // Width, height and viewBox are equal, so one user unit is one page pixel.
    QByteArray header =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
        "<svg width=\"" +
        w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + ' ' + h +
        "\" xmlns=\"http://www.w3.org/2000/svg\" "
        "xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.2\" "
        "baseProfile=\"tiny\">\n"
        "<title>" +
        escaped(title) + "</title>\n<desc>" + escaped(description) + "</desc>\n";
    // The engine keeps a reference to the device, which is why the device must outlive the
    // painting.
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
