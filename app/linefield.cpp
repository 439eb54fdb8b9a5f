// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/linefield.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cstring>

namespace ortix {

namespace {

constexpr int kMargin = 2;
// Free bytes kept before and after a long text, so that typing at either end of it moves
// nothing; Qt grows the array by itself once they are used up.
constexpr qsizetype kRoom = 64 * 1024;
// Changes up to this size are told to screen readers with their text, and selections up to it
// are copied to the clipboards. Longer ones are told by the cursor alone and lent uncopied,
// so that a huge paste or selection costs no copy of itself.
constexpr qsizetype kLongText = 1024 * 1024;
// How much text around the cursor an input method sees.
constexpr qsizetype kSurroundingText = 1000;

// Typed or pasted text as bytes: one per character, '?' for one outside ISO 8859-1, line
// breaks and other control characters left out.
QByteArray typedBytes(const QString& text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (char32_t c : text.toUcs4()) {
        if (c < 0x20 || c == 0x7F) continue;
        bytes.append(c <= 0xFF ? char(c) : '?');
    }
    return bytes;
}

QString latin1(const QByteArray& bytes, qsizetype from, qsizetype n) {
    return QString::fromLatin1(bytes.constData() + from, n);
}

}  // namespace

// Bytes put on the clipboard; they become a QString only when someone reads them. A long
// selection shares the field's bytes until the field next changes them.
class LatinText : public QMimeData {
public:
    LatinText(const QByteArray& bytes, qsizetype from, qsizetype n)
        : m_bytes(bytes), m_from(from), m_n(n) {}
    QStringList formats() const override { return {QStringLiteral("text/plain")}; }
    bool sharesWith(const QByteArray& bytes) const { return m_bytes.isSharedWith(bytes); }
    void keepOwnCopy() {
        m_bytes = QByteArray(m_bytes.constData() + m_from, m_n);
        m_from = 0;
    }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override {
        if (mimeType != QLatin1String("text/plain")) return QMimeData::retrieveData(mimeType, type);
        const QString text = QString::fromLatin1(m_bytes.constData() + m_from, m_n);
        if (type.id() == QMetaType::QByteArray) return text.toUtf8();
        return text;
    }

private:
    QByteArray m_bytes;
    qsizetype m_from, m_n;
};

namespace {

// How QTextLayout sees each byte when it moves by words: a blank, a separator it stops at,
// or part of a word. A table, so that a move across a long word is one quick pass.
enum class WordClass : quint8 { Word, Separator, Space };

const std::array<WordClass, 256> kWordClasses = [] {
    std::array<WordClass, 256> classes{};
    for (int c = 0; c < 256; ++c)
        if (QChar::isSpace(char16_t(c))) classes[size_t(c)] = WordClass::Space;
    for (const char* s = ".,?!@#$:;-<>[](){}=/+%&^*'\"`~|\\"; *s; ++s)
        classes[quint8(*s)] = WordClass::Separator;
    return classes;
}();

bool isWordSeparator(char c) {
    return kWordClasses[quint8(c)] == WordClass::Separator;
}

bool isSpace(char c) {
    return kWordClasses[quint8(c)] == WordClass::Space;
}

// Whether a key's text is typed input, as QLineEdit decides it.
bool isAcceptableInput(const QKeyEvent* event) {
    const QString text = event->text();
    if (text.isEmpty()) return false;
    const QChar c = text.at(0);
    if (c.category() == QChar::Other_Format) return true;
    if (event->modifiers() == Qt::ControlModifier ||
        event->modifiers() == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    if (c.isPrint()) return true;
    if (c.category() == QChar::Other_PrivateUse) return true;
    return c.isHighSurrogate() && text.size() > 1;
}

QString withShortcut(const char* text, QKeySequence::StandardKey key) {
    return QCoreApplication::translate("QLineEdit", text) + QLatin1Char('\t') +
           QKeySequence(key).toString(QKeySequence::NativeText);
}

}  // namespace

LineField::LineField(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, true);
    setAcceptDrops(true);
    setCursor(Qt::IBeamCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

LineField::~LineField() = default;

QSize LineField::sizeHint() const {
    return {129, fontMetrics().height() + 2 * kMargin + 4};
}

void LineField::setText(const QByteArray& text) {
    m_history.clear();
    m_undoState = 0;
    m_separator = false;
    m_preedit.clear();
    if (text == m_text) {
        m_selStart = m_selEnd = 0;
        moveCursor(m_text.size(), false);
        return;
    }
    const QByteArray old = m_text;
    if (text.size() >= kRoom) {
        // Erasing at the front of an array only moves its start, which leaves the room there.
        QByteArray room;
        room.reserve(text.size() + 2 * kRoom);
        room.resize(kRoom);
        room.append(text);
        room.remove(0, kRoom);
        m_text = std::move(room);
    } else {
        m_text = text;
    }
    m_cursor = m_text.size();
    m_selStart = m_selEnd = 0;
    m_scroll = 0;
    ensureCursorVisible();
    update();
    if (old.size() + m_text.size() <= kLongText) {
        QAccessibleTextUpdateEvent changed(this, 0, QString::fromLatin1(old),
                                           QString::fromLatin1(m_text));
        changed.setCursorPosition(int(m_cursor));
        QAccessible::updateAccessibility(&changed);
    }
    notifyCursor();
    if (m_changed) m_changed(m_text);
}

void LineField::setCursorPosition(qsizetype position) {
    moveCursor(std::clamp<qsizetype>(position, 0, m_text.size()), false);
}

QByteArray LineField::selectedBytes() const {
    return hasSelection() ? m_text.mid(m_selStart, m_selEnd - m_selStart) : QByteArray();
}

void LineField::setSelection(qsizetype start, qsizetype length) {
    commitPreedit();
    if (start < 0 || start > m_text.size()) return;
    if (length > 0) {
        m_selStart = start;
        m_selEnd = std::min(start + length, m_text.size());
        m_cursor = m_selEnd;
    } else if (length < 0) {
        m_selStart = std::max<qsizetype>(start + length, 0);
        m_selEnd = start;
        m_cursor = m_selStart;
    } else {
        m_selStart = m_selEnd = 0;
        m_cursor = start;
    }
    ensureCursorVisible();
    update();
    notifyCursor();
}

// ---- geometry ----

QRect LineField::textRect() const {
    QStyleOptionFrame option;
    option.initFrom(this);
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    const int frame = option.lineWidth;
    return rect().adjusted(frame + kMargin, frame, -frame - kMargin, -frame);
}

int LineField::advance(char c) const {
    int& a = m_advance[quint8(c)];
    if (a == 0) a = std::max(1, fontMetrics().horizontalAdvance(QChar(char16_t(quint8(c)))));
    return a;
}

// The x of the cursor line before `position`, clamped to the text's rectangle.
int LineField::xOfPosition(qsizetype position) const {
    const QRect r = textRect();
    int x = r.left();
    for (qsizetype i = m_scroll; i < position && x <= r.right(); ++i) x += advance(m_text.at(i));
    return std::min(x, r.right());
}

qsizetype LineField::cursorPositionAt(const QPoint& point) const {
    const QRect r = textRect();
    int left = r.left();
    qsizetype i = m_scroll;
    if (point.x() < left) return i;
    while (i < m_text.size() && left < r.right()) {
        const int a = advance(m_text.at(i));
        if (point.x() < left + a / 2) return i;
        left += a;
        ++i;
    }
    return i;
}

void LineField::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        m_advance.fill(0);
        ensureCursorVisible();
    }
    QWidget::changeEvent(event);
}

void LineField::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ensureCursorVisible();
}

