// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "generation/rewriter.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace ortix {

namespace {

constexpr quint64 kMax = std::numeric_limits<quint64>::max();

quint64 addSat(quint64 a, quint64 b) {
    return a > kMax - b ? kMax : a + b;
}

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

// Sixteen byte-wide lanes (a GCC and Clang vector; SIMD registers where the machine has them).
using Lanes = quint8 __attribute__((vector_size(16)));

// How often each of four bytes occurs in p[0, n): one byte-wide counter per lane and wanted
// byte, added into the totals every 255 steps, before it can wrap.
std::array<quint64, 4> countFour(const quint8* p, qsizetype n, const std::array<quint8, 4>& want) {
    std::array<quint64, 4> total{};
    const Lanes none{};
    const Lanes needle[4] = {none + want[0], none + want[1], none + want[2], none + want[3]};
    qsizetype i = 0;
    while (n - i >= 16) {
        const qsizetype end = i + 16 * std::min<qsizetype>(255, (n - i) / 16);
        Lanes a0{}, a1{}, a2{}, a3{};
        for (; i < end; i += 16) {
            Lanes v;
            std::memcpy(&v, p + i, sizeof v);
            // A match is all ones in its lane, so subtracting it counts one.
            a0 -= (Lanes)(v == needle[0]);
            a1 -= (Lanes)(v == needle[1]);
            a2 -= (Lanes)(v == needle[2]);
            a3 -= (Lanes)(v == needle[3]);
        }
        for (int l = 0; l < 16; ++l) {
            total[0] += a0[l];
            total[1] += a1[l];
            total[2] += a2[l];
            total[3] += a3[l];
        }
    }
    for (; i < n; ++i)
        for (std::size_t k = 0; k < 4; ++k) total[k] += p[i] == want[k];
    return total;
}

// How often every byte occurs in p[0, n); four interleaved tables keep the loop free of
// store-to-load stalls.
std::array<quint64, 256> histogram(const quint8* p, qsizetype n) {
    std::array<std::array<quint64, 256>, 4> parts{};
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
    for (std::size_t b = 0; b < 256; ++b) {
        std::bitset<256> itself;
        itself.set(b);
        m_rewrites[b] = m_length[b] != 1 || m_contains[b] != itself;
    }
}

Morphism::Counts Morphism::count(const QByteArray& s) const {
    Counts counts;
    counts.length = quint64(s.size());
    std::vector<quint8> rewritten;
    for (int b = 0; b < 256; ++b)
        if (m_rewrites[b]) rewritten.push_back(quint8(b));
    const auto* p = reinterpret_cast<const quint8*>(s.constData());
    if (rewritten.size() > 8) {
        // Many rewritten symbols: one pass that counts every byte.
        const auto h = histogram(p, s.size());
        for (quint8 b : rewritten) counts.rewritten[b] = h[b];
        return counts;
    }
    // A generation rewrites a few symbols: they are counted four at a time.
    for (std::size_t k = 0; k < rewritten.size(); k += 4) {
        std::array<quint8, 4> want{};
        for (std::size_t j = 0; j < 4; ++j)
            want[j] = rewritten[std::min(k + j, rewritten.size() - 1)];
        const auto found = countFour(p, s.size(), want);
        for (std::size_t j = 0; j < 4 && k + j < rewritten.size(); ++j)
            counts.rewritten[want[j]] = found[j];
    }
    return counts;
}

quint64 Morphism::imageLength(const Counts& counts) const {
    quint64 unchanged = counts.length;
    quint64 total = 0;
    for (int b = 0; b < 256; ++b) {
        if (!m_rewrites[b]) continue;
        unchanged -= counts.rewritten[b];
        total = addSat(total, mulSat(counts.rewritten[b], m_length[b]));
    }
    return addSat(total, unchanged);
}

quint64 Morphism::tableBytes(const Counts& counts) const {
    quint64 total = 0;
    for (int b = 0; b < 256; ++b)
        if (counts.rewritten[b] != 0 && m_length[b] != 1) total = addSat(total, m_length[b]);
    return total;
}

bool Morphism::imageContains(const QByteArray& s, const Counts& counts, char c) const {
    for (int b = 0; b < 256; ++b)
        if (counts.rewritten[b] != 0 && m_contains[std::size_t(b)].test(quint8(c))) return true;
    // A byte that is not rewritten is in the image wherever it is in the string.
    return !m_rewrites[quint8(c)] && s.contains(c);
}

QByteArray Morphism::image(char c) const {
    QByteArray image(1, c);
    if (!m_rewrites[quint8(c)]) return image;
    for (const Replacement& r : m_sequence) image = replaceAll(image, r.symbol, r.text);
    return image;
}

QByteArray Morphism::apply(const QByteArray& s, const Counts& counts) const {
    // Images of up to kSlot bytes are also kept in fixed slots, so that the pass copies each
    // with one fixed-size move; the output has kSlot bytes of room beyond its end for the
    // last of them. A byte that is not rewritten is its own image; the images of rewritten
    // bytes that occur are built by the replacements themselves.
    constexpr qsizetype kSlot = 16;
    std::array<QByteArray, 256> images;
    std::array<std::array<char, kSlot>, 256> fixed{};
    std::array<const char*, 256> data{};
    std::array<qsizetype, 256> size{};
    for (int b = 0; b < 256; ++b) {
        fixed[b][0] = char(b);
        size[b] = 1;
        if (!m_rewrites[b] || counts.rewritten[b] == 0) continue;
        QByteArray image(1, char(b));
        for (const Replacement& r : m_sequence) image = replaceAll(image, r.symbol, r.text);
        images[b] = image;
        data[b] = images[b].constData();
        size[b] = images[b].size();
        if (size[b] <= kSlot) std::memcpy(fixed[b].data(), data[b], std::size_t(size[b]));
    }
    const quint64 total = imageLength(counts);

    QByteArray out(qsizetype(total) + kSlot, Qt::Uninitialized);
    char* o = out.data();
    const auto* p = reinterpret_cast<const quint8*>(s.constData());
    const auto* end = p + s.size();
    for (; p != end; ++p) {
        const qsizetype len = size[*p];
        if (len <= kSlot)
            std::memcpy(o, fixed[*p].data(), kSlot);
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
