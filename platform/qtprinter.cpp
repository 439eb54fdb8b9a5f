// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/qtprinter.h"

#include <QPageLayout>
#include <QPrinterInfo>

namespace ortix {

namespace {

// Positions and sizes are kept in this unit, 1/1440 inch, as Printer promises.
constexpr double kTwipsPerInch = 1440.0;
// 10 points in 1/1440 inch: the painter works in those units, so the font is sized in them.
constexpr int kFontSize = 200;

PrintFailure failure(const char* description) {
    return {QString::fromUtf8(description)};
}

PrintFailure failure(const char* description, const QString& printer) {
    return {QString::fromUtf8(description).arg(printer)};
}

}  // namespace

QtPrinter::QtPrinter() {
    m_font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                        QStringLiteral("DejaVu Sans")});
    m_font.setStyleHint(QFont::SansSerif);
    m_font.setPixelSize(kFontSize);
}

QtPrinter::~QtPrinter() {
    // A job still open is ended and handed to the printer; its result is dropped.
    if (m_printer) end();
}

std::optional<PrintFailure> QtPrinter::begin() {
    // A job left open is ended first, so only one job is ever open.
    if (m_printer) end();
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        return failure(
            "Nessuna stampante predefinita: installare una stampante e sceglierla come "
            "predefinita nelle impostazioni di stampa del sistema.");
    auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    if (!printer->isValid())
        return failure("La stampante \"%1\" non è disponibile.", info.printerName());
    printer->setDocName(QStringLiteral("Ortix"));
    // On failure the new QPrinter is destroyed here and m_printer stays empty, so no job is open.
    if (!m_painter.begin(printer.get()))
        return failure("La stampante \"%1\" non ha potuto iniziare il lavoro di stampa.",
                       info.printerName());
    m_printer = std::move(printer);
    // This scaling makes one painter unit equal 1/1440 inch. At 1200 dpi, for example, one unit is
    // 1200/1440 ≈ 0.83 device pixels.
    m_painter.scale(m_printer->logicalDpiX() / kTwipsPerInch,
                    m_printer->logicalDpiY() / kTwipsPerInch);
    m_painter.setFont(m_font);
    m_painter.setPen(Qt::black);
    return std::nullopt;
}

QFontMetricsF QtPrinter::metrics() const {
    // While a job is open, metrics come from the printer's own resolution; without one,
    // QFontMetricsF uses the application's default device.
    return m_printer ? QFontMetricsF(m_font, m_printer.get()) : QFontMetricsF(m_font);
}

QSizeF QtPrinter::pageSize() const {
    if (!m_printer) return {};
    // The printable rectangle in inches is multiplied by 1440: an 8-inch-wide area is 11520 units.
    return m_printer->pageLayout().paintRect(QPageLayout::Inch).size() * kTwipsPerInch;
}

double QtPrinter::lineHeight() const {
    return metrics().lineSpacing();
}

double QtPrinter::textWidth(const QString& text) const {
    return metrics().horizontalAdvance(text);
}

void QtPrinter::drawText(QPointF topLeft, const QString& text) {
    if (!m_painter.isActive() || text.isEmpty()) return;
    // QPainter::drawText takes the baseline, so adding the ascent puts the top of the line box at
    // topLeft.
    m_painter.drawText(topLeft + QPointF(0, metrics().ascent()), text);
}

void QtPrinter::drawImage(QPointF topLeft, QSizeF size, const QImage& image) {
    if (!m_painter.isActive()) return;
    m_painter.drawImage(QRectF(topLeft, size), image);
}

std::optional<PrintFailure> QtPrinter::newPage() {
    if (!m_printer || !m_printer->newPage())
        return failure("La stampante non ha potuto iniziare una nuova pagina.");
    return std::nullopt;
}

std::optional<PrintFailure> QtPrinter::end() {
    if (!m_printer) return failure("Nessun lavoro di stampa è aperto.");
    // A painter that is no longer active counts as delivered. The name is read before the QPrinter
    // is released, and the QPrinter is released even on failure.
    const bool sent = !m_painter.isActive() || m_painter.end();
    const QString name = m_printer->printerName();
    m_printer.reset();
    if (!sent)
        return failure("Il lavoro di stampa non è stato consegnato alla stampante \"%1\".", name);
    return std::nullopt;
}

}  // namespace ortix
