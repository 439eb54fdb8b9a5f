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

}  // namespace ortix
