// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/sprite.h"

#include <QPainter>
#include <QSize>

namespace ortix {

// Paints the sprite's visible segments over a drawing area of size `area` (canvas pixels)
// whose top left corner is the painter's origin, as the window shows them: one pixel wide in
// the painter's units, solid or dotted, clipped to the area. The painter's state is restored.
void paintSprite(QPainter& painter, const Sprite& sprite, QSize area);

}  // namespace ortix