void LineField::ensureCursorVisible() {
    if (m_scroll > m_text.size()) m_scroll = m_text.size();
    const int width = std::max(1, textRect().width() - 1);  // room for the cursor's line
    if (m_cursor < m_scroll) {
        m_scroll = m_cursor;
        return;
    }
    // The leftmost start from which the cursor still fits, found by walking back from it.
    int x = 0;
    qsizetype start = m_cursor;
    while (start > m_scroll && x + advance(m_text.at(start - 1)) <= width)
        x += advance(m_text.at(--start));
    if (start > m_scroll) m_scroll = start;
    // Near the end of the text the view shows as much as fits before it.
    if (m_scroll > 0 && m_cursor == m_text.size()) {
        while (m_scroll > 0 && x + advance(m_text.at(m_scroll - 1)) <= width)
            x += advance(m_text.at(--m_scroll));
    }
}

// ---- the bytes ----

void LineField::beforeEdit() {
    if (m_beforeEdit) m_beforeEdit();
    // A long selection lent to the clipboard is copied before the bytes change; one lent to
    // the primary selection is withdrawn instead, as the selection it showed is gone.
    if (m_lentClipboard && m_lentClipboard->sharesWith(m_text)) m_lentClipboard->keepOwnCopy();
    if (m_lentPrimary && m_lentPrimary->sharesWith(m_text))
        QGuiApplication::clipboard()->clear(QClipboard::Selection);
}

void LineField::insertBytes(qsizetype at, QByteArrayView bytes) {
    const qsizetype n = bytes.size();
    if (n == 0) return;
    if (at > 0 && at < m_text.size() - at) {
        m_text.prepend(n, '\0');
        char* d = m_text.data();
        std::memmove(d, d + n, size_t(at));
        std::memcpy(d + at, bytes.data(), size_t(n));
    } else {
        m_text.insert(at, bytes);
    }
    m_textDirty = true;
    if (n <= kLongText) {
        QAccessibleTextInsertEvent inserted(this, int(at),
                                            QString::fromLatin1(bytes.data(), bytes.size()));
        QAccessible::updateAccessibility(&inserted);
    }
}

void LineField::eraseBytes(qsizetype at, qsizetype n) {
    if (n <= 0) return;
    if (n <= kLongText) {
        QAccessibleTextRemoveEvent removed(this, int(at), latin1(m_text, at, n));
        QAccessible::updateAccessibility(&removed);
    }
    if (at > 0 && at < m_text.size() - (at + n)) {
        char* d = m_text.data();
        std::memmove(d + n, d, size_t(at));
        m_text.remove(0, n);
    } else {
        m_text.remove(at, n);
    }
    m_textDirty = true;
}

