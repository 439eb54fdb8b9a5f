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

// Content bytes are compressed once this many have gathered, and each deflate call writes through
// an output buffer of the same size, so memory stays bounded however much is drawn.
constexpr qsizetype kChunk = 64 * 1024;
// When a joined path reaches this many segments, linesFull() reports it full and the path is
// stroked before more lines are added.
constexpr int kLongestPath = 4096;  // line segments in one path before it is stroked
// At 72 points to the inch and 96 pixels to the inch, one pixel is 72/96 = 0.75 of a point.
constexpr double kPointsPerPixel = 0.75;

// The document's objects by number, in the order they are written: every reference is made
// from this table. The pictures follow, FirstPicture + their index.
enum Object { Catalog = 1, Pages, Page, Content, ContentLength, Resources, Info, FirstPicture };

// A number as PDF writes it: fixed, at most three decimals, no exponent.
QByteArray number(double value) {
    // PDF has no infinity or NaN, so such values are written as 0.
    if (!std::isfinite(value)) value = 0;
    char text[48];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3);
    QByteArray bytes(text, result.ptr - text);
    // Trailing zeros are trimmed only after a decimal point, so "100" stays whole. For example,
    // 1.500 becomes "1.5" and 2.000 becomes "2".
    if (bytes.contains('.')) {
        while (bytes.endsWith('0')) bytes.chop(1);
        if (bytes.endsWith('.')) bytes.chop(1);
    }
    // A small negative value such as -0.0004 rounds to "-0.000", which trims to "-0"; it is
    // written as "0".
    if (bytes == "-0") bytes = "0";
    return bytes;
}

QByteArray colour(const QColor& c) {
    // Each component is a fraction from 0 to 1, for example "1 0.5 0" for orange.
    return number(c.redF()) + ' ' + number(c.greenF()) + ' ' + number(c.blueF());
}

}  // namespace

// The header and the catalog, pages and page objects are written at begin(). The content stream is
// then compressed straight to the device as shapes arrive. At end() come the stream's length, the
// resources, the info, the pictures and the cross-reference table.
class PdfPaintEngine final : public VectorEngine {
public:
    PdfPaintEngine(QIODevice& device, QSizeF points, QString title)
        : VectorEngine(device, {}), m_points(points), m_title(std::move(title)) {}
    // Frees zlib's state when painting never reached end(), where the stream is otherwise
    // finished.
    ~PdfPaintEngine() override {
        if (m_deflating) deflateEnd(&m_zip);
    }

    bool begin(QPaintDevice*) override {
        // Offsets are indexed by object number; index 0 stays unused because object 0 is the free
        // head of the xref.
        m_offsets.assign(FirstPicture, 0);
        // The second line's comment holds bytes above 127, the usual mark that the file is binary.
        put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
        object(Catalog, "<< /Type /Catalog /Pages " + ref(Pages) + " >>");
        object(Pages, "<< /Type /Pages /Kids [" + ref(Page) + "] /Count 1 >>");
        object(Page, "<< /Type /Page /Parent " + ref(Pages) + " /MediaBox [0 0 " +
                         number(m_points.width()) + ' ' + number(m_points.height()) +
                         "] /Contents " + ref(Content) + " /Resources " + ref(Resources) + " >>");
        // The content object is written by hand because its body is streamed. Its /Length refers
        // to ContentLength, whose value is only known after the stream ends.
        m_offsets[Content] = written();
        put(QByteArray::number(int(Content)) + " 0 obj\n<< /Length " + ref(ContentLength) +
            " /Filter /FlateDecode >>\nstream\n");
        // Zeroing leaves zalloc, zfree and opaque null, so deflateInit uses zlib's default
        // allocator.
        std::memset(&m_zip, 0, sizeof m_zip);
        m_deflating = deflateInit(&m_zip, Z_DEFAULT_COMPRESSION) == Z_OK;
        if (!m_deflating) fail(QStringLiteral("the PDF compressor cannot start"));
        // Pixels from the top left corner, at 96 to the inch.
        content(number(kPointsPerPixel) + " 0 0 " + number(-kPointsPerPixel) + " 0 " +
                number(m_points.height()) + " cm\n");
        // For a picture 100 pixels tall, the page is 75 points high: pixel (0,0) lands at point
        // (0,75), the top left, and pixel row 100 at 0.
        return !failure();
    }

