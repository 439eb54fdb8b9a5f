// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/linefield.h"

#include "app/accessibility.h"
#include "app/latin1mimedata.h"
#include "app/textlimits.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>

#include <algorithm>

namespace ortix {

namespace {

// Room between the frame's contents and the text, as QLineEdit leaves it.
constexpr int kHorizontalMargin = 2;
// Both margins are taken off each side of the style's contents rectangle in textRect() and added
// twice in sizeHint().
constexpr int kVerticalMargin = 1;

// Typed, pasted or dropped text as bytes: one per character, '?' for one outside
// ISO 8859-1; line breaks and other control characters are left out.
QByteArray bytesOf(const QString& text) {
    // Reserving text.size() UTF-16 units is enough: each code point gives at most one byte, and a
    // surrogate pair (two units) gives a single '?'.
    QByteArray bytes;
    bytes.reserve(text.size());
    // Walking UCS-4 rather than UTF-16 keeps a character beyond the Basic Multilingual Plane as
    // one '?' instead of two. E.g. "a€\n" gives 'a' and then '?', since U+20AC is above 0xFF; the
    // line feed is dropped.
    for (char32_t c : text.toUcs4()) {
        // C0 controls and DEL are skipped; bytes 0x80 to 0x9F are kept as they are.
        if (c < 0x20 || c == 0x7f) continue;
        bytes.append(c <= 0xff ? char(c) : '?');
    }
    return bytes;
}

// Each byte maps to the code point of the same value; `from` and `n` must lie within `bytes`, as
// sliced() requires.
QString latin1(const QByteArray& bytes, qsizetype from, qsizetype n) {
    return QString::fromLatin1(QByteArrayView(bytes).sliced(from, n));
}

// Whether a key's text is something to type: printable, and not a shortcut with Ctrl (AltGr,
// which some desktops send as Ctrl+Alt, types).
bool isTyping(const QKeyEvent* event) {
    const QString text = event->text();
    // An empty text comes from a bare modifier or a function key, with nothing to insert.
    if (text.isEmpty()) return false;
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Ctrl alone marks a shortcut, while Ctrl with Alt passes. E.g. Ctrl+C gives false here, and
    // an AltGr key sent as Ctrl+Alt that types '@' gives true.
    if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier)) return false;
    // Every code point must be printable, except format characters (category Cf, such as joiners
    // and direction marks), which are let through.
    for (char32_t c : text.toUcs4())
        if (!QChar::isPrint(c) && QChar::category(c) != QChar::Other_Format) return false;
    return true;
}

bool clipboardHasText(QClipboard::Mode mode) {
    // Decides whether the context menu enables Paste.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
    if (!data || !data->hasText()) return false;
    // Our own data is judged by its bytes, so no QString of a possibly long text is built just to
    // test for emptiness.
    if (auto* ours = qobject_cast<const Latin1MimeData*>(data)) return !ours->bytes().isEmpty();
    return !data->text().isEmpty();
}

}  // namespace

