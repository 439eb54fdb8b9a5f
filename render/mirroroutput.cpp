#include "render/mirroroutput.h"

#include "platform/outputfile.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>

namespace ortix {

MirrorOutput::MirrorOutput(const RenderOptions& options, QIODevice& file)
    : m_scale(options.scale), m_antialias(options.antialias) {
    const QSize size = options.imageSize * options.scale;
    if (options.format == OutputFormat::Pdf) {
        m_pdf = std::make_unique<QPdfWriter>(&file);
        m_pdf->setResolution(96);
        m_pdf->setTitle(displayedFileName(QFileInfo(options.programPath).fileName()));
        m_pdf->setCreator(QStringLiteral("ortix-render"));
        // Qt's PDF writer holds a page size in whole points (3/4 of a pixel here): the page
        // is the largest such size within the picture, which a reader rasterising at 96
        // pixels to the inch rounds up to the picture's pixels.
        const QPageSize page(QSize(size.width() * 3 / 4, size.height() * 3 / 4), QString(),
                             QPageSize::ExactMatch);
        m_pdf->setPageLayout(
            QPageLayout(page, QPageLayout::Portrait, QMarginsF(), QPageLayout::Point));
    } else if (options.format != OutputFormat::Svg && (options.scale != 1 || options.antialias)) {
        m_image.emplace(size, QImage::Format_RGB32);
        m_image->fill(Qt::white);
    }
}

bool MirrorOutput::attach(Canvas& canvas) {
    if (m_pdf) return canvas.setMirror(m_pdf.get(), m_scale, m_antialias);
    if (m_image) return canvas.setMirror(&*m_image, m_scale, m_antialias);
    return false;
}

}  // namespace ortix
