// How alike two pictures of the same drawing are: the share of equal pixels, and the pixels
// that no pixel of the other picture's 3 × 3 neighbourhood explains (each channel outside the
// range the neighbourhood spans), which a shape moved by more than one pixel, or one that
// appeared or vanished, leaves behind.
#pragma once

#include <QImage>

#include <algorithm>

namespace ortix::test {

struct Likeness {
    double equalShare = 0;  // 0..1; 0 when the sizes differ
    qint64 strays = -1;     // pixels of either picture unexplained by the other; -1: sizes differ
};

namespace detail {

inline qint64 unexplained(const QImage& a, const QImage& b) {
    qint64 n = 0;
    const int w = a.width(), h = a.height();
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* other = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            if (row[x] == other[x]) continue;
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
                if (p[k] < lo[k] || p[k] > hi[k]) {
                    ++n;
                    break;
                }
        }
    }
    return n;
}

}  // namespace detail

inline Likeness likeness(const QImage& first, const QImage& second) {
    Likeness result;
    if (first.size() != second.size() || first.isNull()) return result;
    const QImage a = first.convertToFormat(QImage::Format_RGB32);
    const QImage b = second.convertToFormat(QImage::Format_RGB32);
    qint64 equal = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) equal += (p[x] & 0xffffff) == (q[x] & 0xffffff);
    }
    result.equalShare = double(equal) / (double(a.width()) * a.height());
    result.strays = detail::unexplained(a, b) + detail::unexplained(b, a);
    return result;
}

}  // namespace ortix::test
