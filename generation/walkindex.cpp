// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "generation/walkindex.h"

#include "generation/lsystem.h"
#include "turtle/interpreter.h"
#include "turtle/turtlestate.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <ranges>

namespace ortix {

namespace {

constexpr int kParts = 4;
constexpr qsizetype kPart = WalkIndex::kStretch / kParts;

// The box of a part of a stretch, in floats as the canvas's coordinates are.
using Box = BasicExtent<float>;

// The capacity `v` takes for `extra` more elements: it grows by an eighth at a time, so that the
// index's memory stays close to what it holds.
template <typename V>
std::size_t capacityFor(const V& v, std::size_t extra) {
    if (v.size() + extra <= v.capacity()) return v.capacity();
    return std::max(v.size() + extra, v.size() + v.size() / 8 + 4);
}

// Bytes that making room for `extra` more elements adds.
template <typename V>
qint64 growthBytes(const V& v, std::size_t extra) {
    return qint64((capacityFor(v, extra) - v.capacity()) * sizeof(v[0]));
}

template <typename V>
void makeRoom(V& v, std::size_t extra) {
    v.reserve(capacityFor(v, extra));
}

// An array that only grows at its end, whose copies share its elements: a copy (a snapshot of
// the index, taken while the pass goes on) costs one element whatever the length, since the
// index only ever changes the last element it holds and adds after it. A copy keeps the last
// element as it was, reads the others where the array holds them, and keeps that memory while
// it lives, even once the array moved to a larger one or was emptied. A copy is never changed.
template <typename T>
class SharedArray {
public:
    SharedArray() = default;
    SharedArray(const SharedArray& other)
        : m_memory(other.m_memory), m_data(other.m_data), m_size(other.m_size) {
        if (m_size > 0) m_last = std::make_shared<const T>(other[m_size - 1]);
    }
    SharedArray(SharedArray&& other) noexcept { swap(other); }
    SharedArray& operator=(SharedArray other) noexcept {
        swap(other);
        return *this;
    }
    void swap(SharedArray& other) noexcept {
        std::swap(m_memory, other.m_memory);
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_last, other.m_last);
    }

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    std::size_t capacity() const { return m_memory ? m_memory->capacity() : 0; }
    const T& operator[](std::size_t i) const {
        return m_last && i + 1 == m_size ? *m_last : m_data[i];
    }
    T& operator[](std::size_t i) { return m_data[i]; }
    const T& front() const { return (*this)[0]; }
    const T& back() const { return (*this)[m_size - 1]; }
    T& back() { return m_data[m_size - 1]; }
    // The elements in order, the last as the array holds it (a copy's own last one aside).
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_size; }

    void reserve(std::size_t capacity) {
        if (capacity <= this->capacity()) return;
        auto memory = std::make_shared<std::vector<T>>();
        memory->reserve(capacity);
        memory->insert(memory->end(), m_data, m_data + m_size);
        m_memory = std::move(memory);
        m_data = m_memory->data();
    }
    void push_back(const T& value) {
        if (m_size == capacity()) reserve(std::max<std::size_t>(4, 2 * m_size));
        m_memory->push_back(value);
        ++m_size;
    }
    void emplace_back() { push_back(T()); }
    // Adds first..last at the end (`at` is end()).
    template <typename It>
    void insert(const T* at, It first, It last) {
        Q_ASSERT(at == end());
        Q_UNUSED(at);
        if (first == last) return;
        reserve(m_size + std::size_t(std::distance(first, last)));
        m_memory->insert(m_memory->end(), first, last);
        m_size = m_memory->size();
    }
    // Empties the array, its memory left to the copies that share it.
    void clear() { *this = SharedArray(); }
    void shrink_to_fit() {}

private:
    std::shared_ptr<std::vector<T>> m_memory;
    T* m_data = nullptr;
    std::size_t m_size = 0;
    std::shared_ptr<const T> m_last;  // a copy's own last element
};

// Where a stretch starts: everything a walk from there reads, packed, since the index keeps one
// every thousand symbols or so. The stack's saved states are kept apart, in one array for the
// whole index.
struct Checkpoint {
    qsizetype position = 0;
    TurtleState state;
    bool followsClock = true;
    std::uint32_t seed = 0;
    quint32 stackAt = 0;  // the first saved value in Data::stack
    // The random source's latest state in Data::states at or before the checkpoint, of its seed
    // and reseeds; kNoState for none.
    static constexpr quint32 kNoState = ~quint32(0);
    quint32 stateAt = kNoState;
    std::uint64_t draws = 0, reseeds = 0;
    // Where in the box of what the stretch drew (kept apart, in Data::runs) each part of kPart
    // symbols from its start drew (the last part holds the rest of the stretch), in two boxes:
    // what came before the part's longest jump between one shape and the next (a "]" back from
    // the tip of a long branch) and what came after it. Left, top, right and bottom in 255ths
    // of the stretch's box, rounded outwards; left above right for a box of nothing.
    std::array<std::array<quint8, 4>, 2 * kParts> parts{};

