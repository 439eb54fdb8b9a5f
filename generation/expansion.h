// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The expansion engine: draws generation n of a program from its rules without building the
// string. Generation n is the start symbol "L" expanded n levels deep by the generation's
// morphism, so every symbol at depth k stands for its image at depth k - 1, down to the
// turtle commands at depth 0. For every symbol, depth and length state a Summary of its
// expansion is computed once: its length, its net move and turn in its own frame, a disc
// that holds everything it draws (placed in its frame, so the same at any heading), its effect on
// the pen and the length, and its bracket balance. Summaries and walks keep their own stacks, so
// no depth is too deep for them. Drawing a view walks the hierarchy from the top: an expansion
// whose disc misses the view is skipped with its net change applied at once; one smaller than
// half a device pixel sets the pixels its pen covers there in a coverage layer (the last painter
// wins, as on the canvas), handed to the canvas in runs before the next stroke; one that would
// paint only what its pixels already hold (drawn again at the same place, nothing painted over
// it since, or every pixel it can reach already of its colour) is skipped likewise; only the
// rest is expanded. So a frame costs about its pixels times the depth.
//
// Positions are doubles and turns are the float angles the window turns by, so wherever the
// window's walk can be made the engine draws the same lines, up to that walk's own 32-bit
// rounding. Expansions whose effect cannot be summed up are expanded instead: those holding
// "H" or "h", brackets that do not balance inside them, or more open states than the stack
// holds at that place. Random colours, flowers and leaves take their numbers from a hash of
// the seed, the generation and the symbol's place in the whole string.
#pragma once

#include "generation/rewriter.h"
#include "platform/canvas.h"

#include <QByteArray>
#include <QColor>
#include <QString>

#include <atomic>
#include <bitset>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ortix {

// A place in the string, or a length: symbols can outnumber 2^64 (saturates at 2^128 - 1).
__extension__ typedef unsigned __int128 Place;

// The state a drawing pass hands on to the next one and the turtle's pen and length state.
struct PenState {
    double base = 30;
    qint16 savedBase = 0;
    qint16 width = 1;
    qint16 lineColor = 0;  // palette index; black at start-up
    qint16 penColor = 0;
};

// World to device: device x = (x - centreX) * scale + deviceX, device y = deviceY - (y -
// centreY) * scale; world y grows upwards and has its origin at the turtle's home.
struct ExpansionView {
    double centreX = 0, centreY = 0;
    double scale = 1;
    double deviceX = 0, deviceY = 0;
};

// What the engine knows of one symbol expanded to one depth from one length state.
struct Summary {
    Place length = 0;
    int baseOut = 0;             // the length state after it
    qint16 widthOut = -1;        // the pen width it leaves, -1: unchanged
    bool setsLineColor = false;  // its last "c" is at lineColorAt
    Place lineColorAt = 0;
    qint16 penColorOut = -1;  // -1 unchanged, -2 random from its last "o" at penColorAt
    Place penColorAt = 0;
    bool paintsWithEntryWidth = false;  // something drawn before any width change
    qint16 widestOwn = 0;               // the widest pen among the rest (0: none)

    // Geometry in the frame of its start (heading 0 up the y axis), valid when `exact`.
    bool exact = true;
    char single = 0;  // the one symbol its expansion is, or 0
    double dx = 0, dy = 0;
    double turn = 0;                    // clockwise degrees, 0..360
    double cx = 0, cy = 0, radius = 0;  // a disc that holds everything it paints
    // How far rounding may have moved (dx, dy) from where exact sums of the same steps put it
    // (world units); the disc, or anything it paints; and `turn` (degrees).
    double error = 0, reachError = 0, turnError = 0;
    bool draws = false;
    int deepest = 0;      // states it saves at once at most, figures included
    int paintColor = -1;  // of its first painting: -1 the entry line colour, 2 green, -2 random
    Place paintColorAt = 0;
    // Its children's summaries in order, where its image is short enough to keep them; null
    // otherwise.
    const Summary* const* children = nullptr;
    bool placed = false;    // what it paints depends on its place ("c", "o", figures)
    bool overflow = false;  // its geometry, or a part's, left the range of doubles
};