LineField::LineField(QWidget* parent) : QWidget(parent) {
    // Set up like a line edit: focus by Tab and click, input method events, compressed key
    // repeats, an I-beam pointer, drops, a fixed height and the Base background.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_KeyCompression);
    setAttribute(Qt::WA_MacShowFocusRect);
    setCursor(Qt::IBeamCursor);
    setAcceptDrops(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setBackgroundRole(QPalette::Base);
    // Before any edit, the model's text is released by data this field put on the clipboards, so
    // that it is no longer shared with a long copy by the time it changes; owners of the field
    // then hear aboutToEdit.
    QObject::connect(&m_model, &LineModel::aboutToEdit, this, [this] {
        letGoOfLentText();
        Q_EMIT aboutToEdit();
    });
    // The quint64 that these signals carry is not used by the field.
    QObject::connect(&m_model, &LineModel::bytesInserted, this,
                     [this](qsizetype at, qsizetype count, quint64) { onInserted(at, count); });
    QObject::connect(&m_model, &LineModel::aboutToRemoveBytes, this, &LineField::onAboutToRemove);
    QObject::connect(&m_model, &LineModel::textReplaced, this,
                     [this](const QByteArray& old, quint64) { onReplaced(old); });
    QObject::connect(&m_model, &LineModel::textChanged, this, &LineField::onTextChanged);
    QObject::connect(&m_model, &LineModel::cursorPositionChanged, this, &LineField::onCursorMoved);
    QObject::connect(&m_model, &LineModel::selectionChanged, this, &LineField::onSelectionChanged);
}

LineField::~LineField() {
    // On destruction, a long primary selection that still shares the text is cleared, and a long
    // clipboard copy takes its own bytes.
    letGoOfLentText();
}

// ---- what the owner and screen readers hear ----

void LineField::onInserted(qsizetype at, qsizetype count) {
    // With no assistive client active, no event is sent, and no QString is built for the inserted
    // bytes.
    if (!QAccessible::isActive()) return;
    // Only insertions of up to kLongTextBytes are announced from here, with their text.
    if (count <= kLongTextBytes) {
        // This runs after the insert, so the new bytes at `at` are already in text().
        QAccessibleTextInsertEvent inserted(this, int(at), latin1(text(), at, count));
        QAccessible::updateAccessibility(&inserted);
    }
}

void LineField::onAboutToRemove(qsizetype at, qsizetype count) {
    if (!QAccessible::isActive()) return;
    if (count <= kLongTextBytes) {
        // This runs before the removal, which is why the removed bytes can still be read from
        // text().
        QAccessibleTextRemoveEvent removed(this, int(at), latin1(text(), at, count));
        QAccessible::updateAccessibility(&removed);
    }
}

void LineField::onReplaced(const QByteArray& old) {
    if (QAccessible::isActive()) notifyTextReplaced(this, old, text());
    // A position in the old text says nothing about the new one, so the view starts again from the
    // first character.
    m_scroll = 0;
}

std::pair<qsizetype, qsizetype> LineField::selectionRange() const {
    // (-1, -1) stands for no selection, so two states without one compare equal in onCursorMoved.
    if (!hasSelection()) return {-1, -1};
    return {m_model.selectionStart(), m_model.selectionEnd()};
}

void LineField::onTextChanged() {
    // After any change the cursor is shown steadily and the scroll is fixed before the repaint.
    restartBlinking();
    ensureCursorVisible();
    update();
    Q_EMIT textChanged(text());
}

void LineField::onCursorMoved() {
    // The model tells of the cursor before the selection: a cursor that moved with the
    // selection is told with it.
    if (QAccessible::isActive() && selectionRange() == m_toldSelection) {
        // Positions are narrowed to int for the accessibility events.
        QAccessibleTextCursorEvent moved(this, int(cursorPosition()));
        QAccessible::updateAccessibility(&moved);
    }
    restartBlinking();
    ensureCursorVisible();
    update();
}

void LineField::onSelectionChanged() {
    // Kept for onCursorMoved: a later cursor move under this same range is then announced on its
    // own.
    m_toldSelection = selectionRange();
    if (QAccessible::isActive()) {
        // A selection that ends is told as an empty one at the cursor.
        const qsizetype start = hasSelection() ? m_model.selectionStart() : cursorPosition();
        const qsizetype end = hasSelection() ? m_model.selectionEnd() : cursorPosition();
        QAccessibleTextSelectionEvent selection(this, int(start), int(end));
        // The event carries the cursor too, because onCursorMoved held back its own event for a
        // move that came with this selection.
        selection.setCursorPosition(int(cursorPosition()));
        QAccessible::updateAccessibility(&selection);
    }
    ensureCursorVisible();
    update();
}

void LineField::setText(QByteArrayView bytes) {
    dropPreedit();
    // Comparing with the current text first spares the model a replace, and the signals that come
    // with it, when nothing would change.
    if (bytes == QByteArrayView(text())) {
        // The same text: nothing changes but the cursor, which goes to the end as for any set.
        setCursorPosition(m_model.size());
        return;
    }
    m_model.setText(bytes);
}

void LineField::setCursorPosition(qsizetype position) {
    m_model.moveCursor(position);
}

void LineField::setSelection(qsizetype start, qsizetype length) {
    // The end is computed from the unclamped start, then both are clamped to [0, size]. E.g. size
    // 10, start -3, length 5: end 2 and start 0, so 0..2 is selected.
    const qsizetype end = std::clamp<qsizetype>(start + length, 0, m_model.size());
    start = std::clamp<qsizetype>(start, 0, m_model.size());
    m_model.setSelection(start, end);
}

// ---- clipboard ----

void LineField::letGoOfLentText() {
    // The primary selection lets go of a long text; the clipboard keeps its own copy.
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The primary selection is dropped only while its data still holds this field's current text;
    // it is cleared only if it is still what the selection shows, and otherwise just the pointer
    // is forgotten.
    if (m_lentPrimary && m_lentPrimary->shares(text())) {
        if (clipboard->mimeData(QClipboard::Selection) == m_lentPrimary)
            clipboard->clear(QClipboard::Selection);
        m_lentPrimary = nullptr;
    }
    // The clipboard data stays on the clipboard but copies just its slice, after which shares() is
    // false.
    if (m_lentClipboard && m_lentClipboard->shares(text())) m_lentClipboard->ownCopy();
}

void LineField::copyTo(QClipboard::Mode mode) {
    if (!hasSelection()) return;
    // The range copied is [selectionStart, selectionEnd) of the model's text.
    copyRange(mode, m_model.selectionStart(), m_model.selectionEnd() - m_model.selectionStart());
}

void LineField::copyRange(QClipboard::Mode mode, qsizetype start, qsizetype n) {
    // An empty range leaves the clipboard's previous contents in place.
    if (n <= 0) return;
    // A range of kLongTextBytes or more shares the whole model text with an offset, so nothing is
    // copied; a shorter one is copied by mid().
    auto* data = n >= kLongTextBytes ? new Latin1MimeData(text(), start, n)
                                     : new Latin1MimeData(text().mid(start, n));
    // Only the pointer for this mode is updated. A short copy clears it, because its bytes do not
    // depend on the text.
    if (mode == QClipboard::Selection)
        m_lentPrimary = n >= kLongTextBytes ? data : nullptr;
    else
        m_lentClipboard = n >= kLongTextBytes ? data : nullptr;
    // The clipboard takes ownership of the data.
    QGuiApplication::clipboard()->setMimeData(data, mode);
}

void LineField::selectionToPrimary() {
    // Does nothing where the platform has no selection clipboard.
    if (hasSelection() && QGuiApplication::clipboard()->supportsSelection())
        copyTo(QClipboard::Selection);
}

void LineField::copy() {
    copyTo(QClipboard::Clipboard);
}

void LineField::cut() {
    cutSelection();
}

void LineField::cutSelection() {
    if (!hasSelection()) return;
    // Copying before the removal means the clipboard gets the selected text while the model still
    // holds it.
    copyTo(QClipboard::Clipboard);
    m_model.removeSelection();
}

void LineField::insertFrom(QClipboard::Mode mode) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
    if (!data) return;
    QByteArray bytes;
    // Our own data is read as its bytes, without asking it for UTF-8; it still goes through
    // bytesOf, so control characters are left out.
    if (auto* ours = qobject_cast<const Latin1MimeData*>(data))
        bytes = bytesOf(QString::fromLatin1(ours->bytes()));
    else if (data->hasText())
        bytes = bytesOf(data->text());
    // With a selection, even an empty paste goes on to the model, which inserts in place of the
    // selection.
    if (bytes.isEmpty() && !hasSelection()) return;
    // Any composition in progress is dropped before the model changes under it.
    dropPreedit();
    m_model.insert(bytes);
}

