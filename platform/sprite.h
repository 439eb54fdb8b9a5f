// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QColor>

#include <array>
#include <functional>

namespace ortix {

// One line segment of the turtle sprite, in canvas pixels.
struct SpriteSegment {
    float X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    QColor color{128, 255, 128};
    bool dotted = false;
    bool visible = true;
};

// The five segments drawn over the canvas. Segment 0 is hidden; its first endpoint, the
// anchor, is the turtle's place on the canvas. Segments 1 to 4 are the visible arrowhead.
// Whoever changes segments calls changed(), which tells the view.
struct Sprite {
    Sprite() { segments[0].visible = false; }
    std::array<SpriteSegment, 5> segments;
    std::function<void()> changeHandler;
    // Only segment 0 follows the turtle: for a walk that nobody watches, where the arrowhead
    // would be work for nothing. The anchor takes the same values either way.
    bool anchorOnly = false;
    void changed() const {
        if (changeHandler) changeHandler();
    }
    SpriteSegment& operator[](int i) { return segments[std::size_t(i)]; }
    const SpriteSegment& operator[](int i) const { return segments[std::size_t(i)]; }
};

}  // namespace ortix
