// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// How alike two pictures of the same drawing are: the share of pixels whose channels are all
// within a few levels of the other picture's, and the share of strays, pixels that no pixel
// of the other picture's 3 × 3 neighbourhood explains (a channel far outside the range the
// neighbourhood spans). A shape moved by more than one pixel, or one that appeared or
// vanished, leaves strays behind; a shape whose edge is rasterised a little differently
// leaves only close pixels, or a rare stray where two shapes almost touch.
#pragma once

#include <QImage>

#include <algorithm>
#include <cstdlib>

namespace ortix::test {

struct Likeness {
    double closeShare = 0;  // 0..1; 0 when the sizes differ
    double strayShare = 1;  // 0..1; 1 when the sizes differ
};

namespace detail {

inline int channelGap(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

// Pixels of a more than `levels` outside the channel ranges of b's neighbourhoods.
inline qint64 strays(const QImage& a, const QImage& b, int levels) {
    qint64 n = 0;
    const int w = a.width(), h = a.height();
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* other = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            if (channelGap(row[x], other[x]) <= levels) continue;
            int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
            for (int yy = std::max(0, y - 1); yy <= std::min(h - 1, y + 1); ++yy) {
                const QRgb* near = reinterpret_cast<const QRgb*>(b.constScanLine(yy));
                for (int xx = std::max(0, x - 1); xx <= std::min(w - 1, x + 1); ++xx) {
                    const int c[3] = {qRed(near[xx]), qGreen(near[xx]), qBlue(near[xx])};
                    for (int k = 0; k < 3; ++k) {
                        lo[k] = std::min(lo[k], c[k]);
                        hi[k] = std::max(hi[k], c[k]);
                    }
                }
            }
            const int p[3] = {qRed(row[x]), qGreen(row[x]), qBlue(row[x])};
            for (int k = 0; k < 3; ++k)
                if (p[k] < lo[k] - levels || p[k] > hi[k] + levels) {
                    ++n;
                    break;
                }
        }
    }
    return n;
}

}  // namespace detail

// Close: every channel within `closeLevels`; stray: a channel more than `strayLevels` outside
// the other picture's neighbourhood, counted in both pictures.
inline Likeness likeness(const QImage& first, const QImage& second, int closeLevels = 8,
                         int strayLevels = 64) {
    Likeness result;
    if (first.size() != second.size() || first.isNull()) return result;
    const QImage a = first.convertToFormat(QImage::Format_RGB32);
    const QImage b = second.convertToFormat(QImage::Format_RGB32);
    qint64 close = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) close += detail::channelGap(p[x], q[x]) <= closeLevels;
    }
    const double pixels = double(a.width()) * a.height();
    result.closeShare = double(close) / pixels;
    result.strayShare =
        double(detail::strays(a, b, strayLevels) + detail::strays(b, a, strayLevels)) / pixels;
    return result;
}

}  // namespace ortix::test
