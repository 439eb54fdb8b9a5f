// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "render/bandpainter.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace ortix {

namespace {

// A line (a, b to c, d) or an ellipse in the box (a, b) of size c × d, in the image's pixels.
struct Primitive {
    double a, b, c, d;
    double top, bottom;  // the rows its pixels may reach
    QColor color;
    QColor fill;
    qreal width;
    Qt::PenStyle style;
    bool ellipse;
    bool filled;
};

// Beyond half the pen width, how far a shape's pixels may reach: rounding, smoothing.
constexpr double kReachMargin = 3.0;
constexpr std::size_t kBatchSize = 4096;
constexpr std::size_t kMaxBatchesInFlight = 8;
// Each thread paints several bands spread over the picture, so that a drawing crowded in one
// part of it still keeps every thread busy.
constexpr int kBandsPerThread = 8;

// Paints primitives on one painter, giving it a new pen or brush only when they change.
class PrimitivePainter {
public:
    void reset() { m_penSet = m_brushSet = false; }

    void paint(QPainter& painter, const Primitive& p) {
        if (!m_penSet || p.color != m_color || p.width != m_width || p.style != m_style) {
            painter.setPen(QPen(p.color, p.width, p.style, Qt::RoundCap, Qt::RoundJoin));
            m_color = p.color;
            m_width = p.width;
            m_style = p.style;
            m_penSet = true;
        }
        if (!p.ellipse) {
            painter.drawLine(QLineF(p.a, p.b, p.c, p.d));
            return;
        }
        if (!m_brushSet || p.filled != m_filled || (p.filled && p.fill != m_fill)) {
            painter.setBrush(p.filled ? QBrush(p.fill) : QBrush());
            m_filled = p.filled;
            m_fill = p.fill;
            m_brushSet = true;
        }
        painter.drawEllipse(QRectF(p.a, p.b, p.c, p.d));
    }

private:
    bool m_penSet = false;
    bool m_brushSet = false;
    QColor m_color;
    qreal m_width = 0;
    Qt::PenStyle m_style = Qt::SolidLine;
    bool m_filled = false;
    QColor m_fill;
};

struct Batch {
    enum Kind { Begin, Paint, End } kind = Paint;
    std::vector<Primitive> primitives;
    // Begin: the image every band paints on.
    uchar* bits = nullptr;
    QSize size;
    qsizetype bytesPerLine = 0;
    QImage::Format format = QImage::Format_RGB32;
    bool antialias = false;
};

}  // namespace

// One band of the picture: the rows one thread's painter is clipped to.
struct Band {
    QImage target;
    QPainter painter;
    PrimitivePainter primitives;
};

// How a picture is cut into bands: `count` bands of `height` rows (the last may have fewer).
struct Layout {
    int height = 1;
    int count = 0;
};

struct BandPainter::Bands {
    explicit Bands(int threads) : threads(std::max(1, threads)) {}

    ~Bands() {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        work.notify_all();
        for (std::thread& worker : workers) worker.join();
    }

    // Starts the threads once. A thread the system will not start leaves its bands to the
    // threads that did start; with one or none, everything is painted on the calling thread.
    void start() {
        if (started || threads == 1) return;
        started = true;
        std::lock_guard lock(mutex);  // the threads wait until their number is settled
        next.assign(std::size_t(threads), first);
        int count = 0;
        try {
            workers.reserve(std::size_t(threads));
            for (; count < threads; ++count) workers.emplace_back([this, count] { run(count); });
        } catch (const std::system_error&) {
        } catch (const std::bad_alloc&) {
        }
        if (count == threads) return;
        threads = std::max(1, count);
        next.resize(std::size_t(count));
        if (count == 1) stop = true;  // the one thread started ends at once
    }

    bool singleThread() const { return threads == 1; }

    void push(std::shared_ptr<const Batch> batch) {
        std::unique_lock lock(mutex);
        room.wait(lock, [&] { return queue.size() < kMaxBatchesInFlight; });
        queue.push_back(std::move(batch));
        work.notify_all();
    }

    void flush() {
        if (!filling || filling->primitives.empty()) return;
        push(std::move(filling));
        filling.reset();
    }

    void add(const Primitive& primitive) {
        if (singleThread()) {
            single.paint(painter, primitive);
            return;
        }
        if (!filling) {
            filling = std::make_shared<Batch>();
            filling->primitives.reserve(kBatchSize);
        }
        filling->primitives.push_back(primitive);
        if (filling->primitives.size() == kBatchSize) flush();
    }

    void waitIdle() {
        std::unique_lock lock(mutex);
        room.wait(lock, [&] { return queue.empty(); });
    }

    // The bands of thread `index` for the picture `begin` starts, from the top. Band j holds
    // rows j × bandHeight to (j + 1) × bandHeight; thread i paints the bands j with j modulo
    // threads = i, so that each thread has a share of every part of the picture.
    void makeBands(const Batch& begin, int index, Layout& layout,
                   std::vector<std::unique_ptr<Band>>& bands) const {
        const int height = begin.size.height(), width = begin.size.width();
        layout.count = std::min(height, threads * kBandsPerThread);
        layout.height = (height + layout.count - 1) / layout.count;
        layout.count = (height + layout.height - 1) / layout.height;
        const int bandHeight = layout.height;
        for (int j = index; j * bandHeight < height; j += threads) {
            auto band = std::make_unique<Band>();
            band->target = QImage(begin.bits, width, height, begin.bytesPerLine, begin.format);
            band->painter.begin(&band->target);
            band->painter.setRenderHint(QPainter::Antialiasing, begin.antialias);
            band->painter.setClipRect(
                QRect(0, j * bandHeight, width, std::min(bandHeight, height - j * bandHeight)));
            bands.push_back(std::move(band));
        }
    }

