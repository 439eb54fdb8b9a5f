// The L-system: the six parameters, the current string, the two generation commands
// (Run and RunStep) and the drawing pass, with start-up, New and Clear. A command rewrites
// CurrentString through the rewriter, shows it through the WindowSide, and hands every
// symbol to the turtle's interpreter, which draws on the canvas and yields to the pump.
#pragma once

#include "generation/windowside.h"
#include "platform/canvas.h"
#include "platform/pump.h"
#include "platform/randomsource.h"
#include "platform/sprite.h"
#include "turtle/figures.h"
#include "turtle/interpreter.h"
#include "turtle/statestack.h"
#include "turtle/turtle.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace ortix {

class LSystem {
public:
    LSystem(Canvas& canvas, Sprite& sprite, Pump& pump, RandomSource& random,
            WindowSide& window);
    LSystem(const LSystem&) = delete;
    LSystem& operator=(const LSystem&) = delete;

    // One byte per symbol.
    QByteArray CurrentString;
    QByteArray Axiom, Rule1, Rule2, Rule3;
    double Angle = 0;
    double Base = 0;
    QByteArray LineBreak;

    Turtle turtle;
    TurtleStack stack;
    Figures figures;
    Interpreter interpreter;

    // Start-up; showWindow runs at the point where the window first appears.
    void Form_Load(const std::function<void()>& showWindow = {});
    // Run and RunStep. A generation too large for the memory is refused before anything
    // changes: the result is then the message for the user.
    std::optional<QString> Run_Click();
    std::optional<QString> Command1_Click();
    void Clear_Click();
    void New_Click();

    void Text2_Change(QByteArrayView text);
    void Text3_Change(QByteArrayView text);
    void Text4_Change(const QByteArray& text) { Axiom = text; }
    void Text5_Change(const QByteArray& text) { Rule1 = text; }
    void Text6_Change(const QByteArray& text) { Rule2 = text; }
    void Text7_Change(const QByteArray& text) { Rule3 = text; }
    // The change handler of field n (2..7). The text fields share the bytes they are given.
    void TextChanged(int n, const QByteArray& text);

    // Bytes that a new string may take; by default the process's memory budget (the least
    // room under the machine's memory, the control group and the resource limits, less a
    // reserve). Tests set a fixed budget.
    void setMemoryBudget(std::function<qint64()> budget) { m_memoryBudget = std::move(budget); }
    static qint64 availableMemoryBudget();

    // Hands every symbol of CurrentString to the interpreter, reading position i as the
    // string stands at that moment, up to the length it had at the start.
    void drawingPass();

private:
    std::optional<QString> generation(bool productions);

    Canvas& m_canvas;
    Pump& m_pump;
    WindowSide& m_window;
    std::function<qint64()> m_memoryBudget = &LSystem::availableMemoryBudget;
};

}  // namespace ortix