    RandomPlace random() const { return {seed, draws, reseeds, followsClock}; }
    // Numbers drawn since the state a restore starts from.
    template <typename States>
    std::uint64_t drawsSince(const States& states) const {
        return stateAt == kNoState ? draws : draws - states[stateAt].place.draws;
    }
    // The last part with a box that reaches the sight, or -1; `box` is the stretch's.
    int lastPartReaching(const Box& box, const Sight& sight) const {
        // The sight's edges, grown by the pen, in 255ths of the stretch's box, with a 255th
        // to spare on each side for the rounding.
        const double g = sight.grow(box.widest);
        const auto window = [g](double lo, double hi, float from, float to) {
            const double range = double(to) - from;
            constexpr double all = std::numeric_limits<double>::infinity();
            if (!(range > 0)) return std::pair(-all, all);
            return std::pair((lo - g - from) / range * 255.0 - 1.0,
                             (hi + g - from) / range * 255.0 + 1.0);
        };
        const auto [x0, x1] = window(sight.left(), sight.right(), box.left, box.right);
        const auto [y0, y1] = window(sight.top(), sight.bottom(), box.top, box.bottom);
        for (int i = 2 * kParts - 1; i >= 0; --i) {
            const auto& p = parts[std::size_t(i)];
            if (p[0] <= p[2] && p[2] >= x0 && p[0] <= x1 && p[3] >= y0 && p[1] <= y1) return i / 2;
        }
        return -1;
    }
    // Keeps the parts' boxes, found while the stretch was drawn, within the stretch's box.
    void setParts(const Box& box, const std::array<Box, 2 * kParts>& found) {
        for (std::size_t q = 0; q < found.size(); ++q) {
            const Box& f = found[q];
            if (f.left > f.right) {
                parts[q] = {255, 255, 0, 0};
                continue;
            }
            const auto scaled = [](double v, float lo, float hi, bool up) {
                const double range = double(hi) - lo;
                if (!(range > 0)) return up ? 255 : 0;
                const double t = (v - lo) / range * 255.0;
                return std::clamp(int(up ? std::ceil(t) : std::floor(t)), 0, 255);
            };
            parts[q] = {quint8(scaled(f.left, box.left, box.right, false)),
                        quint8(scaled(f.top, box.top, box.bottom, false)),
                        quint8(scaled(f.right, box.left, box.right, true)),
                        quint8(scaled(f.bottom, box.top, box.bottom, true))};
        }
    }
};

// An angle or base typed while the pass ran: it holds from `position` on.
struct Edit {
    qsizetype position;
    Field field;
    double value;
};

}  // namespace

struct WalkIndex::Data {
    QByteArray string;
    QSize canvasSize;
    SharedArray<Checkpoint> checkpoints;
    SharedArray<float> stack;
    std::vector<Edit> edits;
    // The clock's seeds, each with the count of reseeds at which it was first taken.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> seeds;
    // The random source's states, one after at least WalkIndex::kRandomStride numbers drawn
    // since the last (or since the seed), at a checkpoint, while the index's bound allows.
    SharedArray<RandomState> states;
    qsizetype end = 0;
    // The boxes of what each stretch drew, and each run of kRun[1] and of kRun[2] stretches, kept
    // apart from the checkpoints: a painting looks through them in few cache lines, and passes
    // over the runs that miss its area without looking at their stretches.
    static constexpr std::array<std::size_t, 3> kRun = {1, 8, 64};
    std::array<SharedArray<Box>, 3> runs;
    const SharedArray<Box>& boxes() const { return runs[0]; }

    // The first stretch from k on in runs that reach the sight.
    std::size_t skipRuns(std::size_t k, const Sight& sight) const {
        for (std::size_t r = kRun.size() - 1; k < checkpoints.size() && r > 0;) {
            if (runs[r][k / kRun[r]].reaches(sight)) {
                --r;
                continue;
            }
            k = (k / kRun[r] + 1) * kRun[r];
            r = kRun.size() - 1;
        }
        return k;
    }