// ---- edits ----

void LineField::internalDeselect() {
    m_selStart = m_selEnd = 0;
}

void LineField::commitPreedit() {
    if (m_preedit.isEmpty()) return;
    QGuiApplication::inputMethod()->commit();
    if (m_preedit.isEmpty()) return;
    m_preeditCursor = 0;
    m_preedit.clear();
    update();
}

void LineField::moveCursor(qsizetype position, bool mark) {
    commitPreedit();
    if (position != m_cursor) separate();
    if (mark) {
        qsizetype anchor;
        if (m_selEnd > m_selStart && m_cursor == m_selStart)
            anchor = m_selEnd;
        else if (m_selEnd > m_selStart && m_cursor == m_selEnd)
            anchor = m_selStart;
        else
            anchor = m_cursor;
        m_selStart = std::min(anchor, position);
        m_selEnd = std::max(anchor, position);
    } else {
        internalDeselect();
    }
    m_cursor = position;
    ensureCursorVisible();
    update();
    notifyCursor();
}

void LineField::addCommand(Command command) {
    m_history.erase(m_history.begin() + m_undoState, m_history.end());
    // The mark keeps the cursor as QLineEdit records it: after the first character of an
    // insertion, at the place of anything else.
    if (m_separator && m_undoState > 0 && m_history.back().kind != Kind::Separator)
        m_history.push_back({Kind::Separator,
                             m_cursor + (command.kind == Kind::Insert ? 1 : 0),
                             {},
                             m_selStart,
                             m_selEnd});
    m_separator = false;
    command.length = command.bytes.size();
    // A run of typed, pasted or deleted characters is one command holding their bytes.
    if (!m_history.empty()) {
        Command& last = m_history.back();
        if (last.kind == command.kind) {
            if (command.kind == Kind::Insert && command.pos == last.pos + last.length) {
                last.bytes.append(command.bytes);
                command.kind = Kind::Separator;
            } else if (command.kind == Kind::Remove && command.pos + command.length == last.pos) {
                last.bytes.prepend(command.bytes);
                last.pos = command.pos;
                command.kind = Kind::Separator;
            } else if (command.kind == Kind::Delete && command.pos == last.pos) {
                last.bytes.append(command.bytes);
                command.kind = Kind::Separator;
            }
        }
    }
    if (command.kind == Kind::Separator)
        m_history.back().length = m_history.back().bytes.size();
    else
        m_history.push_back(std::move(command));
    m_undoState = qsizetype(m_history.size());
}

void LineField::internalInsert(const QByteArray& bytes) {
    if (hasSelection()) addCommand({Kind::SetSelection, m_cursor, {}, m_selStart, m_selEnd});
    if (bytes.isEmpty()) return;
    beforeEdit();
    insertBytes(m_cursor, bytes);
    addCommand({Kind::Insert, m_cursor, bytes});
    m_cursor += bytes.size();
}

void LineField::internalDelete(bool wasBackspace) {
    if (m_cursor >= m_text.size()) return;
    if (hasSelection()) addCommand({Kind::SetSelection, m_cursor, {}, m_selStart, m_selEnd});
    addCommand(
        {wasBackspace ? Kind::Remove : Kind::Delete, m_cursor, QByteArray(1, m_text.at(m_cursor))});
    beforeEdit();
    eraseBytes(m_cursor, 1);
}

void LineField::removeSelectedText() {
    if (!(m_selStart < m_selEnd && m_selEnd <= m_text.size())) return;
    separate();
    addCommand({Kind::SetSelection, m_cursor, {}, m_selStart, m_selEnd});
    const bool cursorInside = m_selStart <= m_cursor && m_cursor < m_selEnd;
    const Kind kind = cursorInside ? Kind::DeleteSelection : Kind::RemoveSelection;
    beforeEdit();
    if (m_selStart == 0 && m_selEnd == m_text.size() && m_text.size() >= kRoom) {
        // The whole of a long text: its bytes move into the undo step, uncopied.
        if (m_text.size() <= kLongText) {
            QAccessibleTextRemoveEvent removed(this, 0, QString::fromLatin1(m_text));
            QAccessible::updateAccessibility(&removed);
        }
        addCommand({kind, 0, std::move(m_text)});
        m_text = QByteArray();
        m_textDirty = true;
    } else {
        addCommand({kind, m_selStart, m_text.mid(m_selStart, m_selEnd - m_selStart)});
        eraseBytes(m_selStart, m_selEnd - m_selStart);
    }
    if (m_cursor > m_selStart) m_cursor -= std::min(m_cursor, m_selEnd) - m_selStart;
    internalDeselect();
}

void LineField::insert(const QByteArray& bytes) {
    removeSelectedText();
    internalInsert(bytes);
    finishChange();
}

void LineField::backspace() {
    if (hasSelection()) {
        removeSelectedText();
    } else if (m_cursor > 0) {
        --m_cursor;
        internalDelete(true);
    }
    finishChange();
}

