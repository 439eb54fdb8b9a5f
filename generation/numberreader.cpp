// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "generation/numberreader.h"

#include <QByteArray>

#include <algorithm>
#include <climits>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ortix {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The first position in [from, to) that holds no digit, or `to`.
qsizetype scanDigits(const char* d, qsizetype from, qsizetype to) {
    qsizetype i = from;
#if defined(__SSE2__)
    // Adding 0x50 takes '0'..'9' to the ten smallest signed bytes, -128..-119.
    const __m128i shift = _mm_set1_epi8(char(0x80 - '0'));
    const __m128i nine = _mm_set1_epi8(char(-128 + 9));
    const auto others = [&](qsizetype at) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + at));
        return _mm_cmpgt_epi8(_mm_add_epi8(bytes, shift), nine);
    };
    for (; to - i >= 64; i += 64) {
        const __m128i any = _mm_or_si128(_mm_or_si128(others(i), others(i + 16)),
                                         _mm_or_si128(others(i + 32), others(i + 48)));
        if (_mm_movemask_epi8(any) != 0) break;
    }
#endif
    while (i < to && isDigit(d[i])) ++i;
    return i;
}

// As scanDigits, skipping the bytes known to be digits.
qsizetype digitsEnd(const char* d, qsizetype from, qsizetype to, const KnownDigits* known) {
    if (known && !known->empty() && known->to <= to) {
        if (known->from <= from && from < known->to) {
            from = known->to;
        } else if (from < known->from) {
            const qsizetype head = scanDigits(d, from, known->from);
            if (head < known->from) return head;
            from = known->to;
        }
    }
    return scanDigits(d, from, to);
}

double readNumber(QByteArrayView text, KnownDigits* known);

// The first position in [from, to) that holds no '0', or `to`.
qsizetype zerosEnd(const char* d, qsizetype from, qsizetype to) {
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i zero = _mm_set1_epi8('0');
    const auto zeros = [&](qsizetype at) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + at));
        return _mm_cmpeq_epi8(bytes, zero);
    };
    for (; to - i >= 64; i += 64) {
        const __m128i all = _mm_and_si128(_mm_and_si128(zeros(i), zeros(i + 16)),
                                          _mm_and_si128(zeros(i + 32), zeros(i + 48)));
        if (_mm_movemask_epi8(all) != 0xffff) break;
    }
#endif
    while (i < to && d[i] == '0') ++i;
    return i;
}

// Qt's reading of a whole number text; beyond the double range, 0.
double convert(QByteArrayView number) {
    const double value = QByteArray(number.data(), number.size()).toDouble();
    // toDouble refuses underflow to zero; the value it returns is still the nearest double.
    return std::isfinite(value) ? value : 0.0;
}

// A number text no longer than this is converted as it stands.
constexpr qsizetype kShort = 1024;
// Digits kept of a longer one: more than the 768 significant digits that can decide the
// rounding of a decimal to a double (and the 772 that Qt's reader keeps).
constexpr qsizetype kKept = 800;
// Qt's reader takes a larger exponent for this one.
constexpr qint64 kLargestExponent = INT_MAX / 2;

}  // namespace

double ReadNumber(QByteArrayView text) {
    return readNumber(text, nullptr);
}

double ReadNumber(QByteArrayView text, KnownDigits& known) {
    if (known.from < 0 || known.to > text.size()) known = {};
    return readNumber(text, &known);
}

void KnownDigits::inserted(qsizetype at, qsizetype count) {
    if (at <= from) {
        from += count;
        to += count;
    } else if (at < to) {
        if (at - from >= to - at) {
            to = at;
        } else {
            from = at + count;
            to += count;
        }
    }
}

void KnownDigits::removed(qsizetype at, qsizetype count) {
    const qsizetype end = at + count;
    if (end <= from) {
        from -= count;
        to -= count;
    } else if (at < to) {
        const qsizetype left = std::max<qsizetype>(0, at - from);
        const qsizetype right = std::max<qsizetype>(0, to - end);
        if (left >= right) {
            to = from + left;
        } else {
            from = end - count;
            to -= count;
        }
    }
}

