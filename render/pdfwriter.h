// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A one-page PDF written while it is painted: a paint device whose engine compresses every
// shape into the page's content stream on the output device at once, so memory stays the same
// however much is drawn (the stream's length follows it as an object of its own). Pictures
// drawn on the page are kept, shared, and written after the content. Consecutive lines of one
// pen that meet end to start are joined into one path. After the first failed write nothing
// more is written and failure() says why.
#pragma once

#include "platform/vectorpage.h"

#include <QSize>
#include <QString>

#include <memory>
#include <optional>

class QIODevice;

namespace ortix {

class PdfPaintEngine;

class PdfWriter final : public VectorPage {
public:
    // A page for a picture of `size` pixels at 96 pixels to the inch (three quarters of a point
    // a pixel, the page's size exact to the thousandth of a point), written to `device`, which
    // must be open and outlive the painting.
    PdfWriter(QIODevice& device, QSize size, const QString& title);
    ~PdfWriter() override;
    PdfWriter(const PdfWriter&) = delete;
    PdfWriter& operator=(const PdfWriter&) = delete;

    QPaintEngine* paintEngine() const override;

    // Why a write to the device failed; nullopt while every byte has been written. Painting
    // ends (QPainter::end) before the document is complete on the device.
    [[nodiscard]] std::optional<QString> failure() const;

private:
    std::unique_ptr<PdfPaintEngine> m_engine;
};

}  // namespace ortix