void LineField::del() {
    if (hasSelection())
        removeSelectedText();
    else
        internalDelete(false);
    finishChange();
}

void LineField::deleteSelected() {
    if (!hasSelection()) return;
    removeSelectedText();
    separate();
    finishChange();
}

void LineField::finishChange() {
    ensureCursorVisible();
    update();
    notifyCursor();
    if (m_textDirty) {
        m_textDirty = false;
        if (m_changed) m_changed(m_text);
    }
}

// Puts back the bytes of a removal; the whole of a long text moves back uncopied.
void LineField::restoreBytes(Command& cmd) {
    if (!(m_text.isEmpty() && cmd.pos == 0 && cmd.length >= kRoom)) {
        insertBytes(cmd.pos, cmd.bytes);
        return;
    }
    m_text = std::move(cmd.bytes);
    cmd.bytes = QByteArray();
    m_textDirty = true;
    if (m_text.size() <= kLongText) {
        QAccessibleTextInsertEvent inserted(this, 0, QString::fromLatin1(m_text));
        QAccessible::updateAccessibility(&inserted);
    }
}

// Removes the bytes of a removal again; a whole long text moves into the step uncopied.
void LineField::takeBytes(Command& cmd) {
    if (!(cmd.bytes.isEmpty() && cmd.pos == 0 && cmd.length == m_text.size())) {
        eraseBytes(cmd.pos, cmd.length);
        return;
    }
    if (m_text.size() <= kLongText) {
        QAccessibleTextRemoveEvent removed(this, 0, QString::fromLatin1(m_text));
        QAccessible::updateAccessibility(&removed);
    }
    cmd.bytes = std::move(m_text);
    m_text = QByteArray();
    m_textDirty = true;
}

void LineField::undo() {
    if (!isUndoAvailable()) return;
    internalDeselect();
    while (m_undoState > 0) {
        Command& cmd = m_history[size_t(--m_undoState)];
        switch (cmd.kind) {
            case Kind::Insert:
                beforeEdit();
                eraseBytes(cmd.pos, cmd.length);
                m_cursor = cmd.pos;
                break;
            case Kind::SetSelection:
                m_selStart = cmd.selStart;
                m_selEnd = cmd.selEnd;
                m_cursor = cmd.pos;
                break;
            case Kind::Remove:
            case Kind::RemoveSelection:
                beforeEdit();
                restoreBytes(cmd);
                m_cursor = cmd.pos + cmd.length;
                break;
            case Kind::Delete:
            case Kind::DeleteSelection:
                beforeEdit();
                restoreBytes(cmd);
                m_cursor = cmd.pos;
                break;
            case Kind::Separator: continue;
        }
        if (m_undoState > 0) {
            const Kind next = m_history[size_t(m_undoState - 1)].kind;
            if (next != cmd.kind && next < Kind::RemoveSelection &&
                (cmd.kind < Kind::RemoveSelection || next == Kind::Separator))
                break;
        }
    }
    finishChange();
}

void LineField::redo() {
    if (!isRedoAvailable()) return;
    internalDeselect();
    while (m_undoState < qsizetype(m_history.size())) {
        Command& cmd = m_history[size_t(m_undoState++)];
        switch (cmd.kind) {
            case Kind::Insert:
                beforeEdit();
                insertBytes(cmd.pos, cmd.bytes);
                m_cursor = cmd.pos + cmd.length;
                break;
            case Kind::Remove:
            case Kind::Delete:
            case Kind::RemoveSelection:
            case Kind::DeleteSelection:
                beforeEdit();
                takeBytes(cmd);
                internalDeselect();
                m_cursor = cmd.pos;
                break;
            case Kind::SetSelection:
            case Kind::Separator:
                m_selStart = cmd.selStart;
                m_selEnd = cmd.selEnd;
                m_cursor = cmd.pos;
                break;
        }
        if (m_undoState < qsizetype(m_history.size())) {
            const Kind next = m_history[size_t(m_undoState)].kind;
            if (next != cmd.kind && cmd.kind < Kind::RemoveSelection && next != Kind::Separator &&
                (next < Kind::RemoveSelection || cmd.kind == Kind::Separator))
                break;
        }
    }
    finishChange();
}

void LineField::copyTo(QClipboard::Mode mode) const {
    if (!hasSelection()) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (mode == QClipboard::Selection && !clipboard->supportsSelection()) return;
    const qsizetype n = m_selEnd - m_selStart;
    auto* data =
        n < kLongText ? new LatinText(selectedBytes(), 0, n) : new LatinText(m_text, m_selStart, n);
    (mode == QClipboard::Selection ? m_lentPrimary : m_lentClipboard) = data;
    clipboard->setMimeData(data, mode);
}

void LineField::copy() const {
    copyTo(QClipboard::Clipboard);
}

void LineField::cut() {
    if (!hasSelection()) return;
    copy();
    del();
}

void LineField::pasteFrom(QClipboard::Mode mode) {
    const QString clip = QGuiApplication::clipboard()->text(mode);
    if (clip.isEmpty() && !hasSelection()) return;
    separate();
    insert(typedBytes(clip));
    separate();
}