// A generation the engine refuses to draw, with the reason in the program's own words.
struct ExpansionRefusal {
    QString message;
};

// How a drawing by expansion is steered from outside: ended early, cut to a prefix of the
// pass, followed.
struct ExpansionControl {
    // Ends the work early, the drawing unfinished, once it holds; read often.
    const std::atomic<bool>* stop = nullptr;
    // Only the pass's symbols from `from` up to `symbols` are drawn: from 0, as the canvas shows
    // them after that many symbols of the walk; from a later place, what those symbols add to
    // a picture of the earlier ones (a pass drawn in steps as it grows).
    Place from = 0;
    Place symbols = ~Place(0);
    // Told now and then (a few hundred times a second at most) the share of the pass passed so
    // far, drawn or skipped, from 0 to 1.
    std::function<void(double)> progress;
};

// An engine is used by one thread at a time: its summaries are filled in as they are asked for.
class ExpansionEngine {
public:
    // The segment length and the one saved by the last division.
    struct BaseState {
        double base;
        qint16 saved;
        bool operator==(const BaseState&) const = default;
    };
    // `sequence`: one generation's replacements; `productions`: RunStep (the line-break clean-
    // up applies); `origin`: where the window's canvas puts world (0, 0) (figures are placed on
    // its whole pixels, as the window places them).
    ExpansionEngine(std::vector<Replacement> sequence, bool productions, QByteArray lineBreak,
                    double angle, std::uint32_t seed, float originX, qint16 originY);
    ~ExpansionEngine();
    ExpansionEngine(const ExpansionEngine&) = delete;
    ExpansionEngine& operator=(const ExpansionEngine&) = delete;

    // Generations then grow from `symbol` in place of "L", and `symbol` stands for `image` at
    // every depth: with a byte found nowhere in the string or the rules, generation k + 1 is
    // `image` grown k generations further. Call it before anything else.
    void setTop(char symbol, const QByteArray& image);

    // Nothing, or why generation `generation` cannot be drawn by expansion: line breaks the
    // clean-up would change, more symbols to walk one by one than `walkLimit`, more length
    // states than the engine holds, or a drawing too large for the numbers it is placed with.
    // Ends early, with no refusal, once `stop` holds.
    std::optional<ExpansionRefusal> refusal(int generation, const PenState& first,
                                            quint64 walkLimit = 2000000000ull,
                                            const std::atomic<bool>* stop = nullptr);
    // Nothing, or why `view` of generation `generation` on a device of `device` pixels cannot
    // be told apart: a scale or a centre out of range, or a region so small against the
    // drawing's size that the positions cannot place its parts to a pixel.
    std::optional<ExpansionRefusal> viewRefusal(int generation, const PenState& first,
                                                const ExpansionView& view, QSize device);

    // Whether pass `generation` draws random numbers ("c", "o", flowers and leaves): its
    // picture then differs from the window's walk, which takes them from the clock.
    bool usesRandom(int generation);

    // The pen and length state at the start of pass `generation`, from that of pass 1.
    PenState passStart(int generation, const PenState& first,
                       const std::atomic<bool>* stop = nullptr);

    // The world box of everything generation `generation` paints (line ends and ellipse
    // boxes), to within `tolerance` times the drawing's size, and its widest pen; empty when it
    // paints nothing or was stopped.
    struct Extent {
        double left = 0, right = 0, bottom = 0, top = 0;
        qint16 widest = 1;
        bool empty = true;
        // Set when the parts to measure overlap beyond the budget of a large picture (then
        // empty).
        std::optional<ExpansionRefusal> refused;
    };
    Extent extent(int generation, const PenState& first, double tolerance,
                  const std::atomic<bool>* stop = nullptr);

