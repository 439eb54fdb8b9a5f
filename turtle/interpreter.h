// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/randomsource.h"
#include "turtle/figures.h"
#include "turtle/statestack.h"
#include "turtle/symbols.h"
#include "turtle/turtle.h"

namespace ortix {

// Gives each character of a string its meaning as a turtle command. Base and Angle belong
// to the L-system; the interpreter reads them (and the length symbols change Base) through
// the references it is given.
class Interpreter {
public:
    Interpreter(Turtle& turtle, TurtleStack& stack, Figures& figures, RandomSource& random,
                double& base, const double& angle)
        : m_turtle(turtle),
          m_stack(stack),
          m_figures(figures),
          m_random(random),
          m_base(base),
          m_angle(angle) {}

    // Carries out one symbol ('\0' is the empty symbol and does nothing); nothing else runs
    // meanwhile, a flower included.
    void ExecuteSymbol(char symbol);

private:
    void forward(bool drawing);
    void figure(FigureKind kind);

    Turtle& m_turtle;
    TurtleStack& m_stack;
    Figures& m_figures;
    RandomSource& m_random;
    double& m_base;
    const double& m_angle;
};

}  // namespace ortix