void LineField::paste() {
    pasteFrom(QClipboard::Clipboard);
}

void LineField::selectAll() {
    m_selStart = m_selEnd = m_cursor = 0;
    moveCursor(m_text.size(), true);
}

void LineField::deselect() {
    internalDeselect();
    finishChange();
}

// ---- words ----

// Past the word (or the run of separators) at `position` and the blanks after it, as
// QTextLayout moves by words.
qsizetype LineField::nextWordPosition(qsizetype position) const {
    const qsizetype n = m_text.size();
    qsizetype p = position;
    if (p < 0 || p >= n) return p;
    const char* t = m_text.constData();
    if (isWordSeparator(t[p])) {
        ++p;
        while (p < n && isWordSeparator(t[p])) ++p;
    } else {
        while (p < n && !isSpace(t[p]) && !isWordSeparator(t[p])) ++p;
    }
    while (p < n && isSpace(t[p])) ++p;
    return p;
}

qsizetype LineField::previousWordPosition(qsizetype position) const {
    qsizetype p = position;
    if (p <= 0 || p > m_text.size()) return p;
    const char* t = m_text.constData();
    while (p > 0 && isSpace(t[p - 1])) --p;
    if (p > 0 && isWordSeparator(t[p - 1])) {
        --p;
        while (p > 0 && isWordSeparator(t[p - 1])) --p;
    } else {
        while (p > 0 && !isSpace(t[p - 1]) && !isWordSeparator(t[p - 1])) --p;
    }
    return p;
}

void LineField::selectWordAt(qsizetype position) {
    qsizetype next = position + 1;
    if (next > m_text.size()) --next;
    const qsizetype start = previousWordPosition(next);
    moveCursor(start, false);
    qsizetype end = nextWordPosition(start);
    while (end > position && isSpace(m_text.at(end - 1))) --end;
    moveCursor(end, true);
}

// ---- keys ----

bool LineField::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // The field's own keys win over shortcuts of the window.
        auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence::StandardKey own[] = {QKeySequence::Copy,
                                                 QKeySequence::Paste,
                                                 QKeySequence::Cut,
                                                 QKeySequence::Undo,
                                                 QKeySequence::Redo,
                                                 QKeySequence::SelectAll,
                                                 QKeySequence::MoveToNextWord,
                                                 QKeySequence::MoveToPreviousWord,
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
                                                 QKeySequence::SelectNextChar,
                                                 QKeySequence::SelectPreviousChar,
                                                 QKeySequence::Delete,
                                                 QKeySequence::DeleteStartOfWord,
                                                 QKeySequence::DeleteEndOfWord,
                                                 QKeySequence::DeleteEndOfLine,
                                                 QKeySequence::DeleteCompleteLine};
        bool mine = std::any_of(std::begin(own), std::end(own),
                                [&](QKeySequence::StandardKey k) { return key->matches(k); });
        const Qt::KeyboardModifiers m = key->modifiers();
        if (m == Qt::NoModifier || m == Qt::ShiftModifier || m == Qt::KeypadModifier)
            mine = mine || key->key() < Qt::Key_Escape || key->key() == Qt::Key_Delete ||
                   key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Home ||
                   key->key() == Qt::Key_End || key->key() == Qt::Key_Left ||
                   key->key() == Qt::Key_Right;
        if (mine) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void LineField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Enter || event->key() == Qt::Key_Return) {
        event->ignore();
        return;
    }
    bool unknown = false;
    if (event->matches(QKeySequence::Undo)) {
        undo();
    } else if (event->matches(QKeySequence::Redo)) {
        redo();
    } else if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::Paste)) {
        QClipboard::Mode mode = QClipboard::Clipboard;
#if !defined(Q_OS_MACOS) && !defined(Q_OS_WIN)
        if (event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier) &&
            event->key() == Qt::Key_Insert)
            mode = QClipboard::Selection;
