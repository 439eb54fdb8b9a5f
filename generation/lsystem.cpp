#include "generation/lsystem.h"

#include "generation/numberreader.h"
#include "generation/rewriter.h"
#include "platform/memorybudget.h"
#include "turtle/palette.h"

#include <QLocale>

#include <limits>
#include <new>
#include <utility>
#include <vector>

namespace ortix {

LSystem::LSystem(Canvas& canvas, Sprite& sprite, Pump& pump, RandomSource& random,
                 WindowSide& window)
    : turtle(canvas, sprite),
      figures(turtle, canvas, random, pump),
      interpreter(turtle, stack, figures, random, pump, Base, Angle),
      m_canvas(canvas),
      m_pump(pump),
      m_window(window) {}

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

void LSystem::Text2_Change(QByteArrayView text) { Angle = ReadNumber(text); }

void LSystem::Text3_Change(QByteArrayView text) { Base = ReadNumber(text); }

void LSystem::TextChanged(int n, const QByteArray& text) {
    switch (n) {
        case 2: Text2_Change(text); break;
        case 3: Text3_Change(text); break;
        case 4: Text4_Change(text); break;
        case 5: Text5_Change(text); break;
        case 6: Text6_Change(text); break;
        case 7: Text7_Change(text); break;
        default: break;
    }
}

std::optional<QString> LSystem::Run_Click() { return generation(false); }

std::optional<QString> LSystem::Command1_Click() { return generation(true); }

std::optional<QString> LSystem::generation(bool productions) {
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

    const Morphism morphism(sequence);
    const Morphism::Counts counts = morphism.count(CurrentString);
    const quint64 length = morphism.imageLength(counts);
    const quint64 needed = length + morphism.tableBytes(counts);
    const qint64 budget = m_memoryBudget();
    const auto refusal = [&] {
        const QLocale italian(QLocale::Italian, QLocale::Italy);
        return QStringLiteral(
                   "La prossima generazione avrebbe %1 simboli: troppi per la memoria "
                   "disponibile. La stringa e il disegno restano come sono.")
            .arg(length == std::numeric_limits<quint64>::max()
                     ? QStringLiteral("più di %1").arg(italian.toString(length))
                     : italian.toString(length));
    };
    if (needed < length || needed > quint64(std::max<qint64>(budget, 0)) ||
        length > quint64(std::numeric_limits<qsizetype>::max() / 2))
        return refusal();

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
        return refusal();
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
    const qsizetype n = CurrentString.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char symbol = i < CurrentString.size() ? CurrentString.constData()[i] : '\0';
        interpreter.ExecuteSymbol(symbol);
        if (m_pump.stopRequested()) return;
    }
}

void LSystem::Clear_Click() {
    m_canvas.clear();
    turtle.HomeTurtle();
    m_window.setText1(QByteArray());
    CurrentString = QByteArray("L");
    stack.clearSlots();
    stack.StackTop = TurtleStack::kEmpty;
}

void LSystem::New_Click() {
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
