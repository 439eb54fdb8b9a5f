// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QBasicTimer>
#include <QByteArray>
#include <QClipboard>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class QMenu;

namespace ortix {

class LatinText;

// A one-line text field for a text of any length, one byte per character (ISO 8859-1), as
// the parameter fields Text2 to Text7 use it. Typed and pasted characters outside that set
// become one '?' each. It edits as QLineEdit does: the same keys, mouse clicks, undo and
// redo, context menu, clipboard and primary selection, input methods and drops.
//
// Only the characters in view are ever measured and painted, and an edit changes the bytes
// in place, so a line of hundreds of megabytes paints and takes keys as fast as a short one,
// and costs its own size in memory and a small constant. The view keeps the cursor in sight.
// An undo step holds the bytes it inserted or removed once, as one run: typing a character
// adds one byte to the step, a paste of any size is one step holding the pasted bytes, and the
// whole of a long text moves into its step and back uncopied. A selection of a megabyte or
// more goes to the clipboards without a copy; the primary selection loses it at the next edit.
class LineField : public QWidget {
    Q_OBJECT

public:
    explicit LineField(QWidget* parent = nullptr);
    ~LineField() override;

    const QByteArray& text() const { return m_text; }
    // The cursor goes to the end and the undo history is emptied. A long text is copied once,
    // with room at both ends; a short one is shared. The change handler runs when the text
    // really changes.
    void setText(const QByteArray& text);
    // Runs after every change of the text, typed or set, with the text as it now stands.
    void setChangeHandler(std::function<void(const QByteArray&)> handler) {
        m_changed = std::move(handler);
    }
    // Runs just before an edit changes the bytes, so that whoever shares them can let go and
    // the edit need not copy the whole text.
    void setBeforeEditHandler(std::function<void()> handler) { m_beforeEdit = std::move(handler); }

    qsizetype cursorPosition() const { return m_cursor; }
    void setCursorPosition(qsizetype position);
    // The text position nearest to a point of the widget.
    qsizetype cursorPositionAt(const QPoint& point) const;
    // Byte offset of the first character in view.
    qsizetype scrollOffset() const { return m_scroll; }
    bool hasSelection() const { return m_selEnd > m_selStart; }
    // -1 without a selection.
    qsizetype selectionStart() const { return hasSelection() ? m_selStart : -1; }
    qsizetype selectionLength() const { return hasSelection() ? m_selEnd - m_selStart : 0; }
    QByteArray selectedBytes() const;
    // A negative length selects backwards from `start`, leaving the cursor at the start.
    void setSelection(qsizetype start, qsizetype length);
    // The text an input method is composing, shown at the cursor; not part of text().
    const QString& preeditText() const { return m_preedit; }

    bool isUndoAvailable() const { return m_undoState > 0; }
    bool isRedoAvailable() const { return m_undoState < qsizetype(m_history.size()); }
    bool dragEnabled() const { return m_dragEnabled; }
    // Whether pressing on the selection and moving starts a drag, as QLineEdit::dragEnabled.
    void setDragEnabled(bool enabled) { m_dragEnabled = enabled; }

    // The context menu, with QLineEdit's items in the language of Qt's installed translation.
    QMenu* createStandardContextMenu();

    QSize sizeHint() const override;

public Q_SLOTS:
    void undo();
    void redo();
    void cut();
    void copy() const;
    void paste();
    void selectAll();
    void deselect();
    // Removes the selected text, as the context menu's Delete.
    void deleteSelected();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // One undo step: a run of bytes inserted or removed at `pos`, a selection, or the mark
    // between two steps. The kinds keep QLineEdit's order: undo and redo group by it.
    enum class Kind {
        Separator,
        Insert,
        Remove,
        Delete,
        RemoveSelection,
        DeleteSelection,
        SetSelection
    };
    struct Command {
        Kind kind;
        qsizetype pos;
        QByteArray bytes;
        qsizetype selStart = -1, selEnd = -1;
        qsizetype length = 0;  // of the run; its bytes may have moved back into the text
    };

    QRect textRect() const;
    // Width of a byte's character in pixels, at least 1; measured the first time it is needed.
    int advance(char c) const;
    int xOfPosition(qsizetype position) const;
    void ensureCursorVisible();

    // Edits as QLineEdit's line control makes them, recording undo steps.
    void moveCursor(qsizetype position, bool mark);
    void insert(const QByteArray& bytes);
    void internalInsert(const QByteArray& bytes);
    void internalDelete(bool wasBackspace);
    void removeSelectedText();
    void backspace();
    void del();
    void pasteFrom(QClipboard::Mode mode);
    void copyTo(QClipboard::Mode mode) const;
    void addCommand(Command command);
    void separate() { m_separator = true; }
    void internalDeselect();
    void commitPreedit();
    // Ends an edit: tells the owner, repaints, keeps the cursor in view.
    void finishChange();
    void selectWordAt(qsizetype position);
    qsizetype nextWordPosition(qsizetype position) const;
    qsizetype previousWordPosition(qsizetype position) const;

    // The byte operations under every edit; near the start of a long text the few bytes
    // before the place move instead of the many after it.
    void insertBytes(qsizetype at, QByteArrayView bytes);
    void eraseBytes(qsizetype at, qsizetype n);
    void beforeEdit();
    void restoreBytes(Command& cmd);
    void takeBytes(Command& cmd);

    void restartBlinking();
    void startDrag();
    void notifyCursor();

    QByteArray m_text;
    qsizetype m_cursor = 0;
    qsizetype m_selStart = 0, m_selEnd = 0;
    qsizetype m_scroll = 0;
    QString m_preedit;
    int m_preeditCursor = 0;
    bool m_hideCursor = false;
    std::vector<Command> m_history;
    qsizetype m_undoState = 0;
    bool m_separator = false;
    bool m_textDirty = false;
    qsizetype m_lastCursor = 0;
    bool m_hadSelection = false;

    QBasicTimer m_blinkTimer, m_tripleClickTimer, m_dragTimer;
    bool m_blinkOn = true;
    QPoint m_tripleClickPoint, m_pressPoint;
    bool m_dragEnabled = false;
    bool m_dropCursorShown = false;
    // What the field last put on the clipboard and the primary selection.
    mutable QPointer<LatinText> m_lentClipboard, m_lentPrimary;

    mutable std::array<int, 256> m_advance{};  // 0 until measured
    std::function<void(const QByteArray&)> m_changed;
    std::function<void()> m_beforeEdit;
};

}  // namespace ortix