    bool end() override {
        endLines();
        // Z_FINISH pushes the remaining content through and ends the stream; m_compressed then
        // holds the stream's full length.
        compress(Z_FINISH);
        put("\nendstream\nendobj\n");
        object(ContentLength, QByteArray::number(m_compressed));
        QByteArray pictures;
        // Each picture is named /Im plus its index, the name that writeImage's Do operator uses.
        for (std::size_t i = 0; i < m_pictures.size(); ++i)
            pictures +=
                "/Im" + QByteArray::number(qulonglong(i)) + ' ' + ref(int(FirstPicture + i)) + ' ';
        object(Resources, "<< /ProcSet [/PDF /ImageC] /XObject << " + pictures + ">> >>");
        // The title is a UTF-16BE hex string behind the byte-order mark: each UTF-16 unit becomes
        // four hex digits, so "Ab" gives FEFF00410062.
        QByteArray title = "FEFF";
        for (QChar c : m_title) title += QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
        object(Info, "<< /Title <" + title + "> /Creator (ortix-render) >>");
        // Pictures come after every fixed object, numbered FirstPicture onwards in the order they
        // were first drawn.
        for (std::size_t i = 0; i < m_pictures.size(); ++i)
            writePicture(int(FirstPicture + i), m_pictures[i]);
        // This offset is written after startxref so that a reader can find the table.
        const qint64 xref = written();
        // Object 0 is the free entry with generation 65535. Every entry is exactly 20 bytes: a
        // 10-digit offset, a 5-digit generation and the "n" or "f" flag.
        put("xref\n0 " + QByteArray::number(qulonglong(m_offsets.size())) +
            "\n0000000000 65535 f \n");
        for (std::size_t i = 1; i < m_offsets.size(); ++i)
            put(QByteArray::number(m_offsets[i]).rightJustified(10, '0') + " 00000 n \n");
        put("trailer\n<< /Size " + QByteArray::number(qulonglong(m_offsets.size())) + " /Root " +
            ref(Catalog) + " /Info " + ref(Info) + " >>\nstartxref\n" + QByteArray::number(xref) +
            "\n%%EOF\n");
        send();
        return !failure();
    }

    Type type() const override { return QPaintEngine::Pdf; }

private:
    void writeImage(const QRectF& target, const QImage& image, const QRectF& source) override {
        // A copy is made only for a proper sub-rectangle. A whole image keeps its cacheKey, so
        // drawing it again can share one picture object.
        const QImage part =
            source.toAlignedRect() == image.rect() ? image : image.copy(source.toAlignedRect());
        if (part.isNull()) return;
        std::size_t index = m_pictures.size();
        // An image already kept under the same cacheKey is reused, so a repeated picture is stored
        // once.
        for (std::size_t i = 0; i < m_pictures.size(); ++i)
            if (m_pictures[i].cacheKey() == part.cacheKey()) index = i;
        if (index == m_pictures.size()) m_pictures.push_back(part);
        const QRectF r = transform().mapRect(target);
        // The image's unit square is scaled to r with y negated and its origin on r's bottom edge,
        // which keeps the picture upright under the page's flipped matrix. For r = (10,20,30,40)
        // this writes "q 30 0 0 -40 10 60 cm /Im0 Do Q". The q and Q keep that cm from affecting
        // later drawing.
        content("q " + number(r.width()) + " 0 0 " + number(-r.height()) + ' ' + number(r.x()) +
                ' ' + number(r.y() + r.height()) + " cm /Im" +
                QByteArray::number(qulonglong(index)) + " Do Q\n");
    }

    static QByteArray point(QPointF p) { return number(p.x()) + ' ' + number(p.y()); }
    // For example, ref(5) gives "5 0 R", an indirect reference to object 5 in generation 0.
    static QByteArray ref(int object) { return QByteArray::number(object) + " 0 R"; }

    // --- joined lines ---

    void openLines() override {
        // The pen's style is set once for the whole joined path; m_segments counts its lines
        // towards kLongestPath.
        strokeStyle();
        m_segments = 0;
    }
    void moveTo(QPointF p) override { content(point(p) + " m "); }
    void lineTo(QPointF p) override {
        content(point(p) + " l\n");
        ++m_segments;
    }
    // The joined path is only stroked, never filled.
    void closeLines() override { content("S\n"); }
    bool linesFull() const override { return m_segments >= kLongestPath; }

    // --- shapes ---

    void writePath(const QPainterPath& path, bool closed) override {
        // Only closed paths are filled.
        const bool fill = closed && filled();
        // Nothing is written for an empty path or for one that would be neither filled nor
        // stroked.
        if (path.isEmpty() || (!fill && !stroked())) return;
        QByteArray ops;
        walkPath(
            path, closed, [&](QPointF p) { ops += point(p) + " m\n"; },
            [&](QPointF p) { ops += point(p) + " l\n"; },
            [&](QPointF c1, QPointF c2, QPointF p) {
                ops += point(c1) + ' ' + point(c2) + ' ' + point(p) + " c\n";
            },
            [&] { ops += "h\n"; });
        // The even-odd rule selects the starred operators below.
        const bool evenOdd = path.fillRule() == Qt::OddEvenFill;
        // rg sets the fill colour; strokeStyle sets the separate stroke colour with RG.
        if (fill) content(colour(brush().color()) + " rg\n");
        if (stroked()) strokeStyle();
        content(ops);
        // B fills and strokes, f only fills and S only strokes; B* and f* fill by the even-odd
        // rule.
        content(fill && stroked() ? (evenOdd ? "B*\n" : "B\n")
                : fill            ? (evenOdd ? "f*\n" : "f\n")
                                  : "S\n");
    }

