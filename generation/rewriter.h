// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Rewriting: a generation is a sequence of single-symbol replacements, each applied to the
// whole result of the one before. Each replacement is a string morphism, so the sequence
// composes into one table that maps every byte to its final image; the new string is built
// in one pass over the old one, and its exact length is known before anything is allocated.
#pragma once

#include <QByteArray>

#include <array>
#include <bitset>
#include <span>

namespace ortix {

// Every occurrence of `symbol` becomes `text`; text that was put in is not scanned again.
struct Replacement {
    char symbol;
    QByteArray text;
};

// The sequence of replacements composed into one byte-to-string table.
class Morphism {
public:
    explicit Morphism(std::span<const Replacement> sequence);

    // What one pass over a string tells the morphism: the string's length, and how often each
    // byte occurs in it that the sequence rewrites (a byte whose image is itself is not
    // counted).
    struct Counts {
        quint64 length = 0;
        std::array<quint64, 256> rewritten{};
    };
    Counts count(const QByteArray& s) const;

    // Length of the image of a string with these counts, saturating at UINT64_MAX.
    quint64 imageLength(const Counts& counts) const;
    quint64 imageLength(const QByteArray& s) const { return imageLength(count(s)); }
    // Bytes the images of the rewritten symbols that occur take while the image is built.
    quint64 tableBytes(const Counts& counts) const;
    // Whether `c` occurs in the image of `s`, whose counts are `counts`.
    bool imageContains(const QByteArray& s, const Counts& counts, char c) const;
    // The image of `s`, whose counts are `counts`; its length must have been checked with
    // imageLength.
    QByteArray apply(const QByteArray& s, const Counts& counts) const;
    QByteArray apply(const QByteArray& s) const { return apply(s, count(s)); }
    // What one byte becomes.
    QByteArray image(char c) const;

private:
    std::span<const Replacement> m_sequence;
    std::array<quint64, 256> m_length{};           // saturating length of each byte's image
    std::array<std::bitset<256>, 256> m_contains;  // the bytes each byte's image holds
    std::array<bool, 256> m_rewrites{};            // whether a byte's image is not itself
};

// Repeatedly deletes the first character of the first occurrence of `pattern`, until the
// pattern no longer occurs. Any length of text; a text passed as an rvalue that shares its
// bytes with nothing else is cleaned in place.
QByteArray StringCleaner(QByteArray text, const QByteArray& pattern);

}  // namespace ortix
