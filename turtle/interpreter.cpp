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
void Interpreter::figure(FigureKind kind) {
    if (!m_stack.PushState(m_turtle)) return;
    const SpriteSegment& anchor = m_turtle.sprite()[0];
    const auto x = toInt16(anchor.X1);
    const auto y = toInt16(anchor.Y1);
    if (x && y) m_figures.DrawFigure(kind, *x, *y);
    m_stack.PopState();
}

void Interpreter::ExecuteSymbol(char symbol) {
    const SymbolEffect& effect = symbolEffect(symbol);
    switch (effect.action) {
        case Action::None: break;
        case Action::Move: forward(effect.drawing); break;
        case Action::Turn:
            if (const auto a = toFloat(m_angle)) {
                if (effect.left)
                    m_turtle.TurnLeft(*a);
                else
                    m_turtle.TurnRight(*a);
            }
            break;
        case Action::Push: m_stack.PushState(m_turtle); break;
        case Action::Pop:
            if (m_stack.PopState()) {
                m_turtle.MoveTurtle(m_stack.SavedX, m_stack.SavedY);
                m_turtle.SetHeading(m_stack.SavedHeading);
            }
            break;
        case Action::Figure: figure(effect.figure); break;
        case Action::PenColor: m_turtle.PenColor = effect.value; break;
        case Action::RandomPenColor:
            m_turtle.PenColor = qint16(std::floor(double(m_random.next()) * 15.0 + 1.0));
            break;
        case Action::RandomLineColor:
            m_turtle.SetLineColor(qint16(std::floor(double(m_random.next()) * 15.0) + 1));
            break;
        case Action::Width: m_turtle.SetPenWidth(effect.value); break;
        case Action::Home:
            if (effect.centred)
                m_turtle.CenterTurtle();
            else
                m_turtle.HomeTurtle();
            break;
        case Action::Arcs: m_figures.DrawArcs(*effect.arcs); break;
        case Action::DivideBase: m_turtle.DivideBase(effect.value, m_base); break;
        case Action::RestoreBase: m_turtle.ripribase(m_base); break;
    }
}

}  // namespace ortix
