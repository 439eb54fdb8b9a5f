// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "generation/lsystem.h"

#include "generation/numberreader.h"
#include "generation/rewriter.h"
#include "generation/walkindex.h"
#include "platform/memorybudget.h"
#include "turtle/palette.h"

#include <QLocale>

#include <algorithm>
#include <limits>
#include <new>
#include <utility>
#include <vector>

namespace ortix {

QString tooLargeMessage(const TooLarge& refusal) {
    const QLocale italian(QLocale::Italian, QLocale::Italy);
    const QString count = refusal.symbols == std::numeric_limits<quint64>::max()
                              ? QStringLiteral("più di %1").arg(italian.toString(refusal.symbols))
                              : italian.toString(refusal.symbols);
    return QStringLiteral(
               "La prossima generazione avrebbe %1 simboli: troppi per la memoria disponibile.")
        .arg(count);
}

LSystem::LSystem(Canvas& canvas, Sprite& sprite, Pump& pump, RandomSource& random,
                 WindowSide& window)
    : turtle(canvas, sprite),
      figures(turtle, canvas, random),
      interpreter(turtle, stack, figures, random, Base, Angle),
      m_canvas(canvas),
      m_random(random),
      m_pump(pump),
      m_window(window) {}

LSystem::~LSystem() {
    m_pump.forget(*this);
    setWalkIndex(nullptr);
}

void LSystem::setWalkIndex(WalkIndex* index) {
    if (m_index) m_index->attach(nullptr);
    m_index = index;
    if (m_index) m_index->attach(this);
}

qint64 LSystem::availableMemoryBudget() {
    return memoryBudget();
}

void LSystem::Form_Load(const std::function<void()>& showWindow) {
    turtle.LineColor = PaletteColor(0);
    turtle.PaperColor = PaletteColor(15);
    turtle.ComputeOrigin();
    turtle.HomeTurtle();
    if (showWindow) showWindow();
    LineBreak = QByteArray("\n\r");
    Base = 30;
    Angle = 30;
    stack.StackTop = TurtleStack::kEmpty;
    CurrentString = QByteArray("L");
    m_canvas.setBackgroundPicture(std::nullopt);
}

void LSystem::fieldChanged(Field field, const QByteArray& text) {
    switch (field) {
        case Field::Angle:
        case Field::Base: {
            KnownDigits none;
            numberFieldChanged(field, text, none);
            break;
        }
        case Field::Axiom: Axiom = text; break;
        case Field::Rule1: Rule1 = text; break;
        case Field::Rule2: Rule2 = text; break;
        case Field::Rule3: Rule3 = text; break;
    }
}

void LSystem::numberFieldChanged(Field field, const QByteArray& text, KnownDigits& known) {
    if (field != Field::Angle && field != Field::Base) {
        fieldChanged(field, text);
        return;
    }
    double& value = field == Field::Angle ? Angle : Base;
    value = ReadNumber(text, known);
    if (m_index && m_pass) m_index->parameterChanged(field, value);
}

std::optional<TooLarge> LSystem::run() {
    return generation(false);
}

std::optional<TooLarge> LSystem::runStep() {
    return generation(true);
}

std::vector<Replacement> LSystem::generationSequence(bool productions) const {
    std::vector<Replacement> sequence{{'L', Axiom}};
    if (productions) {
        // A production reads symbol, separator, replacement; one of a single character has
        // no replacement yet and is skipped like an empty one.
        for (const QByteArray* rule : {&Rule1, &Rule2, &Rule3})
            if (rule->size() >= 2) sequence.push_back({(*rule)[0], rule->mid(2)});
    } else {
        sequence.push_back({'A', Rule1});
        sequence.push_back({'B', Rule2});
        sequence.push_back({'C', Rule3});
    }
    return sequence;
}

std::optional<TooLarge> LSystem::generation(bool productions) {
    const std::vector<Replacement> sequence = generationSequence(productions);
    const Morphism morphism(sequence);
    const Morphism::Counts counts = morphism.count(CurrentString);
    const quint64 length = morphism.imageLength(counts);
    const quint64 needed = length + morphism.tableBytes(counts);
    const qint64 budget = m_memoryBudget();
    if (needed < length || needed > quint64(std::max<qint64>(budget, 0)) ||
        length > quint64(std::numeric_limits<qsizetype>::max() / 2))
        return TooLarge{length};

    // The budget is a forecast: memory that another process took meanwhile makes the
    // allocation fail, which refuses the generation as well, before anything has changed.
    QByteArray next;
    try {
        next = morphism.apply(CurrentString, counts);
        // A string in which the line break's first character cannot occur is already clean.
        if (productions && !LineBreak.isEmpty() &&
            morphism.imageContains(CurrentString, counts, LineBreak[0]))
            next = StringCleaner(std::move(next), LineBreak);
    } catch (const std::bad_alloc&) {
        return TooLarge{length};
    }

    stack.StackTop = TurtleStack::kEmpty;
    m_canvas.clear();
    turtle.HomeTurtle();
    CurrentString = std::move(next);
    m_window.setText1(CurrentString);
    drawingPass();
    return std::nullopt;
}

void LSystem::drawingPass() {
    m_pass = Pass{0, CurrentString.size()};
    if (m_index) m_index->passStarted();
    m_window.passStarted();
    m_pump.schedule(*this);
}

// Nothing runs while a step does, so the string and the pass stay as they are until it
// returns. Only a new pass or Clear and New change the string between steps, and they replace
// or end the pass; a string that became shorter all the same ends the pass at its end.
int LSystem::step(int symbols) {
    if (!m_pass) return 0;
    Pass& pass = *m_pass;
    const qsizetype last = std::min(pass.length, CurrentString.size());
    const qsizetype end = std::min(last, pass.next + symbols);
    const char* const string = CurrentString.constData();
    for (qsizetype i = pass.next; i < end;) {
        // The index takes its checkpoints between two symbols.
        const qsizetype due = m_index ? m_index->nextCheckpoint() : end;
        const qsizetype stop = due > i ? std::min(end, due) : end;
        for (; i < stop; ++i) interpreter.ExecuteSymbol(string[i]);
        if (m_index && i == m_index->nextCheckpoint()) m_index->checkpoint(i);
    }
    const int done = int(std::max<qsizetype>(end - pass.next, 0));
    pass.next = std::max(pass.next, end);
    if (m_index) m_index->walked(pass.next);
    if (pass.next >= last) endPass();
    return done;
}

void LSystem::endPass() {
    if (!m_pass) return;
    m_pass.reset();
    m_window.passEnded();
}

qint64 LSystem::unitsPerFrame(double framesPerSecond) const {
    if (!m_pass) return 0;
    return symbolsPerFrame(m_speed, m_pass->length, framesPerSecond);
}

void LSystem::clear() {
    endPass();
    m_canvas.clear();
    turtle.HomeTurtle();
    m_window.setText1(QByteArray());
    CurrentString = QByteArray("L");
    stack.clearSlots();
    stack.StackTop = TurtleStack::kEmpty;
}

void LSystem::newProgram() {
    endPass();
    m_canvas.clear();
    turtle.HomeTurtle();
    m_window.setText1(QByteArray());
    stack.StackTop = TurtleStack::kEmpty;
    m_window.clearParameterFields();
    Rule1.clear();
    Rule2.clear();
    Rule3.clear();
    Axiom.clear();
    stack.clearSlots();
    CurrentString = QByteArray("L");
    m_window.setCaption(QStringLiteral("File del programma: "));
}

}  // namespace ortix