#endif
        pasteFrom(mode);
    } else if (event->matches(QKeySequence::Cut)) {
        cut();
    } else if (event->matches(QKeySequence::DeleteEndOfLine)) {
        setSelection(m_cursor, m_text.size() - m_cursor);
        copy();
        del();
    } else if (event->matches(QKeySequence::MoveToStartOfLine) ||
               event->matches(QKeySequence::MoveToStartOfBlock)) {
        moveCursor(0, false);
    } else if (event->matches(QKeySequence::MoveToEndOfLine) ||
               event->matches(QKeySequence::MoveToEndOfBlock)) {
        moveCursor(m_text.size(), false);
    } else if (event->matches(QKeySequence::SelectStartOfLine) ||
               event->matches(QKeySequence::SelectStartOfBlock)) {
        moveCursor(0, true);
    } else if (event->matches(QKeySequence::SelectEndOfLine) ||
               event->matches(QKeySequence::SelectEndOfBlock)) {
        moveCursor(m_text.size(), true);
    } else if (event->matches(QKeySequence::MoveToNextChar)) {
        if (hasSelection())
            moveCursor(m_selEnd, false);
        else
            moveCursor(std::min(m_cursor + 1, m_text.size()), false);
    } else if (event->matches(QKeySequence::SelectNextChar)) {
        moveCursor(std::min(m_cursor + 1, m_text.size()), true);
    } else if (event->matches(QKeySequence::MoveToPreviousChar)) {
        if (hasSelection())
            moveCursor(m_selStart, false);
        else
            moveCursor(std::max<qsizetype>(m_cursor - 1, 0), false);
    } else if (event->matches(QKeySequence::SelectPreviousChar)) {
        moveCursor(std::max<qsizetype>(m_cursor - 1, 0), true);
    } else if (event->matches(QKeySequence::MoveToNextWord)) {
        moveCursor(nextWordPosition(m_cursor), false);
    } else if (event->matches(QKeySequence::MoveToPreviousWord)) {
        moveCursor(previousWordPosition(m_cursor), false);
    } else if (event->matches(QKeySequence::SelectNextWord)) {
        moveCursor(nextWordPosition(m_cursor), true);
    } else if (event->matches(QKeySequence::SelectPreviousWord)) {
        moveCursor(previousWordPosition(m_cursor), true);
    } else if (event->matches(QKeySequence::Delete)) {
        del();
    } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
        if (!hasSelection()) moveCursor(nextWordPosition(m_cursor), true);
        if (hasSelection()) del();
    } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
        if (!hasSelection()) moveCursor(previousWordPosition(m_cursor), true);
        if (hasSelection()) del();
    } else if (event->matches(QKeySequence::DeleteCompleteLine)) {
        setSelection(0, m_text.size());
        copy();
        del();
    } else if (event->modifiers() & Qt::ControlModifier) {
        if (event->key() == Qt::Key_Backspace) {
            moveCursor(previousWordPosition(m_cursor), true);
            del();
        } else {
            unknown = true;
        }
    } else if (event->key() == Qt::Key_Backspace) {
        backspace();
    } else {
        unknown = true;
    }

    if (unknown && isAcceptableInput(event)) {
        insert(typedBytes(event->text()));
        event->accept();
        restartBlinking();
        return;
    }
    if (unknown) {
        event->ignore();
        return;
    }
    copyTo(QClipboard::Selection);
    event->accept();
    restartBlinking();
}

// ---- mouse ----

void LineField::mousePressEvent(QMouseEvent* event) {
    m_pressPoint = event->position().toPoint();
    if (event->button() == Qt::RightButton) return;
    if (m_tripleClickTimer.isActive() &&
        (m_pressPoint - m_tripleClickPoint).manhattanLength() < QApplication::startDragDistance()) {
        selectAll();
        return;
    }
    const bool mark = event->modifiers().testFlag(Qt::ShiftModifier);
    const qsizetype position = cursorPositionAt(m_pressPoint);
    if (!mark && m_dragEnabled && event->button() == Qt::LeftButton && hasSelection() &&
        position >= m_selStart && position < m_selEnd) {
        if (!m_dragTimer.isActive()) m_dragTimer.start(QApplication::startDragTime(), this);
    } else {
        moveCursor(position, mark);
    }
}

void LineField::mouseMoveEvent(QMouseEvent* event) {
    if (!event->buttons().testFlag(Qt::LeftButton)) return;
    const QPoint point = event->position().toPoint();
    if (m_dragTimer.isActive()) {
        if ((m_pressPoint - point).manhattanLength() > QApplication::startDragDistance())
            startDrag();
        return;
    }
    moveCursor(cursorPositionAt(point), true);
}

void LineField::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_dragTimer.isActive()) {
        m_dragTimer.stop();
        deselect();
        return;
    }
    if (!QGuiApplication::clipboard()->supportsSelection()) return;
    if (event->button() == Qt::LeftButton) {
        copyTo(QClipboard::Selection);
    } else if (event->button() == Qt::MiddleButton) {
        deselect();
        pasteFrom(QClipboard::Selection);
    }
}

void LineField::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const qsizetype position = cursorPositionAt(event->position().toPoint());
    commitPreedit();
    selectWordAt(position);
    m_tripleClickTimer.start(QApplication::doubleClickInterval(), this);
    m_tripleClickPoint = event->position().toPoint();
}

void LineField::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

