// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "generation/expansion.h"

#include "platform/randomsource.h"
#include "platform/sprite.h"
#include "turtle/figures.h"
#include "turtle/numbers.h"
#include "turtle/palette.h"
#include "turtle/statestack.h"
#include "turtle/symbols.h"
#include "turtle/turtle.h"

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace ortix {

namespace {

constexpr Place kMaxPlace = ~Place(0);
constexpr int kStackStates = TurtleStack::kStates;  // the window's stack
// "h" puts the origin this much higher than "H".
constexpr double kLift = Turtle::kHomeBelowCentre;
constexpr double kDegree = 3.14159265358979323846 / 180.0;
// Device pixels added around every bound: the widest pen's half and a pixel of rounding.
constexpr double kDeviceMargin = 6.0;
// Parts smaller than this many device pixels are passed over when every pixel they can reach
// already holds their colour.
constexpr double kSmallPart = 4.0;
// Flowers and leaves reaching less than this many device pixels set the disc they reach.
constexpr double kFigureDisc = 2.0;
// Parts painted whole that a walk remembers at most (it forgets them all past that).
constexpr std::size_t kRemembered = std::size_t(1) << 20;
// Summaries of images up to this long keep their children's, for the walks to follow.
constexpr qsizetype kKeptChildren = 256;
// The pixels all the stamps of small parts hold at most (they are all forgotten past that).
constexpr std::size_t kStampPixels = std::size_t(1) << 23;

Place addPlace(Place a, Place b) {
    return a > kMaxPlace - b ? kMaxPlace : a + b;
}

// The unit roundoff of a double: a sum or a product is off by at most this much of itself.
constexpr double kRoundoff = 0x1p-53;

// `a + b` degrees brought into 0..360; `error` grows by what rounding may have lost.
double addDegrees(double a, double b, double& error) {
    const double sum = a + b;
    // With the larger term taken back out, the smaller one comes back whole only if the sum
    // was exact.
    if (std::abs(a) >= std::abs(b) ? sum - a != b : sum - b != a) error += kRoundoff * 720.0;
    double d = std::fmod(sum, 360.0);  // exact
    if (d < 0) {
        const double up = d + 360.0;
        if (up - 360.0 != d) error += kRoundoff * 360.0;
        d = up;
    }
    if (d >= 360.0) d -= 360.0;  // exact
    return d;
}

// How far the step (x, y), turned by `heading` known to within `turnError` degrees, may lie
// from the exact one: the heading's cosine and sine, their products and sums, and the heading's
// own error swinging the step. A quarter turn known exactly turns it exactly.
double stepError(double x, double y, double heading, double turnError) {
    if (turnError == 0 &&
        (heading == 0.0 || heading == 90.0 || heading == 180.0 || heading == 270.0))
        return 0;
    return 16.0 * kRoundoff * (std::abs(x) + std::abs(y)) + std::hypot(x, y) * turnError * kDegree;
}

// What rounding took from `a + b` to give `sum`, exactly (the sum of two doubles is off by a
// double, and these steps recover it).
double roundingOf(double a, double b, double sum) {
    const double bPart = sum - a;
    return std::abs((a - (sum - bPart)) + (b - bPart));
}

// At most what adding to a place may lose to rounding, given the sum.
double sumError(double x, double y) {
    return 2.0 * kRoundoff * (std::abs(x) + std::abs(y));
}

// A region whose parts cannot be placed to half a pixel.
ExpansionRefusal tooSmallRefusal() {
    return {
        QStringLiteral("the region is too small to be told apart at the size of this "
                       "generation's drawing; zoom out")};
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

const SymbolEffect& effectOf(quint8 c) {
    return symbolEffect(char(c));
}

// The farthest a figure's painting reaches from the turtle, in pixels (rings, dots and ellipses
// of the flowers, the largest leaves), with a pixel for the anchor's rounding.
double figureReach(FigureKind figure) {
    switch (figure) {
        case FigureKind::SmallFlower: return 25;
        case FigureKind::MediumFlower: return 32;
        case FigureKind::LargeFlower: return 61;
        case FigureKind::SmallLeaf: return 21;
        case FigureKind::LargeLeaf: return 37;
    }
    return 61;
}

// The palette's colours as RGB, looked up once.
QRgb paletteRgb(int index) {
    static const std::array<QRgb, 16> table = [] {
        std::array<QRgb, 16> t{};
        for (int i = 0; i < 16; ++i) t[std::size_t(i)] = PaletteColor(i).rgb();
        return t;
    }();
    return index >= 0 && index < 16 ? table[std::size_t(index)] : PaletteColor(index).rgb();
}

// Remembered parts: 64-bit keys (never 0) to a serial, by open addressing; forgets everything
// once it holds kRemembered of them.
class PartMemory {
public:
    // The value kept for `key`, or null.
    quint64* find(std::uint64_t key) {
        if (m_keys.empty()) return nullptr;
        for (std::size_t i = key & m_mask;; i = (i + 1) & m_mask) {
            if (m_keys[i] == key) return &m_values[i];
            if (m_keys[i] == 0) return nullptr;
        }
    }
    // Keeps `value` for `key`; false when the key was there already (its value is then kept).
    bool insert(std::uint64_t key, quint64 value) {
        if (m_count * 2 >= m_keys.size()) grow();
        for (std::size_t i = key & m_mask;; i = (i + 1) & m_mask) {
            if (m_keys[i] == key) return false;
            if (m_keys[i] == 0) {
                m_keys[i] = key;
                m_values[i] = value;
                ++m_count;
                return true;
            }
        }
    }
    void set(std::uint64_t key, quint64 value) {
        if (quint64* found = find(key)) {
            *found = value;
            return;
        }
        insert(key, value);
    }

private:
    void grow() {
        if (m_count >= kRemembered) {
            std::fill(m_keys.begin(), m_keys.end(), 0);
            m_count = 0;
            return;
        }
        std::vector<std::uint64_t> keys = std::move(m_keys);
        std::vector<quint64> values = std::move(m_values);
        const std::size_t size = std::max<std::size_t>(1024, keys.size() * 2);
        m_keys.assign(size, 0);
        m_values.assign(size, 0);
        m_mask = size - 1;
        m_count = 0;
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (keys[i] != 0) insert(keys[i], values[i]);
    }

    std::vector<std::uint64_t> m_keys;
    std::vector<quint64> m_values;
    std::size_t m_mask = 0;
    std::size_t m_count = 0;
};

// Each segment of the arcs of `arcs` as the turtle walks them from `heading`: the segment's
// length, the heading it is drawn at and the one turned to after it (clockwise degrees).
// `turnError` grows by what rounding the turns may lose.
template <typename Each>
void eachArcSegment(const ArcTable& arcs, double heading, double& turnError, Each each) {
    for (const ArcPart& part : arcs) {
        const float n = part.degrees / kArcStep;
        for (float i = 1.0f; i <= n; i = i + 1.0f) {
            const double before = heading;
            heading =
                addDegrees(heading, part.left ? -double(kArcStep) : double(kArcStep), turnError);
            each(double(arcSegment(part.radius)), before, heading);
        }
    }
}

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
        // Only listened to: it need not place its shapes on its own pixels.
        canvas.setDrawsItself(false);
    }
    ~FigureKit() override { canvas.setObserver(nullptr); }

    void lineDrawn(const Canvas&, float, float, float, float, const QColor&) override {}
    void circleDrawn(const Canvas& c, float x, float y, float radius, const QColor& outline,
                     float aspect) override {
        drawn.push_back({x, y, radius, aspect, outline, c.drawWidth(), c.drawStyle(), c.fillStyle(),
                         c.fillColor()});
    }

    // The ellipses of `figure`, relative to the anchor pixel; the pen width it leaves.
    qint16 draw(FigureKind figure, qint16 width, qint16 penColor, std::uint32_t seed) {
        drawn.clear();
        canvas.setDrawWidth(width);
        canvas.setDrawStyle(DrawStyle::Solid);
        turtle.PenColor = penColor;
        random.pending = seed;
        figures.DrawFigure(figure, 0, 0);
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

// The pixels that parts under a pixel set, kept until the next stroke hands them to the canvas
// in runs, and what is known of every pixel's colour: set by such a part and painted over by
// nothing since. Every painting marks the tiles it may touch with its colour, so that a part of
// one colour drawn again at the same place can be passed over when nothing of another colour
// was painted there since: its pixels still hold its colour.
struct ExpansionEngine::Coverage {
    static constexpr int kTile = 16;
    static constexpr int kColors = 32;  // colours told apart; the last stands for any other

    int width = 0, height = 0;
    int tilesAcross = 0;
    quint64 serial = 0;  // counts every change, so that "since" can be asked
    quint64 flushed = 0;
    // Per pixel, in the tiles marked `known` only (their memory is neither cleared nor touched
    // before a part under a pixel sets one of their pixels): when a part under a pixel set it (0:
    // never), and its colour, where setAt says it is known.
    std::unique_ptr<quint64[]> setAt;
    std::unique_ptr<QRgb[]> color;
    std::vector<quint8> known;       // per tile
    std::vector<quint64> stroked;    // per tile: the last stroke that may have touched it
    std::vector<quint64> paintedIn;  // per tile and colour: the last painting in that colour
    std::vector<QRgb> colors;        // the colours met, by their index in paintedIn
    std::vector<quint32> pending;    // pixels set since the last hand-over

    void start(int w, int h) {
        width = w;
        height = h;
        tilesAcross = (w + kTile - 1) / kTile;
        const std::size_t tiles = std::size_t(tilesAcross) * std::size_t((h + kTile - 1) / kTile);
        setAt.reset(new quint64[std::size_t(w) * std::size_t(h)]);
        color.reset(new QRgb[std::size_t(w) * std::size_t(h)]);
        known.assign(tiles, 0);
        stroked.assign(tiles, 0);
        paintedIn.assign(tiles * kColors, 0);
        colors.clear();
    }
    std::size_t tileOf(int x, int y) const {
        return std::size_t(y / kTile) * std::size_t(tilesAcross) + std::size_t(x / kTile);
    }
    int colorIndex(QRgb rgb) {
        for (std::size_t i = 0; i < colors.size(); ++i)
            if (colors[i] == rgb) return int(i);
        if (colors.size() + 1 >= std::size_t(kColors)) return kColors - 1;
        colors.push_back(rgb);
        return int(colors.size() - 1);
    }
    // Whether pixel (x, y), inside, is known to hold `rgb`.
    bool holds(int x, int y, QRgb rgb) const {
        const std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
        const std::size_t tile = tileOf(x, y);
        return known[tile] != 0 && setAt[i] != 0 && setAt[i] > stroked[tile] && color[i] == rgb;
    }
    // Sets pixel (x, y), inside; true when it changed.
    bool set(int x, int y, QRgb rgb) {
        if (holds(x, y, rgb)) return false;
        const std::size_t tile = tileOf(x, y);
        if (known[tile] == 0) {
            // Its first pixel set: none of the tile's was before.
            const int left = x / kTile * kTile, top = y / kTile * kTile;
            const int right = std::min(width, left + kTile), bottom = std::min(height, top + kTile);
            for (int row = top; row < bottom; ++row) {
                const std::size_t first = std::size_t(row) * std::size_t(width) + std::size_t(left);
                std::fill_n(&setAt[first], right - left, quint64(0));
                std::fill_n(&color[first], right - left, QRgb(0));
            }
            known[tile] = 1;
        }
        const std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
        if (setAt[i] <= flushed) pending.push_back(quint32(i));
        color[i] = rgb;
        setAt[i] = ++serial;
        paintedIn[tileOf(x, y) * kColors + std::size_t(colorIndex(rgb))] = serial;
        return true;
    }
    // The tiles of the device box (x0, y0)..(x1, y1), clamped; false when it misses the device.
    bool tiles(double x0, double y0, double x1, double y1, int& tx0, int& ty0, int& tx1,
               int& ty1) const {
        if (!(x1 >= 0 && y1 >= 0 && x0 < width && y0 < height)) return false;
        tx0 = int(std::max(0.0, x0)) / kTile;
        ty0 = int(std::max(0.0, y0)) / kTile;
        tx1 = int(std::min(double(width - 1), x1)) / kTile;
        ty1 = int(std::min(double(height - 1), y1)) / kTile;
        return true;
    }
    // A stroke or an ellipse of the colours `rgbs` may have painted the device box.
    void paintedOver(double x0, double y0, double x1, double y1, std::initializer_list<QRgb> rgbs) {
        int tx0, ty0, tx1, ty1;
        if (!tiles(x0, y0, x1, y1, tx0, ty0, tx1, ty1)) return;
        ++serial;
        int indices[4];
        int n = 0;
        for (QRgb rgb : rgbs)
            if (n < 4) indices[n++] = colorIndex(rgb);
        for (int ty = ty0; ty <= ty1; ++ty)
            for (int tx = tx0; tx <= tx1; ++tx) {
                const std::size_t t = std::size_t(ty) * std::size_t(tilesAcross) + std::size_t(tx);
                stroked[t] = serial;
                for (int k = 0; k < n; ++k)
                    paintedIn[t * kColors + std::size_t(indices[k])] = serial;
            }
    }
    // Whether nothing of another colour than `rgb` was painted in the device box after `since`.
    bool onlyColorSince(quint64 since, double x0, double y0, double x1, double y1, QRgb rgb) {
        int tx0, ty0, tx1, ty1;
        if (!tiles(x0, y0, x1, y1, tx0, ty0, tx1, ty1)) return true;
        const int own = colorIndex(rgb);
        const int used = int(colors.size());
        for (int ty = ty0; ty <= ty1; ++ty)
            for (int tx = tx0; tx <= tx1; ++tx) {
                const quint64* in =
                    &paintedIn[(std::size_t(ty) * std::size_t(tilesAcross) + std::size_t(tx)) *
                               kColors];
                for (int k = 0; k < used; ++k)
                    if (k != own && in[k] > since) return false;
                if (own == kColors - 1 || in[kColors - 1] > since) return false;
            }
        return true;
    }
    // Hands the pixels set since the last time to `canvas`, in runs of one colour, each run
    // grown downwards while the rows below repeat it.
    void flush(Canvas& canvas) {
        flushed = serial;
        if (pending.empty()) return;
        std::sort(pending.begin(), pending.end());
        struct Run {
            int x0, x1, y0, y1;
            QRgb rgb;
        };
        std::vector<Run> runs;
        std::vector<std::size_t> above, here;  // the runs open in the row above and this one
        int row = -1;
        std::size_t a = 0;
        for (std::size_t k = 0; k < pending.size();) {
            const int y = int(pending[k] / quint32(width));
            int x = int(pending[k] % quint32(width));
            const QRgb rgb = color[pending[k]];
            int end = x;
            std::size_t next = k + 1;
            while (next < pending.size() && pending[next] == pending[next - 1] + 1 &&
                   int(pending[next] / quint32(width)) == y && color[pending[next]] == rgb) {
                ++end;
                ++next;
            }
            k = next;
            if (y != row) {
                above = (y == row + 1) ? std::move(here) : std::vector<std::size_t>();
                here.clear();
                row = y;
                a = 0;
            }
            while (a < above.size() && runs[above[a]].x0 < x) ++a;
            if (a < above.size() && runs[above[a]].x0 == x && runs[above[a]].x1 == end &&
                runs[above[a]].rgb == rgb) {
                runs[above[a]].y1 = y;
                here.push_back(above[a]);
            } else {
                runs.push_back({x, end, y, y, rgb});
                here.push_back(runs.size() - 1);
            }
        }
        pending.clear();
        std::stable_sort(runs.begin(), runs.end(),
                         [](const Run& p, const Run& q) { return p.rgb < q.rgb; });
        std::vector<QRect> rects;
        for (std::size_t i = 0; i < runs.size();) {
            const QRgb rgb = runs[i].rgb;
            rects.clear();
            for (; i < runs.size() && runs[i].rgb == rgb; ++i)
                rects.emplace_back(QPoint(runs[i].x0, runs[i].y0), QPoint(runs[i].x1, runs[i].y1));
            canvas.fillPixels(rects, QColor::fromRgb(rgb));
        }
    }
};

struct ExpansionEngine::Walker {
    enum class Mode { Draw, Measure };
    Mode mode = Mode::Draw;
    int generation = 1;
    double x = 0, y = 0, heading = 0, lift = 0;
    // How far rounding may have moved (x, y) from where exact sums would put it (world units),
    // and the heading (degrees).
    double error = 0, turnError = 0;
    int base = 0;
    qint16 width = 1, lineColor = 0, penColor = 0;
    Place place = 0;
    struct Saved {
        double x, y, heading, error, turnError;
    };
    std::vector<Saved> stack;

    // Steering.
    const std::atomic<bool>* stop = nullptr;
    Place from = 0, limit = kMaxPlace;
    std::function<void(double)> progress;
    double total = 1;  // the symbols the progress is told against
    quint64 steps = 0;
    std::chrono::steady_clock::time_point told;

    // Drawing.
    Canvas* canvas = nullptr;
    ExpansionView view;
    double deviceWidth = 0, deviceHeight = 0;
    Stats stats;
    Coverage coverage;
    // Parts painted whole, by their summary, place on the device, heading and pen: when the
    // painting ended.
    PartMemory painted;
    std::uint64_t pendingKey = 0;  // the key of the part visit() asked to expand, or 0
    bool pendingRecord = false;    // whether that part's pixels are being recorded

    // Measuring.
    Extent box{std::numeric_limits<double>::infinity(),
               -std::numeric_limits<double>::infinity(),
               std::numeric_limits<double>::infinity(),
               -std::numeric_limits<double>::infinity(),
               1,
               true,
               {}};
    double tolerance = 0;
    double coarse = 0;   // expansions smaller than this only narrow the box from inside
    double largest = 0;  // the largest of them
    double quantum = 1;  // places closer than this are one place

    // Parts looked at before the walk gives up: the cost it may take, about the pixels
    // shown times the depth.
    quint64 partBudget = std::numeric_limits<quint64>::max();
    bool overBudget = false;
    // Set when a part in sight could not be placed to half a pixel; the drawing ends there.
    bool imprecise = false;
    // A line or an ellipse through the painter costs about as much as this many parts.
    static constexpr quint64 kPaintCost = 10;
    quint64 cost() const { return stats.parts + kPaintCost * (stats.lines + stats.circles); }

    bool quiet() const { return place < from; }
    double deviceX(double wx) const { return (wx - view.centreX) * view.scale + view.deviceX; }
    double deviceY(double wy) const { return view.deviceY - (wy - view.centreY) * view.scale; }

    // False once stopped; now and then tells the progress.
    bool going() {
        if ((++steps & 1023) != 0) return true;
        if (stop && stop->load(std::memory_order_relaxed)) return false;
        if (progress) {
            const auto now = std::chrono::steady_clock::now();
            if (now - told >= std::chrono::milliseconds(5)) {
                told = now;
                const double done = double(place > from ? place - from : 0) / total;
                progress(std::min(1.0, done));
            }
        }
        return true;
    }

    // The pixels a pen of `pen` pixels covers at the device point (px, py): those whose centres
    // lie within half the pen of it, and always the one that holds it.
    template <typename Each>
    static void penPixels(double px, double py, qint16 pen, Each each) {
        const int ix = int(std::floor(px)), iy = int(std::floor(py));
        if (pen <= 1) {
            each(ix, iy);
            return;
        }
        const double r = pen / 2.0;
        for (int yy = int(std::floor(py - r)); yy <= int(std::floor(py + r)); ++yy)
            for (int xx = int(std::floor(px - r)); xx <= int(std::floor(px + r)); ++xx) {
                const double ex = xx + 0.5 - px, ey = yy + 0.5 - py;
                if ((xx == ix && yy == iy) || ex * ex + ey * ey < r * r) each(xx, yy);
            }
    }

    // What a part under half a pixel paints: the pixels its pen covers about its centre.
    // The pixels small parts set, by the part, its heading, pen and place within a pixel (in
    // eighths): what it paints anywhere else in the same place within a pixel. A part met again
    // sets them at once instead of being expanded.
    struct Stamp {
        std::vector<std::pair<qint8, qint8>> pixels;  // from the pixel that holds its centre
    };
    PartMemory stampIndex;  // key to 1 + index in stamps
    std::vector<Stamp> stamps;
    std::size_t stampPixels = 0;
    // The stamp being recorded: the part expanded under it, where it started, what it set.
    struct Recording {
        std::uint64_t key = 0;
        int x = 0, y = 0;
        bool sound = true;  // nothing but pixels set meanwhile
        Stamp stamp;
    };
    std::optional<Recording> recording;

    void record(int xx, int yy) {
        if (!recording) return;
        const int dx = xx - recording->x, dy = yy - recording->y;
        if (dx < -127 || dx > 127 || dy < -127 || dy > 127)
            recording->sound = false;
        else
            recording->stamp.pixels.emplace_back(qint8(dx), qint8(dy));
    }
    void endRecording() {
        Recording done = std::move(*recording);
        recording.reset();
        if (!done.sound) return;
        auto& pixels = done.stamp.pixels;
        std::sort(pixels.begin(), pixels.end());
        pixels.erase(std::unique(pixels.begin(), pixels.end()), pixels.end());
        if (stampPixels + pixels.size() > kStampPixels) {
            stamps.clear();
            stampIndex = PartMemory();
            stampPixels = 0;
        }
        stampPixels += pixels.size();
        stamps.push_back(std::move(done.stamp));
        stampIndex.set(done.key, stamps.size());
    }
    // Sets pixel (xx, yy) for the part at hand (recorded if a stamp is); true when it changed.
    bool setPixel(int xx, int yy, QRgb rgb) {
        record(xx, yy);
        if (xx < 0 || yy < 0 || xx >= coverage.width || yy >= coverage.height) return false;
        if (!coverage.set(xx, yy, rgb)) return false;
        ++stats.pixels;
        return true;
    }
    // Counts a part that set pixels: a dot when any changed, else a repeat.
    void countPart(bool changedAny) { ++(changedAny ? stats.dots : stats.repeats); }

    // Sets the pixels of `stamp` from pixel (x, y).
    void press(const Stamp& stamp, int x, int y, QRgb rgb) {
        bool any = false;
        for (const auto& [dx, dy] : stamp.pixels) any = setPixel(x + dx, y + dy, rgb) || any;
        countPart(any);
    }

    void dot(double px, double py, QRgb rgb, qint16 pen) {
        bool any = false;
        penPixels(px, py, pen, [&](int xx, int yy) { any = setPixel(xx, yy, rgb) || any; });
        countPart(any);
    }

    // Whether every pixel of the device box that lies on the device is known to hold `rgb`.
    bool allHold(double x0, double y0, double x1, double y1, QRgb rgb) const {
        const int ix0 = std::max(0, int(std::floor(x0))), iy0 = std::max(0, int(std::floor(y0)));
        const int ix1 = std::min(coverage.width - 1, int(std::floor(x1)));
        const int iy1 = std::min(coverage.height - 1, int(std::floor(y1)));
        for (int yy = iy0; yy <= iy1; ++yy)
            for (int xx = ix0; xx <= ix1; ++xx)
                if (!coverage.holds(xx, yy, rgb)) return false;
        return true;
    }

    // A stroke or an ellipse is about to be painted over the device box: the pixels set so
    // far go first, so that it lies over them.
    void beforePainting(double x0, double y0, double x1, double y1,
                        std::initializer_list<QRgb> rgbs) {
        if (recording) recording->sound = false;
        coverage.flush(*canvas);
        coverage.paintedOver(x0, y0, x1, y1, rgbs);
    }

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

struct ExpansionEngine::Fold {
    Summary s;
    // At each open "[": dx, dy, turn and their errors.
    struct Saved {
        double dx, dy, turn, error, turnError;
    };
    std::vector<Saved> open;
    double error = 0;  // of (dx, dy) now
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
    for (int b = 0; b < 256; ++b) {
        m_images[std::size_t(b)] = m_morphism.image(char(b));
        m_fixed[std::size_t(b)] =
            m_images[std::size_t(b)].size() == 1 && quint8(m_images[std::size_t(b)][0]) == b;
    }
}

ExpansionEngine::~ExpansionEngine() = default;

void ExpansionEngine::setTop(char symbol, const QByteArray& image) {
    m_top = quint8(symbol);
    m_images[m_top] = image;
    m_fixed[m_top] = image.size() == 1 && quint8(image[0]) == m_top;
}

int ExpansionEngine::intern(BaseState state) {
    // Equal lengths are one state, +0 and -0 among them, and so are all NaNs.
    double base = state.base == 0.0 ? 0.0 : state.base;
    if (std::isnan(base)) base = std::numeric_limits<double>::quiet_NaN();
    const std::uint64_t key =
        mix(std::bit_cast<std::uint64_t>(base)) ^ std::uint64_t(quint16(state.saved));
    auto [first, last] = m_baseIndex.equal_range(key);
    for (auto it = first; it != last; ++it) {
        const BaseState& known = m_bases[std::size_t(it->second)];
        if (known.saved == state.saved &&
            (known.base == state.base || (std::isnan(known.base) && std::isnan(state.base))))
            return it->second;
    }
    if (m_bases.size() >= m_maxBases)
        throw ExpansionRefusal{QStringLiteral(
            "the length symbols 2, 3, 4 and b give it too many different segment lengths")};
    m_bases.push_back(state);
    m_baseIndex.emplace(key, int(m_bases.size() - 1));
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
    const SymbolEffect& effect = effectOf(c);
    const BaseState state = m_bases[std::size_t(base)];
    switch (effect.action) {
        case Action::None: break;
        case Action::Move:
            if (const auto length = toFloat(state.base)) {
                s.cy = double(*length) / 2;
                s.radius = std::abs(double(*length)) / 2;
                s.dy = double(*length);
                s.draws = s.paintsWithEntryWidth = effect.drawing;
            }
            break;
        case Action::Turn:
            if (!std::isnan(m_turn))
                s.turn = addDegrees(0.0, effect.left ? -m_turn : m_turn, s.turnError);
            break;
        // The walk carries these out: brackets are summed up by their parents.
        case Action::Push:
        case Action::Pop:
        case Action::Home: s.exact = false; break;
        case Action::Figure:
            s.draws = s.placed = true;
            s.deepest = 1;
            s.radius = figureReach(effect.figure);
            s.paintColor = 2;
            s.paintsWithEntryWidth = isLeaf(effect.figure);
            if (!isLeaf(effect.figure)) s.widthOut = s.widestOwn = 1;
            break;
        case Action::PenColor: s.penColorOut = effect.value; break;
        case Action::RandomPenColor:
            s.penColorOut = -2;
            s.placed = true;
            break;
        case Action::RandomLineColor: s.setsLineColor = s.placed = true; break;
        case Action::Width: s.widthOut = effect.value; break;
        case Action::Arcs:
            s.radius = -1;
            eachArcSegment(
                *effect.arcs, 0, s.turnError, [&](double length, double heading, double after) {
                    double mx = 0, my = length;
                    rotate(heading, mx, my);
                    enclose(s.cx, s.cy, s.radius, s.dx + mx / 2, s.dy + my / 2, length / 2);
                    s.error += stepError(0, length, heading, s.turnError) +
                               roundingOf(s.dx, mx, s.dx + mx) + roundingOf(s.dy, my, s.dy + my);
                    s.dx += mx;
                    s.dy += my;
                    s.turn = after;
                });
            s.radius = std::max(s.radius, 0.0);
            s.reachError = s.error + 4.0 * kRoundoff * s.radius;
            s.draws = s.paintsWithEntryWidth = true;
            break;
        case Action::DivideBase:
            s.baseOut = intern({state.base / double(effect.value), toInt16Clamped(state.base)});
            break;
        case Action::RestoreBase: s.baseOut = intern({double(state.saved), state.saved}); break;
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
    s.placed = s.placed || next.placed;
    s.overflow = s.overflow || next.overflow;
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
    const Action single = effectOf(quint8(next.single)).action;
    if (single == Action::Push && next.length == 1) {
        fold.open.push_back({s.dx, s.dy, s.turn, fold.error, s.turnError});
        s.deepest = std::max(s.deepest, level + 1);
        return;
    }
    if (single == Action::Pop && next.length == 1) {
        if (fold.open.empty()) {
            s.exact = false;
            return;
        }
        const Fold::Saved& saved = fold.open.back();
        s.dx = saved.dx;
        s.dy = saved.dy;
        s.turn = saved.turn;
        s.error = fold.error = saved.error;
        s.turnError = saved.turnError;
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
        // Where its parts fall, from here, and the rounding of the disc that holds both.
        const double reach = std::hypot(next.cx, next.cy) + next.radius;
        s.reachError = std::max(s.reachError, fold.error + next.reachError +
                                                  stepError(reach, reach, s.turn, s.turnError) +
                                                  sumError(s.cx, s.cy));
    }
    s.deepest = std::max(s.deepest, level + next.deepest);
    fold.error += next.error + stepError(next.dx, next.dy, s.turn, s.turnError) +
                  roundingOf(s.dx, mx, s.dx + mx) + roundingOf(s.dy, my, s.dy + my);
    s.error = fold.error;
    s.dx += mx;
    s.dy += my;
    s.turn = addDegrees(s.turn, next.turn, s.turnError);
    s.turnError += next.turnError;
    if (!std::isfinite(s.dx) || !std::isfinite(s.dy) || !std::isfinite(s.cx) ||
        !std::isfinite(s.cy) || !std::isfinite(s.radius))
        s.overflow = true;
}

const Summary* ExpansionEngine::known(quint8 c, int depth, int base) const {
    if (fixed(c)) depth = 0;
    const quint64 key = (quint64(depth) << 40) | (quint64(base) << 8) | c;
    const auto found = m_index.find(key);
    return found == m_index.end() ? nullptr : &m_summaries[found->second];
}

const Summary& ExpansionEngine::keep(quint8 c, int depth, int base, const Summary& s) {
    if (fixed(c)) depth = 0;
    const quint64 key = (quint64(depth) << 40) | (quint64(base) << 8) | c;
    m_summaries.push_back(s);
    m_index.emplace(key, m_summaries.size() - 1);
    return m_summaries.back();
}

Summary ExpansionEngine::folded(Fold& fold) {
    Summary result = fold.s;
    if (!fold.open.empty()) result.exact = false;
    result.single = fold.children == 1 ? fold.onlyChild : 0;
    // Brackets are summed up by their parents; as a whole they are not exact.
    const Action single = effectOf(quint8(result.single)).action;
    if (single == Action::Push || single == Action::Pop) result.exact = false;
    // A balanced expansion has a sound radius even when the fold met no drawing.
    if (!result.exact) result.draws = true;
    return result;
}

const Summary& ExpansionEngine::summary(quint8 c, int depth, int base) {
    if (const Summary* s = known(c, depth, base)) return *s;
    if (depth == 0 || fixed(c)) return keep(c, depth, base, primitive(c, base));
    // Each pending expansion folds its children in order; a child not yet summed up is
    // pushed above it, and folded in once done.
    struct Pending {
        quint8 c;
        int depth;
        int base;
        int next = 0;
        Fold fold;
        std::vector<const Summary*> children;
    };
    std::vector<Pending> pending;
    const auto open = [&](quint8 s, int d, int b) {
        Pending p{s, d, b, 0, Fold(), {}};
        p.fold.s.baseOut = b;
        pending.push_back(std::move(p));
    };
    const auto fold = [&](Pending& p, const Summary& child) {
        combine(p.fold, child);
        if (m_images[p.c].size() <= kKeptChildren) p.children.push_back(&child);
        ++p.next;
    };
    open(c, depth, base);
    while (!pending.empty()) {
        Pending& p = pending.back();
        const QByteArray& image = m_images[p.c];
        if (p.next == image.size()) {
            Summary result = folded(p.fold);
            if (!p.children.empty()) {
                m_children.push_back(std::move(p.children));
                result.children = m_children.back().data();
            }
            const quint8 s = p.c;
            const int d = p.depth, b = p.base;
            pending.pop_back();
            const Summary& kept = keep(s, d, b, result);
            if (!pending.empty()) fold(pending.back(), kept);
            continue;
        }
        const quint8 child = quint8(image[p.next]);
        const int d = p.depth - 1, b = p.fold.s.baseOut;
        if (const Summary* s = known(child, d, b)) {
            fold(p, *s);
        } else if (d == 0 || fixed(child)) {
            fold(p, keep(child, d, b, primitive(child, b)));
        } else {
            open(child, d, b);
        }
    }
    return *known(c, depth, base);
}

Summary ExpansionEngine::summaryOf(char symbol, int depth, double base, qint16 savedBase) {
    return summary(quint8(symbol), depth, intern({base, savedBase}));
}

ExpansionEngine::WalkEnd ExpansionEngine::walkOf(const QByteArray& symbols, const PenState& first,
                                                 bool bySummaries) {
    Walker w;
    w.mode = Walker::Mode::Measure;
    w.base = intern({first.base, first.savedBase});
    w.width = first.width;
    w.lineColor = first.lineColor;
    w.penColor = first.penColor;
    WalkEnd end;
    for (const char c : symbols) {
        const Summary& s = summary(quint8(c), 0, w.base);
        if (bySummaries && s.exact && int(w.stack.size()) + s.deepest <= kStackStates) {
            apply(w, s);
            ++end.summed;
        } else {
            execute(w, quint8(c));
        }
    }
    const BaseState b = m_bases[std::size_t(w.base)];
    end.x = double(m_originX) + w.x;
    end.y = double(m_originY) - (w.y + w.lift);
    end.heading = w.heading;
    end.pen = {b.base, b.saved, w.width, w.lineColor, w.penColor};
    end.saved = int(w.stack.size());
    return end;
}

Place ExpansionEngine::length(int generation) {
    try {
        if (m_bases.empty()) intern({0, 0});
        return summary(m_top, generation, 0).length;
    } catch (const ExpansionRefusal&) {
        return kMaxPlace;
    }
}

quint64 ExpansionEngine::walkCost(quint8 c, int depth, int base) {
    return walkCost(c, depth, base, 0).first;
}

std::pair<quint64, int> ExpansionEngine::walkCost(quint8 c, int depth, int base, int level) {
    // The stack's level after a part taken whole: a bracket moves it as the walk does (a save
    // beyond the last state is dropped, a restore of none does nothing); any other part taken
    // whole saves and restores in balance.
    const auto after = [](quint8 s, int l) {
        const Action action = effectOf(s).action;
        if (action == Action::Push) return std::min(l + 1, kStackStates);
        if (action == Action::Pop) return std::max(l - 1, 0);
        return l;
    };
    // A part summed up whole is one step; any other is itself and its children. Whether it is
    // whole depends on the states already saved when the walk meets it.
    const auto whole = [&](quint8 s, int d, int b, int l) {
        if (d == 0 || fixed(s)) return true;
        const Summary& sum = summary(s, d, b);
        return sum.exact && l + sum.deepest <= kStackStates;
    };
    const auto keyOf = [](quint8 s, int d, int b, int l) {
        return (quint64(d) << 40) | (quint64(l) << 24) | (quint64(b) << 8) | s;
    };
    if (whole(c, depth, base, level)) return {1, after(c, level)};
    if (const auto found = m_costs.find(keyOf(c, depth, base, level)); found != m_costs.end())
        return found->second;
    struct Pending {
        quint8 c;
        int depth;
        int base;   // the children's running length state
        int level;  // and stack level
        int next;
        quint64 total;
        quint64 key;
    };
    std::vector<Pending> pending{{c, depth, base, level, 0, 1, keyOf(c, depth, base, level)}};
    const auto add = [](quint64 a, quint64 b) { return a > ~quint64(0) - b ? ~quint64(0) : a + b; };
    // Counts a child walked, its cost and the level it leaves, into its parent.
    const auto fold = [&](Pending& p, quint64 cost, int levelOut) {
        p.total = add(p.total, cost);
        p.base = summary(quint8(m_images[p.c][p.next]), p.depth - 1, p.base).baseOut;
        p.level = levelOut;
        ++p.next;
    };
    std::pair<quint64, int> result{0, level};
    while (!pending.empty()) {
        Pending& p = pending.back();
        const QByteArray& image = m_images[p.c];
        if (p.next == image.size()) {
            result = {p.total, p.level};
            m_costs.emplace(p.key, result);
            pending.pop_back();
            if (!pending.empty()) fold(pending.back(), result.first, result.second);
            continue;
        }
        const quint8 child = quint8(image[p.next]);
        const int d = p.depth - 1;
        if (whole(child, d, p.base, p.level)) {
            fold(p, 1, after(child, p.level));
        } else if (const auto found = m_costs.find(keyOf(child, d, p.base, p.level));
                   found != m_costs.end()) {
            fold(p, found->second.first, found->second.second);
        } else {
            pending.push_back({child, d, p.base, p.level, 0, 1, keyOf(child, d, p.base, p.level)});
        }
    }
    return result;
}

std::bitset<256> ExpansionEngine::reachable(int generation) const {
    std::bitset<256> held;
    held.set(m_top);
    for (int g = 1; g <= generation; ++g) {
        std::bitset<256> next;
        for (int b = 0; b < 256; ++b)
            if (held.test(std::size_t(b)))
                for (char c : m_images[std::size_t(b)]) next.set(quint8(c));
        if (next == held) break;
        held = next;
    }
    return held;
}

bool ExpansionEngine::usesRandom(int generation) {
    const std::bitset<256> held = reachable(generation);
    for (int c = 0; c < 256; ++c)
        if (held.test(std::size_t(c)) && effectOf(quint8(c)).random()) return true;
    return false;
}

std::optional<ExpansionRefusal> ExpansionEngine::refusal(int generation, const PenState& first,
                                                         quint64 walkLimit,
                                                         const std::atomic<bool>* stop) {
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
        const PenState start = passStart(generation, first, stop);
        if (stop && stop->load()) return std::nullopt;
        const int base = intern({start.base, start.savedBase});
        const quint64 cost = walkCost(m_top, generation, base);
        if (cost > walkLimit)
            return ExpansionRefusal{
                QStringLiteral("%1 of its symbols would have to be walked one by one (\"H\", "
                               "\"h\" or brackets that do not balance inside an expansion)")
                    .arg(cost == ~quint64(0) ? QStringLiteral("more than 10^19")
                                             : QString::number(cost))};
        if (summary(m_top, generation, base).overflow)
            return ExpansionRefusal{
                QStringLiteral("its drawing grows beyond the range of the numbers it is placed "
                               "with")};
    } catch (const ExpansionRefusal& refused) {
        return refused;
    }
    return std::nullopt;
}

std::optional<ExpansionRefusal> ExpansionEngine::viewRefusal(int generation, const PenState& first,
                                                             const ExpansionView& view,
                                                             QSize device) {
    const double reachX = std::abs(view.deviceX) + device.width();
    const double reachY = std::abs(view.deviceY) + device.height();
    if (!(view.scale > 0) || !std::isfinite(view.scale) || !std::isfinite(view.centreX) ||
        !std::isfinite(view.centreY) || !std::isfinite(view.deviceX) ||
        !std::isfinite(view.deviceY) || !std::isfinite(reachX / view.scale) ||
        !std::isfinite(reachY / view.scale))
        return ExpansionRefusal{QStringLiteral("the region's scale or centre is out of range")};
    const double magnitude = std::max(
        {std::abs(view.centreX), std::abs(view.centreY), reachX / view.scale, reachY / view.scale});
    try {
        const PenState start = passStart(generation, first);
        const Summary& top = summary(m_top, generation, intern({start.base, start.savedBase}));
        if (top.overflow)
            return ExpansionRefusal{
                QStringLiteral("its drawing grows beyond the range of the numbers it is placed "
                               "with")};
    } catch (const ExpansionRefusal& refused) {
        return refused;
    }
    // The region's own place and size must be told apart to a pixel. Where the parts fall is
    // checked as they are painted: each carries how far rounding may have moved it.
    const double error = magnitude * std::ldexp(1.0, -52) * 8.0 * view.scale;
    if (!(error < 0.5)) return tooSmallRefusal();
    return std::nullopt;
}

PenState ExpansionEngine::passStart(int generation, const PenState& first,
                                    const std::atomic<bool>* stop) {
    PenState state = first;
    try {
        for (int g = 1; g < generation; ++g) {
            if (stop && stop->load(std::memory_order_relaxed)) break;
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
    } catch (const ExpansionRefusal&) {
        // Too many length states: refusal() tells it; the state stays as far as it came.
    }
    return state;
}

void ExpansionEngine::apply(Walker& w, const Summary& s) {
    double mx = s.dx, my = s.dy;
    rotate(w.heading, mx, my);
    w.error += s.error + stepError(s.dx, s.dy, w.heading, w.turnError) +
               roundingOf(w.x, mx, w.x + mx) + roundingOf(w.y, my, w.y + my);
    w.x += mx;
    w.y += my;
    w.heading = addDegrees(w.heading, s.turn, w.turnError);
    w.turnError += s.turnError;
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
    const qint16 widthAfter = m_figures->draw(effectOf(c).figure, w.width, w.penColor, seed);
    for (const FigureKit::Ellipse& e : m_figures->drawn) {
        const double cx = wx + e.x, cy = wy - e.y;
        if (w.mode == Walker::Mode::Measure) {
            const QPointF axes = ellipseSemiAxes(e.radius, e.aspect);
            w.add(cx - axes.x(), cy - axes.y(), e.width);
            w.add(cx + axes.x(), cy + axes.y(), e.width);
        } else if (!w.quiet()) {
            Canvas& canvas = *w.canvas;
            const double px = w.deviceX(cx), py = w.deviceY(cy);
            const QPointF axes = ellipseSemiAxes(float(double(e.radius) * w.view.scale), e.aspect);
            const double reach = e.width / 2.0 + 2.0;
            w.beforePainting(px - axes.x() - reach, py - axes.y() - reach, px + axes.x() + reach,
                             py + axes.y() + reach, {e.outline.rgb(), e.fillColor.rgb()});
            canvas.setDrawWidth(e.width);
            canvas.setDrawStyle(e.style);
            canvas.setFillStyle(e.fill);
            canvas.setFillColor(e.fillColor);
            canvas.circle(float(px), float(py), float(double(e.radius) * w.view.scale), e.outline,
                          e.aspect);
            canvas.setDrawStyle(DrawStyle::Solid);
            ++w.stats.circles;
        }
    }
    w.width = widthAfter;
}

void ExpansionEngine::execute(Walker& w, quint8 c) {
    const SymbolEffect& effect = effectOf(c);
    auto forward = [&](double length, bool paints) {
        double mx = 0, my = length;
        rotate(w.heading, mx, my);
        const double x2 = w.x + mx, y2 = w.y + my;
        if (paints && w.mode == Walker::Mode::Measure) {
            w.add(w.x, w.y + w.lift, w.width);
            w.add(x2, y2 + w.lift, w.width);
        } else if (paints && !w.quiet()) {
            const double ax = w.deviceX(w.x), ay = w.deviceY(w.y + w.lift);
            const double bx = w.deviceX(x2), by = w.deviceY(y2 + w.lift);
            const double reach = w.width / 2.0 + 2.0;
            const QColor color = PaletteColor(w.lineColor);
            w.beforePainting(std::min(ax, bx) - reach, std::min(ay, by) - reach,
                             std::max(ax, bx) + reach, std::max(ay, by) + reach, {color.rgb()});
            Canvas& canvas = *w.canvas;
            canvas.setDrawWidth(w.width);
            canvas.line(float(ax), float(ay), float(bx), float(by), color);
            ++w.stats.lines;
        }
        w.error += stepError(0, length, w.heading, w.turnError) + roundingOf(w.x, mx, x2) +
                   roundingOf(w.y, my, y2);
        w.x = x2;
        w.y = y2;
    };
    switch (effect.action) {
        case Action::Move:
            if (const auto length = toFloat(m_bases[std::size_t(w.base)].base))
                forward(double(*length), effect.drawing);
            break;
        case Action::Turn:
            if (!std::isnan(m_turn))
                w.heading = addDegrees(w.heading, effect.left ? -m_turn : m_turn, w.turnError);
            break;
        case Action::Push:
            if (int(w.stack.size()) < kStackStates)
                w.stack.push_back({w.x, w.y, w.heading, w.error, w.turnError});
            break;
        case Action::Pop:
            if (!w.stack.empty()) {
                w.x = w.stack.back().x;
                w.y = w.stack.back().y;
                w.heading = w.stack.back().heading;
                w.error = w.stack.back().error;
                w.turnError = w.stack.back().turnError;
                w.stack.pop_back();
            }
            break;
        case Action::Home:
            w.x = w.y = w.heading = w.error = w.turnError = 0;
            w.lift = effect.centred ? kLift : 0.0;
            break;
        case Action::Arcs:
            eachArcSegment(*effect.arcs, w.heading, w.turnError,
                           [&](double length, double, double after) {
                               forward(length, true);
                               w.heading = after;
                           });
            break;
        case Action::Figure:
            if (int(w.stack.size()) < kStackStates) figure(w, c);
            break;
        default: apply(w, primitive(c, w.base)); return;  // apply counted the place
    }
    w.place = addPlace(w.place, 1);
}

bool ExpansionEngine::visit(Walker& w, quint8 c, int depth, bool& descend, const Summary* known) {
    descend = false;
    if (!w.going() || w.place >= w.limit) return false;
    // A single symbol is carried out; one that draws a line or an arc is looked at as any part
    // first, so that under a pixel it sets its pixels as well.
    const bool single = depth == 0 || fixed(c);
    const SymbolEffect& effect = effectOf(c);
    const bool paints =
        effect.action == Action::Figure || (w.mode == Walker::Mode::Draw && effect.paintsLines());
    if (single && !paints) return open(w, c, true, descend);
    ++w.stats.parts;
    if (w.cost() > w.partBudget) {
        w.overBudget = true;
        return false;
    }
    const Summary& s = known ? *known : summary(c, single ? 0 : depth, w.base);
    if (s.length == 0) return true;
    if (!s.exact || int(w.stack.size()) + s.deepest > kStackStates)
        return open(w, c, single, descend);
    const Place end = addPlace(w.place, s.length);
    const bool beforeLimit = end <= w.limit;
    // Wholly before the symbols drawn, or painting nothing: only its net change counts.
    if ((end <= w.from || !s.draws) && beforeLimit) {
        apply(w, s);
        return true;
    }
    // The bound's centre in the world.
    double bx = s.cx, by = s.cy;
    rotate(w.heading, bx, by);
    bx += w.x;
    const double wy = w.y + w.lift + by;
    if (w.mode == Walker::Mode::Measure) return measure(w, c, s, single, bx, wy, descend);
    return paint(w, c, s, single, bx, wy, beforeLimit, descend);
}

bool ExpansionEngine::open(Walker& w, quint8 c, bool single, bool& descend) {
    if (single) {
        ++w.stats.walked;
        execute(w, c);
    } else {
        descend = true;
    }
    return true;
}

bool ExpansionEngine::passOver(Walker& w, const Summary& s, quint64& count) {
    ++count;
    apply(w, s);
    return true;
}

bool ExpansionEngine::measure(Walker& w, quint8 c, const Summary& s, bool single, double bx,
                              double wy, bool& descend) {
    if (w.coarse > 0 && s.radius < w.coarse) {
        // Something painted lies within the radius: the box reaches at least this far.
        w.largest = std::max(w.largest, s.radius);
        w.box.left = std::min(w.box.left, bx + s.radius);
        w.box.right = std::max(w.box.right, bx - s.radius);
        w.box.bottom = std::min(w.box.bottom, wy + s.radius);
        w.box.top = std::max(w.box.top, wy - s.radius);
        return passOver(w, s, w.stats.skipped);
    }
    if (s.radius <= w.tolerance) {
        // Smaller than the tolerance: its disc stands for it.
        w.add(bx - s.radius, wy - s.radius, 1);
        w.add(bx + s.radius, wy + s.radius, 1);
        return passOver(w, s, w.stats.skipped);
    }
    const double r = s.radius + w.tolerance;
    if (bx - r >= w.box.left && bx + r <= w.box.right && wy - r >= w.box.bottom &&
        wy + r <= w.box.top)
        return passOver(w, s, w.stats.skipped);
    // The same part measured before at the same place reaches no farther this time.
    std::uint64_t key = mix(std::uint64_t(reinterpret_cast<std::uintptr_t>(&s)));
    key = mix(key ^ std::bit_cast<std::uint64_t>(std::nearbyint(bx / w.quantum)));
    key = mix(key ^ std::bit_cast<std::uint64_t>(std::nearbyint(wy / w.quantum)));
    key = mix(key ^ std::bit_cast<std::uint64_t>(w.heading));
    if (!w.painted.insert(key | 1, 0)) return passOver(w, s, w.stats.repeats);
    return open(w, c, single, descend);
}

bool ExpansionEngine::paint(Walker& w, quint8 c, const Summary& s, bool single, double bx,
                            double wy, bool beforeLimit, bool& descend) {
    const double px = w.deviceX(bx), py = w.deviceY(wy);
    const double r = s.radius * w.view.scale;
    // How far rounding may have moved the part, or anything it paints, on the device.
    const double centre = std::hypot(s.cx, s.cy);
    const double off = (w.error + s.reachError + stepError(centre, centre, w.heading, w.turnError) +
                        sumError(bx, wy)) *
                       w.view.scale;
    const double nearX = std::clamp(px, 0.0, w.deviceWidth);
    const double nearY = std::clamp(py, 0.0, w.deviceHeight);
    if (std::hypot(px - nearX, py - nearY) > r + kDeviceMargin + off) {
        // Out of sight: passed over; past the last symbol drawn, nothing more is to be seen.
        if (!beforeLimit) return false;
        return passOver(w, s, w.stats.skipped);
    }
    if (!beforeLimit || w.place < w.from) return open(w, c, single, descend);
    if (!(off <= 0.5)) {
        // In sight, but not placed to half a pixel as a whole: its parts are looked at one by
        // one, and a symbol that cannot be ends the drawing.
        if (!single) return open(w, c, single, descend);
        w.imprecise = true;
        return false;
    }
    QRgb rgb = paletteRgb(w.lineColor);
    if (s.paintColor == 2) rgb = paletteRgb(2);
    if (s.paintColor == -2)
        rgb = PaletteColor(
                  int(std::floor(random(w.generation, addPlace(w.place, s.paintColorAt), 'c') *
                                 15.0) +
                      1))
                  .rgb();
    const qint16 pen =
        std::max<qint16>({s.paintsWithEntryWidth ? w.width : qint16(1), s.widestOwn, qint16(1)});
    if (r < 0.5) {
        // Everything it paints lies within half a pixel of here.
        w.dot(px, py, rgb, pen);
        apply(w, s);
        return true;
    }
    if (single && effectOf(c).action == Action::Figure && r < kFigureDisc) {
        // A flower or a leaf a few pixels wide: the disc of pixels it reaches.
        w.dot(px, py, rgb, qint16(std::ceil(2.0 * r)));
        apply(w, s);
        return true;
    }
    const double reach = r + pen / 2.0 + 1.0;
    bool recordIt = false;
    if (r < kSmallPart && !single && paintSmall(w, s, px, py, reach, rgb, pen, recordIt))
        return true;
    w.pendingRecord = recordIt;
    // The same part painted at the same place with the same pen, and nothing of another colour
    // painted where it reaches since; not one whose colours follow its place.
    if (!s.placed) {
        const double hx = std::nearbyint(px * 256.0), hy = std::nearbyint(py * 256.0);
        std::uint64_t key = mix(std::uint64_t(reinterpret_cast<std::uintptr_t>(&s)));
        key = mix(key ^ std::bit_cast<std::uint64_t>(hx));
        key = mix(key ^ std::bit_cast<std::uint64_t>(hy));
        key = mix(key ^ std::bit_cast<std::uint64_t>(w.heading));
        key = mix(key ^ (std::uint64_t(quint16(w.width)) << 16) ^ std::uint64_t(w.lineColor));
        if (const quint64* found = w.painted.find(key | 1)) {
            if (s.paintColor == -1 && w.coverage.onlyColorSince(*found, px - reach, py - reach,
                                                                px + reach, py + reach, rgb)) {
                // Not painted after all: nothing to record either.
                if (recordIt) w.recording.reset();
                w.pendingRecord = false;
                return passOver(w, s, w.stats.repeats);
            }
        }
        if (!single && !recordIt) w.pendingKey = key;
    }
    return open(w, c, single, descend);
}

bool ExpansionEngine::paintSmall(Walker& w, const Summary& s, double px, double py, double reach,
                                 QRgb rgb, qint16 pen, bool& recordIt) {
    // Set as it was set before, or passed over when every pixel it can reach already holds its
    // colour (that of its first painting: a few pixels).
    const double fx = std::floor(px), fy = std::floor(py);
    std::uint64_t key = mix(std::uint64_t(reinterpret_cast<std::uintptr_t>(&s)) ^ 0x5bd1);
    key = mix(key ^ std::uint64_t(std::nearbyint((px - fx) * 8.0)) ^
              (std::uint64_t(std::nearbyint((py - fy) * 8.0)) << 8) ^
              (std::uint64_t(quint16(pen)) << 16));
    key = mix(key ^ std::bit_cast<std::uint64_t>(std::nearbyint(w.heading * 1e6)));
    key |= 1;
    if (const quint64* found = w.stampIndex.find(key)) {
        w.press(w.stamps[std::size_t(*found - 1)], int(fx), int(fy), rgb);
        apply(w, s);
        return true;
    }
    if (w.allHold(px - reach, py - reach, px + reach, py + reach, rgb))
        return passOver(w, s, w.stats.repeats);
    if (!w.recording) {
        w.recording.emplace();
        w.recording->key = key;
        w.recording->x = int(fx);
        w.recording->y = int(fy);
        recordIt = true;
    }
    return false;
}

struct ExpansionEngine::Frame {
    const QByteArray* image;
    const Summary* const* children;  // when known
    int depth;
    int next;
    std::uint64_t key;  // 0, or the key its painting is remembered by once done
    bool recorded;      // its pixels are recorded as a stamp
};

bool ExpansionEngine::walk(Walker& w, quint8 top, int depth) {
    std::vector<Frame> frames;
    return enter(w, frames, top, depth) && walkOn(w, frames);
}

bool ExpansionEngine::enter(Walker& w, std::vector<Frame>& frames, quint8 top, int depth) {
    bool descend = false;
    w.pendingKey = 0;
    if (!visit(w, top, depth, descend)) return false;
    if (descend) {
        const Summary* s = depth == 0 || fixed(top) ? nullptr : known(top, depth, w.base);
        frames.push_back({&m_images[top], s ? s->children : nullptr, depth, 0,
                          std::exchange(w.pendingKey, 0), std::exchange(w.pendingRecord, false)});
    }
    return true;
}

bool ExpansionEngine::walkOn(Walker& w, std::vector<Frame>& frames) {
    bool descend = false;
    while (!frames.empty()) {
        Frame& f = frames.back();
        if (f.next == f.image->size()) {
            if (f.key != 0) w.painted.set(f.key | 1, w.coverage.serial);
            if (f.recorded) w.endRecording();
            frames.pop_back();
            continue;
        }
        const Summary* child = f.children ? f.children[f.next] : nullptr;
        const quint8 c = quint8((*f.image)[f.next]);
        const int d = f.depth - 1;
        const int base = w.base;
        // A symbol the walk stops at is left for the walk that goes on from here.
        if (!visit(w, c, d, descend, child)) return false;
        ++f.next;
        if (descend) {
            // Its children start from the length state it started from.
            const Summary* const* children =
                child ? child->children
                      : (d == 0 || fixed(c)  ? nullptr
                         : known(c, d, base) ? known(c, d, base)->children
                                             : nullptr);
            frames.push_back({&m_images[c], children, d, 0, std::exchange(w.pendingKey, 0),
                              std::exchange(w.pendingRecord, false)});
        }
    }
    return true;
}

namespace {

// The work a walk of `generation` over `pixels` pixels may do, counted in parts looked at: the
// pixels times the depth, and never less than a small picture's.
quint64 partBudget(double pixels, int generation) {
    const double parts = std::max(pixels, 65536.0) * double(std::max(generation, 0) + 1);
    return parts < 1.8e19 ? quint64(parts) : std::numeric_limits<quint64>::max();
}

ExpansionRefusal overlapRefusal(quint64 budget) {
    return {QStringLiteral("its parts overlap so densely that drawing them would cost more "
                           "than the pixels shown times the depth (%L1 parts)")
                .arg(budget)};
}

// A measure looks at no more parts than drawing a picture of this many pixels may.
constexpr double kMeasurePixels = 512.0 * 512.0;

// A pass of at most this many symbols is never refused for its work: it costs no more than
// walking its string, as the window does.
constexpr Place kShortPass = Place(1) << 24;

}  // namespace

ExpansionEngine::Extent ExpansionEngine::extent(int generation, const PenState& first,
                                                double tolerance, const std::atomic<bool>* stop) {
    try {
        const PenState start = passStart(generation, first, stop);
        const int base = intern({start.base, start.savedBase});
        const Summary& whole = summary(m_top, generation, base);
        // A walker that measures, from the pass's start.
        const auto measuring = [&] {
            Walker v;
            v.mode = Walker::Mode::Measure;
            v.stop = stop;
            v.generation = generation;
            v.base = base;
            v.width = start.width;
            v.lineColor = start.lineColor;
            v.penColor = start.penColor;
            if (whole.length > kShortPass) v.partBudget = partBudget(kMeasurePixels, generation);
            return v;
        };
        Walker w = measuring();
        const auto overBudget = [&](const Walker& walker) {
            Extent refused;
            if (walker.overBudget) refused.refused = overlapRefusal(walker.partBudget);
            return refused;
        };
        // A first walk narrows the box from inside with expansions of a 32nd of the drawing;
        // the second one then expands only what reaches beyond it.
        // (The size of the drawing is first taken from the largest expansion met on top.)
        Walker top = measuring();
        top.coarse = std::numeric_limits<double>::infinity();
        if (!walk(top, m_top, generation)) return overBudget(top);
        w.tolerance = tolerance * top.largest;
        w.quantum = std::max(w.tolerance, top.largest * 1e-12);
        if (!(w.quantum > 0) || !std::isfinite(w.quantum)) w.quantum = 1;
        Walker coarse = measuring();
        coarse.tolerance = w.tolerance;
        coarse.quantum = w.quantum;
        coarse.coarse = top.largest / 32.0;
        if (coarse.coarse > 0 && !walk(coarse, m_top, generation)) return overBudget(coarse);
        w.box = coarse.box;
        w.box.empty = true;
        if (!walk(w, m_top, generation)) return overBudget(w);
        w.box.empty = w.box.left > w.box.right || w.box.bottom > w.box.top;
        if (!w.box.empty)
            w.box.widest = std::max<qint16>(
                {whole.paintsWithEntryWidth ? start.width : qint16(1), whole.widestOwn, qint16(1)});
        return w.box;
    } catch (const ExpansionRefusal&) {
        return {};
    }
}

struct ExpansionEngine::Drawing::State {
    Walker w;
    std::vector<Frame> frames;
    bool entered = false;
    bool done = false;
};

ExpansionEngine::Drawing::Drawing(ExpansionEngine& engine, int generation, const PenState& first,
                                  const ExpansionView& view, Canvas& canvas,
                                  const ExpansionControl& control)
    : m_engine(engine), m_canvas(canvas), m_state(std::make_unique<State>()) {
    Walker& w = m_state->w;
    w.mode = Walker::Mode::Draw;
    w.generation = generation;
    w.canvas = &canvas;
    w.stop = control.stop;
    w.from = control.from;
    w.progress = control.progress;
    w.view = view;
    w.deviceWidth = canvas.innerSize().width();
    w.deviceHeight = canvas.innerSize().height();
    try {
        const PenState start = engine.passStart(generation, first, control.stop);
        w.base = engine.intern({start.base, start.savedBase});
        w.width = start.width;
        w.lineColor = start.lineColor;
        w.penColor = start.penColor;
        m_length = engine.summary(engine.m_top, generation, w.base).length;
        if (m_length > kShortPass)
            w.partBudget = partBudget(w.deviceWidth * w.deviceHeight, generation);
    } catch (const ExpansionRefusal&) {
        // Too many length states: refusal() tells it; nothing is drawn.
        m_state->done = true;
    }
    w.coverage.start(canvas.innerSize().width(), canvas.innerSize().height());
}

ExpansionEngine::Drawing::~Drawing() = default;

bool ExpansionEngine::Drawing::finished() const {
    return m_state->done;
}

ExpansionEngine::Stats ExpansionEngine::Drawing::advance(Place symbols) {
    State& state = *m_state;
    Walker& w = state.w;
    if (state.done || w.overBudget || w.imprecise) return w.stats;
    w.limit = symbols;
    const Place last = std::min(m_length, symbols);
    w.total = last > w.from ? double(last - w.from) : 1.0;
    w.told = std::chrono::steady_clock::now();
    m_canvas.setDrawMode(DrawMode::CopyPen);
    m_canvas.setDrawStyle(DrawStyle::Solid);
    try {
        if (!state.entered) {
            if (m_engine.enter(w, state.frames, m_engine.m_top, w.generation)) state.entered = true;
        }
        if (state.entered && m_engine.walkOn(w, state.frames)) state.done = true;
    } catch (const ExpansionRefusal&) {
        // Too many length states: refusal() tells it; the drawing stays as far as it came.
        state.done = true;
    }
    w.coverage.flush(m_canvas);
    if (w.overBudget) w.stats.refused = overlapRefusal(w.partBudget);
    if (w.imprecise) w.stats.refused = tooSmallRefusal();
    return w.stats;
}

ExpansionEngine::Stats ExpansionEngine::draw(int generation, const PenState& first,
                                             const ExpansionView& view, Canvas& canvas,
                                             const ExpansionControl& control) {
    Drawing drawing(*this, generation, first, view, canvas, control);
    return drawing.advance(control.symbols);
}

Place ExpansionEngine::partStart(int generation, const PenState& first, Place target,
                                 double radius) {
    try {
        const PenState start = passStart(generation, first);
        int base = intern({start.base, start.savedBase});
        quint8 c = m_top;
        int depth = generation;
        Place place = 0;
        // Down the parts that hold the target, each a few symbols wide at most.
        while (depth > 0 && !fixed(c)) {
            bool inside = false;
            for (const char child : m_images[c]) {
                const Summary& s = summary(quint8(child), depth - 1, base);
                if (target < addPlace(place, s.length)) {
                    if (s.exact && s.radius < radius) return place;
                    c = quint8(child);
                    --depth;
                    inside = true;
                    break;
                }
                place = addPlace(place, s.length);
                base = s.baseOut;
            }
            if (!inside) break;
        }
        return place;
    } catch (const ExpansionRefusal&) {
        return target;
    }
}

ExpansionEngine::Stats ExpansionEngine::drawShared(
    int generation, const PenState& first, const ExpansionView& view, Canvas& canvas, int helpers,
    const std::function<std::unique_ptr<ExpansionEngine>()>& another,
    const ExpansionControl& control) {
    // A share walks a few thousand parts at least, or a helper would cost more than it saves.
    constexpr Place kLeastShare = Place(1) << 12;
    const Place from = control.from;
    const Place end = std::min(length(generation), control.symbols);
    const Place span = end > from ? end - from : 0;
    const int shares = int(std::min<Place>(Place(std::max(helpers, 0)) + 1, span / kLeastShare));
    if (shares <= 1) return draw(generation, first, view, canvas, control);
    // Each share begins where a part begins, so that no part small enough to be painted whole
    // (as a dot, a stamp or a few pixels) is split between two shares.
    const double whole = 2.0 * kSmallPart / view.scale;
    const auto bound = [&](int share) {
        if (share == shares) return end;
        const Place near =
            partStart(generation, first, from + span / Place(shares) * Place(share), whole);
        return std::clamp(near, from, end);
    };
    // A colour no pen paints: the palette's sixteen are made of 0, 128, 192 and 255.
    constexpr QRgb kKey = 0xFF010203;
    struct Helper {
        Canvas layer;
        ExpansionControl part;
        Stats stats;
        std::thread thread;
        explicit Helper(QSize size) : layer(size) {}
        ~Helper() {
            if (thread.joinable()) thread.join();
        }
    };
    const auto work = [&another, generation, first, view](Helper& h) {
        try {
            h.stats = another()->draw(generation, first, view, h.layer, h.part);
        } catch (const ExpansionRefusal& refused) {
            h.stats.refused = refused;
        } catch (const std::exception& e) {
            h.stats.refused = ExpansionRefusal{QString::fromLocal8Bit(e.what())};
        }
    };
    std::vector<std::unique_ptr<Helper>> aside;
    for (int share = 1; share < shares; ++share) {
        auto helper = std::make_unique<Helper>(canvas.outerSize());
        Helper* h = helper.get();
        h->layer.setBackgroundColor(QColor::fromRgb(kKey));
        h->layer.clear();
        h->part.stop = control.stop;
        h->part.from = bound(share);
        h->part.symbols = bound(share + 1);
        aside.push_back(std::move(helper));
        try {
            h->thread = std::thread([&work, h] { work(*h); });
        } catch (const std::system_error&) {
            // No thread to be had: this share is painted here, after the first.
        }
    }
    ExpansionControl own = control;
    own.symbols = bound(1);
    Stats stats = draw(generation, first, view, canvas, own);
    for (const auto& h : aside) {
        if (h->thread.joinable())
            h->thread.join();
        else
            work(*h);
    }
    for (const auto& h : aside) {
        if (!stats.refused) canvas.layOver(h->layer.image(), kKey);
        const Stats& s = h->stats;
        stats.lines += s.lines;
        stats.dots += s.dots;
        stats.circles += s.circles;
        stats.skipped += s.skipped;
        stats.walked += s.walked;
        stats.repeats += s.repeats;
        stats.pixels += s.pixels;
        stats.parts += s.parts;
        if (!stats.refused) stats.refused = s.refused;
    }
    return stats;
}

}  // namespace ortix
