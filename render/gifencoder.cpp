// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "render/frameencoder.h"

#include <QHash>

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace ortix {

namespace {

// The most colours a GIF colour map may hold, so every palette index fits in a quint8.
constexpr int kPaletteSize = 256;

// giflib's output callback: UserData is the QIODevice handed to EGifOpen, and the byte count
// QIODevice::write returns (or -1) goes straight back to giflib.
int writeToDevice(GifFileType* gif, const GifByteType* bytes, int length) {
    auto* device = static_cast<QIODevice*>(gif->UserData);
    return int(device->write(reinterpret_cast<const char*>(bytes), length));
}

// A distinct colour of the changed rectangle and how many of its pixels have it.
struct Counted {
    QRgb color;
    qint64 count;
};

// Channel 0 is red, 1 green, any other value blue.
int channel(QRgb c, int i) {
    return i == 0 ? qRed(c) : i == 1 ? qGreen(c) : qBlue(c);
}

// Median cut: the box with the widest spread of one channel is split at its median pixel
// until there are `size` boxes; each box's colour is the mean of its pixels. `index` gets
// each colour's box.
std::vector<QRgb> medianCut(std::vector<Counted> colors, int size, QHash<QRgb, quint8>& index) {
    struct Box {
        std::size_t begin, end;
    };
    // The largest max minus min over the three channels, with `widest` set to that channel; on a
    // tie the earlier channel stays. For (10,200,50) and (90,180,60) the spreads are 80, 20 and
    // 10, so red with 80.
    const auto spread = [&](const Box& box, int& widest) {
        int best = -1;
        for (int c = 0; c < 3; ++c) {
            int lo = 255, hi = 0;
            for (std::size_t i = box.begin; i < box.end; ++i) {
                lo = std::min(lo, channel(colors[i].color, c));
                hi = std::max(hi, channel(colors[i].color, c));
            }
            if (hi - lo > best) {
                best = hi - lo;
                widest = c;
            }
        }
        return best;
    };
    // Boxes are ranges of `colors`. Sorting inside one range leaves every other box's range
    // intact.
    std::vector<Box> boxes{{0, colors.size()}};
    while (int(boxes.size()) < size) {
        int chosen = -1, chosenChannel = 0, chosenSpread = 0;
        for (std::size_t b = 0; b < boxes.size(); ++b) {
            // A box of one colour cannot be split. Distinct colours differ in some channel, so any
            // larger box has a spread of at least 1, and the loop ends only when every box is a
            // single colour.
            if (boxes[b].end - boxes[b].begin < 2) continue;
            int c = 0;
            const int s = spread(boxes[b], c);
            if (s > chosenSpread) {
                chosen = int(b);
                chosenChannel = c;
                chosenSpread = s;
            }
        }
        if (chosen < 0) break;
        // `box` is read and shortened before the push_back below, which may reallocate `boxes` and
        // leave this reference dangling.
        Box& box = boxes[std::size_t(chosen)];
        std::sort(colors.begin() + qsizetype(box.begin), colors.begin() + qsizetype(box.end),
                  [&](const Counted& a, const Counted& b) {
                      return channel(a.color, chosenChannel) < channel(b.color, chosenChannel);
                  });
        qint64 total = 0;
        for (std::size_t i = box.begin; i < box.end; ++i) total += colors[i].count;
        // Walks while the pixels counted so far, the current colour included, stay within half the
        // box's total. With counts 5, 1, 1, 1 (half is 4), the first colour already exceeds it, so
        // the walk stops at begin.
        std::size_t split = box.begin;
        for (qint64 seen = 0; split < box.end - 1 && seen + colors[split].count <= total / 2;
             ++split)
            seen += colors[split].count;
        // Keeps both halves non-empty; in the example above the split moves to begin + 1, giving
        // {5} and {1, 1, 1}.
        split = std::clamp(split, box.begin + 1, box.end - 1);
        const Box upper{split, box.end};
        box.end = split;
        boxes.push_back(upper);
    }
    std::vector<QRgb> palette;
    for (const Box& box : boxes) {
        double r = 0, g = 0, b = 0, n = 0;
        for (std::size_t i = box.begin; i < box.end; ++i) {
            const double w = double(colors[i].count);
            r += qRed(colors[i].color) * w;
            g += qGreen(colors[i].color) * w;
            b += qBlue(colors[i].color) * w;
            n += w;
            // Each original colour maps to its box's entry, whose position is the current palette
            // size.
            index.insert(colors[i].color, quint8(palette.size()));
        }
        // The mean is weighted by pixel count; n is never zero, because every box holds at least
        // one colour with a count of at least 1.
        palette.push_back(
            qRgb(int(std::lround(r / n)), int(std::lround(g / n)), int(std::lround(b / n))));
    }
    return palette;
}

class GifEncoder final : public FrameEncoder {
public:
    // If EGifOpen fails, m_gif stays null and every later call reports a failure.
    GifEncoder(QIODevice& device, QSize size) : m_size(size) {
        int error = 0;
        m_gif = EGifOpen(&device, &writeToDevice, &error);
        if (!m_gif) return;
        // Marks the stream as GIF89, the version that carries the extension blocks written below.
        EGifSetGifVersion(m_gif, true);
        static const GifByteType netscape[] = "NETSCAPE2.0";
        static const GifByteType loopForever[] = {1, 0, 0};
        // Writes a screen with no global colour map, then the NETSCAPE2.0 application extension
        // whose loop count of 0 means loop forever. If any step fails, the later ones are skipped
        // and m_started stays false.
        m_started =
            EGifPutScreenDesc(m_gif, size.width(), size.height(), 8, 0, nullptr) == GIF_OK &&
            EGifPutExtensionLeader(m_gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
            EGifPutExtensionBlock(m_gif, 11, netscape) == GIF_OK &&
            EGifPutExtensionBlock(m_gif, 3, loopForever) == GIF_OK &&
            EGifPutExtensionTrailer(m_gif) == GIF_OK;
    }
    // Closes the file only if finish() was never called.
    ~GifEncoder() override {
        if (m_gif) EGifCloseFile(m_gif, nullptr);
    }

    std::optional<EncodeFailure> add(const QImage& frame, int durationMs) override {
        if (!m_gif || !m_started) return failure();
        if (frame.size() != m_size || frame.format() != QImage::Format_RGB32)
            return EncodeFailure{QStringLiteral("a frame of the wrong size")};
        // Only the rectangle that changed since the previous frame is stored; the rest stays.
        const QRect rect = m_previous.isNull() ? frame.rect() : changed(frame);
        // Delays are the differences between rounded cumulative end times, so rounding never
        // builds up. Three 33 ms frames end at 3, 7 and 10 cs, giving delays of 3, 4 and 3.
        m_elapsedMs += durationMs;
        const qint64 endCs = std::llround(double(m_elapsedMs) / 10.0);
        // DISPOSE_DO_NOT leaves this frame's pixels in place, which the changed-rectangle storage
        // relies on.
        GraphicsControlBlock control{DISPOSE_DO_NOT, false, int(endCs - m_elapsedCs),
                                     NO_TRANSPARENT_COLOR};
        m_elapsedCs = endCs;
        GifByteType extension[4];
        const std::size_t length = EGifGCBToExtension(&control, extension);
        if (EGifPutExtension(m_gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) != GIF_OK)
            return failure();

        QHash<QRgb, quint8> index;
        const std::vector<QRgb> palette = paletteOf(frame, rect, index);
        // GIF colour maps hold a power of two entries, at least 2. For 5 colours this gives 8, and
        // the three spare entries stay black.
        int mapSize = 2;
        while (mapSize < int(palette.size())) mapSize *= 2;
        std::vector<GifColorType> colors(std::size_t(mapSize), GifColorType{0, 0, 0});
        for (std::size_t i = 0; i < palette.size(); ++i)
            colors[i] = {GifByteType(qRed(palette[i])), GifByteType(qGreen(palette[i])),
                         GifByteType(qBlue(palette[i]))};
        ColorMapObject* map = GifMakeMapObject(mapSize, colors.data());
        if (!map) return EncodeFailure{QStringLiteral("the GIF encoder ran out of memory"), true};
        const bool described = EGifPutImageDesc(m_gif, rect.x(), rect.y(), rect.width(),
                                                rect.height(), false, map) == GIF_OK;
        GifFreeMapObject(map);
        if (!described) return failure();
        std::vector<GifPixelType> line(std::size_t(rect.width()));
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
            // Starts `last` at a value unlike the first pixel so that pixel is looked up; after
            // that, a run of one colour reuses its index.
            QRgb last = row[rect.left()] ^ 1;
            quint8 lastIndex = 0;
            for (int x = 0; x < rect.width(); ++x) {
                // The alpha byte is forced to the same value used for the keys in paletteOf, so
                // lookups match.
                const QRgb c = row[rect.left() + x] | 0xFF000000u;
                if (c != last) {
                    last = c;
                    // Every colour of the rectangle is in `index`, because the palette was built
                    // from the same rectangle.
                    lastIndex = index.value(c);
                }
                line[std::size_t(x)] = lastIndex;
            }
            if (EGifPutLine(m_gif, line.data(), rect.width()) != GIF_OK) return failure();
        }
        // A deep copy, so the next frame is compared against exactly these pixels.
        m_previous = frame.copy();
        if (m_previous.isNull())
            return EncodeFailure{QStringLiteral("the GIF encoder ran out of memory"), true};
        return std::nullopt;
    }

    // Closing writes the trailer; m_gif is cleared so the destructor does not close it again and
    // later calls fail.
    std::optional<EncodeFailure> finish() override {
        if (!m_gif) return failure();
        int error = 0;
        const int closed = EGifCloseFile(m_gif, &error);
        m_gif = nullptr;
        if (closed != GIF_OK) return EncodeFailure{QString::fromUtf8(GifErrorString(error))};
        return std::nullopt;
    }

private:
    // Uses giflib's last error text, or a fixed message when the file never opened.
    EncodeFailure failure() const {
        const char* text = m_gif ? GifErrorString(m_gif->Error) : nullptr;
        return EncodeFailure{text ? QString::fromUtf8(text)
                                  : QStringLiteral("the GIF encoder cannot start")};
    }

    // The smallest rectangle holding every pixel that differs from the previous frame; one
    // pixel when none does, so that the frame still counts.
    QRect changed(const QImage& frame) const {
        // A `right` and `top` of -1 mean no differing pixel has been found yet.
        int left = m_size.width(), right = -1, top = -1, bottom = -1;
        for (int y = 0; y < m_size.height(); ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(m_previous.constScanLine(y));
            int x = 0;
            while (x < m_size.width() && (a[x] | 0xFF000000u) == (b[x] | 0xFF000000u)) ++x;
            if (x == m_size.width()) continue;
            int last = m_size.width() - 1;
            while ((a[last] | 0xFF000000u) == (b[last] | 0xFF000000u)) --last;
            left = std::min(left, x);
            right = std::max(right, last);
            if (top < 0) top = y;
            bottom = y;
        }
        // An unchanged frame still writes one pixel, so its delay is kept.
        if (top < 0) return QRect(0, 0, 1, 1);
        return QRect(QPoint(left, top), QPoint(right, bottom));
    }

    // The rectangle's colours when they fit in a palette, else a quantised palette.
    static std::vector<QRgb> paletteOf(const QImage& frame, const QRect& rect,
                                       QHash<QRgb, quint8>& index) {
        QHash<QRgb, qint64> counts;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
            for (int x = rect.left(); x <= rect.right(); ++x) ++counts[row[x] | 0xFF000000u];
        }
        std::vector<Counted> colors;
        colors.reserve(std::size_t(counts.size()));
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            colors.push_back({it.key(), it.value()});
        // Sorting by colour makes the palette order independent of the hash's iteration order.
        std::sort(colors.begin(), colors.end(),
                  [](const Counted& a, const Counted& b) { return a.color < b.color; });
        // With 256 colours or fewer, each colour keeps its exact value.
        if (colors.size() <= std::size_t(kPaletteSize)) {
            std::vector<QRgb> palette;
            for (const Counted& c : colors) {
                index.insert(c.color, quint8(palette.size()));
                palette.push_back(c.color);
            }
            return palette;
        }
        return medianCut(std::move(colors), kPaletteSize, index);
    }

    QSize m_size;
    GifFileType* m_gif = nullptr;
    bool m_started = false;
    QImage m_previous;
    qint64 m_elapsedMs = 0;
    qint64 m_elapsedCs = 0;
};

}  // namespace

// The encoder is returned even when opening failed; its add and finish calls report the failure.
std::unique_ptr<FrameEncoder> makeGifEncoder(QIODevice& device, QSize size) {
    return std::make_unique<GifEncoder>(device, size);
}

}  // namespace ortix