void LineField::pasteFrom(QClipboard::Mode mode) {
    insertFrom(mode);
}

void LineField::paste() {
    pasteFrom(QClipboard::Clipboard);
}

// ---- the other slots ----

void LineField::undo() {
    // The preedit is dropped first, so that an uncommitted composition is not drawn at a cursor
    // the undo moves.
    dropPreedit();
    m_model.undo();
    // A selection given back is the primary selection again.
    selectionToPrimary();
}

void LineField::redo() {
    dropPreedit();
    m_model.redo();
    selectionToPrimary();
}

void LineField::selectAll() {
    m_model.selectAll();
}

void LineField::deselect() {
    m_model.deselect();
}

void LineField::deleteSelected() {
    m_model.removeSelection();
}

QMenu* LineField::createStandardContextMenu() {
    auto* menu = new QMenu(this);
    // The object name and the QLineEdit translation context are those of Qt's own menu, so
    // existing translations of these captions apply.
    menu->setObjectName(QStringLiteral("qt_edit_menu"));
    auto tr = [](const char* text) { return QCoreApplication::translate("QLineEdit", text); };
    auto item = [&](const char* text, QKeySequence::StandardKey key, bool enabled, auto slot) {
        QString caption = tr(text);
        const QKeySequence shortcut(key);
        // The shortcut text follows a tab, which QMenu shows as a right-hand column. Delete passes
        // UnknownKey and gets none, as does a key with no binding on this platform.
        if (key != QKeySequence::UnknownKey && !shortcut.isEmpty())
            caption += QLatin1Char('\t') + shortcut.toString(QKeySequence::NativeText);
        QAction* a = menu->addAction(caption);
        a->setEnabled(enabled);
        QObject::connect(a, &QAction::triggered, this, slot);
        return a;
    };
    // Enabled states are read once, when the menu is built.
    item("&Undo", QKeySequence::Undo, isUndoAvailable(), [this] { undo(); });
    item("&Redo", QKeySequence::Redo, isRedoAvailable(), [this] { redo(); });
    menu->addSeparator();
    item("Cu&t", QKeySequence::Cut, hasSelection(), [this] { cut(); });
    item("&Copy", QKeySequence::Copy, hasSelection(), [this] { copy(); });
    item("&Paste", QKeySequence::Paste, clipboardHasText(QClipboard::Clipboard),
         [this] { paste(); });
    item("Delete", QKeySequence::UnknownKey, hasSelection(), [this] { deleteSelected(); });
    menu->addSeparator();
    item("Select All", QKeySequence::SelectAll,
         !text().isEmpty() && selectionLength() != text().size(), [this] { selectAll(); });
    return menu;
}

