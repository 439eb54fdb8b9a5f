// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The L-system: the six parameters, the current string, the two generation commands
// (Run and RunStep) and the drawing pass, with start-up, New and Clear. A command rewrites
// CurrentString through the rewriter, shows it through the WindowSide and starts a drawing
// pass, which the pump steps: every symbol goes to the turtle's interpreter, which draws on
// the canvas.
#pragma once

#include "generation/numberreader.h"
#include "generation/pace.h"
#include "generation/rewriter.h"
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

class WalkIndex;

// A generation refused before anything changed: it would not fit in the memory.
struct TooLarge {
    // Symbols it would have; the largest quint64 when even the count overflows.
    quint64 symbols;
};

// The refusal in the program's words, the same in the window and in ortix-render: "La prossima
// generazione avrebbe N simboli: troppi per la memoria disponibile." (N in Italian digits).
[[nodiscard]] QString tooLargeMessage(const TooLarge& refusal);

class LSystem : private Job {
public:
    LSystem(Canvas& canvas, Sprite& sprite, Pump& pump, RandomSource& random, WindowSide& window);
    ~LSystem() override;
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
    // Rewrites CurrentString once (Run: L, A, B, C replaced at once; RunStep: the
    // productions) and starts its drawing pass, which ends the pass under way.
    [[nodiscard]] std::optional<TooLarge> run();
    [[nodiscard]] std::optional<TooLarge> runStep();
    // The replacements of one generation: Run's (L, A, B, C) or RunStep's (L, then the
    // productions), read from the fields as they stand.
    std::vector<Replacement> generationSequence(bool productions) const;
    // Both end the pass under way.
    void clear();
    void newProgram();

    // The change handler of a parameter field: the angle and base are read as numbers; the
    // text fields share the bytes they are given.
    void fieldChanged(Field field, const QByteArray& text);
    // As above, for the angle or the base when bytes of the text are known to be digits (see
    // KnownDigits); `known` is brought up to date.
    void numberFieldChanged(Field field, const QByteArray& text, KnownDigits& known);

    // Bytes that a new string may take; by default the process's memory budget (the least
    // room under the machine's memory, the control group and the resource limits, less a
    // reserve). Tests set a fixed budget.
    void setMemoryBudget(std::function<qint64()> budget) { m_memoryBudget = std::move(budget); }
    static qint64 availableMemoryBudget();

    // Starts a pass over CurrentString as it stands and hands it to the pump. One pass runs
    // at a time: a pass under way ends where it is, and the new one draws from the start.
    void drawingPass();
    bool passUnderWay() const { return m_pass.has_value(); }
    // The symbol the pass under way walks next; none without a pass.
    std::optional<qsizetype> passPosition() const {
        return m_pass ? std::optional<qsizetype>(m_pass->next) : std::nullopt;
    }

    // Null (the default) or the index of the passes' drawing, told of every pass, of its steps
    // and of an angle or base typed while it runs. It outlives its registration.
    void setWalkIndex(WalkIndex* index);
    RandomSource& random() const { return m_random; }
    Canvas& canvas() const { return m_canvas; }

    // How fast passes grow on the screen; Normal at start-up. A change applies to the pass
    // under way from its next frame on.
    Speed speed() const { return m_speed; }
    void setSpeed(Speed speed) { m_speed = speed; }

private:
    struct Pass {
        qsizetype next;
        qsizetype length;
    };

    std::optional<TooLarge> generation(bool productions);
    void endPass();
    bool pending() const override { return m_pass.has_value(); }
    int step(int symbols) override;
    // The pass's share of a frame, from its length.
    qint64 unitsPerFrame(double framesPerSecond) const override;

    Canvas& m_canvas;
    RandomSource& m_random;
    WalkIndex* m_index = nullptr;
    Pump& m_pump;
    WindowSide& m_window;
    std::function<qint64()> m_memoryBudget = &LSystem::availableMemoryBudget;
    std::optional<Pass> m_pass;
    Speed m_speed = Speed::Normal;
};

}  // namespace ortix
