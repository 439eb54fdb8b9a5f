// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "generation/expansion.h"

#include "platform/randomsource.h"
#include "platform/sprite.h"
#include "turtle/figures.h"
#include "turtle/numbers.h"
#include "turtle/palette.h"
#include "turtle/turtle.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <limits>

namespace ortix {

namespace {

constexpr Place kMaxPlace = ~Place(0);
constexpr int kStackStates = 333;  // the window's stack: 333 saved states
constexpr double kLift = 180.0;    // "h" puts the origin this much higher than "H"
constexpr double kArcFactor = 6.28318530716 / 72.0;
constexpr double kDegree = 3.14159265358979323846 / 180.0;
// Device pixels added around every bound: the widest pen's half and a pixel of rounding.
constexpr double kDeviceMargin = 6.0;
// Above this many length states the program is refused rather than summed up.
constexpr std::size_t kMaxBaseStates = 1u << 16;

Place addPlace(Place a, Place b) {
    return a > kMaxPlace - b ? kMaxPlace : a + b;
}

double normalised(double degrees) {
    double d = std::fmod(degrees, 360.0);
    if (d < 0) d += 360.0;
    if (d >= 360.0) d -= 360.0;
    return d;
}

// cos and sin of a clockwise turn, exact at the quarter turns.
void cosSin(double degrees, double& c, double& s) {
    if (degrees == 0.0) {
        c = 1, s = 0;
    } else if (degrees == 90.0) {
        c = 0, s = 1;
    } else if (degrees == 180.0) {
        c = -1, s = 0;
    } else if (degrees == 270.0) {
        c = 0, s = -1;
    } else {
        c = std::cos(degrees * kDegree);
        s = std::sin(degrees * kDegree);
    }
}

// (x, y) given in a frame turned `degrees` clockwise, in the outer frame.
void rotate(double degrees, double& x, double& y) {
    double c, s;
    cosSin(degrees, c, s);
    const double nx = x * c + y * s;
    const double ny = -x * s + y * c;
    x = nx;
    y = ny;
}

// Grows the disc (cx, cy, r) to hold the disc (x, y, q) as well; an empty disc has r < 0.
void enclose(double& cx, double& cy, double& r, double x, double y, double q) {
    if (r < 0) {
        cx = x, cy = y, r = q;
        return;
    }
    const double d = std::hypot(x - cx, y - cy);
    if (d + q <= r) return;
    if (d + r <= q) {
        cx = x, cy = y, r = q;
        return;
    }
    const double grown = (d + r + q) / 2;
    const double t = (grown - r) / d;
    cx += (x - cx) * t;
    cy += (y - cy) * t;
    // A little room for the rounding of the centre.
    r = grown * (1 + 1e-12) + 1e-9;
}

std::uint64_t mix(std::uint64_t z) {
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

bool isFigure(quint8 c) {
    return c == 'q' || c == 'Q' || c == 'u' || c == 'g' || c == 'G';
}

// The farthest any figure's painting reaches from the turtle, in pixels (rings, dots and
// ellipses of the flowers, the largest leaves), with a pixel for the anchor's rounding.
double figureReach(quint8 c) {
    switch (c) {
        case 'Q': return 61;
        case 'q': return 32;
        case 'u': return 25;
        case 'g': return 21;
        default: return 37;  // 'G'
    }
}

struct ArcPart {
    float radius;
    float degrees;
    bool left;
};
constexpr ArcPart kArcP[3] = {{20, 30, true}, {30, 30, false}, {20, 50, true}};
constexpr ArcPart kArcP1[3] = {{20, 30, false}, {30, 30, true}, {20, 50, false}};

// Draws nothing: the figures' own canvas is only listened to.
class NoPainting final : public RasterPainter {
public:
    void begin(QImage&, bool) override {}
    void drawLine(const QLineF&, const QColor&, qreal, Qt::PenStyle) override {}
    void drawEllipse(const QRectF&, const QColor&, qreal, Qt::PenStyle, const QColor*) override {}
    void end() override {}
};

// A random source whose every reseed takes the seed set for the figure at hand: a counter
// through the mixing function, cheap to reseed at every figure.
class PlaceRandom final : public RandomSource {
public:
    std::uint32_t pending = 0;
    float next() override { return float(double(mixed(m_state++) >> 40) / double(1u << 24)); }
    void reseedFromTimeOfDay() override { m_state = std::uint64_t(pending) << 32; }

private:
    static std::uint64_t mixed(std::uint64_t z) {
        z += 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint64_t m_state = 0;
};

}  // namespace

// The window's own figures, drawn at pixel (0, 0) of a canvas that only reports them.
struct ExpansionEngine::FigureKit final : CanvasObserver {
    struct Ellipse {
        float x, y, radius, aspect;
        QColor outline;
        qint16 width;
        DrawStyle style;
        FillStyle fill;
        QColor fillColor;
    };

    FigureKit() : canvas(QSize(3, 3)), turtle(canvas, sprite), figures(turtle, canvas, random) {
        canvas.setImagePainter(&none);
        canvas.setObserver(this);
    }
    ~FigureKit() override { canvas.setObserver(nullptr); }

    void lineDrawn(const Canvas&, float, float, float, float, const QColor&) override {}
    void circleDrawn(const Canvas& c, float x, float y, float radius, const QColor& outline,
                     float aspect) override {
        drawn.push_back({x, y, radius, aspect, outline, c.drawWidth(), c.drawStyle(), c.fillStyle(),
                         c.fillColor()});
    }

    // The ellipses of figure `c`, relative to the anchor pixel; the pen width it leaves.
    qint16 draw(quint8 c, qint16 width, qint16 penColor, std::uint32_t seed) {
        drawn.clear();
        canvas.setDrawWidth(width);
        canvas.setDrawStyle(DrawStyle::Solid);
        turtle.PenColor = penColor;
        random.pending = seed;
        switch (c) {
            case 'q': figures.DrawFlower(FlowerSize::Medium, 0, 0); break;
            case 'Q': figures.DrawFlower(FlowerSize::Large, 0, 0); break;
            case 'u': figures.DrawFlower(FlowerSize::Small, 0, 0); break;
            case 'g': figures.DrawLeaf(LeafSize::Small, 0, 0); break;
            default: figures.DrawLeaf(LeafSize::Large, 0, 0); break;
        }
        return canvas.drawWidth();
    }

    NoPainting none;
    Canvas canvas;
    Sprite sprite;
    PlaceRandom random;
    Turtle turtle;
    Figures figures;
    std::vector<Ellipse> drawn;
};

struct ExpansionEngine::Walker {
    enum class Mode { Draw, Measure };
    Mode mode = Mode::Draw;
    int generation = 1;
    double x = 0, y = 0, heading = 0, lift = 0;
    int base = 0;
    qint16 width = 1, lineColor = 0, penColor = 0;
    Place place = 0;
    struct Saved {
        double x, y, heading;
    };
    std::vector<Saved> stack;

    // Drawing.
    Canvas* canvas = nullptr;
    const std::atomic<bool>* stop = nullptr;
    ExpansionView view;
    double deviceWidth = 0, deviceHeight = 0;
    Stats stats;
    // Measuring.
    Extent box{std::numeric_limits<double>::infinity(),
               -std::numeric_limits<double>::infinity(),
               std::numeric_limits<double>::infinity(),
               -std::numeric_limits<double>::infinity(),
               1,
               true};
    double tolerance = 0;
    double coarse = 0;   // expansions smaller than this only narrow the box from inside
    double largest = 0;  // the largest of them

    // The dots painted since the last line or ellipse, by pixel: their colour and pen, so that
    // a dot the same as the one a pixel already has is not painted again.
    std::vector<quint32> dots;
    quint32 epoch = 1;

    // A dot at the centre of the pixel that holds (px, py), wide enough to cover every pixel a
    // pen of `pen` pixels paints within half a pixel of (px, py).
    void dot(double px, double py, const QColor& color, qint16 pen) {
        const double fx = std::floor(px), fy = std::floor(py);
        const int w = int(deviceWidth), h = int(deviceHeight);
        const bool inside = fx >= 0 && fy >= 0 && fx < w && fy < h;
        const quint32 key = (epoch << 8) ^ (quint32(color.rgb()) * 31u) ^ quint32(pen);
        if (inside) {
            if (dots.empty()) dots.assign(std::size_t(w) * std::size_t(h), 0);
            const int ix = int(fx), iy = int(fy);
            quint32& here = dots[std::size_t(iy) * std::size_t(w) + std::size_t(ix)];
            if (here == key) return;
            // A dot of another colour or pen may cover its neighbours' dots.
            const int reach = pen / 2 + 3;
            for (int y = std::max(0, iy - reach); y <= std::min(h - 1, iy + reach); ++y)
                for (int x = std::max(0, ix - reach); x <= std::min(w - 1, ix + reach); ++x) {
                    quint32& there = dots[std::size_t(y) * std::size_t(w) + std::size_t(x)];
                    if (there != key) there = 0;
                }
            here = key;
        }
        canvas->setDrawWidth(qint16(pen + 3));
        canvas->line(float(fx), float(fy + 0.5), float(fx + 1.0), float(fy + 0.5), color);
        ++stats.dots;
    }

    double deviceX(double wx) const { return (wx - view.centreX) * view.scale + view.deviceX; }
    double deviceY(double wy) const { return view.deviceY - (wy - view.centreY) * view.scale; }
    void add(double wx, double wy, qint16 pen) {
        if (!std::isfinite(wx) || !std::isfinite(wy)) return;
        box.empty = false;
        box.left = std::min(box.left, wx);
        box.right = std::max(box.right, wx);
        box.bottom = std::min(box.bottom, wy);
        box.top = std::max(box.top, wy);
        box.widest = std::max(box.widest, pen);
    }
};

// The running sum of a parent's children, with the frames its open brackets saved.
struct ExpansionEngine::Fold {
    Summary s;
    std::vector<std::array<double, 3>> open;  // dx, dy, turn at each open "["
    int children = 0;
    char onlyChild = 0;
};

ExpansionEngine::ExpansionEngine(std::vector<Replacement> sequence, bool productions,
                                 QByteArray lineBreak, double angle, std::uint32_t seed,
                                 float originX, qint16 originY)
    : m_sequence(std::move(sequence)),
      m_morphism(m_sequence),
      m_productions(productions),
      m_lineBreak(std::move(lineBreak)),
      m_turn(std::numeric_limits<double>::quiet_NaN()),
      m_seed(seed),
      m_originX(originX),
      m_originY(originY),
      m_figures(std::make_unique<FigureKit>()) {
    if (const auto a = toFloat(angle)) m_turn = double(*a);
    m_images.resize(256);
    for (int b = 0; b < 256; ++b) m_images[std::size_t(b)] = m_morphism.image(char(b));
}

ExpansionEngine::~ExpansionEngine() = default;

void ExpansionEngine::setTop(char symbol, const QByteArray& image) {
    m_top = quint8(symbol);
    m_images[m_top] = image;
}

int ExpansionEngine::intern(BaseState state) {
    for (std::size_t i = 0; i < m_bases.size(); ++i)
        if (m_bases[i].saved == state.saved &&
            (m_bases[i].base == state.base ||
             (std::isnan(m_bases[i].base) && std::isnan(state.base))))
            return int(i);
    if (m_bases.size() >= kMaxBaseStates)
        throw ExpansionRefusal{QStringLiteral(
            "the length symbols 2, 3, 4 and b give it too many different segment lengths")};
    m_bases.push_back(state);
    return int(m_bases.size() - 1);
}

double ExpansionEngine::random(int generation, Place place, char kind) const {
    std::uint64_t h = mix(m_seed ^ (std::uint64_t(quint8(kind)) << 32));
    h = mix(h ^ std::uint64_t(generation));
    h = mix(h ^ std::uint64_t(place));
    h = mix(h ^ std::uint64_t(place >> 64));
    return double(h >> 40) / double(1u << 24);  // a float in [0, 1)
}

Summary ExpansionEngine::primitive(quint8 c, int base) {
    Summary s;
    s.length = 1;
    s.baseOut = base;
    s.single = char(c);
    const BaseState state = m_bases[std::size_t(base)];
    auto forward = [&](double length, bool paints) {
        s.cy = length / 2;
        s.radius = std::abs(length) / 2;
        s.dy += length;
        if (paints) {
            s.draws = true;
            s.paintsWithEntryWidth = true;
        }
    };
    switch (c) {
        case 'F':
        case 'f':
            if (const auto length = toFloat(state.base)) forward(double(*length), c == 'F');
            break;
        case '+':
            if (!std::isnan(m_turn)) s.turn = normalised(-m_turn);
            break;
        case '-':
            if (!std::isnan(m_turn)) s.turn = normalised(m_turn);
            break;
        case '[':
        case ']':
        case 'H':
        case 'h': s.exact = false; break;
        case 'q':
        case 'Q':
        case 'u':
        case 'g':
        case 'G':
            s.draws = true;
            s.deepest = 1;
            s.radius = figureReach(c);
            s.paintColor = 2;
            if (c == 'g' || c == 'G') {
                s.paintsWithEntryWidth = true;
            } else {
                s.widthOut = 1;
                s.widestOwn = 1;
            }
            break;
        case 'e': s.penColorOut = 12; break;
        case 'd': s.penColorOut = 5; break;
        case 'a': s.penColorOut = 4; break;
        case 'i': s.penColorOut = 14; break;
        case 'j': s.penColorOut = 1; break;
        case 'k': s.penColorOut = 9; break;
        case 'l': s.penColorOut = 2; break;
        case 'm': s.penColorOut = 3; break;
        case 'n': s.penColorOut = 6; break;
        case 'o': s.penColorOut = -2; break;
        case 'c': s.setsLineColor = true; break;
        case 'T': s.widthOut = 10; break;
        case 't': s.widthOut = 5; break;
        case 'R': s.widthOut = 3; break;
        case 'p':
        case 'P': {
            double x = 0, y = 0, turn = 0;
            s.radius = -1;
            for (const ArcPart& part : c == 'p' ? kArcP : kArcP1) {
                const float n = part.degrees / 5.0f;
                for (float i = 1.0f; i <= n; i = i + 1.0f) {
                    const double length = double(float(double(part.radius) * kArcFactor));
                    double mx = 0, my = length;
                    rotate(turn, mx, my);
                    enclose(s.cx, s.cy, s.radius, x + mx / 2, y + my / 2, length / 2);
                    x += mx;
                    y += my;
                    turn = normalised(turn + (part.left ? -5.0 : 5.0));
                }
            }
            s.radius = std::max(s.radius, 0.0);
            s.dx = x;
            s.dy = y;
            s.turn = turn;
            s.draws = true;
            s.paintsWithEntryWidth = true;
            break;
        }
        case '2':
        case '3':
        case '4':
            s.baseOut = intern({state.base / double(c - '0'), toInt16Clamped(state.base)});
            break;
        case 'b': s.baseOut = intern({double(state.saved), state.saved}); break;
        default: break;
    }
    return s;
}

void ExpansionEngine::combine(Fold& fold, const Summary& next) {
    Summary& s = fold.s;
    const Place offset = s.length;
    ++fold.children;
    fold.onlyChild = next.single;
    s.length = addPlace(s.length, next.length);
    s.baseOut = next.baseOut;
    if (next.paintsWithEntryWidth) {
        if (s.widthOut < 0)
            s.paintsWithEntryWidth = true;
        else
            s.widestOwn = std::max(s.widestOwn, s.widthOut);
    }
    s.widestOwn = std::max(s.widestOwn, next.widestOwn);
    if (next.widthOut >= 0) s.widthOut = next.widthOut;
    if (next.draws && !s.draws) {
        s.paintColor = next.paintColor;
        s.paintColorAt = addPlace(offset, next.paintColorAt);
        if (next.paintColor == -1 && s.setsLineColor) {
            s.paintColor = -2;
            s.paintColorAt = s.lineColorAt;
        }
    }
    if (next.setsLineColor) {
        s.setsLineColor = true;
        s.lineColorAt = addPlace(offset, next.lineColorAt);
    }
    if (next.penColorOut != -1) {
        s.penColorOut = next.penColorOut;
        s.penColorAt = addPlace(offset, next.penColorAt);
    }

    const int level = int(fold.open.size());
    if (next.single == '[' && next.length == 1) {
        fold.open.push_back({s.dx, s.dy, s.turn});
        s.deepest = std::max(s.deepest, level + 1);
        return;
    }
    if (next.single == ']' && next.length == 1) {
        if (fold.open.empty()) {
            s.exact = false;
            return;
        }
        s.dx = fold.open.back()[0];
        s.dy = fold.open.back()[1];
        s.turn = fold.open.back()[2];
        fold.open.pop_back();
        return;
    }
    if (!next.exact) s.exact = false;
    if (!s.exact) return;
    double mx = next.dx, my = next.dy;
    rotate(s.turn, mx, my);
    if (next.draws) {
        double x = next.cx, y = next.cy;
        rotate(s.turn, x, y);
        if (!s.draws) s.radius = -1;
        enclose(s.cx, s.cy, s.radius, s.dx + x, s.dy + y, next.radius);
        s.draws = true;
    }
    s.deepest = std::max(s.deepest, level + next.deepest);
    s.dx += mx;
    s.dy += my;
    s.turn = normalised(s.turn + next.turn);
}

const Summary& ExpansionEngine::summary(quint8 c, int depth, int base) {
    const quint64 key = (quint64(depth) << 40) | (quint64(base) << 8) | c;
    if (const auto found = m_index.find(key); found != m_index.end())
        return m_summaries[found->second];
    Summary result;
    const QByteArray& image = m_images[c];
    if (depth == 0 || (image.size() == 1 && quint8(image[0]) == c)) {
        // A symbol no generation rewrites is itself at every depth.
        result = primitive(c, base);
    } else {
        Fold fold;
        fold.s.baseOut = base;
        for (char child : image) combine(fold, summary(quint8(child), depth - 1, fold.s.baseOut));
        if (!fold.open.empty()) fold.s.exact = false;
        fold.s.single = fold.children == 1 ? fold.onlyChild : 0;
        // Brackets are summed up by their parents; as a whole they are not exact.
        if (fold.s.single == '[' || fold.s.single == ']') fold.s.exact = false;
        result = fold.s;
        // A balanced expansion has a sound radius even when the fold met no drawing.
        if (!result.exact) result.draws = true;
    }
    m_summaries.push_back(result);
    m_index.emplace(key, m_summaries.size() - 1);
    return m_summaries.back();
}

Summary ExpansionEngine::summaryOf(char symbol, int depth, double base, qint16 savedBase) {
    return summary(quint8(symbol), depth, intern({base, savedBase}));
}

Place ExpansionEngine::length(int generation) {
    if (m_bases.empty()) intern({0, 0});
    return summary(m_top, generation, 0).length;
}

quint64 ExpansionEngine::walkCost(quint8 c, int depth, int base, int stackLevel) {
    const Summary& s = summary(c, depth, base);
    if (depth == 0 || (s.exact && stackLevel + s.deepest <= kStackStates)) return 1;
    const quint64 key = (quint64(depth) << 40) | (quint64(base) << 8) | c;
    if (const auto found = m_costs.find(key); found != m_costs.end()) return found->second;
    quint64 total = 1;
    int b = base;
    for (char child : m_images[c]) {
        const quint64 part = walkCost(quint8(child), depth - 1, b, stackLevel);
        total = total > ~quint64(0) - part ? ~quint64(0) : total + part;
        b = summary(quint8(child), depth - 1, b).baseOut;
    }
    m_costs.emplace(key, total);
    return total;
}

std::optional<ExpansionRefusal> ExpansionEngine::refusal(int generation, const PenState& first,
                                                         quint64 walkLimit,
                                                         const std::atomic<bool>*) {
    try {
        if (m_productions && !m_lineBreak.isEmpty()) {
            // RunStep's clean-up changes nothing in a string that cannot hold every character
            // of the line break.
            std::bitset<256> held;
            held.set(m_top);
            for (int g = 1; g <= generation; ++g) {
                std::bitset<256> next;
                for (int b = 0; b < 256; ++b)
                    if (held.test(std::size_t(b)))
                        for (char c : m_images[std::size_t(b)]) next.set(quint8(c));
                held = next;
                bool all = true;
                for (char c : m_lineBreak) all = all && held.test(quint8(c));
                if (all)
                    return ExpansionRefusal{QStringLiteral(
                        "its rules bring line breaks into the string, which RunStep's clean-up "
                        "would change")};
            }
        }
        const PenState start = passStart(generation, first);
        const quint64 cost = walkCost(m_top, generation, intern({start.base, start.savedBase}), 0);
        if (cost > walkLimit)
            return ExpansionRefusal{
                QStringLiteral("%1 of its symbols would have to be walked one by one (\"H\", "
                               "\"h\" or brackets that do not balance inside an expansion)")
                    .arg(cost == ~quint64(0) ? QStringLiteral("more than 10^19")
                                             : QString::number(cost))};
    } catch (const ExpansionRefusal& refused) {
        return refused;
    }
    return std::nullopt;
}

std::optional<ExpansionRefusal> ExpansionEngine::viewRefusal(int, const PenState&,
                                                             const ExpansionView&, QSize) {
    return std::nullopt;
}

bool ExpansionEngine::usesRandom(int) {
    return true;
}

PenState ExpansionEngine::passStart(int generation, const PenState& first,
                                    const std::atomic<bool>*) {
    PenState state = first;
    for (int g = 1; g < generation; ++g) {
        const Summary& s = summary(m_top, g, intern({state.base, state.savedBase}));
        const BaseState out = m_bases[std::size_t(s.baseOut)];
        state.base = out.base;
        state.savedBase = out.saved;
        if (s.widthOut >= 0) state.width = s.widthOut;
        if (s.setsLineColor)
            state.lineColor = qint16(std::floor(random(g, s.lineColorAt, 'c') * 15.0) + 1);
        if (s.penColorOut >= 0) state.penColor = s.penColorOut;
        if (s.penColorOut == -2)
            state.penColor = qint16(std::floor(random(g, s.penColorAt, 'o') * 15.0 + 1.0));
    }
    return state;
}

void ExpansionEngine::apply(Walker& w, const Summary& s) {
    double mx = s.dx, my = s.dy;
    rotate(w.heading, mx, my);
    w.x += mx;
    w.y += my;
    w.heading = normalised(w.heading + s.turn);
    w.base = s.baseOut;
    if (s.widthOut >= 0) w.width = s.widthOut;
    if (s.setsLineColor)
        w.lineColor = qint16(
            std::floor(random(w.generation, addPlace(w.place, s.lineColorAt), 'c') * 15.0) + 1);
    if (s.penColorOut >= 0) w.penColor = s.penColorOut;
    if (s.penColorOut == -2)
        w.penColor = qint16(
            std::floor(random(w.generation, addPlace(w.place, s.penColorAt), 'o') * 15.0 + 1.0));
    w.place = addPlace(w.place, s.length);
}

void ExpansionEngine::figure(Walker& w, quint8 c) {
    // The window places a figure on the whole pixel nearest the turtle.
    const double ax = std::nearbyint(double(m_originX) + w.x);
    const double ay = std::nearbyint(double(m_originY) - (w.y + w.lift));
    const double wx = ax - double(m_originX), wy = double(m_originY) - ay;
    const auto seed = std::uint32_t(random(w.generation, w.place, char(c)) * 4294967296.0);
    const qint16 widthAfter = m_figures->draw(c, w.width, w.penColor, seed);
    for (const FigureKit::Ellipse& e : m_figures->drawn) {
        const double cx = wx + e.x, cy = wy - e.y;
        if (w.mode == Walker::Mode::Measure) {
            const QPointF axes = ellipseSemiAxes(e.radius, e.aspect);
            w.add(cx - axes.x(), cy - axes.y(), e.width);
            w.add(cx + axes.x(), cy + axes.y(), e.width);
        } else if (w.mode == Walker::Mode::Draw) {
            Canvas& canvas = *w.canvas;
            canvas.setDrawWidth(e.width);
            canvas.setDrawStyle(e.style);
            canvas.setFillStyle(e.fill);
            canvas.setFillColor(e.fillColor);
            canvas.circle(float(w.deviceX(cx)), float(w.deviceY(cy)),
                          float(double(e.radius) * w.view.scale), e.outline, e.aspect);
            canvas.setDrawStyle(DrawStyle::Solid);
            ++w.stats.circles;
            ++w.epoch;
        }
    }
    w.width = widthAfter;
}

void ExpansionEngine::execute(Walker& w, quint8 c) {
    const BaseState state = m_bases[std::size_t(w.base)];
    auto forward = [&](double length, bool paints) {
        double mx = 0, my = length;
        rotate(w.heading, mx, my);
        const double x2 = w.x + mx, y2 = w.y + my;
        if (paints && w.mode == Walker::Mode::Measure) {
            w.add(w.x, w.y + w.lift, w.width);
            w.add(x2, y2 + w.lift, w.width);
        } else if (paints && w.mode == Walker::Mode::Draw) {
            Canvas& canvas = *w.canvas;
            canvas.setDrawWidth(w.width);
            canvas.line(float(w.deviceX(w.x)), float(w.deviceY(w.y + w.lift)), float(w.deviceX(x2)),
                        float(w.deviceY(y2 + w.lift)), PaletteColor(w.lineColor));
            ++w.stats.lines;
            ++w.epoch;
        }
        w.x = x2;
        w.y = y2;
    };
    switch (c) {
        case 'F':
        case 'f':
            if (const auto length = toFloat(state.base)) forward(double(*length), c == 'F');
            break;
        case '+':
            if (!std::isnan(m_turn)) w.heading = normalised(w.heading - m_turn);
            break;
        case '-':
            if (!std::isnan(m_turn)) w.heading = normalised(w.heading + m_turn);
            break;
        case '[':
            if (int(w.stack.size()) < kStackStates) w.stack.push_back({w.x, w.y, w.heading});
            break;
        case ']':
            if (!w.stack.empty()) {
                w.x = w.stack.back().x;
                w.y = w.stack.back().y;
                w.heading = w.stack.back().heading;
                w.stack.pop_back();
            }
            break;
        case 'H':
        case 'h':
            w.x = w.y = w.heading = 0;
            w.lift = c == 'h' ? kLift : 0.0;
            break;
        case 'p':
        case 'P':
            for (const ArcPart& part : c == 'p' ? kArcP : kArcP1) {
                const float n = part.degrees / 5.0f;
                for (float i = 1.0f; i <= n; i = i + 1.0f) {
                    forward(double(float(double(part.radius) * kArcFactor)), true);
                    w.heading = normalised(w.heading + (part.left ? -5.0 : 5.0));
                }
            }
            break;
        default:
            if (isFigure(c)) {
                if (int(w.stack.size()) < kStackStates) figure(w, c);
                break;
            }
            apply(w, primitive(c, w.base));
            return;  // apply counted the place
    }
    w.place = addPlace(w.place, 1);
}

void ExpansionEngine::walk(Walker& w, quint8 c, int depth) {
    if (w.stop && w.stop->load(std::memory_order_relaxed)) return;
    // A symbol no generation rewrites is itself at every depth.
    const bool fixed = m_images[c].size() == 1 && quint8(m_images[c][0]) == c;
    if (depth == 0) {
        ++w.stats.walked;
        execute(w, c);
        return;
    }
    const Summary& s = summary(c, depth, w.base);
    if (s.length == 0) return;
    if (s.exact && int(w.stack.size()) + s.deepest <= kStackStates) {
        if (!s.draws) {
            apply(w, s);
            return;
        }
        // The bound's centre in the world.
        double bx = s.cx, by = s.cy;
        rotate(w.heading, bx, by);
        bx += w.x;
        const double wy = w.y + w.lift + by;
        if (w.mode == Walker::Mode::Measure && w.coarse > 0 && s.radius < w.coarse) {
            // Something painted lies within the radius: the box reaches at least this far.
            w.largest = std::max(w.largest, s.radius);
            w.box.left = std::min(w.box.left, bx + s.radius);
            w.box.right = std::max(w.box.right, bx - s.radius);
            w.box.bottom = std::min(w.box.bottom, wy + s.radius);
            w.box.top = std::max(w.box.top, wy - s.radius);
            ++w.stats.skipped;
            apply(w, s);
            return;
        }
        if (w.mode == Walker::Mode::Measure) {
            const double r = s.radius + w.tolerance;
            if (bx - r >= w.box.left && bx + r <= w.box.right && wy - r >= w.box.bottom &&
                wy + r <= w.box.top) {
                ++w.stats.skipped;
                apply(w, s);
                return;
            }
        } else {
            const double px = w.deviceX(bx), py = w.deviceY(wy);
            const double r = s.radius * w.view.scale;
            const double nearX = std::clamp(px, 0.0, w.deviceWidth);
            const double nearY = std::clamp(py, 0.0, w.deviceHeight);
            if (std::hypot(px - nearX, py - nearY) > r + kDeviceMargin) {
                ++w.stats.skipped;
                apply(w, s);
                return;
            }
            if (r < 0.5) {
                // Everything it paints lies within half a pixel of here: one dot of the colour
                // and pen of its first painting that covers them all.
                QColor color = PaletteColor(w.lineColor);
                if (s.paintColor == 2) color = PaletteColor(2);
                if (s.paintColor == -2)
                    color = PaletteColor(int(
                        std::floor(random(w.generation, addPlace(w.place, s.paintColorAt), 'c') *
                                   15.0) +
                        1));
                const qint16 pen = std::max<qint16>(
                    {s.paintsWithEntryWidth ? w.width : qint16(1), s.widestOwn, qint16(1)});
                w.dot(px, py, color, pen);
                apply(w, s);
                return;
            }
        }
    }
    if (fixed) {
        walk(w, c, 0);
        return;
    }
    for (char child : m_images[c]) walk(w, quint8(child), depth - 1);
}

ExpansionEngine::Extent ExpansionEngine::extent(int generation, const PenState& first,
                                                double tolerance, const std::atomic<bool>*) {
    const PenState start = passStart(generation, first);
    Walker w;
    w.mode = Walker::Mode::Measure;
    w.generation = generation;
    w.base = intern({start.base, start.savedBase});
    w.width = start.width;
    w.lineColor = start.lineColor;
    w.penColor = start.penColor;
    // A first walk narrows the box from inside with expansions of a 32nd of the drawing;
    // the second one then expands only what reaches beyond it.
    // (The size of the drawing is first taken from the largest expansion met on top.)
    const Summary& whole = summary(m_top, generation, w.base);
    Walker top = w;
    top.coarse = std::numeric_limits<double>::infinity();
    walk(top, m_top, generation);
    w.tolerance = tolerance * top.largest;
    Walker coarse = w;
    coarse.coarse = top.largest / 32.0;
    if (coarse.coarse > 0) walk(coarse, m_top, generation);
    w.box = coarse.box;
    w.box.empty = true;
    walk(w, m_top, generation);
    w.box.empty = w.box.left > w.box.right || w.box.bottom > w.box.top;
    if (!w.box.empty)
        w.box.widest = std::max<qint16>(
            {whole.paintsWithEntryWidth ? start.width : qint16(1), whole.widestOwn, qint16(1)});
    return w.box;
}

ExpansionEngine::Stats ExpansionEngine::draw(int generation, const PenState& first,
                                             const ExpansionView& view, Canvas& canvas,
                                             const ExpansionControl& control) {
    const std::atomic<bool>* stop = control.stop;
    const PenState start = passStart(generation, first);
    Walker w;
    w.mode = Walker::Mode::Draw;
    w.generation = generation;
    w.base = intern({start.base, start.savedBase});
    w.width = start.width;
    w.lineColor = start.lineColor;
    w.penColor = start.penColor;
    w.canvas = &canvas;
    w.stop = stop;
    w.view = view;
    w.deviceWidth = canvas.innerSize().width();
    w.deviceHeight = canvas.innerSize().height();
    canvas.setDrawMode(DrawMode::CopyPen);
    canvas.setDrawStyle(DrawStyle::Solid);
    walk(w, m_top, generation);
    return w.stats;
}

}  // namespace ortix