void LineField::contextMenuEvent(QContextMenuEvent* event) {
    QPointer<QMenu> menu = createStandardContextMenu();
    // popup() does not block, and the menu deletes itself once it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// ---- keys ----

bool LineField::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // The field's own keys win over the window's shortcuts.
        auto* key = static_cast<QKeyEvent*>(event);
        // The standard keys that handleKey acts on, matched against the platform's bindings.
        static const QKeySequence::StandardKey own[] = {QKeySequence::Copy,
                                                        QKeySequence::Paste,
                                                        QKeySequence::Cut,
                                                        QKeySequence::Undo,
                                                        QKeySequence::Redo,
                                                        QKeySequence::SelectAll,
                                                        QKeySequence::Delete,
                                                        QKeySequence::DeleteStartOfWord,
                                                        QKeySequence::DeleteEndOfWord,
                                                        QKeySequence::DeleteEndOfLine,
                                                        QKeySequence::MoveToNextChar,
                                                        QKeySequence::MoveToPreviousChar,
                                                        QKeySequence::MoveToNextWord,
                                                        QKeySequence::MoveToPreviousWord,
                                                        QKeySequence::SelectNextChar,
                                                        QKeySequence::SelectPreviousChar,
                                                        QKeySequence::SelectNextWord,
                                                        QKeySequence::SelectPreviousWord,
                                                        QKeySequence::MoveToStartOfLine,
                                                        QKeySequence::MoveToEndOfLine,
                                                        QKeySequence::SelectStartOfLine,
                                                        QKeySequence::SelectEndOfLine,
                                                        QKeySequence::MoveToStartOfBlock,
                                                        QKeySequence::MoveToEndOfBlock,
                                                        QKeySequence::SelectStartOfBlock,
                                                        QKeySequence::SelectEndOfBlock,
                                                        QKeySequence::DeleteCompleteLine};
        bool mine = std::any_of(std::begin(own), std::end(own),
                                [&](QKeySequence::StandardKey k) { return key->matches(k); });
        // Plain keys that type or edit belong to the field too, whatever the window binds.
        const Qt::KeyboardModifiers m = key->modifiers();
        // Keypad keys count as plain, so digits and arrows on the keypad stay with the field.
        if (m == Qt::NoModifier || m == Qt::ShiftModifier || m == Qt::KeypadModifier) {
            const int k = key->key();
            // Key codes below Qt::Key_Escape are character keys, so any plain or shifted printable
            // key is claimed. E.g. a window shortcut bound to a bare letter does not fire while
            // the field has focus.
            mine = mine || k < Qt::Key_Escape || k == Qt::Key_Delete || k == Qt::Key_Backspace ||
                   k == Qt::Key_Home || k == Qt::Key_End || k == Qt::Key_Left || k == Qt::Key_Right;
        }
        if (mine) {
            // Accepting the override makes Qt deliver the key to keyPressEvent as an ordinary
            // press instead of triggering the shortcut.
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void LineField::moveTo(qsizetype position, bool extend) {
    dropPreedit();
    m_model.moveCursor(position, extend);
}

void LineField::insertTyped(const QString& typed, LineModel::EditKind kind) {
    const QByteArray bytes = bytesOf(typed);
    // A key whose text holds only control characters gives no bytes, so no empty edit reaches the
    // model.
    if (bytes.isEmpty()) return;
    m_model.insert(bytes, kind);
}

bool LineField::handleKey(QKeyEvent* e) {
    // The standard keys are tried in order and the first match wins. The cursor `c` is read once,
    // before anything moves it.
    LineModel& m = m_model;
    const qsizetype c = m.cursor();
    if (e->matches(QKeySequence::Undo)) {
        dropPreedit();
        m.undo();
        // A selection given back is the primary selection again.
        selectionToPrimary();
    } else if (e->matches(QKeySequence::Redo)) {
        dropPreedit();
        m.redo();
        selectionToPrimary();
    } else if (e->matches(QKeySequence::SelectAll)) {
        m.selectAll();
        // Each branch that changes the selection offers it to the primary clipboard at once.
        selectionToPrimary();
    } else if (e->matches(QKeySequence::Copy)) {
        copyTo(QClipboard::Clipboard);
    } else if (e->matches(QKeySequence::Paste)) {
        insertFrom(QClipboard::Clipboard);
    } else if (e->matches(QKeySequence::Cut)) {
        cutSelection();
    } else if (e->matches(QKeySequence::DeleteStartOfWord)) {
        m.eraseWordBackward();
    } else if (e->matches(QKeySequence::DeleteEndOfWord)) {
        m.eraseWordForward();
    } else if (e->matches(QKeySequence::DeleteCompleteLine)) {
        // The whole line goes to the clipboard, as a cut of all of it.
        copyRange(QClipboard::Clipboard, 0, m.size());
        // The line is copied before the erase, so the clipboard gets it while the model still has
        // it; copyRange does nothing for an empty line.
        m.eraseLine();
    } else if (e->matches(QKeySequence::DeleteEndOfLine)) {
        m.eraseToEndOfLine();
    } else if (e->matches(QKeySequence::Delete)) {
        m.deleteForward();
    } else if (e->matches(QKeySequence::MoveToNextChar)) {
        // A selection ends at its own end, a plain cursor moves on.
        moveTo(m.hasSelection() ? m.selectionEnd() : c + 1, false);
    } else if (e->matches(QKeySequence::MoveToPreviousChar)) {
        // E.g. cursor 7 with selection 3..7 goes to 3; with no selection, to 6.
        moveTo(m.hasSelection() ? m.selectionStart() : c - 1, false);
    } else if (e->matches(QKeySequence::SelectNextChar)) {
        // Extending keeps the anchor and moves only the cursor.
        moveTo(c + 1, true);
        selectionToPrimary();
    } else if (e->matches(QKeySequence::SelectPreviousChar)) {
        moveTo(c - 1, true);
        selectionToPrimary();
    } else if (e->matches(QKeySequence::MoveToNextWord)) {
        moveTo(m.nextWordPosition(c), false);
    } else if (e->matches(QKeySequence::MoveToPreviousWord)) {
        moveTo(m.previousWordPosition(c), false);
    } else if (e->matches(QKeySequence::SelectNextWord)) {
        moveTo(m.nextWordPosition(c), true);
        selectionToPrimary();
    } else if (e->matches(QKeySequence::SelectPreviousWord)) {
        moveTo(m.previousWordPosition(c), true);
        selectionToPrimary();
    } else if (e->matches(QKeySequence::MoveToStartOfLine) ||
               e->matches(QKeySequence::MoveToStartOfBlock)) {
        // In a single-line field, the start of the line and the start of the block are the same
        // place.
        moveTo(0, false);
    } else if (e->matches(QKeySequence::MoveToEndOfLine) ||
               e->matches(QKeySequence::MoveToEndOfBlock)) {
        moveTo(m.size(), false);
    } else if (e->matches(QKeySequence::SelectStartOfLine) ||
               e->matches(QKeySequence::SelectStartOfBlock)) {
        moveTo(0, true);
        selectionToPrimary();
    } else if (e->matches(QKeySequence::SelectEndOfLine) ||
               e->matches(QKeySequence::SelectEndOfBlock)) {
        moveTo(m.size(), true);
        selectionToPrimary();
    } else if (e->key() == Qt::Key_Backspace &&
               !(e->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
        // Backspace with at most Shift or the keypad flag erases backward; Ctrl+Backspace, where
        // bound, has already matched DeleteStartOfWord above.
        m.backspace();
    } else if (isTyping(e)) {
        // Typing is tried last, so a standard key that also carries text is handled by its own
        // branch first.
        dropPreedit();
        insertTyped(e->text(), LineModel::EditKind::Typing);
    } else {
        return false;
    }
    return true;
}

void LineField::keyPressEvent(QKeyEvent* event) {
    if (!handleKey(event)) {
        // An ignored key press goes on to the parent widget.
        event->ignore();
        return;
    }
    event->accept();
}

// ---- mouse ----

void LineField::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const qsizetype position = cursorPositionAt(at);
    if (event->button() == Qt::RightButton) return;
    if (event->button() != Qt::LeftButton) return;
    dropPreedit();
    // The press point is kept, so mouseMoveEvent can tell a drag from a click by the start-drag
    // distance.
    m_pressPoint = at;
    m_dragPending = false;
    m_selecting = false;
    // A third press counts only while the timer started by the double click runs, and near that
    // click. E.g. with a drag distance of 10, a press 4 px right and 3 px down measures 7 and
    // selects everything.
    const bool tripleClick =
        m_tripleClickTimer.isActive() &&
        (at - m_tripleClickPoint).manhattanLength() < QApplication::startDragDistance();
    if (event->modifiers() & Qt::ShiftModifier) {
        m_model.moveCursor(position, true);
        m_selecting = true;
    } else if (tripleClick) {
        m_tripleClickTimer.stop();
        m_model.selectAll();
    } else if (m_dragEnabled && hasSelection() && position >= m_model.selectionStart() &&
               position < m_model.selectionEnd()) {
        // A press inside the selection with dragging enabled waits: a move far enough starts a
        // drag, and a release is taken as a click.
        m_dragPending = true;
    } else {
        m_model.moveCursor(position);
        m_selecting = true;
    }
}

void LineField::mouseMoveEvent(QMouseEvent* event) {
    // Only moves with the left button held matter; hover moves are ignored.
    if (!(event->buttons() & Qt::LeftButton)) return;
    const QPoint at = event->position().toPoint();
    if (m_dragPending) {
        if ((at - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
            m_dragPending = false;
            startDrag();
        }
        return;
    }
    if (!m_selecting) return;
    // Extends from the anchor set at the press to the character under the pointer.
    m_model.moveCursor(cursorPositionAt(at), true);
}

void LineField::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        if (m_dragPending) {
            // Pressed on the selection without dragging: a plain click.
            m_dragPending = false;
            m_model.moveCursor(cursorPositionAt(at));
        }
        m_selecting = false;
        // Every left release offers the selection to the primary clipboard, a plain click
        // included; selectionToPrimary does nothing without a selection.
        selectionToPrimary();
    } else if (event->button() == Qt::MiddleButton &&
               QGuiApplication::clipboard()->supportsSelection()) {
        // A middle click moves the cursor to the point and pastes the primary selection there.
        dropPreedit();
        m_model.moveCursor(cursorPositionAt(at));
        pasteFrom(QClipboard::Selection);
    }
}

void LineField::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dropPreedit();
    // A double click selects the word at the point and opens the window for a triple click, which
    // lasts one double-click interval.
    const auto [start, end] = m_model.wordAt(cursorPositionAt(event->position().toPoint()));
    m_model.setSelection(start, end);
    m_selecting = false;
    m_tripleClickPoint = event->position().toPoint();
    m_tripleClickTimer.start(QApplication::doubleClickInterval(), this);
    selectionToPrimary();
}

