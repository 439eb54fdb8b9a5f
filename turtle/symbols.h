// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtGlobal>

#include <array>

namespace ortix {

// What a symbol makes the turtle do. Every walk of a string reads it from the one table below:
// the interpreter, the expansion engine's summaries and the engine's own walk.
enum class Action : quint8 {
    None,             // no meaning: passed over
    Move,             // along the heading by Base, with a line or without
    Turn,             // by Angle, to the left (counter-clockwise) or to the right
    Push,             // saves the turtle's place and heading
    Pop,              // back to the last saved place and heading, without a line
    Figure,           // a flower or a leaf at the turtle, which does not move
    PenColor,         // the flowers' colour: a palette index
    RandomPenColor,   // the flowers' colour drawn at random, 1..15
    RandomLineColor,  // the lines' colour drawn at random, 1..15
    Width,            // the pen's width in pixels
    Home,             // back to the origin, heading up; the origin at home or at the centre
    Arcs,             // arcs of whole 5-degree steps, from the symbol's arc table
    DivideBase,       // saves Base (rounded) and divides it
    RestoreBase,      // Base back to the saved one
};

enum class FigureKind : quint8 { SmallFlower, MediumFlower, LargeFlower, SmallLeaf, LargeLeaf };

constexpr bool isLeaf(FigureKind f) {
    return f == FigureKind::SmallLeaf || f == FigureKind::LargeLeaf;
}

// One arc: a segment then a 5-degree turn, as many whole times as 5 goes into `degrees`.
struct ArcPart {
    float radius;
    float degrees;
    bool left;
};
using ArcTable = std::array<ArcPart, 3>;

inline constexpr float kArcStep = 5.0f;
// The segment of an arc of `radius`: a 72nd of its circle.
constexpr float arcSegment(float radius) {
    return float(double(radius) * (6.28318530716 / 72.0));
}

// "p" bends left first, "P" is its mirror image.
inline constexpr ArcTable kArcsLeftFirst = {{{20, 30, true}, {30, 30, false}, {20, 50, true}}};
inline constexpr ArcTable kArcsRightFirst = {{{20, 30, false}, {30, 30, true}, {20, 50, false}}};

struct SymbolEffect {
    Action action = Action::None;
    bool drawing = false;  // Move: with a line
    bool left = false;     // Turn: counter-clockwise
    bool centred = false;  // Home: the origin at the canvas's middle height, not at home
    // PenColor: the palette index; Width: pixels; DivideBase: the divisor.
    qint16 value = 0;
    FigureKind figure = FigureKind::SmallFlower;  // Figure
    const ArcTable* arcs = nullptr;               // Arcs

    // Whether carrying it out draws numbers from the random source (a figure reseeds it too).
    constexpr bool random() const {
        return action == Action::Figure || action == Action::RandomPenColor ||
               action == Action::RandomLineColor;
    }
    // Whether it paints a line, or lines, with the turtle's pen.
    constexpr bool paintsLines() const {
        return (action == Action::Move && drawing) || action == Action::Arcs;
    }
};

namespace symbols {

constexpr std::array<SymbolEffect, 256> table() {
    std::array<SymbolEffect, 256> t{};
    const auto set = [&t](char c, SymbolEffect e) { t[quint8(c)] = e; };
    set('F', {.action = Action::Move, .drawing = true});
    set('f', {.action = Action::Move});
    set('+', {.action = Action::Turn, .left = true});
    set('-', {.action = Action::Turn});
    set('[', {.action = Action::Push});
    set(']', {.action = Action::Pop});
    set('q', {.action = Action::Figure, .figure = FigureKind::MediumFlower});
    set('Q', {.action = Action::Figure, .figure = FigureKind::LargeFlower});
    set('u', {.action = Action::Figure, .figure = FigureKind::SmallFlower});
    const auto penColor = [](qint16 index) {
        return SymbolEffect{.action = Action::PenColor, .value = index};
    };
    set('e', penColor(12));
    set('d', penColor(5));
    set('a', penColor(4));
    set('i', penColor(14));
    set('j', penColor(1));
    set('k', penColor(9));
    set('l', penColor(2));
    set('m', penColor(3));
    set('n', penColor(6));
    set('o', {.action = Action::RandomPenColor});
    set('g', {.action = Action::Figure, .figure = FigureKind::SmallLeaf});
    set('G', {.action = Action::Figure, .figure = FigureKind::LargeLeaf});
    set('T', {.action = Action::Width, .value = 10});
    set('t', {.action = Action::Width, .value = 5});
    set('R', {.action = Action::Width, .value = 3});
    set('c', {.action = Action::RandomLineColor});
    set('H', {.action = Action::Home});
    set('h', {.action = Action::Home, .centred = true});
    set('p', {.action = Action::Arcs, .arcs = &kArcsLeftFirst});
    set('P', {.action = Action::Arcs, .arcs = &kArcsRightFirst});
    set('2', {.action = Action::DivideBase, .value = 2});
    set('3', {.action = Action::DivideBase, .value = 3});
    set('4', {.action = Action::DivideBase, .value = 4});
    set('b', {.action = Action::RestoreBase});
    return t;
}

inline constexpr std::array<SymbolEffect, 256> kTable = table();

}  // namespace symbols

// What `symbol` does; Action::None for a character without a meaning.
constexpr const SymbolEffect& symbolEffect(char symbol) {
    return symbols::kTable[quint8(symbol)];
}

}  // namespace ortix
