// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What the streamed vector outputs (SVG, PDF) share: a paint device of a picture's size in
// pixels, at 96 pixels to the inch.
#pragma once

#include <QPaintDevice>
#include <QSize>

namespace ortix {

class VectorPage : public QPaintDevice {
protected:
    explicit VectorPage(QSize size) : m_size(size) {}
    int metric(PaintDeviceMetric metric) const override;

    QSize m_size;
};

}  // namespace ortix