void LineField::startDrag() {
    if (!hasSelection()) return;
    // The range is saved before exec(), whose nested event loop may let the field change.
    const qsizetype start = m_model.selectionStart(), n = m_model.selectionEnd() - start;
    auto* drag = new QDrag(this);
    // The drag data is a separate array from selectedBytes(), with no offset into the text, and
    // letGoOfLentText does not track it.
    drag->setMimeData(new Latin1MimeData(m_model.selectedBytes()));
    // The QPointer shows whether the field was deleted during the drag.
    const QPointer<LineField> self(this);
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction);
    // A copy, a cancel or a move within this field needs nothing more here, because a move within
    // the field is done by dropEvent.
    if (!self || action != Qt::MoveAction || drag->target() == this) return;
    // Moved elsewhere: the text leaves this field, if it is still where it was.
    if (m_model.selectionStart() == start && m_model.selectionEnd() == start + n) deleteSelected();
}

// ---- drops ----

void LineField::dragEnterEvent(QDragEnterEvent* event) {
    // Any data with text is accepted, including drags from other programs.
    if (event->mimeData()->hasText()) event->acceptProposedAction();
}

void LineField::dragMoveEvent(QDragMoveEvent* event) {
    if (!event->mimeData()->hasText()) return;
    // paintEvent draws the drop caret at this position; -1 means none.
    m_dropPosition = cursorPositionAt(event->position().toPoint());
    event->acceptProposedAction();
    update();
}