    // Paints each primitive on each of thread `index`'s bands that it reaches. A primitive
    // whose rows are not numbers goes to every band, as one painter would be given it.
    void paint(const Batch& batch, int index, const Layout& layout,
               std::vector<std::unique_ptr<Band>>& bands) const {
        const int bandHeight = layout.height, bandCount = layout.count;
        const double last = double(bandCount - 1);
        for (const Primitive& p : batch.primitives) {
            double from = 0, to = last;
            if (!std::isnan(p.top) && !std::isnan(p.bottom)) {
                if (p.bottom < 0 || p.top >= double(bandCount) * bandHeight) continue;
                from = std::clamp(std::floor(p.top / bandHeight), 0.0, last);
                to = std::clamp(std::floor(p.bottom / bandHeight), 0.0, last);
            }
            int j = int(from);
            j += (index - j % threads + threads) % threads;
            for (; j <= int(to); j += threads) {
                Band& band = *bands[std::size_t(j / threads)];
                band.primitives.paint(band.painter, p);
            }
        }
    }

    // Thread `index`: every batch in order. Bands that cannot be had leave the picture
    // incomplete, which failed tells; the thread goes on taking the batches.
    void run(int index) {
        std::vector<std::unique_ptr<Band>> bands;  // this thread's, from the top
        Layout layout;
        for (;;) {
            std::shared_ptr<const Batch> batch;
            {
                std::unique_lock lock(mutex);
                const auto pending = [&] {
                    return next[std::size_t(index)] < first + qint64(queue.size());
                };
                work.wait(lock, [&] { return stop || pending(); });
                if (!pending()) return;
                batch = queue[std::size_t(next[std::size_t(index)] - first)];
            }
            if (batch->kind == Batch::Begin) {
                bands.clear();
                try {
                    makeBands(*batch, index, layout, bands);
                } catch (const std::bad_alloc&) {
                    bands.clear();
                    failed = true;
                }
            } else if (batch->kind == Batch::End) {
                bands.clear();
            } else if (!bands.empty()) {
                paint(*batch, index, layout, bands);
            }
            {
                std::lock_guard lock(mutex);
                ++next[std::size_t(index)];
                const qint64 done = *std::min_element(next.begin(), next.end());
                bool freed = false;
                for (; first < done; ++first, freed = true) queue.pop_front();
                if (freed) room.notify_all();
            }
        }
    }

    int threads;
    bool started = false;
    bool active = false;
    std::atomic<bool> failed = false;
    // One thread: the painter of the calling thread.
    QPainter painter;
    PrimitivePainter single;
    // More: the bands' threads and the batches in flight, in order.
    std::shared_ptr<Batch> filling;
    std::vector<std::thread> workers;
    std::mutex mutex;
    std::condition_variable work;
    std::condition_variable room;
    std::deque<std::shared_ptr<const Batch>> queue;
    qint64 first = 0;          // the number of queue.front()
    std::vector<qint64> next;  // each band's next batch
    bool stop = false;
};

BandPainter::BandPainter(int threads) : m_bands(std::make_unique<Bands>(threads)) {}

BandPainter::~BandPainter() {
    end();
}

bool BandPainter::failed() const {
    return m_bands->failed;
}

int BandPainter::threads() const {
    return m_bands->threads;
}

void BandPainter::begin(QImage& image, bool antialias) {
    end();
    m_bands->active = true;
    m_bands->start();
    if (m_bands->singleThread()) {
        m_bands->painter.begin(&image);
        m_bands->painter.setRenderHint(QPainter::Antialiasing, antialias);
        m_bands->single.reset();
        return;
    }
    auto batch = std::make_shared<Batch>();
    batch->kind = Batch::Begin;
    batch->bits = image.bits();
    batch->size = image.size();
    batch->bytesPerLine = image.bytesPerLine();
    batch->format = image.format();
    batch->antialias = antialias;
    m_bands->push(std::move(batch));
}

void BandPainter::drawLine(const QLineF& line, const QColor& color, qreal width,
                           Qt::PenStyle style) {
    ++m_primitives;
    const double reach = width / 2.0 + kReachMargin;
    m_bands->add(Primitive{
        line.x1(), line.y1(), line.x2(), line.y2(), std::min(line.y1(), line.y2()) - reach,
        std::max(line.y1(), line.y2()) + reach, color, QColor(), width, style, false, false});
}

void BandPainter::drawEllipse(const QRectF& box, const QColor& outline, qreal width,
                              Qt::PenStyle style, const QColor* fill) {
    ++m_primitives;
    const double reach = width / 2.0 + kReachMargin;
    m_bands->add(Primitive{box.x(), box.y(), box.width(), box.height(), box.y() - reach,
                           box.y() + box.height() + reach, outline, fill ? *fill : QColor(), width,
                           style, true, fill != nullptr});
}

void BandPainter::end() {
    if (!m_bands->active) return;
    m_bands->active = false;
    if (m_bands->singleThread()) {
        m_bands->painter.end();
        return;
    }
    m_bands->flush();
    auto batch = std::make_shared<Batch>();
    batch->kind = Batch::End;
    m_bands->push(std::move(batch));
    m_bands->waitIdle();
}

}  // namespace ortix
