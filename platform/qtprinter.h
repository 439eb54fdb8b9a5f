// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/printer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>

#include <memory>

namespace ortix {

// Print jobs through Qt Print Support on the platform's default printer (CUPS on Linux),
// with no printer dialog: every begin() takes a fresh QPrinter on the printer that is the
// default at that moment, with its default paper, so nothing carries over between jobs.
// Text is set in a 10-point sans-serif font. Qt cannot withdraw a CUPS job once painting has
// started, so a job that fails half-way is ended with what it holds.
class QtPrinter final : public Printer {
public:
    QtPrinter();
    ~QtPrinter() override;

    std::optional<PrintFailure> begin() override;
    QSizeF pageSize() const override;
    double lineHeight() const override;
    double textWidth(const QString& text) const override;
    void drawText(QPointF topLeft, const QString& text) override;
    void drawImage(QPointF topLeft, QSizeF size, const QImage& image) override;
    std::optional<PrintFailure> newPage() override;
    std::optional<PrintFailure> end() override;

private:
    QFontMetricsF metrics() const;

    QFont m_font;
    std::unique_ptr<QPrinter> m_printer;
    QPainter m_painter;
};

}  // namespace ortix
