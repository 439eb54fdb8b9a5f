// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "render/pdfwriter.h"

#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QImage>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>

#include <zlib.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace ortix {

namespace {

constexpr qsizetype kChunk = 64 * 1024;
constexpr int kLongestPath = 4096;  // line segments in one path before it is stroked
constexpr double kPointsPerPixel = 0.75;
constexpr double kKappa = 0.5522847498;  // a quarter circle as a cubic Bézier curve

// Objects of the document, in the order they are written; the pictures follow.
enum Object { Catalog = 1, Pages, Page, Content, ContentLength, Resources, Info, FirstPicture };

// A number as PDF writes it: fixed, at most three decimals, no exponent.
QByteArray number(double value) {
    if (!std::isfinite(value)) value = 0;
    char text[48];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3);
    QByteArray bytes(text, result.ptr - text);
    if (bytes.contains('.')) {
        while (bytes.endsWith('0')) bytes.chop(1);
        if (bytes.endsWith('.')) bytes.chop(1);
    }
    if (bytes == "-0") bytes = "0";
    return bytes;
}

QByteArray colour(const QColor& c) {
    return number(c.redF()) + ' ' + number(c.greenF()) + ' ' + number(c.blueF());
}

}  // namespace

class PdfPaintEngine final : public QPaintEngine {
public:
    PdfPaintEngine(QIODevice& device, QSizeF points, QString title)
        : QPaintEngine(QPaintEngine::PaintEngineFeatures(QPaintEngine::AllFeatures) &
                       ~QPaintEngine::PaintEngineFeatures(
                           QPaintEngine::PatternBrush | QPaintEngine::PerspectiveTransform |
                           QPaintEngine::ConicalGradientFill | QPaintEngine::PorterDuff)),
          m_device(device),
          m_points(points),
          m_title(std::move(title)) {}
    ~PdfPaintEngine() override {
        if (m_deflating) deflateEnd(&m_zip);
    }

    std::optional<QString> failure() const { return m_failure; }

    bool begin(QPaintDevice*) override {
        m_offsets.assign(FirstPicture, 0);
        put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
        object(Catalog, "<< /Type /Catalog /Pages 2 0 R >>");
        object(Pages, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        object(Page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + number(m_points.width()) +
                         ' ' + number(m_points.height()) + "] /Contents 4 0 R /Resources 6 0 R >>");
        m_offsets[Content] = m_written;
        put("4 0 obj\n<< /Length 5 0 R /Filter /FlateDecode >>\nstream\n");
        std::memset(&m_zip, 0, sizeof m_zip);
        m_deflating = deflateInit(&m_zip, Z_DEFAULT_COMPRESSION) == Z_OK;
        if (!m_deflating) m_failure = QStringLiteral("the PDF compressor cannot start");
        // Pixels from the top left corner, at 96 to the inch.
        content(number(kPointsPerPixel) + " 0 0 " + number(-kPointsPerPixel) + " 0 " +
                number(m_points.height()) + " cm\n");
        return !m_failure;
    }

    bool end() override {
        stroke();
        compress(Z_FINISH);
        put("\nendstream\nendobj\n");
        object(ContentLength, QByteArray::number(m_compressed));
        QByteArray pictures;
        for (std::size_t i = 0; i < m_pictures.size(); ++i)
            pictures += "/Im" + QByteArray::number(qulonglong(i)) + ' ' +
                        QByteArray::number(qulonglong(FirstPicture + i)) + " 0 R ";
        object(Resources, "<< /ProcSet [/PDF /ImageC] /XObject << " + pictures + ">> >>");
        QByteArray title = "FEFF";
        for (QChar c : m_title) title += QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
        object(Info, "<< /Title <" + title + "> /Creator (ortix-render) >>");
        for (std::size_t i = 0; i < m_pictures.size(); ++i) writePicture(m_pictures[i]);
        const qint64 xref = m_written;
        put("xref\n0 " + QByteArray::number(qulonglong(m_offsets.size())) +
            "\n0000000000 65535 f \n");
        for (std::size_t i = 1; i < m_offsets.size(); ++i)
            put(QByteArray::number(m_offsets[i]).rightJustified(10, '0') + " 00000 n \n");
        put("trailer\n<< /Size " + QByteArray::number(qulonglong(m_offsets.size())) +
            " /Root 1 0 R /Info 7 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n");
        send();
        return !m_failure;
    }

    void updateState(const QPaintEngineState& state) override {
        const QPaintEngine::DirtyFlags dirty = state.state();
        if (dirty & DirtyPen) m_pen = state.pen();
        if (dirty & DirtyBrush) m_brush = state.brush();
        if (dirty & DirtyTransform) m_transform = state.transform();
    }

    void drawLines(const QLineF* lines, int count) override {
        if (m_pen.style() == Qt::NoPen) return;
        const bool dashed = m_pen.style() != Qt::SolidLine;
        for (int i = 0; i < count; ++i) {
            // A line of no length paints nothing on the canvas, whatever its pen.
            if (lines[i].p1() == lines[i].p2()) continue;
            const QPointF a = m_transform.map(lines[i].p1());
            const QPointF b = m_transform.map(lines[i].p2());
            if (!m_pathOpen || m_pathPen != m_pen || m_pathTransform != m_transform ||
                m_segments >= kLongestPath) {
                stroke();
                strokeStyle();
                m_pathOpen = true;
                m_pathPen = m_pen;
                m_pathTransform = m_transform;
                m_segments = 0;
                m_atPoint = false;
            }
            // A dashed line starts its pattern afresh, as the raster canvas draws it.
            if (!m_atPoint || dashed || a != m_point) content(point(a) + " m ");
            content(point(b) + " l\n");
            m_point = b;
            m_atPoint = true;
            ++m_segments;
        }
    }

    void drawRects(const QRectF* rects, int count) override {
        stroke();
        for (int i = 0; i < count; ++i) {
            const QRectF r = m_transform.mapRect(rects[i]);
            shape(point(r.topLeft()) + ' ' + number(r.width()) + ' ' + number(r.height()) +
                  " re\n");
        }
    }

    void drawEllipse(const QRectF& rect) override {
        stroke();
        const QRectF r = m_transform.mapRect(rect);
        const double cx = r.center().x(), cy = r.center().y();
        const double rx = r.width() / 2, ry = r.height() / 2;
        const double kx = rx * kKappa, ky = ry * kKappa;
        const auto at = [](double x, double y) { return number(x) + ' ' + number(y); };
        shape(at(cx + rx, cy) + " m " + at(cx + rx, cy + ky) + ' ' + at(cx + kx, cy + ry) + ' ' +
              at(cx, cy + ry) + " c " + at(cx - kx, cy + ry) + ' ' + at(cx - rx, cy + ky) + ' ' +
              at(cx - rx, cy) + " c " + at(cx - rx, cy - ky) + ' ' + at(cx - kx, cy - ry) + ' ' +
              at(cx, cy - ry) + " c " + at(cx + kx, cy - ry) + ' ' + at(cx + rx, cy - ky) + ' ' +
              at(cx + rx, cy) + " c h\n");
    }

    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        if (count < 2) return;
        stroke();
        QByteArray path = point(m_transform.map(points[0])) + " m";
        for (int i = 1; i < count; ++i) path += ' ' + point(m_transform.map(points[i])) + " l";
        if (mode == PolylineMode) {
            if (m_pen.style() == Qt::NoPen) return;
            strokeStyle();
            content(path + " S\n");
            return;
        }
        shape(path + " h\n", mode == WindingMode);
    }

