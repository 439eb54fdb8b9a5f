// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QtGlobal>

class QObject;

namespace ortix {

// Screen readers' view of the controls written by hand: the parameter fields (editable
// text), Text1 (read-only text of many lines) and the canvas. Their names are the widgets'
// accessible names. A text of any size is served in the ranges asked for, never copied whole:
// a range of more than a megabyte is told as its first megabyte.
// Registers the interfaces with Qt; call before the first control is created. Repeated calls
// do nothing.
void installAccessibility();

// Qt up to 6.4, the version the program is built and tested with, answers a reader's request
// for the extents of a range by asking the text for every offset of the range as given, however
// far outside the text; the program then puts a guard, of this object name, in front of the
// toolkit's bridge on the accessibility bus. The tests say when a toolkit disagrees: the guard
// can be dropped, or must be compiled for it too.
#define ORTIX_RANGE_EXTENTS_GUARD (QT_VERSION < QT_VERSION_CHECK(6, 5, 0))
inline constexpr char kRangeExtentsGuardName[] = "ortix-range-extents-guard";

// Tells screen readers that the text of `field` went from `before` to `after`; changes of
// more than a megabyte are told as a move of the cursor alone.
void notifyTextReplaced(QObject* field, const QByteArray& before, const QByteArray& after);

}  // namespace ortix