void LineField::dragLeaveEvent(QDragLeaveEvent*) {
    m_dropPosition = -1;
    update();
}

void LineField::dropEvent(QDropEvent* event) {
    m_dropPosition = -1;
    if (!event->mimeData()->hasText()) return;
    dropPreedit();
    const qsizetype at = cursorPositionAt(event->position().toPoint());
    // A drop from this field onto its own selection, either edge included, is ignored. E.g. with
    // selection 4..9, a drop at 4 or at 9 changes nothing, while one at 10 moves the text.
    const bool fromHere = event->source() == this;
    if (fromHere && hasSelection() && at >= m_model.selectionStart() &&
        at <= m_model.selectionEnd()) {
        // Dropped onto itself: nothing moves.
        event->ignore();
        update();
        return;
    }
    // A move within the field is done by the model in one step. A copy, or a drop from elsewhere,
    // inserts the text after filtering it through bytesOf.
    if (fromHere && event->dropAction() == Qt::MoveAction && hasSelection())
        m_model.moveSelection(at);
    else
        m_model.insertAt(at, bytesOf(event->mimeData()->text()));
    event->acceptProposedAction();
}

// ---- input methods ----

void LineField::dropPreedit() {
    if (m_preedit.isEmpty()) return;
    m_preedit.clear();
    m_preeditCursor = 0;
    // The input method is reset so that its state matches the field, which now shows no
    // composition.
    if (QGuiApplication::inputMethod()) QGuiApplication::inputMethod()->reset();
    ensureCursorVisible();
    update();
}

void LineField::inputMethodEvent(QInputMethodEvent* event) {
    LineModel::InputMethodEdit edit;
    edit.replaceFrom = event->replacementStart();
    edit.replaceLength = event->replacementLength();
    // Committed text goes through bytesOf, so characters above 0xFF become '?'.
    if (!event->commitString().isEmpty()) edit.commit = bytesOf(event->commitString());
    const QString preedit = event->preeditString();
    edit.composing = !preedit.isEmpty();
    // By default the preedit cursor sits after the composed text and is shown.
    int preeditCursor = int(preedit.size());
    bool preeditCursorShown = true;
    for (const QInputMethodEvent::Attribute& a : event->attributes()) {
        if (a.type == QInputMethodEvent::Cursor) {
            // A Cursor attribute of length 0 hides the caret; its start is clamped into the
            // composed text.
            preeditCursor = std::clamp(a.start, 0, int(preedit.size()));
            preeditCursorShown = a.length != 0;
        } else if (a.type == QInputMethodEvent::Selection && preedit.isEmpty()) {
            edit.selection = {a.start, qsizetype(a.start) + a.length};
        }
    }
    // The composed text is in place before the model tells of its edit, so that the view
    // keeps both in sight.
    m_preedit = preedit;
    m_preeditCursor = preeditCursor;
    m_preeditCursorShown = preeditCursorShown;
    // The scroll is fixed after the model's edit, so the composed text and the cursor both stay in
    // view.
    m_model.inputMethodEdit(edit);
    event->accept();
    ensureCursorVisible();
    update();
}

QVariant LineField::inputMethodQuery(Qt::InputMethodQuery query) const {
    // An input method sees a stretch around the cursor, so a huge line costs it nothing.
    const qsizetype cursor = m_model.cursor();
    // E.g. with a context of C and cursor 5, from is 0 and ImCursorPosition is 5; with cursor
    // 50000 and a longer line, from is 50000 - C and the position reported is C.
    const qsizetype from = std::max<qsizetype>(0, cursor - kInputMethodContext);
    const qsizetype to = std::min(m_model.size(), cursor + kInputMethodContext);
    switch (query) {
        case Qt::ImEnabled: return isEnabled();
        case Qt::ImCursorRectangle: {
            const QRect r = textRect();
            // Both rectangles are one pixel wide at the position's x and as tall as the text; xOf
            // gives the left edge for a position scrolled out to the left.
            return QRect(int(xOf(cursor)), r.top(), 1, r.height());
        }
        case Qt::ImAnchorRectangle: {
            const QRect r = textRect();
            return QRect(int(xOf(m_model.anchor())), r.top(), 1, r.height());
        }
        case Qt::ImFont: return font();
        // The absolute position counts from the start of the line, unlike the positions below,
        // which count from `from`.
        case Qt::ImAbsolutePosition: return QVariant(cursor);
        case Qt::ImCursorPosition: return QVariant(cursor - from);
        case Qt::ImSurroundingText: return latin1(text(), from, to - from);
        case Qt::ImCurrentSelection: {
            if (!hasSelection()) return QString();
            // The selection is cut to the stretch the input method sees.
            const qsizetype start = std::max(m_model.selectionStart(), from);
            const qsizetype end = std::min(m_model.selectionEnd(), to);
            return end > start ? latin1(text(), start, end - start) : QString();
        }
        // The anchor is clamped into the stretch, so an anchor far away reads as one of its ends.
        case Qt::ImAnchorPosition: return QVariant(std::clamp(m_model.anchor(), from, to) - from);
        case Qt::ImTextBeforeCursor: return latin1(text(), from, cursor - from);
        case Qt::ImTextAfterCursor: return latin1(text(), cursor, to - cursor);
        case Qt::ImReadOnly: return false;
        case Qt::ImHints: return QVariant(int(inputMethodHints()));
        case Qt::ImMaximumTextLength: return QVariant();
        default: return QWidget::inputMethodQuery(query);
    }
}

