// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>

class QObject;

namespace ortix {

// Screen readers' view of the controls written by hand: the parameter fields (editable
// text), Text1 (read-only text of many lines) and the canvas. Their names are the widgets'
// accessible names. A text of any size is served in the ranges asked for, never copied whole:
// a range of more than a megabyte is told as its first megabyte.
// Registers the interfaces with Qt; call before the first control is created. Repeated calls
// do nothing.
void installAccessibility();

// Tells screen readers that the text of `field` went from `before` to `after`; changes of
// more than a megabyte are told as a move of the cursor alone.
void notifyTextReplaced(QObject* field, const QByteArray& before, const QByteArray& after);

}  // namespace ortix
