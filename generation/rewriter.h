// Rewriting: a generation is a sequence of single-symbol replacements, each applied to the
// whole result of the one before. Each replacement is a string morphism, so the sequence
// composes into one table that maps every byte to its final image; the new string is built
// in one pass over the old one, and its exact length is known before anything is allocated.
#pragma once

#include <QByteArray>

#include <array>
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

    // Length of the image of `s`, saturating at UINT64_MAX.
    quint64 imageLength(const QByteArray& s) const;
    // Bytes the images of the symbols that occur in `s` take while the image is built.
    quint64 tableBytes(const QByteArray& s) const;
    // The image of `s`; its length must have been checked with imageLength.
    QByteArray apply(const QByteArray& s) const;

private:
    std::array<quint64, 256> histogram(const QByteArray& s) const;

    std::span<const Replacement> m_sequence;
    std::array<quint64, 256> m_length{};  // saturating length of each byte's image
};

// Repeatedly deletes the first character of the first occurrence of `pattern`, until the
// pattern no longer occurs. Any length of text.
QByteArray StringCleaner(const QByteArray& text, const QByteArray& pattern);

}  // namespace ortix