// ---- focus and the cursor's blinking ----

void LineField::focusInEvent(QFocusEvent* event) {
    const Qt::FocusReason reason = event->reason();
    // Focus by Tab, Backtab or a shortcut selects all the text unless there is already a
    // selection; clicks and other reasons leave the text as it is.
    if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
         reason == Qt::ShortcutFocusReason) &&
        !hasSelection()) {
        m_model.selectAll();
    }
    restartBlinking();
    update();
}

void LineField::focusOutEvent(QFocusEvent* event) {
    const Qt::FocusReason reason = event->reason();
    // Focus lost to another window or to a popup, such as the context menu, keeps the selection;
    // any other loss clears it.
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && hasSelection())
        m_model.deselect();
    m_blinkTimer.stop();
    // The cursor is hidden while the field has no focus.
    m_blinkOn = false;
    update();
}

void LineField::restartBlinking() {
    m_blinkOn = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    // The timer toggles at half the flash time, so one on-off cycle takes the whole flash time; a
    // flash time below 2, such as 0 for no blinking, leaves the cursor steadily on.
    if (hasFocus() && flash >= 2)
        m_blinkTimer.start(flash / 2, this);
    else
        m_blinkTimer.stop();
}

void LineField::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_blinkTimer.timerId()) {
        m_blinkOn = !m_blinkOn;
        update();
    } else if (event->timerId() == m_tripleClickTimer.timerId()) {
        // The timer is stopped at its first expiry, which closes the window for a third click.
        m_tripleClickTimer.stop();
    } else {
        QWidget::timerEvent(event);
    }
}

void LineField::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        // Cached widths belong to the old font; a 0 entry is measured again by advance().
        m_advance.fill(0);
        updateGeometry();
    }
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        ensureCursorVisible();
    update();
    QWidget::changeEvent(event);
}

void LineField::resizeEvent(QResizeEvent*) {
    ensureCursorVisible();
}

// ---- geometry ----

QSize LineField::sizeHint() const {
    const QFontMetrics fm(font());
    const int h = fm.height() + 2 * kVerticalMargin;
    // Room for 17 widths of 'x' plus the margins, and the style then adds its frame. E.g. an 'x'
    // of 7 px gives 7 * 17 + 4 = 123 before the frame.
    const int w = fm.horizontalAdvance(QLatin1Char('x')) * 17 + 2 * kHorizontalMargin;
    QStyleOptionFrame option;
    option.initFrom(this);
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(w, h), this);
}

QRect LineField::textRect() const {
    QStyleOptionFrame option;
    option.initFrom(this);
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    return contents.adjusted(kHorizontalMargin, kVerticalMargin, -kHorizontalMargin,
                             -kVerticalMargin);
}

qreal LineField::advance(char c) const {
    // One cached width per byte value, so drawing and hit-testing never shape text. Measuring with
    // kerning off keeps the sum of single characters equal to what paintEvent draws.
    qreal& a = m_advance[quint8(c)];
    if (a == 0) {
        QFont f = font();
        f.setKerning(false);
        // At least 1, which keeps 0 free as the not-yet-measured mark and leaves every character a
        // width that can be hit.
        a = std::max<qreal>(1.0, QFontMetricsF(f).horizontalAdvance(QChar(quint8(c))));
    }
    return a;
}

qreal LineField::widthTo(qsizetype position, qreal limit) const {
    qreal w = 0;
    const char* t = text().constData();
    // Sums from the first visible character up to `position` and stops once past `limit`, so a
    // long line costs only its visible part; the result is 0 when `position` is at or before
    // m_scroll.
    for (qsizetype i = m_scroll; i < position && w <= limit; ++i) w += advance(t[i]);
    return w;
}

qreal LineField::xOf(qsizetype position) const {
    const QRect r = textRect();
    if (position < m_scroll) return r.left();
    // A limit one past the width stops the sum just beyond the right edge, so the x may lie past
    // r.right().
    return r.left() + widthTo(position, r.width() + 1);
}

qsizetype LineField::cursorPositionAt(const QPoint& point) const {
    const QRect r = textRect();
    const qreal x = point.x() - r.left();
    const char* t = text().constData();
    const qsizetype n = m_model.size();
    qreal left = 0;
    qsizetype i = m_scroll;
    // Past the field's right edge the count stops at the first character out of view.
    for (; i < n && left <= r.width() + 1; ++i) {
        const qreal a = advance(t[i]);
        // A point left of a character's middle lands before it. E.g. widths of 8 and x = 11: index
        // 0 fails (11 is not below 4), and index 1 is returned, since 11 < 8 + 4.
        if (x < left + a / 2) return i;
        left += a;
    }
    // A point past the last character, or past the right edge, gives the index after the last one
    // counted; a point left of the text gives m_scroll.
    return i;
}