    // The parts of the last stretch while it is drawn. Their boxes are folded into the runs'
    // last boxes at the end of every step of the pass, not at every shape.
    struct OpenPart {
        Box before, after;
        bool drawn = false;
        float lastX = 0, lastY = 0;  // where the last shape ended
        double longest = 0;          // the longest jump between two shapes
        double longestSquared = 0;   // longest * longest, less a little, to pass over hypot()
    };
    std::array<OpenPart, kParts> openParts;

    // A shape from (x1, y1) to (x2, y2) with its extent, drawn in part q of the last stretch.
    void addShape(int q, float x1, float y1, float x2, float y2, const Extent& e) {
        OpenPart& p = openParts[std::size_t(q)];
        if (p.drawn) {
            // Most shapes start where the last ended; a jump that is surely not the longest
            // skips the exact length.
            const double dx = double(x1) - p.lastX, dy = double(y1) - p.lastY;
            if (!(dx * dx + dy * dy <= p.longestSquared)) {
                const double jump = std::hypot(dx, dy);
                if (jump > p.longest) {
                    p.before.add(p.after);
                    p.after = Box();
                    p.longest = jump;
                    p.longestSquared = jump * jump * (1 - 1e-9);
                }
            }
        }
        (p.longest > 0 ? p.after : p.before).add(e);
        p.drawn = true;
        p.lastX = x2;
        p.lastY = y2;
    }
    // Brings the runs' last boxes up to what the open parts hold (a box added again changes
    // nothing).
    void foldOpenParts() {
        for (const OpenPart& p : openParts) {
            for (auto& run : runs) {
                run.back().add(p.before);
                run.back().add(p.after);
            }
        }
    }
    std::array<Box, 2 * kParts> openBoxes() const {
        std::array<Box, 2 * kParts> boxes;
        for (std::size_t q = 0; q < openParts.size(); ++q) {
            boxes[2 * q] = openParts[q].before;
            boxes[2 * q + 1] = openParts[q].after;
        }
        return boxes;
    }

    qsizetype stretchEnd(std::size_t k) const {
        return k + 1 < checkpoints.size() ? checkpoints[k + 1].position : end;
    }
    // Where a walk of stretch k that paints all that reaches the sight may stop: the end of its
    // last part that reaches it; its start when none does.
    qsizetype reachEnd(std::size_t k, const Sight& sight) const {
        const Checkpoint& c = checkpoints[k];
        if (!boxes()[k].reaches(sight)) return c.position;
        int q = kParts - 1;
        if (k + 1 < checkpoints.size()) {
            q = c.lastPartReaching(boxes()[k], sight);
        } else {
            while (q >= 0 && !openParts[std::size_t(q)].before.reaches(sight) &&
                   !openParts[std::size_t(q)].after.reaches(sight))
                --q;
        }
        if (q < 0) return c.position;
        return q + 1 < kParts ? std::min(stretchEnd(k), c.position + (q + 1) * kPart)
                              : stretchEnd(k);
    }

    // The stretches from `first` on that reach the sight, in order, each with the symbols a walk
    // of it takes.
    WalkIndex::Route route(const Sight& sight, std::size_t first = 0) const {
        WalkIndex::Route r;
        for (std::size_t k = skipRuns(first, sight); k < checkpoints.size();
             k = skipRuns(k + 1, sight)) {
            const qsizetype walked = reachEnd(k, sight) - checkpoints[k].position;
            if (walked <= 0) continue;
            r.stretches.push_back({k, walked});
            r.symbols += walked;
        }
        return r;
    }
};

namespace {

std::atomic<std::uint64_t> g_restores{0}, g_drawsReplayed{0};

// Points checkpoint c at the random source's latest state, and keeps a new one when the numbers
// drawn since have reached the stride and the index's bound (twice its bytes within the
// symbols walked) allows it; the first state of a drawing is kept in any case, so that a source
// that drew long before the pass is not drawn again from its seed.
void keepRandomState(WalkIndex::Data& d, Checkpoint& c, const RandomSource& source,
                     qint64 indexBytes, qsizetype walked) {
    if (!d.states.empty()) {
        const RandomPlace& last = d.states.back().place;
        if (last.seed == c.seed && last.reseeds == c.reseeds && last.draws <= c.draws)
            c.stateAt = quint32(d.states.size() - 1);
    }
    if (c.drawsSince(d.states) < WalkIndex::kRandomStride) return;
    const auto* clock = dynamic_cast<const ClockRandomSource*>(&source);
    const auto stateBytes = qint64(sizeof(RandomState));
    if (!clock || (!d.states.empty() && 2 * (indexBytes + stateBytes) > walked)) return;
    d.states.push_back(clock->state());
    c.stateAt = quint32(d.states.size() - 1);
}

// The random source of a private walk: the live source's numbers again, the clock's seeds
// taken from the index.
class ReplayRandom final : public ClockRandomSource {
public:
    explicit ReplayRandom(const WalkIndex::Data& data) : m_data(data) {}

