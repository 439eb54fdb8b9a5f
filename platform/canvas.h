// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The platform layer: the only code that talks to Qt's painting, windowing and
// printing. The drawing core sees a Canvas (a persistent QImage with its three
// layers and draw settings), the Sprite beside it, a Pump that steps the drawing
// passes and a RandomSource; the window and tests plug in their own versions of the
// last two.
#pragma once

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QSize>

#include <functional>
#include <optional>
#include <vector>

namespace ortix {

enum class DrawStyle { Solid, Dotted };

// Cuts the segment to the rectangle (-margin, -margin)..(w + margin, h + margin); false when
// nothing of it lies there or a coordinate is not finite.
bool clipLine(double& x1, double& y1, double& x2, double& y2, double w, double h, double margin);
// The horizontal and vertical semi-axes, both positive, of a circle of `radius` drawn with
// `aspect` (height / width): below 1 the radius is the horizontal one, above 1 the vertical.
QPointF ellipseSemiAxes(float radius, float aspect);
enum class DrawMode { CopyPen, NoOperation };
enum class FillStyle { Solid, Transparent };

class Canvas;

// Told of every line and circle a canvas is asked to draw, with its settings then in force
// (readable from the canvas), before anything is painted.
class CanvasObserver {
public:
    virtual ~CanvasObserver() = default;
    virtual void lineDrawn(const Canvas& canvas, float x1, float y1, float x2, float y2,
                           const QColor& color) = 0;
    virtual void circleDrawn(const Canvas& canvas, float x, float y, float radius,
                             const QColor& outline, float aspect) = 0;
    // Whole pixels set to `color` (fillPixels), in the image's pixels.
    virtual void pixelsFilled(const Canvas&, const std::vector<QRect>&, const QColor&) {}
    // The drawing was erased: a clear, a new background colour or a picture shown in its place.
    virtual void cleared(const Canvas&) {}
};

// The pen a canvas draws a line or an outline with: `width` pixels (at least one), round caps
// and joins, dotted only when asked at a width of one pixel.
QPen canvasPen(const QColor& color, qint16 width, DrawStyle style);
// The box of a circle as a canvas draws it (see Canvas::circle); false when a coordinate is
// not finite or lies so far beyond an area of `area` pixels that it is not drawn.
bool circleBox(float x, float y, float radius, float aspect, QSize area, QRectF& box);

// Paints a canvas's lines and ellipses on a raster image in place of a QPainter of the canvas's:
// handed each one in the image's own pixels with its pen (round caps and joins) and brush, it
// may paint it later or on other threads, as long as everything is in the image by end().
class RasterPainter {
public:
    virtual ~RasterPainter() = default;
    // Starts painting on `image`, smoothed or not; the image is left alone until end().
    virtual void begin(QImage& image, bool antialias) = 0;
    virtual void drawLine(const QLineF& line, const QColor& color, qreal width,
                          Qt::PenStyle style) = 0;
    // `fill` null: the ellipse is not filled.
    virtual void drawEllipse(const QRectF& box, const QColor& outline, qreal width,
                             Qt::PenStyle style, const QColor* fill) = 0;
    // Returns once everything handed over is in the image.
    virtual void end() = 0;
};

// The drawing surface: background colour, optional background picture, and the
// drawn image that every operation paints into. Coordinates are pixels of the
// inner drawing area and may be fractional; non-finite ones draw nothing.
class Canvas {
public:
    // Width of the frame around the drawing area, on each side.
    static constexpr int kBorder = 1;

    // outerSize is the canvas with its frame; the drawing area is kBorder smaller on each side.
    explicit Canvas(QSize outerSize = QSize(641, 473));
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    QSize outerSize() const { return m_outerSize; }
    QSize innerSize() const { return m_image.size(); }

    // The drawn image as it stands, and a raster mirror's painting finished; the sprite is
    // never in it.
    const QImage& image();

    // Erases the drawing: background colour, then the background picture from the corner.
    void clear();

    QColor backgroundColor() const { return m_backgroundColor; }
    // Sets the colour and repaints the whole drawn image in it (the picture is not redrawn).
    void setBackgroundColor(const QColor& color);
    const std::optional<QImage>& backgroundPicture() const { return m_backgroundPicture; }
    // Sets or removes the background picture; the drawing is kept until the next clear.
    void setBackgroundPicture(std::optional<QImage> picture);
    // Makes a copy of the drawn image the background picture; the canvas looks the same.
    void keepImageAsBackground();
    // Replaces the drawn image by the background colour with `picture` over it.
    void showPicture(const QImage& picture);

