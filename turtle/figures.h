// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/canvas.h"
#include "platform/randomsource.h"
#include "turtle/symbols.h"

#include <QtGlobal>

namespace ortix {

class Turtle;

enum class FlowerSize { Small, Medium, Large };  // "u", "q", "Q"
enum class LeafSize { Small, Large };            // "g", "G"

// The decorations: S-shaped arcs that move the turtle, and flowers and leaves drawn at a
// canvas position without moving it. Each flower or leaf reseeds the random source from the
// time of day first and leaves its canvas settings behind for later drawing.
class Figures {
public:
    Figures(Turtle& turtle, Canvas& canvas, RandomSource& random)
        : m_turtle(turtle), m_canvas(canvas), m_random(random) {}

    // Three rings of seven dots filled with PenColor, then a flat green ellipse; x, y: the
    // turtle's canvas pixel. Drawn whole, in microseconds: nothing runs in between.
    void DrawFlower(FlowerSize size, qint16 x, qint16 y);
    // An upright green ellipse of random whole radius below and right of (x, y); skipped
    // when its centre falls outside the 16-bit range.
    void DrawLeaf(LeafSize size, qint16 x, qint16 y);
    // The flower or leaf of a figure symbol.
    void DrawFigure(FigureKind figure, qint16 x, qint16 y);
    // An arc of whole 5-degree steps bending left (right), each segment before its turn.
    void ArcLeft(float radius, float degrees);
    void ArcRight(float radius, float degrees);
    // The arcs of an arc symbol's table, in order.
    void DrawArcs(const ArcTable& arcs);
    void p();   // "p": left, right, left
    void p1();  // "P": the mirror image

private:
    void arc(float radius, float degrees, bool left);

    Turtle& m_turtle;
    Canvas& m_canvas;
    RandomSource& m_random;
};

}  // namespace ortix