    // Most stretches draw no random number: the engine is put in place only when one asks.
    void restore(const RandomPlace& place, const RandomState* from) {
        m_pending = place;
        m_from = from;
    }
    float next() override {
        settle();
        return ClockRandomSource::next();
    }
    void reseedFromTimeOfDay() override {
        settle();
        if (!m_followsClock) return;
        const auto& seeds = m_data.seeds;
        const std::uint64_t count = m_reseeds + 1;
        auto after =
            std::upper_bound(seeds.begin(), seeds.end(), count,
                             [](std::uint64_t c, const std::pair<std::uint64_t, std::uint32_t>& s) {
                                 return c < s.first;
                             });
        reseed(after == seeds.begin() ? m_seed : std::prev(after)->second);
        m_reseeds = count;
    }

private:
    void settle() {
        if (!m_pending) return;
        const std::uint64_t drawn = ClockRandomSource::restore(*m_pending, m_from);
        g_restores.fetch_add(1, std::memory_order_relaxed);
        g_drawsReplayed.fetch_add(drawn, std::memory_order_relaxed);
        m_followsClock = m_pending->followsClock;
        m_pending.reset();
    }

    const WalkIndex::Data& m_data;
    bool m_followsClock = true;
    std::optional<RandomPlace> m_pending;
    const RandomState* m_from = nullptr;
};

// A turtle of its own that walks stretches of the index and paints what they draw.
class Walker {
public:
    Walker(const WalkIndex::Data& data, QPainter& painter, const Placement& placement, QSize area)
        : m_data(data),
          m_canvas(data.canvasSize),
          m_painter(painter, placement, area),
          m_turtle(m_canvas, m_sprite),
          m_random(data),
          m_figures(m_turtle, m_canvas, m_random),
          m_interpreter(m_turtle, m_stack, m_figures, m_random, m_base, m_angle) {
        m_sprite.anchorOnly = true;
        m_canvas.setDrawsItself(false);
        m_canvas.setObserver(&m_painter);
    }

    // The pixels painted so far may have touched.
    QRect touched() const { return m_painter.touched(); }

    // Walks from checkpoint k to `to`, painting from `from` on; a walk that ended where the
    // checkpoint stands goes on without taking it.
    void walk(std::size_t k, qsizetype from, qsizetype to) {
        const Checkpoint& c = m_data.checkpoints[k];
        if (m_at != c.position) restore(c);
        const char* const string = m_data.string.constData();
        qsizetype i = m_at;
        while (i < to) {
            while (m_edit < m_data.edits.size() && m_data.edits[m_edit].position <= i) {
                const Edit& e = m_data.edits[m_edit++];
                (e.field == Field::Angle ? m_angle : m_base) = e.value;
            }
            qsizetype stop = to;
            if (m_edit < m_data.edits.size()) stop = std::min(stop, m_data.edits[m_edit].position);
            if (i < from) stop = std::min(stop, from);
            m_painter.painting = i >= from;
            for (; i < stop; ++i) m_interpreter.ExecuteSymbol(string[i]);
        }
        m_at = i;
    }

private:
    void restore(const Checkpoint& c) {
        const auto saved = std::size_t(std::max(0, c.state.stackTop - TurtleStack::kEmpty));
        c.state.restore(m_turtle, m_stack, m_base, m_angle,
                        std::span(m_data.stack).subspan(c.stackAt, saved));
        m_random.restore(c.random(),
                         c.stateAt == Checkpoint::kNoState ? nullptr : &m_data.states[c.stateAt]);
        m_edit = std::size_t(
            std::lower_bound(m_data.edits.begin(), m_data.edits.end(), c.position,
                             [](const Edit& e, qsizetype p) { return e.position < p; }) -
            m_data.edits.begin());
        m_at = c.position;
    }