    QColor foreColor() const { return m_foreColor; }
    qint16 drawWidth() const { return m_drawWidth; }
    DrawStyle drawStyle() const { return m_drawStyle; }
    DrawMode drawMode() const { return m_drawMode; }
    FillStyle fillStyle() const { return m_fillStyle; }
    QColor fillColor() const { return m_fillColor; }
    void setDrawWidth(qint16 width) { m_drawWidth = width; }
    void setDrawStyle(DrawStyle style) { m_drawStyle = style; }
    void setDrawMode(DrawMode mode) { m_drawMode = mode; }
    void setFillStyle(FillStyle style) { m_fillStyle = style; }
    void setFillColor(const QColor& color) { m_fillColor = color; }

    // A straight line with the current width, style and mode.
    void line(float x1, float y1, float x2, float y2, const QColor& color);
    // A circle, or an ellipse when aspect (height / width) is not 1: below 1 the radius is the
    // horizontal semi-axis, above 1 the vertical one. Outlined in `color` (the fore colour when
    // absent) and filled with the fill colour when the fill style is solid.
    void circle(float x, float y, float radius, std::optional<QColor> color = std::nullopt,
                float aspect = 1.0f);
    // Sets every pixel of `rects` (disjoint rectangles of whole pixels) to `color`, whatever the
    // pen; a vector mirror gets them as one filled shape.
    void fillPixels(const std::vector<QRect>& rects, const QColor& color);
    // Sets every pixel of the drawing to that of `layer` (a picture of the drawing's size) where
    // the layer's is not `key`, whatever the pen; neither observers nor mirrors are told.
    void layOver(const QImage& layer, QRgb key);
    // An unfilled rectangle outline between two corners, with the current width and style.
    void box(int x1, int y1, int x2, int y2, const QColor& color);

    // Tells the view that the image changed; every drawing operation, clear and background
    // change does so itself. The view decides when the screen catches up.
    void repaint();
    void setRepaintHandler(std::function<void()> handler) { m_repaintHandler = std::move(handler); }
    // Null (the default) or an observer that outlives its registration.
    void setObserver(CanvasObserver* observer) { m_observer = observer; }
    // A further observer told after the one above, such as a view of the drawing; null removes
    // it. It outlives its registration.
    void setSecondObserver(CanvasObserver* observer) { m_secondObserver = observer; }

    // Null (the default) or a second device, such as an SVG generator of the image's size,
    // that from now on receives every painting operation the image receives: clearing,
    // backgrounds, lines, circles and boxes, with the same settings. Replacing or removing
    // it ends painting on it. False, and no mirror, when painting on the device cannot begin.
    // The mirror may be `scale` times larger in each direction (every length and pen width
    // scaled with it) and smooth its edges; by default it draws the image's pixels exactly.
    bool setMirror(QPaintDevice* device, qreal scale = 1.0, bool antialias = false);
    // A raster mirror `scale` times larger whose lines and ellipses `painter` paints in its own
    // pixels (every coordinate and pen width multiplied), the rest as above.
    void setMirror(QImage* image, RasterPainter* painter, int scale, bool antialias = false);

    // False: lines and circles are only told to the observers, the image left alone (a walk
    // whose shapes an observer paints elsewhere). True by default.
    void setDrawsItself(bool draws) { m_drawsItself = draws; }

    // Null (the default) or the painter of the image's lines and ellipses in place of the
    // canvas's own QPainter; it outlives its registration.
    void setImagePainter(RasterPainter* painter);

private:
    QPainter& painter();
    QPainter& mirrorPainter();
    RasterPainter& imageRaster();
    RasterPainter& mirrorRaster();
    void endPainting();
    void endMirrorRaster();
    QPen pen(const QColor& color) const;
    void tellCleared();
    // Runs op on the image's QPainter, then on the mirror's.
    template <typename Op>
    void paint(Op&& op);
    // Covers the mirror with the background colour and draws `picture` over it.
    void coverMirror(const QImage* picture);

    QSize m_outerSize;
    QImage m_image;
    QPainter m_painter;
    QColor m_backgroundColor{Qt::white};
    std::optional<QImage> m_backgroundPicture;
    QColor m_foreColor{Qt::black};
    qint16 m_drawWidth = 1;
    DrawStyle m_drawStyle = DrawStyle::Solid;
    DrawMode m_drawMode = DrawMode::CopyPen;
    FillStyle m_fillStyle = FillStyle::Solid;
    QColor m_fillColor{Qt::black};
    std::function<void()> m_repaintHandler;
    CanvasObserver* m_observer = nullptr;
    CanvasObserver* m_secondObserver = nullptr;
    bool m_drawsItself = true;
    QPaintDevice* m_mirror = nullptr;
    QPainter m_mirrorPainter;
    qreal m_mirrorScale = 1.0;
    bool m_mirrorAntialias = false;
    RasterPainter* m_imageRaster = nullptr;
    bool m_imageRasterActive = false;
    QImage* m_mirrorImage = nullptr;  // a raster mirror's image, painted by m_mirrorRaster
    RasterPainter* m_mirrorRaster = nullptr;
    bool m_mirrorRasterActive = false;
};

}  // namespace ortix