QMenu* LineField::createStandardContextMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("qt_edit_menu"));
    auto add = [&](const QString& text, const char* name, const char* icon, bool enabled,
                   auto slot) {
        QAction* action = menu->addAction(text);
        action->setEnabled(enabled);
        action->setObjectName(QString::fromLatin1(name));
        const QIcon themed = QIcon::fromTheme(QString::fromLatin1(icon));
        if (!themed.isNull()) action->setIcon(themed);
        QObject::connect(action, &QAction::triggered, this, slot);
    };
    add(withShortcut("&Undo", QKeySequence::Undo), "edit-undo", "edit-undo", isUndoAvailable(),
        &LineField::undo);
    add(withShortcut("&Redo", QKeySequence::Redo), "edit-redo", "edit-redo", isRedoAvailable(),
        &LineField::redo);
    menu->addSeparator();
    add(withShortcut("Cu&t", QKeySequence::Cut), "edit-cut", "edit-cut", hasSelection(),
        &LineField::cut);
    add(withShortcut("&Copy", QKeySequence::Copy), "edit-copy", "edit-copy", hasSelection(),
        &LineField::copy);
    add(withShortcut("&Paste", QKeySequence::Paste), "edit-paste", "edit-paste",
        !QGuiApplication::clipboard()->text().isEmpty(), &LineField::paste);
    add(QCoreApplication::translate("QLineEdit", "Delete"), "edit-delete", "edit-delete",
        !m_text.isEmpty() && hasSelection(), &LineField::deleteSelected);
    menu->addSeparator();
    const bool allSelected = m_selStart == 0 && m_selEnd == m_text.size();
    add(withShortcut("Select All", QKeySequence::SelectAll), "select-all", "edit-select-all",
        !m_text.isEmpty() && !allSelected, &LineField::selectAll);
    return menu;
}

// ---- drag and drop ----

void LineField::startDrag() {
    m_dragTimer.stop();
    auto* data = new LatinText(selectedBytes(), 0, m_selEnd - m_selStart);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction);
    if (action == Qt::MoveAction && drag->target() != this) {
        removeSelectedText();
        finishChange();
    }
}

void LineField::dragMoveEvent(QDragMoveEvent* event) {
    if (!event->mimeData()->hasFormat(QStringLiteral("text/plain"))) return;
    event->acceptProposedAction();
    moveCursor(cursorPositionAt(event->position().toPoint()), false);
    m_dropCursorShown = true;
    update();
}

void LineField::dragEnterEvent(QDragEnterEvent* event) {
    dragMoveEvent(event);
}

void LineField::dragLeaveEvent(QDragLeaveEvent*) {
    if (!m_dropCursorShown) return;
    m_dropCursorShown = false;
    update();
}

void LineField::dropEvent(QDropEvent* event) {
    const QString text = event->mimeData()->text();
    if (text.isNull()) {
        event->ignore();
        update();
        return;
    }
    const QByteArray bytes = typedBytes(text);
    if (event->source() == this && event->dropAction() == Qt::CopyAction) deselect();
    const qsizetype position = cursorPositionAt(event->position().toPoint());
    const qsizetype oldStart = m_selStart, oldEnd = m_selEnd;
    moveCursor(position, false);
    m_dropCursorShown = false;
    event->acceptProposedAction();
    insert(bytes);
    if (event->source() != this) return;
    const qsizetype n = bytes.size();
    if (event->dropAction() == Qt::MoveAction) {
        if (position > oldStart && position <= oldEnd)
            setSelection(oldStart, n);
        else if (position > oldEnd)
            setSelection(position - n, n);
        else
            setSelection(position, n);
    } else {
        setSelection(position, n);
    }
}

// ---- input methods ----

void LineField::inputMethodEvent(QInputMethodEvent* event) {
    const bool gettingInput = !event->commitString().isEmpty() ||
                              event->preeditString() != m_preedit || event->replacementLength() > 0;
    if (gettingInput) removeSelectedText();
    const QByteArray commit = typedBytes(event->commitString());
    qsizetype c = m_cursor;
    if (event->replacementStart() <= 0)
        c += commit.size() - std::min(-event->replacementStart(), event->replacementLength());
    m_cursor = std::max<qsizetype>(0, m_cursor + event->replacementStart());
    m_cursor = std::min(m_cursor, m_text.size());
    if (event->replacementLength() > 0) {
        m_selStart = m_cursor;
        m_selEnd = std::min(m_text.size(), m_selStart + event->replacementLength());
        removeSelectedText();
    }
    if (!commit.isEmpty())
        internalInsert(commit);
    else
        m_cursor = std::clamp<qsizetype>(c, 0, m_text.size());
    for (const QInputMethodEvent::Attribute& a : event->attributes()) {
        if (a.type != QInputMethodEvent::Selection) continue;
        m_cursor = std::clamp<qsizetype>(a.start + a.length, 0, m_text.size());
        if (a.length) {
            m_selStart = std::clamp<qsizetype>(a.start, 0, m_text.size());
            m_selEnd = m_cursor;
            if (m_selEnd < m_selStart) std::swap(m_selStart, m_selEnd);
        } else {
            internalDeselect();
        }
    }
    m_preedit = event->preeditString();
    m_preeditCursor = int(m_preedit.size());
    m_hideCursor = false;
    for (const QInputMethodEvent::Attribute& a : event->attributes()) {
        if (a.type != QInputMethodEvent::Cursor) continue;
        m_preeditCursor = a.start;
        m_hideCursor = a.length == 0;
    }
    finishChange();
    event->accept();
}

