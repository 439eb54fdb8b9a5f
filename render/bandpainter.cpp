// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "render/bandpainter.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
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

    void start() {
        if (!workers.empty()) return;
        next.assign(std::size_t(threads), first);
        for (int i = 0; i < threads; ++i) workers.emplace_back([this, i] { run(i); });
    }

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
        if (threads == 1) {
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

    // The bands of thread `index`: every batch in order, each primitive on each of its bands
    // that the primitive reaches.
    void run(int index) {
        struct Band {
            QImage target;
            QPainter painter;
            PrimitivePainter primitives;
        };
        std::vector<std::unique_ptr<Band>> bands;  // this thread's, from the top
        int bandHeight = 1, bandCount = 0;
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
                // Band j holds rows j × bandHeight to (j + 1) × bandHeight; thread i paints the
                // bands j with j modulo threads = i, so that each thread has a share of every
                // part of the picture.
                const int height = batch->size.height(), width = batch->size.width();
                bandCount = std::min(height, threads * kBandsPerThread);
                bandHeight = (height + bandCount - 1) / bandCount;
                bandCount = (height + bandHeight - 1) / bandHeight;
                bands.clear();
                for (int j = index; j * bandHeight < height; j += threads) {
                    auto band = std::make_unique<Band>();
                    band->target =
                        QImage(batch->bits, width, height, batch->bytesPerLine, batch->format);
                    band->painter.begin(&band->target);
                    band->painter.setRenderHint(QPainter::Antialiasing, batch->antialias);
                    band->painter.setClipRect(QRect(0, j * bandHeight, width,
                                                    std::min(bandHeight, height - j * bandHeight)));
                    bands.push_back(std::move(band));
                }
            } else if (batch->kind == Batch::End) {
                bands.clear();
            } else if (!bands.empty()) {
                const double last = double(bandCount - 1);
                for (const Primitive& p : batch->primitives) {
                    const double from = std::clamp(std::floor(p.top / bandHeight), 0.0, last);
                    const double to = std::clamp(std::floor(p.bottom / bandHeight), 0.0, last);
                    if (p.bottom < 0 || p.top >= double(bandCount) * bandHeight) continue;
                    int j = int(from);
                    j += (index - j % threads + threads) % threads;
                    for (; j <= int(to); j += threads) {
                        Band& band = *bands[std::size_t(j / threads)];
                        band.primitives.paint(band.painter, p);
                    }
                }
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

    const int threads;
    bool active = false;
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

void BandPainter::begin(QImage& image, bool antialias) {
    end();
    m_bands->active = true;
    if (m_bands->threads == 1) {
        m_bands->painter.begin(&image);
        m_bands->painter.setRenderHint(QPainter::Antialiasing, antialias);
        m_bands->single.reset();
        return;
    }
    m_bands->start();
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
    if (m_bands->threads == 1) {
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