    void drawPath(const QPainterPath& path) override {
        for (const QPolygonF& polygon : path.toSubpathPolygons())
            drawPolygon(polygon.constData(), int(polygon.size()),
                        path.fillRule() == Qt::WindingFill ? WindingMode : OddEvenMode);
    }

    void drawImage(const QRectF& target, const QImage& image, const QRectF& source,
                   Qt::ImageConversionFlags) override {
        stroke();
        const QImage part =
            source.toAlignedRect() == image.rect() ? image : image.copy(source.toAlignedRect());
        if (part.isNull()) return;
        std::size_t index = m_pictures.size();
        for (std::size_t i = 0; i < m_pictures.size(); ++i)
            if (m_pictures[i].cacheKey() == part.cacheKey()) index = i;
        if (index == m_pictures.size()) m_pictures.push_back(part);
        const QRectF r = m_transform.mapRect(target);
        content("q " + number(r.width()) + " 0 0 " + number(-r.height()) + ' ' + number(r.x()) +
                ' ' + number(r.y() + r.height()) + " cm /Im" +
                QByteArray::number(qulonglong(index)) + " Do Q\n");
    }

    void drawPixmap(const QRectF& target, const QPixmap& pixmap, const QRectF& source) override {
        drawImage(target, pixmap.toImage(), source, Qt::AutoColor);
    }

    Type type() const override { return QPaintEngine::Pdf; }

private:
    static QByteArray point(QPointF p) { return number(p.x()) + ' ' + number(p.y()); }

    // The pen's width in pixels of the page: a cosmetic pen is one pixel wide.
    double penWidth() const {
        const double scale = std::sqrt(std::abs(m_transform.determinant()));
        return m_pen.widthF() > 0 && !m_pen.isCosmetic() ? m_pen.widthF() * scale : 1.0;
    }

    void strokeStyle() {
        const double width = penWidth();
        QByteArray style = colour(m_pen.color()) + " RG " + number(width) + " w " +
                           (m_pen.capStyle() == Qt::RoundCap    ? "1"
                            : m_pen.capStyle() == Qt::SquareCap ? "2"
                                                                : "0") +
                           " J " +
                           (m_pen.joinStyle() == Qt::RoundJoin   ? "1"
                            : m_pen.joinStyle() == Qt::BevelJoin ? "2"
                                                                 : "0") +
                           " j [";
        if (m_pen.style() != Qt::SolidLine && m_pen.style() != Qt::NoPen)
            for (const qreal dash : m_pen.dashPattern()) style += number(dash * width) + ' ';
        style += "] " + number(m_pen.dashOffset() * width) + " d\n";
        content(style);
    }