QVariant LineField::inputMethodQuery(Qt::InputMethodQuery query) const {
    // The surrounding text is a window around the cursor, so a huge line costs nothing.
    const qsizetype from = std::max<qsizetype>(0, m_cursor - kSurroundingText / 2);
    const qsizetype to = std::min(m_text.size(), from + kSurroundingText);
    switch (query) {
        case Qt::ImEnabled: return isEnabled();
        case Qt::ImCursorRectangle: {
            const QRect r = textRect();
            return QRect(xOfPosition(m_cursor), r.top(), 1, r.height());
        }
        case Qt::ImFont: return font();
        case Qt::ImAbsolutePosition: return QVariant(m_cursor);
        case Qt::ImCursorPosition: return QVariant(m_cursor - from);
        case Qt::ImSurroundingText: return latin1(m_text, from, to - from);
        case Qt::ImCurrentSelection:
            return hasSelection() ? latin1(m_text, m_selStart,
                                           std::min(m_selEnd - m_selStart, kSurroundingText))
                                  : QString();
        case Qt::ImAnchorPosition: {
            qsizetype anchor = m_cursor;
            if (hasSelection()) anchor = m_cursor == m_selStart ? m_selEnd : m_selStart;
            return QVariant(std::clamp(anchor, from, to) - from);
        }
        case Qt::ImTextBeforeCursor: return latin1(m_text, from, m_cursor - from);
        case Qt::ImTextAfterCursor: return latin1(m_text, m_cursor, to - m_cursor);
        case Qt::ImReadOnly: return false;
        case Qt::ImMaximumTextLength: return QVariant();
        default: return QWidget::inputMethodQuery(query);
    }
}

// ---- focus and the cursor's blinking ----

void LineField::focusInEvent(QFocusEvent* event) {
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
        event->reason() == Qt::ShortcutFocusReason) {
        if (!hasSelection()) selectAll();
    }
    restartBlinking();
    QWidget::focusInEvent(event);
    update();
}

void LineField::focusOutEvent(QFocusEvent* event) {
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        deselect();
    m_blinkTimer.stop();
    QWidget::focusOutEvent(event);
    update();
}

void LineField::restartBlinking() {
    m_blinkTimer.stop();
    const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flashTime >= 2) m_blinkTimer.start(flashTime / 2, this);
    m_blinkOn = true;
    update();
}

void LineField::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_blinkTimer.timerId()) {
        m_blinkOn = !m_blinkOn;
        update();
    } else if (event->timerId() == m_tripleClickTimer.timerId()) {
        m_tripleClickTimer.stop();
    } else if (event->timerId() == m_dragTimer.timerId()) {
        m_dragTimer.stop();
    } else {
        QWidget::timerEvent(event);
    }
}

void LineField::notifyCursor() {
    if (hasSelection() || m_hadSelection) {
        QAccessibleTextSelectionEvent selection(this, int(hasSelection() ? m_selStart : m_cursor),
                                                int(hasSelection() ? m_selEnd : m_cursor));
        selection.setCursorPosition(int(m_cursor));
        QAccessible::updateAccessibility(&selection);
    } else if (m_cursor != m_lastCursor) {
        QAccessibleTextCursorEvent moved(this, int(m_cursor));
        QAccessible::updateAccessibility(&moved);
    }
    m_lastCursor = m_cursor;
    m_hadSelection = hasSelection();
}

// ---- painting ----

void LineField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QStyleOptionFrame option;
    option.initFrom(this);
    option.rect = rect();
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &p, this);

    const QRect r = textRect();
    p.setClipRect(r);
    p.setFont(font());
    const QFontMetrics fm = fontMetrics();
    const int baseline = r.top() + (r.height() - fm.height() + 1) / 2 + fm.ascent();
    const QPalette pal = palette();
    int x = r.left();
    int cursorX = -1;
    auto drawPreedit = [&] {
        // What an input method is composing, underlined, with its own cursor.
        const int start = x;
        p.setPen(pal.color(QPalette::Text));
        p.drawText(x, baseline, m_preedit);
        const int width = fm.horizontalAdvance(m_preedit);
        p.drawLine(start, baseline + 1, start + width, baseline + 1);
        cursorX = start + fm.horizontalAdvance(m_preedit.left(m_preeditCursor));
        x += width;
    };
    if (m_cursor == m_scroll) {
        if (m_preedit.isEmpty())
            cursorX = x;
        else
            drawPreedit();
    }
    for (qsizetype i = m_scroll; i < m_text.size() && x <= r.right(); ++i) {
        const char c = m_text.at(i);
        const int a = advance(c);
        const bool selected = i >= m_selStart && i < m_selEnd;
        if (selected) p.fillRect(QRect(x, r.top(), a, r.height()), pal.color(QPalette::Highlight));
        p.setPen(pal.color(selected ? QPalette::HighlightedText : QPalette::Text));
        p.drawText(x, baseline, QString(QChar(char16_t(quint8(c)))));
        x += a;
        if (i + 1 == m_cursor) {
            if (m_preedit.isEmpty())
                cursorX = x;
            else
                drawPreedit();
        }
    }
    const bool showCursor = (hasFocus() && m_blinkOn && !m_hideCursor) || m_dropCursorShown;
    if (showCursor && cursorX >= 0) {
        p.setPen(pal.color(QPalette::Text));
        const int cx = std::min(cursorX, r.right());
        p.drawLine(cx, baseline - fm.ascent(), cx, baseline + fm.descent());
    }
}

}  // namespace ortix
