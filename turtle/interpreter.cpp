// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "turtle/interpreter.h"

#include "turtle/numbers.h"

#include <cmath>

namespace ortix {

// A Base or Angle beyond the float range cannot be handed to the turtle: such a move or
// turn is skipped.
void Interpreter::forward(bool drawing) {
    const auto length = toFloat(m_base);
    if (!length) return;
    if (drawing) {
        m_turtle.DrawForward(*length);
        return;
    }
    m_turtle.PenUp();
    m_turtle.DrawForward(*length);
    m_turtle.PenDown();
}

// Figures borrow a stack entry while they draw; one that finds the stack full, or the turtle
// off the 16-bit pixel range, is skipped.
void Interpreter::figure(char symbol) {
    if (!m_stack.PushState(m_turtle)) return;
    const SpriteSegment& anchor = m_turtle.sprite()[0];
    const auto x = toInt16(anchor.X1);
    const auto y = toInt16(anchor.Y1);
    if (x && y) {
        switch (symbol) {
            case 'q': m_figures.DrawFlower(FlowerSize::Medium, *x, *y); break;
            case 'Q': m_figures.DrawFlower(FlowerSize::Large, *x, *y); break;
            case 'u': m_figures.DrawFlower(FlowerSize::Small, *x, *y); break;
            case 'g': m_figures.DrawLeaf(LeafSize::Small, *x, *y); break;
            case 'G': m_figures.DrawLeaf(LeafSize::Large, *x, *y); break;
            default: break;
        }
    }
    m_stack.PopState();
}

void Interpreter::ExecuteSymbol(char symbol) {
    switch (symbol) {
        case 'F': forward(true); break;
        case 'f': forward(false); break;
        case '+':
            if (const auto a = toFloat(m_angle)) m_turtle.TurnLeft(*a);
            break;
        case '-':
            if (const auto a = toFloat(m_angle)) m_turtle.TurnRight(*a);
            break;
        case '[': m_stack.PushState(m_turtle); break;
        case ']':
            if (m_stack.PopState()) {
                m_turtle.MoveTurtle(m_stack.SavedX, m_stack.SavedY);
                m_turtle.SetHeading(m_stack.SavedHeading);
            }
            break;
        case 'q':
        case 'Q':
        case 'u':
        case 'g':
        case 'G': figure(symbol); break;
        case 'e': m_turtle.PenColor = 12; break;
        case 'd': m_turtle.PenColor = 5; break;
        case 'a': m_turtle.PenColor = 4; break;
        case 'i': m_turtle.PenColor = 14; break;
        case 'j': m_turtle.PenColor = 1; break;
        case 'k': m_turtle.PenColor = 9; break;
        case 'l': m_turtle.PenColor = 2; break;
        case 'm': m_turtle.PenColor = 3; break;
        case 'n': m_turtle.PenColor = 6; break;
        case 'o':
            m_turtle.PenColor = qint16(std::floor(double(m_random.next()) * 15.0 + 1.0));
            break;
        case 'T': m_turtle.SetPenWidth(10); break;
        case 't': m_turtle.SetPenWidth(5); break;
        case 'R': m_turtle.SetPenWidth(3); break;
        case 'c':
            m_turtle.SetLineColor(qint16(std::floor(double(m_random.next()) * 15.0) + 1));
            break;
        case 'H': m_turtle.HomeTurtle(); break;
        case 'h': m_turtle.CenterTurtle(); break;
        case 'p': m_figures.p(); break;
        case 'P': m_figures.p1(); break;
        case '2': m_turtle.DivideBase(2, m_base); break;
        case '3': m_turtle.DivideBase(3, m_base); break;
        case '4': m_turtle.DivideBase(4, m_base); break;
        case 'b': m_turtle.ripribase(m_base); break;
        default: break;
    }
}

}  // namespace ortix
