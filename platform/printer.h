// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace ortix {

// Why a print job could not be started or finished, in the platform's words.
struct PrintFailure {
    QString description;
};

// A print job on the platform's default printer, without a printer dialog. Positions and
// sizes are in 1/1440 inch from the top-left corner of the page's printable area, x to the
// right and y downwards. Every job starts with begin() and ends with end().
class Printer {
public:
    virtual ~Printer() = default;

    // Opens a job on the default printer; on failure no job is open.
    virtual std::optional<PrintFailure> begin() = 0;
    // Size of the printable area of a page, in 1/1440 inch; valid while a job is open.
    virtual QSizeF pageSize() const = 0;
    // The printer font's line spacing and the advance of `text` in it, in 1/1440 inch.
    virtual double lineHeight() const = 0;
    virtual double textWidth(const QString& text) const = 0;
    // One line of text with the top of its line box at `topLeft`.
    virtual void drawText(QPointF topLeft, const QString& text) = 0;
    // The image scaled to `size`, its top-left corner at `topLeft`.
    virtual void drawImage(QPointF topLeft, QSizeF size, const QImage& image) = 0;
    // Ends the page and starts a new one.
    virtual std::optional<PrintFailure> newPage() = 0;
    // Ends the job and hands what it holds to the printer; after a failure too, no job is
    // left open.
    virtual std::optional<PrintFailure> end() = 0;
};

}  // namespace ortix
