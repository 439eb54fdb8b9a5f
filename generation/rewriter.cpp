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
    // Lengths and contents are composed from the last replacement back to the first.
    m_length.fill(1);
    for (int b = 0; b < 256; ++b) m_contains[std::size_t(b)].set(std::size_t(b));
    for (auto r = sequence.rbegin(); r != sequence.rend(); ++r) {
        quint64 len = 0;
        std::bitset<256> holds;
        for (char c : r->text) {
            len = addSat(len, m_length[quint8(c)]);
            holds |= m_contains[quint8(c)];
        }
        m_length[quint8(r->symbol)] = len;
        m_contains[quint8(r->symbol)] = holds;
    }
}

Morphism::Histogram Morphism::histogram(const QByteArray& s) {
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
    Histogram h{};
    for (int b = 0; b < 256; ++b) h[b] = parts[0][b] + parts[1][b] + parts[2][b] + parts[3][b];
    return h;
}

quint64 Morphism::imageLength(const Histogram& h) const {
    quint64 total = 0;
    for (int b = 0; b < 256; ++b) total = addSat(total, mulSat(h[b], m_length[b]));
    return total;
}

quint64 Morphism::tableBytes(const Histogram& h) const {
    quint64 total = 0;
    for (int b = 0; b < 256; ++b)
        if (h[b] != 0 && m_length[b] != 1) total = addSat(total, m_length[b]);
    return total;
}

bool Morphism::imageContains(const Histogram& h, char c) const {
    for (int b = 0; b < 256; ++b)
        if (h[b] != 0 && m_contains[std::size_t(b)].test(quint8(c))) return true;
    return false;
}

QByteArray Morphism::apply(const QByteArray& s, const Histogram& h) const {
    // Images of up to kSlot bytes are also kept in fixed slots, so that the pass copies each
    // with one fixed-size move; the output has kSlot bytes of room beyond its end for the
    // last of them.
    constexpr qsizetype kSlot = 16;
    std::array<QByteArray, 256> images;
    std::array<std::array<char, kSlot>, 256> slots{};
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
        if (size[b] <= kSlot) std::memcpy(slots[b].data(), data[b], std::size_t(size[b]));
        total += h[b] * quint64(size[b]);
    }

    QByteArray out(qsizetype(total) + kSlot, Qt::Uninitialized);
    char* o = out.data();
    const auto* p = reinterpret_cast<const quint8*>(s.constData());
    const auto* end = p + s.size();
    for (; p != end; ++p) {
        const qsizetype len = size[*p];
        if (len <= kSlot)
            std::memcpy(o, slots[*p].data(), kSlot);
        else
            std::memcpy(o, data[*p], std::size_t(len));
        o += len;
    }
    out.resize(qsizetype(total));  // keeps the allocation
    return out;
}

QByteArray StringCleaner(QByteArray text, const QByteArray& pattern) {
    const qsizetype first = pattern.isEmpty() ? -1 : text.indexOf(pattern);
    if (first < 0) return text;
    if (pattern.size() == 1) {
        char* d = text.data();
        text.truncate(std::remove(d + first, d + text.size(), pattern[0]) - d);
        return text;
    }
    if (pattern.size() == 2) {
        // Deleting the first character of "xy" can only complete a new "xy" that ends where
        // the old one did, so one pass with the output as a stack gives the same result as
        // the repeated leftmost deletion. The output never runs ahead of the input, so the
        // pass works in place, from the first occurrence on.
        const char x = pattern[0], y = pattern[1];
        char* begin = text.data();
        char* o = begin + first;
        for (const char* p = o; p != begin + text.size(); ++p) {
            *o++ = *p;
            while (o - begin >= 2 && o[-2] == x && o[-1] == y) {
                o[-2] = y;
                --o;
            }
        }
        text.truncate(o - begin);
        return text;
    }
    // Longer patterns: the deletion loop itself, searching again only where a new
    // occurrence can begin.
    const qsizetype m = pattern.size();
    for (qsizetype at = first; at >= 0;) {
        text.remove(at, 1);
        at = text.indexOf(pattern, std::max<qsizetype>(0, at - m + 1));
    }
    return text;
}

}  // namespace ortix
