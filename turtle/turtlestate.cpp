// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "turtle/turtlestate.h"

#include <algorithm>

namespace ortix {

// Fills every field of the state; the stack's saved values are not read here, so the caller must
// keep them apart to pass to restore.
TurtleState TurtleState::save(const Turtle& turtle, const TurtleStack& stack, double base,
                              double angle) {
    TurtleState s;
    s.turtleX = turtle.TurtleX;
    s.turtleY = turtle.TurtleY;
    s.heading = turtle.Heading;
    s.originX = turtle.OriginX;
    s.originY = turtle.OriginY;
    s.savedBase = turtle.SavedBase;
    s.penColor = turtle.PenColor;
    // rgb() keeps red, green and blue and drops alpha, which loses nothing because the palette's
    // colours are opaque.
    s.lineColor = turtle.LineColor.rgb();
    s.paperColor = turtle.PaperColor.rgb();
    // The arrow's anchor is taken as the start point of the sprite's first segment.
    s.anchorX = turtle.sprite()[0].X1;
    s.anchorY = turtle.sprite()[0].Y1;
    s.stackTop = stack.StackTop;
    s.savedX = stack.SavedX;
    s.savedY = stack.SavedY;
    s.savedHeading = stack.SavedHeading;
    const Canvas& canvas = turtle.canvas();
    s.drawWidth = canvas.drawWidth();
    // Each canvas enum is narrowed to one byte; restore casts it back to its enum type.
    s.drawStyle = quint8(canvas.drawStyle());
    s.drawMode = quint8(canvas.drawMode());
    s.fillStyle = quint8(canvas.fillStyle());
    s.fillColor = canvas.fillColor().rgb();
    s.base = base;
    s.angle = angle;
    return s;
}

// Base and Angle come back through the two reference parameters rather than the turtle.
void TurtleState::restore(Turtle& turtle, TurtleStack& stack, double& walkBase, double& walkAngle,
                          std::span<const float> savedValues) const {
    turtle.TurtleX = turtleX;
    turtle.TurtleY = turtleY;
    turtle.Heading = heading;
    turtle.OriginX = originX;
    turtle.OriginY = originY;
    turtle.SavedBase = savedBase;
    turtle.LineColor = QColor::fromRgb(lineColor);
    turtle.PaperColor = QColor::fromRgb(paperColor);
    turtle.PenColor = penColor;
    turtle.sprite()[0].X1 = anchorX;
    turtle.sprite()[0].Y1 = anchorY;
    stack.StackTop = stackTop;
    stack.SavedX = savedX;
    stack.SavedY = savedY;
    stack.SavedHeading = savedHeading;
    // Copies no more values than stack.savedValues() holds, read after StackTop is set above, so a
    // longer span is cut short; writing starts just past the kEmpty slot.
    const auto saved = std::min(savedValues.size(), stack.savedValues().size());
    std::copy_n(savedValues.begin(), saved, stack.StateStack.begin() + TurtleStack::kEmpty + 1);
    Canvas& canvas = turtle.canvas();
    canvas.setDrawWidth(drawWidth);
    canvas.setDrawStyle(DrawStyle(drawStyle));
    canvas.setDrawMode(DrawMode(drawMode));
    canvas.setFillStyle(FillStyle(fillStyle));
    // fromRgb gives an opaque colour.
    canvas.setFillColor(QColor::fromRgb(fillColor));
    walkBase = base;
    walkAngle = angle;
}

}  // namespace ortix