    void writeRect(const QRectF& r) override {
        const bool fill = filled();
        if (!fill && !stroked()) return;
        if (fill) content(colour(brush().color()) + " rg\n");
        if (stroked()) strokeStyle();
        // re takes a corner and a size. In the flipped pixel space, the top left corner with a
        // positive height covers the rectangle as drawn.
        content(point(r.topLeft()) + ' ' + number(r.width()) + ' ' + number(r.height()) + " re\n" +
                (fill && stroked() ? "B\n"
                 : fill            ? "f\n"
                                   : "S\n"));
    }

    void strokeStyle() {
        const QPen& p = pen();
        // The cap codes are 0 butt, 1 round and 2 projecting square; the join codes are 0 miter, 1
        // round and 2 bevel. Widths and dashes are in pixels, scaled by begin's cm. A 2-pixel
        // solid red round pen gives "1 0 0 RG 2 w 1 J 1 j [] 0 d".
        QByteArray style = colour(p.color()) + " RG " + number(penWidth()) + " w " +
                           (p.capStyle() == Qt::RoundCap    ? "1"
                            : p.capStyle() == Qt::SquareCap ? "2"
                                                            : "0") +
                           " J " +
                           (p.joinStyle() == Qt::RoundJoin   ? "1"
                            : p.joinStyle() == Qt::BevelJoin ? "2"
                                                             : "0") +
                           " j [";
        for (const qreal dash : penDashes()) style += number(dash) + ' ';
        style += "] " + number(penDashOffset()) + " d\n";
        content(style);
    }

    void content(const QByteArray& bytes) {
        m_content += bytes;
        // Bytes gather until there are 64 KiB, then go through the compressor without flushing.
        if (m_content.size() >= kChunk) compress(Z_NO_FLUSH);
    }

    // The content gathered so far goes through the compressor to the device.
    void compress(int flush) {
        // After a failure, or once the stream is finished, nothing more is compressed.
        if (!m_deflating || failure()) return;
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
        // When deflate leaves room in the buffer, all of the input has been consumed, so the
        // gathered content can be dropped.
        m_content.clear();
        if (flush == Z_FINISH) {
            deflateEnd(&m_zip);
            // Clearing the flag keeps the destructor from ending the stream twice and makes later
            // compress calls do nothing.
            m_deflating = false;
        }
    }

    void object(int number, const QByteArray& body) {
        // Picture numbers go past the entries made at begin(), so the table grows to hold them.
        if (std::size_t(number) >= m_offsets.size()) m_offsets.resize(std::size_t(number) + 1);
        // The offset is recorded before the object's first byte, as the xref needs it.
        m_offsets[std::size_t(number)] = written();
        put(QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n");
    }

    void writePicture(int number, const QImage& picture) {
        // RGB888 holds three bytes per pixel; rows are copied one by one because scanlines may
        // carry padding.
        const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
        QByteArray pixels;
        pixels.reserve(qsizetype(rgb.width()) * rgb.height() * 3);
        for (int y = 0; y < rgb.height(); ++y)
            pixels.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
        // compressBound gives the worst-case size, so a single compress call always has room.
        QByteArray packed(qsizetype(compressBound(uLong(pixels.size()))), Qt::Uninitialized);
        uLongf length = uLongf(packed.size());
        if (::compress(reinterpret_cast<Bytef*>(packed.data()), &length,
                       reinterpret_cast<const Bytef*>(pixels.constData()),
                       uLong(pixels.size())) != Z_OK) {
            fail(QStringLiteral("a picture on the page cannot be compressed"));
            return;
        }
        // The buffer is cut to the bytes actually produced, which the direct /Length gives.
        packed.truncate(qsizetype(length));
        object(number,
               "<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(rgb.width()) +
                   " /Height " + QByteArray::number(rgb.height()) +
                   " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode "
                   "/Length " +
                   QByteArray::number(packed.size()) + " >>\nstream\n" + packed + "\nendstream");
    }

    // The page size in points, also the height that the flipping matrix moves by.
    QSizeF m_points;
    QString m_title;
    std::vector<qint64> m_offsets;  // by object number
    std::vector<QImage> m_pictures;
    QByteArray m_content;
    // The compressed bytes of the content stream, written as object ContentLength.
    qint64 m_compressed = 0;
    z_stream m_zip{};
    // This is true from a successful deflateInit until Z_FINISH ends the stream.
    bool m_deflating = false;
    int m_segments = 0;
};

PdfWriter::PdfWriter(QIODevice& device, QSize size, const QString& title) : VectorPage(size) {
    // An 800x600 picture gives a page of 600x450 points.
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