namespace {

// A long number is converted as a short text of the same value: its first kKept significant
// digits, a digit 1 after them when a later digit is not 0 (which settles a rounding as all of
// those digits would), and an exponent that counts the digits left out. Every digit is looked
// at only to find where the digits end and whether one is not 0.
double readNumber(QByteArrayView text, KnownDigits* known) {
    const char* d = text.data();
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && (d[i] == ' ' || d[i] == '\t')) ++i;
    const qsizetype start = i;
    const bool negative = i < n && d[i] == '-';
    if (i < n && (d[i] == '+' || d[i] == '-')) ++i;
    const qsizetype intBegin = i;
    const qsizetype intEnd = digitsEnd(d, i, n, known);
    if (known) *known = {intBegin, intEnd};
    qsizetype fracBegin = intEnd, fracEnd = intEnd;
    if (intEnd < n && d[intEnd] == '.') {
        fracBegin = intEnd + 1;
        fracEnd = digitsEnd(d, fracBegin, n, nullptr);
    }
    if (intEnd == intBegin && fracEnd == fracBegin) return 0.0;
    qsizetype end = fracEnd;
    qsizetype expBegin = end, expEnd = end;
    bool negativeExponent = false;
    if (end < n && (d[end] == 'e' || d[end] == 'E')) {
        qsizetype j = end + 1;
        negativeExponent = j < n && d[j] == '-';
        if (j < n && (d[j] == '+' || d[j] == '-')) ++j;
        if (j < n && isDigit(d[j])) {
            expBegin = j;
            expEnd = end = digitsEnd(d, j, n, nullptr);
        }
    }
    if (end - start <= kShort) return convert(text.sliced(start, end - start));
    // Qt's reader takes a number text longer than an int counts for no number.
    if (end - start > INT_MAX) return 0.0;

    // The significant digits run from the first digit other than 0 to the last digit, across
    // the full stop.
    const qsizetype intSignificant = zerosEnd(d, intBegin, intEnd);
    const qsizetype fracSignificant =
        intSignificant < intEnd ? fracBegin : zerosEnd(d, fracBegin, fracEnd);
    const qsizetype intDigits = intEnd - intSignificant;
    const qint64 significant = intDigits + (fracEnd - fracSignificant);
    QByteArray number(negative ? "-" : "");
    if (significant == 0) return convert(number + '0');
    const qsizetype kept = qsizetype(std::min<qint64>(significant, kKept));
    const qsizetype keptOfInt = std::min(intDigits, kept);
    number.append(d + intSignificant, keptOfInt);
    number.append(d + fracSignificant, kept - keptOfInt);
    bool nonZeroLeftOut = zerosEnd(d, intSignificant + keptOfInt, intEnd) < intEnd;
    const qsizetype fracLeftOut = fracSignificant + std::max<qsizetype>(0, kept - intDigits);
    nonZeroLeftOut = nonZeroLeftOut || zerosEnd(d, fracLeftOut, fracEnd) < fracEnd;

    qint64 written = 0;
    for (qsizetype j = zerosEnd(d, expBegin, expEnd); j < expEnd && written < kLargestExponent; ++j)
        written = std::min(written * 10 + (d[j] - '0'), kLargestExponent);
    qint64 exponent =
        (significant - kept) - (fracEnd - fracBegin) + (negativeExponent ? -written : written);
    if (nonZeroLeftOut) {
        number += '1';
        --exponent;
    }
    // Far beyond the double range either way, a larger exponent gives the same value.
    exponent = std::clamp<qint64>(exponent, -100000, 100000);
    number += 'e' + QByteArray::number(exponent);
    return convert(number);
}

}  // namespace

}  // namespace ortix