    const WalkIndex::Data& m_data;
    Canvas m_canvas;
    PlacedPainter m_painter;
    Sprite m_sprite;
    Turtle m_turtle;
    TurtleStack m_stack;
    ReplayRandom m_random;
    Figures m_figures;
    double m_base = 0;
    double m_angle = 0;
    Interpreter m_interpreter;
    std::size_t m_edit = 0;
    qsizetype m_at = -1;
};

// Paints what the symbols from..to drew, walking the stretches that reach the area.
void paintData(const WalkIndex::Data& data, QPainter& painter, const Placement& placement,
               QSize area, qsizetype from, qsizetype to) {
    if (data.checkpoints.empty()) return;
    to = to < 0 ? data.end : std::min(to, data.end);
    if (from >= to) return;
    std::optional<Walker> walker;
    // The first stretch that ends after `from`.
    // (Read through operator[], which gives a snapshot its own last checkpoint.)
    const std::size_t after = *std::ranges::partition_point(
        std::views::iota(std::size_t(0), data.checkpoints.size()),
        [&](std::size_t k) { return data.checkpoints[k].position <= from; });
    const std::size_t first = after == 0 ? 0 : after - 1;
    for (const auto& s : data.route(Sight(placement, area), first).stretches) {
        const qsizetype start = data.checkpoints[s.stretch].position;
        if (start >= to) break;
        const qsizetype last = start + s.symbols;
        if (last <= from) continue;
        if (!walker) walker.emplace(data, painter, placement, area);
        walker->walk(s.stretch, from, std::min(last, to));
    }
}

// Paints the stretches of a route, each as far as the route walks it; stops early once `stop`
// holds. Gives the area's pixels it may have touched.
QRect paintRoute(const WalkIndex::Data& data, QPainter& painter, const Placement& placement,
                 QSize area, const WalkIndex::Route::Stretch* begin,
                 const WalkIndex::Route::Stretch* end, const std::function<bool()>& stop) {
    std::optional<Walker> walker;
    for (const auto* s = begin; s != end && !stop(); ++s) {
        if (!walker) walker.emplace(data, painter, placement, area);
        walker->walk(s->stretch, 0, data.checkpoints[s->stretch].position + s->symbols);
    }
    return walker ? walker->touched() : QRect();
}

// The pixels of `image` (whose memory starts at `bits`) within `rect`, as an image of their own
// over the same memory, at one pixel a pixel.
template <typename Bits>
QImage window(const QImage& image, Bits* bits, const QRect& rect) {
    return QImage(bits + qsizetype(rect.y()) * image.bytesPerLine() +
                      qsizetype(rect.x()) * (image.depth() / 8),
                  rect.width(), rect.height(), image.bytesPerLine(), image.format());
}

// The threads that help paint the frames, shared by every painting: a painting's helpers take
// what is left of its shares, so a painting never waits on a helper that has not started.
QThreadPool& helperPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        return p;
    }();
    return *pool;
}

// The pixels of `image` that the stretches begin..end may paint: their boxes, placed and grown
// by their widest pen.
QRect shareBox(const WalkIndex::Data& data, const QImage& image, const Placement& placement,
               const WalkIndex::Route::Stretch* begin, const WalkIndex::Route::Stretch* end) {
    Box box;
    for (const auto* s = begin; s != end; ++s) box.add(data.boxes()[s->stretch]);
    if (box.left > box.right) return QRect();
    const double dpr = image.devicePixelRatio();
    const double pen = 2.0 * std::max<int>(box.widest, 1) + 3.0;
    const auto device = [&](double v, double centre, double at, double grow) {
        return ((v - centre) * placement.scale + at + grow) * dpr;
    };
    const double left = device(box.left, placement.cx, placement.ix, -pen);
    const double top = device(box.top, placement.cy, placement.iy, -pen);
    const double right = device(box.right, placement.cx, placement.ix, pen);
    const double bottom = device(box.bottom, placement.cy, placement.iy, pen);
    const double limit = 1e9;
    const auto edge = [limit](double v) { return int(std::clamp(v, -limit, limit)); };
    return QRect(QPoint(edge(std::floor(left)), edge(std::floor(top))),
                 QPoint(edge(std::ceil(right)), edge(std::ceil(bottom)))) &
           image.rect();
}

// What the shares of a painting hold in common with its helpers: the next share to take, and
// how many are done. A helper that starts once every share is taken leaves at once.
struct ShareBoard {
    std::atomic<std::size_t> next{1};
    std::mutex mutex;
    std::condition_variable doneChanged;
    std::size_t done = 0;
};

// How a route is shared out: where each share's stretches start (and where the last ends), and
// the pixels that each share past the first may paint, its layer's.
struct SharePlan {
    std::vector<std::size_t> bounds;
    std::vector<QRect> boxes;

    std::size_t count() const { return boxes.size(); }
};

