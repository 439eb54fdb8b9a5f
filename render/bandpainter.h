// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A canvas's lines and ellipses painted on a raster image in the image's own pixels, on the
// calling thread or in parallel: the thread that walks the turtle hands them over in batches,
// and each of `threads` threads paints every one that reaches one of its horizontal bands of
// the image with the band's own QPainter, clipped to the band. Qt rasterises a shape the same way
// whatever the clip, so the picture is the same for any number of threads. At most a few
// batches are in flight; the thread that hands them over waits for room. Threads the system
// will not start leave their bands to the others.
#pragma once

#include "platform/canvas.h"

#include <QImage>

#include <memory>

namespace ortix {

class BandPainter final : public RasterPainter {
public:
    // One thread: everything is painted at once on the calling thread.
    explicit BandPainter(int threads);
    ~BandPainter() override;
    BandPainter(const BandPainter&) = delete;
    BandPainter& operator=(const BandPainter&) = delete;

    void begin(QImage& image, bool antialias) override;
    void drawLine(const QLineF& line, const QColor& color, qreal width,
                  Qt::PenStyle style) override;
    void drawEllipse(const QRectF& box, const QColor& outline, qreal width, Qt::PenStyle style,
                     const QColor* fill) override;
    void end() override;

    // True once a thread could not have its bands: the picture painted since is incomplete.
    bool failed() const;
    // The threads painting; fewer than asked when the system would not start them all.
    int threads() const;

    // Lines and ellipses handed over since construction.
    qint64 primitives() const { return m_primitives; }

private:
    struct Bands;
    std::unique_ptr<Bands> m_bands;
    qint64 m_primitives = 0;
};

// Paints nothing: for a canvas whose own image nobody looks at.
class DiscardingPainter final : public RasterPainter {
public:
    void begin(QImage&, bool) override {}
    void drawLine(const QLineF&, const QColor&, qreal, Qt::PenStyle) override {}
    void drawEllipse(const QRectF&, const QColor&, qreal, Qt::PenStyle, const QColor*) override {}
    void end() override {}
};

}  // namespace ortix
