// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Every symbol of the turtle language carried out three ways: by the window's interpreter, by
// the expansion engine's walk, and by the engine passing over it with its summary. All three
// must leave the same turtle.

#include "generation/expansion.h"
#include "tests/support/corefixture.h"
#include "turtle/palette.h"
#include "turtle/symbols.h"

#include <QtTest>

#include <cmath>
#include <set>

using namespace ortix;
using ortix::test::Core;

namespace {

constexpr double kAngle = 25;
constexpr double kBase = 12;
// A wide pen, a divided length, a flowers' colour, a saved state and a few moves and turns, so
// that every symbol has something to change or to go back to.
const QByteArray kPrefix = "Tk3F+[F-F-F";

// What a symbol leaves: where the next line starts on the canvas, the heading, the pen and the
// length. A colour drawn at random is kRandom, once checked to lie in 1..15.
struct After {
    double x = 0, y = 0, heading = 0;
    double base = 0;
    qint16 savedBase = 0, width = 0, lineColor = 0, penColor = 0;
    int saved = 0;
};
constexpr qint16 kRandom = -2;

qint16 randomColor(qint16 index) {
    return index >= 1 && index <= 15 ? kRandom : qint16(-100 - index);
}

// The palette index of a line colour, or -1.
qint16 paletteIndex(const QColor& color) {
    for (int i = 0; i < 16; ++i)
        if (PaletteColor(i) == color) return qint16(i);
    return -1;
}

After interpreted(const QByteArray& symbols, bool random) {
    Core core;
    LSystem& l = core.lsystem;
    l.Angle = kAngle;
    l.Base = kBase;
    for (const char c : symbols) l.interpreter.ExecuteSymbol(c);
    const Turtle& t = l.turtle;
    After a;
    a.x = double(t.OriginX) + double(t.TurtleX);
    a.y = double(t.OriginY) - double(t.TurtleY);
    a.heading = std::fmod(double(t.Heading), 360.0);
    a.base = l.Base;
    a.savedBase = t.SavedBase;
    a.width = core.canvas.drawWidth();
    a.lineColor = paletteIndex(t.LineColor);
    a.penColor = t.PenColor;
    a.saved = (l.stack.StackTop - TurtleStack::kEmpty) / 3;
    if (random) {
        const char last = symbols.back();
        if (symbolEffect(last).action == Action::RandomLineColor)
            a.lineColor = randomColor(a.lineColor);
        else
            a.penColor = randomColor(a.penColor);
    }
    return a;
}

// Through the engine, from the same start as the interpreter's; `summed` counts the symbols
// passed over by their summaries.
After engineWalk(const QByteArray& symbols, bool bySummaries, bool random, int* summed = nullptr) {
    Core core;
    const QPointF home = core.lsystem.turtle.homeOrigin();
    ExpansionEngine engine(core.lsystem.generationSequence(false), false, QByteArray("\n\r"),
                           kAngle, 7, float(home.x()), qint16(home.y()));
    PenState first;
    first.base = kBase;
    first.width = core.canvas.drawWidth();
    first.lineColor = paletteIndex(core.lsystem.turtle.LineColor);
    first.penColor = core.lsystem.turtle.PenColor;
    const ExpansionEngine::WalkEnd end = engine.walkOf(symbols, first, bySummaries);
    if (summed) *summed = end.summed;
    After a;
    a.x = end.x;
    a.y = end.y;
    a.heading = end.heading;
    a.base = end.pen.base;
    a.savedBase = end.pen.savedBase;
    a.width = end.pen.width;
    a.lineColor = end.pen.lineColor;
    a.penColor = end.pen.penColor;
    a.saved = end.saved;
    if (random) {
        if (symbolEffect(symbols.back()).action == Action::RandomLineColor)
            a.lineColor = randomColor(a.lineColor);
        else
            a.penColor = randomColor(a.penColor);
    }
    return a;
}

// Headings a whole turn apart are one heading.
double headingGap(double a, double b) {
    const double d = std::fmod(std::abs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

QString describe(const After& a) {
    return QStringLiteral(
               "(%1, %2) heading %3, base %4 saved %5, width %6, line %7, pen %8, %9 "
               "saved")
        .arg(a.x, 0, 'f', 4)
        .arg(a.y, 0, 'f', 4)
        .arg(a.heading, 0, 'f', 4)
        .arg(a.base)
        .arg(a.savedBase)
        .arg(a.width)
        .arg(a.lineColor)
        .arg(a.penColor)
        .arg(a.saved);
}

bool same(const After& a, const After& b) {
    constexpr double kSlack = 1e-3;  // the window's walk rounds to 32-bit floats
    return std::abs(a.x - b.x) < kSlack && std::abs(a.y - b.y) < kSlack &&
           headingGap(a.heading, b.heading) < kSlack && a.base == b.base &&
           a.savedBase == b.savedBase && a.width == b.width && a.lineColor == b.lineColor &&
           a.penColor == b.penColor && a.saved == b.saved;
}

struct Row {
    const char* name;
    char symbol;
    bool summed;  // whether its summary sums it up alone (the walk carries out the others)
    bool random;
};

const Row kRows[] = {
    {"F: forward drawing", 'F', true, false},
    {"f: forward without a line", 'f', true, false},
    {"+: turn left", '+', true, false},
    {"-: turn right", '-', true, false},
    {"[: save", '[', false, false},
    {"]: restore", ']', false, false},
    {"q: medium flower", 'q', true, false},
    {"Q: large flower", 'Q', true, false},
    {"u: small flower", 'u', true, false},
    {"e: flowers colour 12", 'e', true, false},
    {"d: flowers colour 5", 'd', true, false},
    {"a: flowers colour 4", 'a', true, false},
    {"i: flowers colour 14", 'i', true, false},
    {"j: flowers colour 1", 'j', true, false},
    {"k: flowers colour 9", 'k', true, false},
    {"l: flowers colour 2", 'l', true, false},
    {"m: flowers colour 3", 'm', true, false},
    {"n: flowers colour 6", 'n', true, false},
    {"o: flowers colour at random", 'o', true, true},
    {"g: small leaf", 'g', true, false},
    {"G: large leaf", 'G', true, false},
    {"T: width 10", 'T', true, false},
    {"t: width 5", 't', true, false},
    {"R: width 3", 'R', true, false},
    {"c: line colour at random", 'c', true, true},
    {"H: home", 'H', false, false},
    {"h: home at the centre", 'h', false, false},
    {"p: arcs left first", 'p', true, false},
    {"P: arcs right first", 'P', true, false},
    {"2: half the length", '2', true, false},
    {"3: a third of the length", '3', true, false},
    {"4: a quarter of the length", '4', true, false},
    {"b: the length restored", 'b', true, false},
};

}  // namespace

class TestSymbols : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sameTurtleEveryWay_data() {
        QTest::addColumn<char>("symbol");
        QTest::addColumn<bool>("summed");
        QTest::addColumn<bool>("random");
        for (const Row& row : kRows)
            QTest::newRow(row.name) << row.symbol << row.summed << row.random;
    }
    void sameTurtleEveryWay() {
        QFETCH(char, symbol);
        QFETCH(bool, summed);
        QFETCH(bool, random);
        const QByteArray symbols = kPrefix + symbol;
        const After window = interpreted(symbols, random);
        const After walk = engineWalk(symbols, false, random);
        int summedBefore = 0, summedAfter = 0;
        engineWalk(kPrefix, true, false, &summedBefore);
        const After summaries = engineWalk(symbols, true, random, &summedAfter);
        QVERIFY2(
            same(walk, window),
            qPrintable(QStringLiteral("walk %1\nwindow %2").arg(describe(walk), describe(window))));
        QVERIFY2(same(summaries, window),
                 qPrintable(QStringLiteral("summaries %1\nwindow %2")
                                .arg(describe(summaries), describe(window))));
        QCOMPARE(summedAfter - summedBefore, summed ? 1 : 0);
        // The symbol changes something the prefix left, but a leaf, which leaves the turtle where
        // it was, and a pen colour or width the prefix already chose.
        const After before = interpreted(kPrefix, false);
        const SymbolEffect& effect = symbolEffect(symbol);
        const bool unchanged =
            (effect.action == Action::Figure && isLeaf(effect.figure)) ||
            ((effect.action == Action::PenColor || effect.action == Action::Width) &&
             kPrefix.contains(symbol));
        QCOMPARE(same(before, window), unchanged);
    }

    // The rows above are the whole language: every symbol with a meaning, and only those.
    void everySymbolHasARow() {
        std::set<char> meaningful, rows;
        for (int c = 0; c < 256; ++c)
            if (symbolEffect(char(c)).action != Action::None) meaningful.insert(char(c));
        for (const Row& row : kRows) rows.insert(row.symbol);
        QCOMPARE(int(meaningful.size()), 33);
        QCOMPARE(rows, meaningful);
    }
};

QTEST_GUILESS_MAIN(TestSymbols)
#include "test_symbols.moc"