// Shares of about equal walks, each a run of whole stretches: as many as the walk needs (four
// stretches each) and the threads allow, fewer while their layers would take more than the
// bytes allowed.
SharePlan planShares(const WalkIndex::Data& data, const QImage& image, const Placement& placement,
                     const WalkIndex::Route& route, const WalkIndex::Sharing& sharing) {
    const auto& stretches = route.stretches;
    auto shares = std::size_t(std::clamp<qsizetype>(route.symbols / (4 * WalkIndex::kStretch), 1,
                                                    std::max(sharing.threads, 1)));
    SharePlan plan;
    for (;; --shares) {
        plan.bounds.assign(1, 0);
        qsizetype sum = 0;
        for (std::size_t i = 0; i < stretches.size() && plan.bounds.size() < shares; ++i) {
            sum += stretches[i].symbols;
            if (sum * qsizetype(shares) >= route.symbols * qsizetype(plan.bounds.size()))
                plan.bounds.push_back(i + 1);
        }
        plan.bounds.push_back(stretches.size());
        plan.boxes.assign(plan.bounds.size() - 1, QRect());
        qint64 bytes = 0;
        for (std::size_t t = 1; t < plan.count(); ++t) {
            plan.boxes[t] = shareBox(data, image, placement, stretches.data() + plan.bounds[t],
                                     stretches.data() + plan.bounds[t + 1]);
            bytes += qint64(plan.boxes[t].width()) * plan.boxes[t].height() * 4;
        }
        if (shares <= 1 || bytes <= sharing.bytes) return plan;
    }
}

// Runs paintShare(t) for every share t: the first on this thread, the others on whichever of
// this thread and the pool's helpers takes them first; returns once every share is painted.
void runShares(std::size_t count, const std::function<void(std::size_t)>& paintShare) {
    const auto board = std::make_shared<ShareBoard>();
    const auto takeShares = [board, count, &paintShare] {
        for (std::size_t t; (t = board->next.fetch_add(1)) < count;) {
            paintShare(t);
            std::lock_guard lock(board->mutex);
            ++board->done;
            board->doneChanged.notify_all();
        }
    };
    for (std::size_t t = 1; t < count; ++t) helperPool().start(takeShares);
    paintShare(0);
    takeShares();
    std::unique_lock lock(board->mutex);
    board->doneChanged.wait(lock, [&] { return board->done + 1 == count; });
}

// A layer of `size` over the memory `kept` holds, made anew when too small or much too large.
QImage layerOver(QImage& kept, QSize size, qreal dpr) {
    const qsizetype bytes = qsizetype(size.width()) * size.height() * 4;
    if (kept.isNull() || kept.sizeInBytes() < bytes || kept.sizeInBytes() > 4 * bytes)
        kept = QImage(size, QImage::Format_ARGB32_Premultiplied);
    QImage layer(kept.bits(), size.width(), size.height(), size.width() * 4,
                 QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    return layer;
}

// Lays `layer`, whose first pixel is the image's at `at`, over the image where the shapes
// painted on it may have touched it (`touched`, in logical pixels).
void layOver(QImage& image, const QImage& layer, QPoint at, const QRect& touched) {
    if (touched.isEmpty()) return;
    const qreal dpr = image.devicePixelRatio();
    const QRect pixels =
        QRect(QPoint(int(std::floor(touched.left() * dpr)), int(std::floor(touched.top() * dpr))),
              QPoint(int(std::ceil((touched.right() + 1) * dpr)) - 1,
                     int(std::ceil((touched.bottom() + 1) * dpr)) - 1)) &
        QRect(at, layer.size());
    if (pixels.isEmpty()) return;
    QImage below = window(image, image.bits(), pixels);
    QPainter p(&below);
    p.drawImage(QPoint(0, 0), window(layer, layer.constBits(), pixels.translated(-at)));
}

// The whole drawing of the route onto `image`, its stretches shared out in order between the
// painting's thread and helpers of the pool. Each share past the first paints a layer of its
// own, of the size of what its stretches may paint, which is laid over the image in turn: the
// pens are opaque and never smoothed, so the picture is the one a single walk paints.
WalkIndex::Shared paintRoute(const WalkIndex::Data& data, QImage& image, const Placement& placement,
                             QSize area, const WalkIndex::Route& route,
                             const WalkIndex::Sharing& sharing, const std::function<bool()>& stop,
                             std::vector<QImage>& kept) {
    const SharePlan plan = planShares(data, image, placement, route, sharing);
    const qreal dpr = image.devicePixelRatio();
    // The layers' memory is kept from one painting to the next: fresh memory costs more than
    // the painting saves.
    WalkIndex::Shared shared;
    kept.resize(plan.count() - 1);
    std::vector<QImage> layers(plan.count());
    for (std::size_t t = 1; t < plan.count(); ++t) {
        if (plan.boxes[t].isEmpty()) continue;
        layers[t] = layerOver(kept[t - 1], plan.boxes[t].size(), dpr);
        ++shared.helpers;
        shared.bytes += layers[t].sizeInBytes();
    }
    std::vector<QRect> touched(plan.count());
    runShares(plan.count(), [&](std::size_t t) {
        const auto* begin = route.stretches.data() + plan.bounds[t];
        const auto* end = route.stretches.data() + plan.bounds[t + 1];
        if (t == 0) {
            QPainter p(&image);
            paintRoute(data, p, placement, area, begin, end, stop);
            return;
        }
        if (layers[t].isNull()) return;
        layers[t].fill(Qt::transparent);
        QPainter p(&layers[t]);
        p.translate(-plan.boxes[t].x() / dpr, -plan.boxes[t].y() / dpr);
        touched[t] = paintRoute(data, p, placement, area, begin, end, stop);
    });
    if (stop()) return shared;
    for (std::size_t t = 1; t < plan.count(); ++t)
        if (!layers[t].isNull()) layOver(image, layers[t], plan.boxes[t].topLeft(), touched[t]);
    return shared;
}

}  // namespace

