// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/printlayout.h"

#include <algorithm>
#include <cmath>

namespace ortix::printlayout {

QSizeF pictureSize(QSize pixels) {
    // 1440 / 96 gives 15 twips per pixel, so a 200×100 picture prints as 3000×1500 twips.
    const double twipsPerPixel = kTwipsPerInch / kPixelsPerInch;
    return QSizeF(pixels.width() * twipsPerPixel, pixels.height() * twipsPerPixel);
}

QStringList splitLines(QStringView text) {
    QStringList lines;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n') {
            ++i;
            continue;
        }
        lines << text.sliced(start, i - start).toString();
        // Two different break characters in a row (CR LF or LF CR) make one break, while two equal
        // ones make two. So "a\n\nb" gives "a", "", "b".
        const bool pair = i + 1 < text.size() && (text[i + 1] == u'\r' || text[i + 1] == u'\n') &&
                          text[i + 1] != c;
        i += pair ? 2 : 1;
        start = i;
    }
    // The text after the last break is always added, so a trailing break gives a final empty line.
    lines << text.sliced(start).toString();
    return lines;
}

namespace {

// The longest prefix of `text` that measures at most `width`, found by doubling and then
// halving, so a long text costs a few measurements of about one line each.
qsizetype fittingPrefix(QStringView text, double width, const Measure& measure) {
    const auto fits = [&](qsizetype n) { return measure(text.first(n)) <= width; };
    // good starts at 0 without being measured and always fits; bad, once set, never fits. Example:
    // if 100 of 300 characters fit, 64 fits, 192 does not, and halving between them finds 100.
    qsizetype good = 0;
    qsizetype step = 64;
    qsizetype bad = -1;
    while (good < text.size()) {
        const qsizetype n = std::min(text.size(), good + step);
        if (fits(n)) {
            good = n;
            step *= 2;
        } else {
            bad = n;
            break;
        }
    }
    if (bad < 0) return good;
    while (bad - good > 1) {
        const qsizetype mid = good + (bad - good) / 2;
        if (fits(mid))
            good = mid;
        else
            bad = mid;
    }
    return good;
}

}  // namespace

QStringList wrapLine(QStringView line, double width, const Measure& measure) {
    QStringList pieces;
    QStringView rest = line;
    while (true) {
        const qsizetype fit = fittingPrefix(rest, width, measure);
        if (fit >= rest.size()) {
            pieces << rest.toString();
            return pieces;
        }
        // A blank right after the fitting prefix, or the last one inside it, ends the piece.
        qsizetype cut = rest[fit] == u' ' ? fit : rest.first(fit).lastIndexOf(u' ');
        qsizetype next = cut + 1;
        // Without a usable blank (none at all, or only at position 0), the cut is made at the fit.
        // It takes at least one character and drops none.
        if (cut <= 0) {
            cut = std::max<qsizetype>(fit, 1);
            next = cut;
        }
        pieces << rest.first(cut).toString();
        rest = rest.sliced(next);
        // A cut at a blank at the very end leaves nothing, so no empty trailing piece is added.
        if (rest.isEmpty()) return pieces;
    }
}

QList<PlacedLine> layoutText(const QStringList& texts, QSizeF page, double lineHeight,
                             const Measure& measure) {
    QList<PlacedLine> placed;
    const double height = std::max(lineHeight, 1.0);
    // Example: a page height of 720 and a line height of 240 give three lines per page. The
    // running index 4 then lands on page 1 at y = 240.
    const int perPage = std::max(1, int(std::floor(page.height() / height)));
    int index = 0;
    for (const QString& text : texts) {
        for (const QString& line : splitLines(text)) {
            for (const QString& piece : wrapLine(line, page.width(), measure)) {
                placed.append({index / perPage, QPointF(0, (index % perPage) * height), piece});
                ++index;
            }
        }
    }
    return placed;
}

}  // namespace ortix::printlayout
