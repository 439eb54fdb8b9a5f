// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The device the last pass is mirrored onto when the canvas's own image is not the output: a
// PDF page of the picture's size at 96 pixels to the inch, or a raster picture drawn larger
// (--scale) or smoothed (--antialias), painted in its own pixels on --threads bands. The SVG
// generator stays with the renderer.
#pragma once

#include "render/bandpainter.h"
#include "render/options.h"

#include "platform/canvas.h"
#include "render/pdfwriter.h"

#include <QIODevice>
#include <QImage>

#include <memory>
#include <optional>

namespace ortix {

class MirrorOutput {
public:
    MirrorOutput(const RenderOptions& options, QIODevice& file);

    // False when there is nothing to mirror onto for these options.
    bool wanted() const { return m_pdf || m_image; }
    // Starts mirroring the canvas's painting; false when the device cannot be painted on.
    [[nodiscard]] bool attach(Canvas& canvas);
    // The raster mirror, when there is one.
    const QImage* image() const { return m_image ? &*m_image : nullptr; }
    // Why the PDF could not be written completely, if it could not.
    std::optional<QString> failure() const {
        return m_pdf ? m_pdf->failure() : std::optional<QString>();
    }
    // True when a band of the raster mirror could not be had: its picture is incomplete.
    bool paintingFailed() const { return m_painter.failed(); }
    int scale() const { return m_scale; }
    bool antialias() const { return m_antialias; }

private:
    std::unique_ptr<PdfWriter> m_pdf;
    std::optional<QImage> m_image;
    int m_scale;
    bool m_antialias;
    bool m_scaledPainter;
    BandPainter m_painter;
    RasterPainter* m_rasterPainter;
};

}  // namespace ortix