WalkIndex::WalkIndex() : m_data(std::make_unique<Data>()) {}

WalkIndex::~WalkIndex() {
    if (m_lsystem) m_lsystem->setWalkIndex(nullptr);
}

void WalkIndex::attach(LSystem* lsystem) {
    if (m_lsystem) {
        if (auto* clock = dynamic_cast<ClockRandomSource*>(&m_lsystem->random()))
            clock->setReseedListener({});
    }
    m_lsystem = lsystem;
    restart(false, 0);
    if (!m_lsystem) return;
    if (auto* clock = dynamic_cast<ClockRandomSource*>(&m_lsystem->random()))
        clock->setReseedListener([this](std::uint64_t count, std::uint32_t seed) {
            auto& seeds = m_data->seeds;
            if (m_data->checkpoints.empty()) return;
            if (seeds.empty() || seeds.back().second != seed) seeds.emplace_back(count, seed);
        });
}

void WalkIndex::restart(bool passUnderWay, qsizetype position) {
    Data& d = *m_data;
    d.checkpoints.clear();
    for (auto& run : d.runs) {
        run.clear();
        run.shrink_to_fit();
    }
    d.openParts = {};
    d.checkpoints.shrink_to_fit();
    d.stack.clear();
    d.stack.shrink_to_fit();
    d.edits.clear();
    d.seeds.clear();
    d.states = {};
    d.string = QByteArray();
    d.end = position;
    m_extent = Extent();
    ++m_epoch;
    if (passUnderWay && m_lsystem) {
        d.string = m_lsystem->CurrentString;
        d.canvasSize = m_lsystem->canvas().outerSize();
        addCheckpoint(position);
    }
    m_due = position + kPart;
    m_part = 0;
    changed();
}

void WalkIndex::passStarted() {
    restart(true, 0);
}

void WalkIndex::cleared(const Canvas&) {
    const auto position = m_lsystem ? m_lsystem->passPosition() : std::nullopt;
    restart(position.has_value(), position.value_or(0));
}

void WalkIndex::addCheckpoint(qsizetype position) {
    LSystem& l = *m_lsystem;
    Data& d = *m_data;
    Checkpoint c;
    c.position = position;
    c.state = TurtleState::save(l.turtle, l.stack, l.Base, l.Angle);
    c.stackAt = quint32(d.stack.size());
    const std::span<const float> saved = l.stack.savedValues();
    makeRoom(d.stack, saved.size());
    d.stack.insert(d.stack.end(), saved.begin(), saved.end());
    const RandomPlace random = l.random().place().value_or(RandomPlace{});
    c.seed = random.seed;
    c.draws = random.draws;
    c.reseeds = random.reseeds;
    c.followsClock = random.followsClock;
    keepRandomState(d, c, l.random(), bytes(), position - begin());
    if (!d.checkpoints.empty()) {
        d.foldOpenParts();
        d.checkpoints.back().setParts(d.boxes().back(), d.openBoxes());
    }
    d.openParts = {};
    makeRoom(d.checkpoints, 1);
    d.checkpoints.push_back(c);
    for (std::size_t r = 0; r < d.runs.size(); ++r) {
        if ((d.checkpoints.size() - 1) % Data::kRun[r] != 0) continue;
        makeRoom(d.runs[r], 1);
        d.runs[r].emplace_back();
    }
    d.end = std::max(d.end, position);
}

