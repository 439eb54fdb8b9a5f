// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QPointF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

namespace ortix {

// Page maths of printing, in 1/1440 inch (twips) from the printable area's top-left corner.
namespace printlayout {

// Screen pixels per inch: a picture prints at the physical size it has on the screen.
constexpr double kPixelsPerInch = 96.0;
constexpr double kTwipsPerInch = 1440.0;

// The printed size of a picture of `pixels`: 15 twips per pixel.
QSizeF pictureSize(QSize pixels);

// The lines of a text: CR LF, LF CR, a lone CR and a lone LF each end one line. A text
// without a line break is one line, the empty text one empty line.
QStringList splitLines(QStringView text);

using Measure = std::function<double(QStringView)>;

// `line` cut into pieces that each measure at most `width`: at the last blank that lets a
// piece fit (the blank is dropped), or inside a word that alone is too wide. Every piece holds
// at least one character, so any width gives an end. An empty line stays one empty piece.
QStringList wrapLine(QStringView line, double width, const Measure& measure);

// One printed line: the page it falls on (from 0), where its line box starts, and its text.
struct PlacedLine {
    int page;
    QPointF topLeft;
    QString text;
};

// Lays `texts` out one after another from the top of the first page, each starting on a
// new line, its own line breaks kept and its long lines wrapped to the page width; a line that
// would reach below the page starts the next page. A page holds at least one line.
QList<PlacedLine> layoutText(const QStringList& texts, QSizeF page, double lineHeight,
                             const Measure& measure);

}  // namespace printlayout

}  // namespace ortix