    // Draws pass `generation` (or its first `control.symbols` symbols) through `view` on
    // `canvas` (its pixels are the device's). Parts smaller than a pixel set the pixels they
    // cover; a part drawn again where nothing changed since is passed over; so the cost follows
    // the pixels shown, whatever the generation. Ask refusal() and viewRefusal() first.
    struct Stats {
        quint64 lines = 0, dots = 0, circles = 0;
        quint64 skipped = 0;  // parts passed over outside the view
        quint64 walked = 0;   // symbols walked one by one
        quint64 repeats = 0;  // parts passed over because they would paint what is there
        quint64 pixels = 0;   // pixels set for parts under a pixel
        quint64 parts = 0;    // parts looked at as a whole (all the above but single symbols)
        // Set when drawing would look at more parts than the device's pixels times the depth
        // (parts overlapping that much in random colours); the drawing ends there.
        std::optional<ExpansionRefusal> refused;
    };
    Stats draw(int generation, const PenState& first, const ExpansionView& view, Canvas& canvas,
               const ExpansionControl& control = {});

    // As draw(), with the symbols shared out in order between this engine, on the calling
    // thread, and up to `helpers` threads of their own, each with an engine that `another`
    // makes for it. Each helper paints its share on a layer of its own, laid over the canvas in
    // turn: the pens are opaque and never smoothed, so the picture is the one draw() paints, but
    // that a part under a few pixels may be painted where draw() presses the stamp of the same
    // part painted an eighth of a pixel away (a pixel may move). `control.progress` is told the
    // calling thread's share only.
    Stats drawShared(int generation, const PenState& first, const ExpansionView& view,
                     Canvas& canvas, int helpers,
                     const std::function<std::unique_ptr<ExpansionEngine>()>& another,
                     const ExpansionControl& control = {});

    // A drawing of one pass painted in steps, as a pass grows: each advance() paints on from
    // where the last one ended, keeping all it learnt of the picture, so that a pass drawn in
    // many steps costs about what it costs at once. The engine and the canvas outlive it.
    class Drawing {
    public:
        // `control.symbols` is not read: advance() says how far to paint.
        Drawing(ExpansionEngine& engine, int generation, const PenState& first,
                const ExpansionView& view, Canvas& canvas, const ExpansionControl& control = {});
        ~Drawing();
        Drawing(const Drawing&) = delete;
        Drawing& operator=(const Drawing&) = delete;
        // Paints the pass's symbols up to `symbols` (those before it already painted are not
        // painted again); the counts are those of the whole drawing so far.
        Stats advance(Place symbols);
        // Whether the whole pass is painted, or the drawing cannot go on.
        bool finished() const;

    private:
        struct State;
        ExpansionEngine& m_engine;
        Canvas& m_canvas;
        Place m_length = 0;
        std::unique_ptr<State> m_state;
    };

    // The summary of `symbol` at `depth` from length state (base, savedBase); for tests.
    Summary summaryOf(char symbol, int depth, double base, qint16 savedBase);
    // The turtle as the engine's walk leaves it after `symbols`, carried out one by one from
    // home, heading up, with the pen and length state `first` (random numbers as in generation
    // 1): its place on the window's canvas, its heading (clockwise degrees), its pen and length
    // state, the states saved on its stack. `bySummaries`: each symbol whose summary sums it up
    // is passed over by that summary, as the walk passes over a part. For tests.
    struct WalkEnd {
        double x = 0, y = 0, heading = 0;
        PenState pen;
        int saved = 0;
        int summed = 0;  // symbols passed over by their summaries
    };
    WalkEnd walkOf(const QByteArray& symbols, const PenState& first, bool bySummaries);
    BaseState baseState(int index) const { return m_bases[std::size_t(index)]; }

    // The length states ("2", "3", "4", "b") the engine holds before it refuses: 65,536 unless
    // set lower (for tests).
    void setLengthStateLimit(std::size_t states) { m_maxBases = states; }

