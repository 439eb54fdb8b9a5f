// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What the streamed vector outputs (SVG, PDF) share: a paint device of a picture's size in
// pixels, at 96 pixels to the inch, and the base of their paint engines. The base gathers
// the bytes of the document and sends them to the output device in chunks, keeping the first
// failure (after which nothing more is written); it keeps the painter's pen, brush and
// transform, maps every shape through the transform once, into the page's pixels, and gives
// the pen's width and dashes in those pixels; it joins consecutive lines of one pen that meet
// end to start into one path. A format writes the shapes it is handed in its own syntax.
// The features an engine claims are the ones it writes; Qt paints the others (gradients,
// patterns, transformed pictures, opacity where a format has none) through those.
#pragma once

#include <QBrush>
#include <QByteArray>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPen>
#include <QSize>
#include <QString>
#include <QTransform>

#include <optional>

class QIODevice;

namespace ortix {

class VectorPage : public QPaintDevice {
protected:
    explicit VectorPage(QSize size) : m_size(size) {}
    int metric(PaintDeviceMetric metric) const override;

    QSize m_size;
};

class VectorEngine : public QPaintEngine {
public:
    // Why a write to the device failed; nullopt while every byte has been written.
    std::optional<QString> failure() const { return m_failure; }

    void updateState(const QPaintEngineState& state) override;
    void drawLines(const QLineF* lines, int count) override;
    void drawRects(const QRectF* rects, int count) override;
    void drawEllipse(const QRectF& rect) override;
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override;
    void drawPath(const QPainterPath& path) override;
    // Pictures, whether painted as pixmaps or as images, reach writeImage().
    void drawPixmap(const QRectF& target, const QPixmap& pixmap, const QRectF& source) override;
    void drawImage(const QRectF& target, const QImage& image, const QRectF& source,
                   Qt::ImageConversionFlags flags) override;

protected:
    // The features every vector format here writes: shapes under any affine transform,
    // painter paths, and pictures drawn unrotated; `more` adds the format's own.
    VectorEngine(QIODevice& device, PaintEngineFeatures more);

    // Bytes of the document, in order.
    void put(QByteArrayView bytes);
    // Every byte gathered goes to the device, or the failure is kept.
    void send();
    // Bytes put so far, sent or not.
    qint64 written() const { return m_written; }
    void fail(const QString& reason) {
        if (!m_failure) m_failure = reason;
    }

    // The painter's state as it stands.
    const QPen& pen() const { return m_pen; }
    const QBrush& brush() const { return m_brush; }
    const QTransform& transform() const { return m_transform; }
    bool stroked() const { return m_pen.style() != Qt::NoPen; }
    bool filled() const { return m_brush.style() != Qt::NoBrush; }
    // The pen's width in the page's pixels (a cosmetic pen is one pixel wide), and its dashes
    // and their offset (empty for a solid line) in the same pixels.
    double penWidth() const;
    QList<qreal> penDashes() const;
    double penDashOffset() const;

    // A run of joined lines of the current pen: opened, then a point to start each subpath at
    // and points to draw to, then closed (before any other shape is written, and at the end).
    virtual void openLines() = 0;
    virtual void moveTo(QPointF point) = 0;
    virtual void lineTo(QPointF point) = 0;
    virtual void closeLines() = 0;
    // True when the open run has grown as long as one element of the format should be.
    virtual bool linesFull() const = 0;
    // Ends the run of joined lines, if one is open.
    void endLines();

    // A shape in the page's pixels, as one element: filled with the brush by the path's fill
    // rule when `closed`, outlined with the pen.
    virtual void writePath(const QPainterPath& path, bool closed) = 0;
    // The pixels `source` of `image` drawn over `target` (in the painter's coordinates).
    virtual void writeImage(const QRectF& target, const QImage& image, const QRectF& source) = 0;

    // A path's elements in order, for a format to spell: each subpath opened by move(point),
    // drawn on by line(point) and curve(control, control, end), and, when `closed` and it ends
    // where it began after three elements at least, shut by close().
    template <typename Move, typename Line, typename Curve, typename Close>
    static void walkPath(const QPainterPath& path, bool closed, Move move, Line line, Curve curve,
                         Close close) {
        QPointF start;
        int first = 0;
        const auto shut = [&](int next) {
            if (closed && next - first >= 3 && QPointF(path.elementAt(next - 1)) == start) close();
        };
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            switch (e.type) {
                case QPainterPath::MoveToElement:
                    if (i > 0) shut(i);
                    start = e;
                    first = i;
                    move(QPointF(e));
                    break;
                case QPainterPath::LineToElement: line(QPointF(e)); break;
                case QPainterPath::CurveToElement:
                    curve(QPointF(e), QPointF(path.elementAt(i + 1)),
                          QPointF(path.elementAt(i + 2)));
                    i += 2;
                    break;
                case QPainterPath::CurveToDataElement: break;
            }
        }
        shut(path.elementCount());
    }
    // An ellipse or a rectangle in the page's pixels (the transform only scales and moves).
    virtual void writeEllipse(const QRectF& box) { writePath(ellipsePath(box), true); }
    virtual void writeRect(const QRectF& box) {
        QPainterPath path;
        path.addRect(box);
        writePath(path, true);
    }

private:
    static QPainterPath ellipsePath(const QRectF& box) {
        QPainterPath path;
        path.addEllipse(box);
        return path;
    }
    bool scalesOnly() const { return m_transform.type() <= QTransform::TxScale; }

    QIODevice& m_device;
    QByteArray m_out;
    qint64 m_written = 0;
    std::optional<QString> m_failure;

    QPen m_pen;
    QBrush m_brush;
    QTransform m_transform;

    bool m_linesOpen = false;
    QPen m_linesPen;
    QTransform m_linesTransform;
    bool m_atPoint = false;
    QPointF m_point;
};

}  // namespace ortix
