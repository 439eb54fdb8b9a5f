// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "turtle/statestack.h"
#include "turtle/turtle.h"

#include <QColor>
#include <QtGlobal>

#include <span>

namespace ortix {

// What a walk of the interpreter reads and changes besides the string and the random source,
// packed to be kept often: the turtle, its arrow's anchor, the state stack's top and last
// restored state, Base and Angle, and the canvas's settings. The stack's saved values are kept
// by the caller, apart (a stack holds up to a thousand of them; most walks save few).
struct TurtleState {
    float turtleX = 0, turtleY = 0, heading = 0, originX = 0;
    float anchorX = 0, anchorY = 0;
    float savedX = 0, savedY = 0, savedHeading = 0;
    qint16 originY = 0, savedBase = 0, penColor = 0, stackTop = TurtleStack::kEmpty;
    qint16 drawWidth = 1;
    quint8 drawStyle = 0, drawMode = 0, fillStyle = 0;  // the canvas's enums
    // The colours hold no more than their red, green and blue: the palette's are opaque.
    QRgb fillColor = 0, lineColor = 0, paperColor = 0;
    double base = 0, angle = 0;

    // The state of a walk: its turtle (with the turtle's canvas), stack, Base and Angle.
    static TurtleState save(const Turtle& turtle, const TurtleStack& stack, double base,
                            double angle);
    // Puts a walk back in this state; `savedValues`: the stack's saved values as
    // TurtleStack::savedValues() gave them when it was saved.
    void restore(Turtle& turtle, TurtleStack& stack, double& walkBase, double& walkAngle,
                 std::span<const float> savedValues) const;
};

}  // namespace ortix