    // Symbols of generation `generation` (saturating, also when the engine cannot sum it up).
    Place length(int generation);
    // Where the part of pass `generation` that holds symbol `target` begins, of the first parts
    // down to it whose disc is under `radius` (world units); the symbol's place when none is.
    Place partStart(int generation, const PenState& first, Place target, double radius);

private:
    struct Walker;
    struct Coverage;
    // The summary of `c` at `depth` from length state `base`, summed up bottom-up on a stack of
    // its own, so that any depth can be asked for.
    const Summary& summary(quint8 c, int depth, int base);
    const Summary* known(quint8 c, int depth, int base) const;
    const Summary& keep(quint8 c, int depth, int base, const Summary& s);
    Summary primitive(quint8 c, int base);
    int intern(BaseState state);
    struct Fold;
    void combine(Fold& fold, const Summary& next);
    static Summary folded(Fold& fold);
    bool fixed(quint8 c) const { return m_fixed[c]; }
    // The symbols a walk of `c` must take one by one, from an empty stack; and from `level`
    // states saved, with the level it leaves.
    quint64 walkCost(quint8 c, int depth, int base);
    std::pair<quint64, int> walkCost(quint8 c, int depth, int base, int level);
    // Walks `c` at `depth` from the walker's state; false when it ended early (stopped, or the
    // prefix drawn).
    bool walk(Walker& w, quint8 c, int depth);
    // The walk in two steps, so that it can stop and go on: enter() visits the top (false when
    // the walk stopped before it); walkOn() goes on through the parts still open in `frames`.
    struct Frame;
    bool enter(Walker& w, std::vector<Frame>& frames, quint8 top, int depth);
    bool walkOn(Walker& w, std::vector<Frame>& frames);
    // One step of the walk: false to end it; `descend` set when the part must be expanded.
    // `known`: the part's summary when the caller has it.
    bool visit(Walker& w, quint8 c, int depth, bool& descend, const Summary* known = nullptr);
    // The steps of a visit, each true to go on. open() carries out a single symbol or asks for
    // the part to be expanded; passOver() applies the part's net change and counts it.
    bool open(Walker& w, quint8 c, bool single, bool& descend);
    bool passOver(Walker& w, const Summary& s, quint64& count);
    // A part met by the measure, its bound centred at world (bx, wy).
    bool measure(Walker& w, quint8 c, const Summary& s, bool single, double bx, double wy,
                 bool& descend);
    // A part met by the drawing; false past the last symbol drawn.
    bool paint(Walker& w, quint8 c, const Summary& s, bool single, double bx, double wy,
               bool beforeLimit, bool& descend);
    // A part under a few pixels at device (px, py): true when set from its stamp or passed
    // over; else `recordIt` tells whether its pixels are now recorded as a stamp.
    bool paintSmall(Walker& w, const Summary& s, double px, double py, double reach, QRgb rgb,
                    qint16 pen, bool& recordIt);
    void execute(Walker& w, quint8 c);
    void figure(Walker& w, quint8 c);
    void apply(Walker& w, const Summary& s);
    struct FigureKit;
    double random(int generation, Place place, char kind) const;
    std::bitset<256> reachable(int generation) const;

    std::vector<Replacement> m_sequence;
    Morphism m_morphism;               // over m_sequence
    std::vector<QByteArray> m_images;  // per byte
    std::bitset<256> m_fixed;          // bytes that every generation leaves as they are
    quint8 m_top = 'L';
    bool m_productions;
    QByteArray m_lineBreak;
    double m_turn;  // the angle as the window turns by it
    std::uint32_t m_seed;
    float m_originX;
    qint16 m_originY;
    std::vector<BaseState> m_bases;
    std::unordered_multimap<std::uint64_t, int> m_baseIndex;  // by a hash of the state
    std::size_t m_maxBases = std::size_t(1) << 16;
    std::unordered_map<quint64, std::size_t> m_index;
    std::deque<Summary> m_summaries;                     // references to them stay valid
    std::deque<std::vector<const Summary*>> m_children;  // the summaries' children lists
    std::unordered_map<quint64, std::pair<quint64, int>> m_costs;
    std::unique_ptr<FigureKit> m_figures;
};

}  // namespace ortix