void WalkIndex::checkpoint(qsizetype position) {
    m_due = position + kPart;
    if (!m_lsystem || m_data->checkpoints.empty()) return;
    if (position - m_data->checkpoints.back().position < kStretch) {
        m_part = std::min(m_part + 1, kParts - 1);
        return;
    }
    // The index stays within half the bytes of the string walked so far, room to grow
    // included: a stretch grows until a checkpoint fits.
    const Data& d = *m_data;
    const auto saved = std::size_t(std::max(0, m_lsystem->stack.StackTop - TurtleStack::kEmpty));
    qint64 next = bytes() + growthBytes(d.checkpoints, 1) + growthBytes(d.stack, saved);
    for (const auto& run : d.runs) next += growthBytes(run, 1);
    if (2 * next > position - begin()) return;
    addCheckpoint(position);
    m_part = 0;
}

void WalkIndex::walked(qsizetype position) {
    if (m_data->checkpoints.empty()) return;
    m_data->foldOpenParts();
    if (position <= m_data->end) return;
    m_data->end = position;
    changed();
}

void WalkIndex::parameterChanged(Field field, double value) {
    const auto position = m_lsystem ? m_lsystem->passPosition() : std::nullopt;
    if (!position || m_data->checkpoints.empty()) return;
    m_data->edits.push_back({*position, field, value});
}

void WalkIndex::lineDrawn(const Canvas& canvas, float x1, float y1, float x2, float y2,
                          const QColor&) {
    Extent e;
    e.addLine(x1, y1, x2, y2, canvas.drawWidth());
    shapeDrawn(canvas, e, x1, y1, x2, y2);
}

void WalkIndex::circleDrawn(const Canvas& canvas, float x, float y, float radius, const QColor&,
                            float aspect) {
    Extent e;
    e.addCircle(x, y, radius, aspect, canvas.drawWidth());
    shapeDrawn(canvas, e, x, y, x, y);
}

void WalkIndex::shapeDrawn(const Canvas& canvas, const Extent& e, float x1, float y1, float x2,
                           float y2) {
    if (canvas.drawMode() != DrawMode::CopyPen || m_data->checkpoints.empty()) return;
    m_data->addShape(m_part, x1, y1, x2, y2, e);
    m_extent.add(e);
}

qsizetype WalkIndex::begin() const {
    return m_data->checkpoints.empty() ? m_data->end : m_data->checkpoints.front().position;
}

qsizetype WalkIndex::end() const {
    return m_data->end;
}

qint64 WalkIndex::bytes() const {
    const Data& d = *m_data;
    std::size_t bytes = d.checkpoints.capacity() * sizeof(Checkpoint) +
                        d.stack.capacity() * sizeof(float) + d.edits.capacity() * sizeof(Edit) +
                        d.seeds.capacity() * sizeof(d.seeds[0]) +
                        d.states.size() * sizeof(RandomState);
    for (const auto& run : d.runs) bytes += run.capacity() * sizeof(Box);
    return qint64(bytes);
}

void WalkIndex::changed() {
    if (m_changeTold) return;
    m_changeTold = true;
    if (m_changeHandler) m_changeHandler();
}

void WalkIndex::paint(QPainter& painter, const Placement& placement, QSize area, qsizetype from,
                      qsizetype to) const {
    paintData(*m_data, painter, placement, area, from, to);
}

WalkIndex::Route WalkIndex::route(const Placement& placement, QSize area) const {
    return m_data->route(Sight(placement, area));
}

WalkIndex::Shared WalkIndex::paint(QImage& image, const Placement& placement, QSize area,
                                   const Route& route, const Sharing& sharing) const {
    return paintRoute(
        *m_data, image, placement, area, route, sharing, [] { return false; }, m_layers);
}

WalkIndex::Replays WalkIndex::replays() {
    return {g_restores.load(std::memory_order_relaxed),
            g_drawsReplayed.load(std::memory_order_relaxed)};
}

std::shared_ptr<const WalkIndex::Snapshot> WalkIndex::snapshot() const {
    return std::make_shared<Data>(*m_data);
}

WalkIndex::Shared WalkIndex::paint(const Snapshot& snapshot, QImage& image,
                                   const Placement& placement, QSize area, const Sharing& sharing,
                                   const std::function<bool()>& stop) {
    std::vector<QImage> layers;
    return paintRoute(snapshot, image, placement, area, snapshot.route(Sight(placement, area)),
                      sharing, stop, layers);
}

qsizetype WalkIndex::end(const Snapshot& snapshot) {
    return snapshot.end;
}

}  // namespace ortix
