// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// An SVG document written while it is painted: a paint device whose engine sends every shape
// to the output device at once, so memory stays the same however much is drawn. Consecutive
// lines of one pen that meet end to start are joined into one path, a few bytes a line. Every
// write is checked; after the first failure nothing more is written and failure() says why.
#pragma once

#include "platform/vectorpage.h"

#include <QSize>
#include <QString>

#include <memory>
#include <optional>

class QIODevice;

namespace ortix {

class SvgPaintEngine;

class SvgWriter final : public VectorPage {
public:
    // A document of `size` pixels (its view box too) written to `device`, which must be open
    // and outlive the painting.
    SvgWriter(QIODevice& device, QSize size, const QString& title, const QString& description);
    ~SvgWriter() override;
    SvgWriter(const SvgWriter&) = delete;
    SvgWriter& operator=(const SvgWriter&) = delete;

    QPaintEngine* paintEngine() const override;

    // Why a write to the device failed; nullopt while every byte has been written. Painting
    // ends (QPainter::end) before the document is complete on the device.
    [[nodiscard]] std::optional<QString> failure() const;

private:
    std::unique_ptr<SvgPaintEngine> m_engine;
};

}  // namespace ortix
