#include "generation/rewriter.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace ortix {

namespace {

constexpr quint64 kMax = std::numeric_limits<quint64>::max();

quint64 addSat(quint64 a, quint64 b) { return a > kMax - b ? kMax : a + b; }

quint64 mulSat(quint64 a, quint64 b) {
    if (a == 0 || b == 0) return 0;
    return a > kMax / b ? kMax : a * b;
}

QByteArray replaceAll(const QByteArray& s, char symbol, const QByteArray& text) {
    if (!s.contains(symbol)) return s;
    QByteArray out;
    out.reserve(s.size() + s.count(symbol) * (text.size() - 1));
    for (char c : s) {
        if (c == symbol)
            out.append(text);
        else
            out.append(c);
    }
    return out;
}

}  // namespace

Morphism::Morphism(std::span<const Replacement> sequence) : m_sequence(sequence) {
    // Lengths are composed from the last replacement back to the first.
    m_length.fill(1);
    for (auto r = sequence.rbegin(); r != sequence.rend(); ++r) {
        quint64 len = 0;
        for (char c : r->text) len = addSat(len, m_length[quint8(c)]);
        m_length[quint8(r->symbol)] = len;
    }
}

std::array<quint64, 256> Morphism::histogram(const QByteArray& s) const {
    // Four interleaved tables keep the counting loop free of store-to-load stalls.
    std::array<std::array<quint64, 256>, 4> parts{};
    const auto* p = reinterpret_cast<const quint8*>(s.constData());
    const qsizetype n = s.size();
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        ++parts[0][p[i]];
        ++parts[1][p[i + 1]];
        ++parts[2][p[i + 2]];
        ++parts[3][p[i + 3]];
    }
    for (; i < n; ++i) ++parts[0][p[i]];
    std::array<quint64, 256> h{};
    for (int b = 0; b < 256; ++b) h[b] = parts[0][b] + parts[1][b] + parts[2][b] + parts[3][b];
    return h;
}

quint64 Morphism::imageLength(const QByteArray& s) const {
    const auto h = histogram(s);
    quint64 total = 0;
    for (int b = 0; b < 256; ++b) total = addSat(total, mulSat(h[b], m_length[b]));
    return total;
}

quint64 Morphism::tableBytes(const QByteArray& s) const {
    quint64 total = 0;
    const auto h = histogram(s);
    for (int b = 0; b < 256; ++b)
        if (h[b] != 0 && m_length[b] != 1) total = addSat(total, m_length[b]);
    return total;
}

QByteArray Morphism::apply(const QByteArray& s) const {
    const auto h = histogram(s);
    std::array<QByteArray, 256> images;
    std::array<const char*, 256> data{};
    std::array<qsizetype, 256> size{};
    quint64 total = 0;
    for (int b = 0; b < 256; ++b) {
        if (h[b] == 0) continue;
        QByteArray image(1, char(b));
        for (const Replacement& r : m_sequence) image = replaceAll(image, r.symbol, r.text);
        images[b] = image;
        data[b] = images[b].constData();
        size[b] = images[b].size();
        total += h[b] * quint64(size[b]);
    }

    QByteArray out(qsizetype(total), Qt::Uninitialized);
    char* o = out.data();
    const auto* p = reinterpret_cast<const quint8*>(s.constData());
    const auto* end = p + s.size();
    for (; p != end; ++p) {
        const qsizetype len = size[*p];
        if (len == 1) {
            *o++ = *data[*p];
        } else {
            std::memcpy(o, data[*p], std::size_t(len));
            o += len;
        }
    }
    return out;
}

QByteArray StringCleaner(const QByteArray& text, const QByteArray& pattern) {
    if (pattern.isEmpty() || text.size() < pattern.size()) return text;
    if (pattern.size() == 1) {
        QByteArray out = text;
        out.replace(pattern, QByteArray());
        return out;
    }
    if (pattern.size() == 2) {
        // Deleting the first character of "xy" can only complete a new "xy" that ends where
        // the old one did, so one pass with the output as a stack gives the same result as
        // the repeated leftmost deletion.
        const char x = pattern[0], y = pattern[1];
        QByteArray out(text.size(), Qt::Uninitialized);
        char* begin = out.data();
        char* o = begin;
        for (char c : text) {
            *o++ = c;
            while (o - begin >= 2 && o[-2] == x && o[-1] == y) {
                o[-2] = y;
                --o;
            }
        }
        out.truncate(o - begin);
        return out;
    }
    // Longer patterns: the deletion loop itself, searching again only where a new
    // occurrence can begin.
    QByteArray out = text;
    const qsizetype m = pattern.size();
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = out.indexOf(pattern, from);
        if (at < 0) break;
        out.remove(at, 1);
        from = std::max<qsizetype>(0, at - m + 1);
    }
    return out;
}

}  // namespace ortix