    // A closed shape, filled with the brush and outlined with the pen.
    void shape(const QByteArray& path, bool winding = false) {
        const bool fill = m_brush.style() != Qt::NoBrush;
        const bool outline = m_pen.style() != Qt::NoPen;
        if (!fill && !outline) return;
        if (fill) content(colour(m_brush.color()) + " rg\n");
        if (outline) strokeStyle();
        content(path);
        content(fill && outline ? (winding ? "B\n" : "B*\n")
                : fill          ? (winding ? "f\n" : "f*\n")
                                : "S\n");
    }

    void stroke() {
        if (!m_pathOpen) return;
        m_pathOpen = false;
        m_atPoint = false;
        content("S\n");
    }

    void content(const QByteArray& bytes) {
        m_content += bytes;
        if (m_content.size() >= kChunk) compress(Z_NO_FLUSH);
    }

    // The content gathered so far goes through the compressor to the device.
    void compress(int flush) {
        if (!m_deflating || m_failure) return;
        m_zip.next_in = reinterpret_cast<Bytef*>(m_content.data());
        m_zip.avail_in = uInt(m_content.size());
        char out[kChunk];
        int result = Z_OK;
        do {
            m_zip.next_out = reinterpret_cast<Bytef*>(out);
            m_zip.avail_out = sizeof out;
            result = deflate(&m_zip, flush);
            const qsizetype produced = qsizetype(sizeof out - m_zip.avail_out);
            m_compressed += produced;
            put(QByteArrayView(out, produced));
        } while (m_zip.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
        m_content.clear();
        if (flush == Z_FINISH) {
            deflateEnd(&m_zip);
            m_deflating = false;
        }
    }

    void object(int number, const QByteArray& body) {
        if (std::size_t(number) >= m_offsets.size()) m_offsets.resize(std::size_t(number) + 1);
        m_offsets[std::size_t(number)] = m_written;
        put(QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n");
    }

    void writePicture(const QImage& picture) {
        const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
        QByteArray pixels;
        pixels.reserve(qsizetype(rgb.width()) * rgb.height() * 3);
        for (int y = 0; y < rgb.height(); ++y)
            pixels.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
        QByteArray packed(qsizetype(compressBound(uLong(pixels.size()))), Qt::Uninitialized);
        uLongf length = uLongf(packed.size());
        if (::compress(reinterpret_cast<Bytef*>(packed.data()), &length,
                       reinterpret_cast<const Bytef*>(pixels.constData()),
                       uLong(pixels.size())) != Z_OK) {
            if (!m_failure)
                m_failure = QStringLiteral("a picture on the page cannot be compressed");
            return;
        }
        packed.truncate(qsizetype(length));
        const int index = int(m_offsets.size());
        object(index,
               "<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(rgb.width()) +
                   " /Height " + QByteArray::number(rgb.height()) +
                   " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode "
                   "/Length " +
                   QByteArray::number(packed.size()) + " >>\nstream\n" + packed + "\nendstream");
    }

    void put(QByteArrayView bytes) {
        if (m_failure) return;
        m_out.append(bytes);
        m_written += bytes.size();
        if (m_out.size() >= kChunk) send();
    }

    void send() {
        if (m_failure || m_out.isEmpty()) return;
        if (m_device.write(m_out) != m_out.size()) {
            const QString reason = m_device.errorString();
            m_failure = reason.isEmpty() ? QStringLiteral("writing failed") : reason;
        }
        m_out.clear();
    }

    QIODevice& m_device;
    QSizeF m_points;
    QString m_title;
    std::vector<qint64> m_offsets;
    std::vector<QImage> m_pictures;
    QByteArray m_out;
    QByteArray m_content;
    qint64 m_written = 0;
    qint64 m_compressed = 0;
    z_stream m_zip{};
    bool m_deflating = false;
    std::optional<QString> m_failure;

    QPen m_pen;
    QBrush m_brush;
    QTransform m_transform;

    bool m_pathOpen = false;
    QPen m_pathPen;
    QTransform m_pathTransform;
    int m_segments = 0;
    bool m_atPoint = false;
    QPointF m_point;
};

PdfWriter::PdfWriter(QIODevice& device, QSize size, const QString& title) : VectorPage(size) {
    m_engine = std::make_unique<PdfPaintEngine>(device, QSizeF(size) * kPointsPerPixel, title);
}

PdfWriter::~PdfWriter() = default;

QPaintEngine* PdfWriter::paintEngine() const {
    return m_engine.get();
}

std::optional<QString> PdfWriter::failure() const {
    return m_engine->failure();
}

}  // namespace ortix
