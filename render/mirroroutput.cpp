// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "render/mirroroutput.h"

#include "platform/outputfile.h"

#include <QFileInfo>

namespace ortix {

// m_rasterPainter points at the member m_painter unless the options hand in their own
// RasterPainter; m_painter is declared, and so built, before it.
MirrorOutput::MirrorOutput(const RenderOptions& options, QIODevice& file)
    : m_scale(options.scale),
      m_antialias(options.antialias),
      m_scaledPainter(options.scaledPainter),
      m_painter(options.threads),
      m_rasterPainter(options.rasterPainter ? options.rasterPainter : &m_painter) {
    const QSize size = options.imageSize * options.scale;
    if (options.format == OutputFormat::Pdf) {
        m_pdf = std::make_unique<PdfWriter>(
            file, size, displayedFileName(QFileInfo(options.programPath).fileName()));
    } else if (options.format != OutputFormat::Svg && (options.scale != 1 || options.antialias)) {
        m_image.emplace(size, QImage::Format_RGB32);
        m_image->fill(Qt::white);
    }
}

// A PDF takes precedence. A raster drawn through a scaled QPainter returns setMirror's own answer,
// while band painting in the raster's pixels is reported as attached whenever the raster exists.
bool MirrorOutput::attach(Canvas& canvas) {
    if (m_pdf) return canvas.setMirror(m_pdf.get(), m_scale, m_antialias);
    if (m_image && m_scaledPainter) return canvas.setMirror(&*m_image, m_scale, m_antialias);
    if (!m_image) return false;
    canvas.setMirror(&*m_image, m_rasterPainter, m_scale, m_antialias);
    return true;
}

}  // namespace ortix