void LineField::ensureCursorVisible() {
    const qsizetype n = m_model.size();
    // A shortened text may leave the scroll past its new end.
    m_scroll = std::min(m_scroll, n);
    const QRect r = textRect();
    // One pixel is kept free for the cursor at the right edge.
    const qreal room = std::max(1, r.width() - 1);
    QFontMetricsF fm(font());
    // The composition is drawn at the cursor, so its width counts as if it stood before the
    // cursor.
    const qreal preedit = m_preedit.isEmpty() ? 0 : fm.horizontalAdvance(m_preedit);
    const qsizetype cursor = m_model.cursor();
    const char* t = text().constData();
    if (cursor < m_scroll) {
        m_scroll = cursor;
    } else if (widthTo(cursor, room) + preedit > room) {
        // The cursor at the right edge: the characters before it that fit.
        qreal w = preedit;
        // E.g. room 100, widths of 10 and no preedit: s walks back from the cursor while the sum
        // stays within 100, so ten characters show before the cursor.
        qsizetype s = cursor;
        while (s > 0 && w + advance(t[s - 1]) <= room) {
            w += advance(t[s - 1]);
            --s;
        }
        m_scroll = s;
    }
    // Room left after the end of the text is filled with characters before the first in view.
    if (m_scroll > 0) {
        // After text is removed at the end, blank room may sit after it while earlier characters
        // are hidden; stepping the scroll back fills that room.
        qreal w = widthTo(n, room) + preedit;
        while (m_scroll > 0 && w + advance(t[m_scroll - 1]) <= room) {
            w += advance(t[m_scroll - 1]);
            --m_scroll;
        }
    }
}

// ---- painting ----

void LineField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QStyleOptionFrame option;
    option.initFrom(this);
    option.rect = rect();
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    option.midLineWidth = 0;
    // The frame is drawn as a sunken line-edit panel, as the style draws one for QLineEdit.
    option.state |= QStyle::State_Sunken;
    option.features = QStyleOptionFrame::None;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &p, this);

    const QRect r = textRect();
    p.setClipRect(r);
    QFont f = font();
    f.setKerning(false);
    p.setFont(f);
    const QFontMetricsF fm(f);
    // The font's height is centred vertically in the text rectangle, and the baseline sits its
    // ascent below that top.
    const qreal baseline = r.top() + (r.height() - fm.height() + 1) / 2 + fm.ascent();
    const QPalette& pal = palette();
    const char* t = text().constData();
    const qsizetype n = m_model.size();
    const qsizetype cursor = m_model.cursor();
    // With no selection both bounds are -1, so `selected` is false for every index.
    const qsizetype selStart = hasSelection() ? m_model.selectionStart() : -1;
    const qsizetype selEnd = hasSelection() ? m_model.selectionEnd() : -1;
    const bool active = hasFocus();

    qreal x = r.left();
    qreal cursorX = -1;
    auto drawPreedit = [&] {
        const qreal w = fm.horizontalAdvance(m_preedit);
        p.setPen(pal.color(QPalette::Text));
        p.drawText(QPointF(x, baseline), m_preedit);
        // The composed text is underlined, as input methods show it.
        p.drawLine(QPointF(x, baseline + 1), QPointF(x + w, baseline + 1));
        cursorX = x + fm.horizontalAdvance(m_preedit.left(m_preeditCursor));
        x += w;
    };
    // The loop runs up to n inclusive, so the cursor, the preedit and the drop caret can be drawn
    // after the last character; it stops once x passes the right edge.
    for (qsizetype i = m_scroll; i <= n && x <= r.right() + 1; ++i) {
        if (i == cursor) {
            // The composed text is drawn at the cursor and pushes the rest of the line right, as
            // ensureCursorVisible allows for.
            if (!m_preedit.isEmpty())
                drawPreedit();
            else
                cursorX = x;
        }
        if (i == m_dropPosition) {
            p.fillRect(QRectF(x, r.top(), 1, r.height()), pal.color(QPalette::Text));
        }
        if (i == n) break;
        const qreal a = advance(t[i]);
        const bool selected = i >= selStart && i < selEnd;
        if (selected) {
            p.fillRect(
                QRectF(x, r.top(), a, r.height()),
                pal.brush(active ? QPalette::Active : QPalette::Inactive, QPalette::Highlight));
            p.setPen(pal.color(active ? QPalette::Active : QPalette::Inactive,
                               QPalette::HighlightedText));
        } else {
            p.setPen(pal.color(QPalette::Text));
        }
        // Each byte is drawn alone, as a Latin-1 character, and the pen moves by its cached width,
        // so the drawn places match those that hit-testing and scrolling compute.
        p.drawText(QPointF(x, baseline), QString(QChar(quint8(t[i]))));
        x += a;
    }
    // The caret is drawn only with focus, in the on phase, when the loop reached the cursor, and,
    // during a composition, only if the input method shows it.
    if (active && m_blinkOn && cursorX >= 0 && (m_preedit.isEmpty() || m_preeditCursorShown)) {
        // The style's cursor width is used, but never less than one pixel.
        const int width = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
        p.fillRect(QRectF(cursorX, r.top(), std::max(1, width), r.height()),
                   pal.color(QPalette::Text));
    }
}

}  // namespace ortix
