// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArrayView>

namespace ortix {

// Reads a number leniently from the start of a text: leading blanks and tabs, an optional
// sign, digits with at most one full stop, and an optional exponent (E or e, optional sign,
// digits). Reading stops at the first character that cannot continue the number. A text
// without a leading number, and a number beyond the double range, read as 0. The digits of a
// long number past the first few hundred are only counted and checked for being 0.
double ReadNumber(QByteArrayView text);

// Bytes [from, to) of a text that are known to be digits, followed through the edits of the
// text, so that reading the number again after a key skips them instead of scanning a long
// number whole. An edit inside the bytes keeps the longer of the two sides that it leaves.
struct KnownDigits {
    qsizetype from = 0;
    qsizetype to = 0;

    bool empty() const { return from >= to; }
    void inserted(qsizetype at, qsizetype count);
    void removed(qsizetype at, qsizetype count);
};

// As above; `known`, when it holds bytes of the text, is trusted to be digits, and is set to the
// number's whole-number digits after the reading.
double ReadNumber(QByteArrayView text, KnownDigits& known);

}  // namespace ortix
