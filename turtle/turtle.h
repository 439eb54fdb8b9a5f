// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The turtle: its place and heading in world coordinates (x right, y up, one unit a pixel),
// the world origin on the canvas, the pen, the arrow sprite that follows it, the state
// stack, the table of what each symbol does (symbols.h), and the interpreter that turns each
// symbol of a string into these motions as the table says. A walk's whole state can be kept and
// put back (turtlestate.h). Everything here draws through platform's Canvas and never touches a
// window.
#pragma once

#include "platform/canvas.h"
#include "platform/sprite.h"

#include <QColor>
#include <QPointF>

namespace ortix {

class Turtle {
public:
    Turtle(Canvas& canvas, Sprite& sprite) : m_canvas(canvas), m_sprite(sprite) {}

    float TurtleX = 0;
    float TurtleY = 0;
    float Heading = 0;  // compass degrees: 0 up, growing clockwise
    float OriginX = 0;
    qint16 OriginY = 0;
    qint16 SavedBase = 0;
    QColor LineColor{Qt::black};
    QColor PaperColor{Qt::black};
    qint16 PenColor = 0;

    // (heading - 90) degrees in radians, with pi as 3.14159265358.
    static float HeadingToRadians(float heading);

    // Walks `length` pixels along the heading, drawing the line in LineColor.
    void DrawForward(float length);
    // Counter-clockwise; Heading ends in 0..360 (both ends possible).
    void TurnLeft(float angle);
    void TurnRight(float angle);
    void ComputeOrigin();
    // Where ComputeOrigin puts the origin (home), whatever "h" made of it since: this many
    // pixels below the canvas's middle height, where "h" puts it.
    static constexpr double kHomeBelowCentre = 180.0;
    QPointF homeOrigin() const;
    void PenUp();
    void PenDown();
    // Saves Base rounded (ties to even, clamped to the 16-bit range) and divides it.
    void DivideBase(qint16 divisor, double& base);
    void ripribase(double& base);
    // Puts the turtle and the sprite at world (x, y).
    void MoveTurtle(float x, float y);
    // Turns the sprite about its anchor by newHeading - Heading; no normalising.
    void SetHeading(float newHeading);
    void HomeTurtle();
    void CenterTurtle();

    void SetPenWidth(qint16 width);
    // Palette colour 1..15 for lines; the sprite takes it, or black dotted on the paper colour.
    void SetLineColor(qint16 index);

    Canvas& canvas() { return m_canvas; }
    const Canvas& canvas() const { return m_canvas; }
    Sprite& sprite() { return m_sprite; }
    const Sprite& sprite() const { return m_sprite; }

private:
    void turnBy(float signedAngle);
    void placeArrow(qint16 originY);

    Canvas& m_canvas;
    Sprite& m_sprite;
};

}  // namespace ortix
