// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "app/linemodel.h"

#include <QBasicTimer>
#include <QByteArray>
#include <QClipboard>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <array>
#include <utility>

class QMenu;

namespace ortix {

class Latin1MimeData;

// A one-line text field for a text of any length, one byte per character (ISO 8859-1), as
// the parameter fields Text2 to Text7 use it. Typed and pasted characters outside that set
// become one '?' each. It edits as QLineEdit does: the same keys, mouse clicks, undo and
// redo, context menu, clipboard and primary selection, input methods and drops.
//
// The text, the cursor and the undo history are a LineModel; the field turns events into its
// calls and paints the characters in view, and only those are ever measured, so a line of
// hundreds of megabytes paints and takes keys as fast as a short one. The view keeps the
// cursor in sight. A selection of a megabyte or more goes to the clipboards shared with the
// text; before the next edit the clipboard takes its own copy and the primary selection lets
// it go.
class LineField : public QWidget {
    Q_OBJECT

public:
    explicit LineField(QWidget* parent = nullptr);
    ~LineField() override;

    const QByteArray& text() const { return m_model.text(); }
    // The cursor goes to the end and the undo history is emptied; textChanged follows when
    // the text really changes.
    void setText(QByteArrayView text);

    qsizetype cursorPosition() const { return m_model.cursor(); }
    void setCursorPosition(qsizetype position);
    // The text position nearest to a point of the widget.
    qsizetype cursorPositionAt(const QPoint& point) const;
    // Byte offset of the first character in view.
    qsizetype scrollOffset() const { return m_scroll; }
    bool hasSelection() const { return m_model.hasSelection(); }
    // -1 without a selection.
    qsizetype selectionStart() const { return hasSelection() ? m_model.selectionStart() : -1; }
    qsizetype selectionLength() const { return m_model.selectionEnd() - m_model.selectionStart(); }
    QByteArray selectedBytes() const { return m_model.selectedBytes(); }
    // A negative length selects backwards from `start`, leaving the cursor at the start.
    void setSelection(qsizetype start, qsizetype length);
    // The text an input method is composing, shown at the cursor; not part of text().
    const QString& preeditText() const { return m_preedit; }

    bool isUndoAvailable() const { return m_model.isUndoAvailable(); }
    bool isRedoAvailable() const { return m_model.isRedoAvailable(); }
    // Whether pressing on the selection and moving starts a drag, as QLineEdit::dragEnabled.
    bool dragEnabled() const { return m_dragEnabled; }
    void setDragEnabled(bool enabled) { m_dragEnabled = enabled; }

    // The context menu, with QLineEdit's items in the language of Qt's installed translation.
    QMenu* createStandardContextMenu();

    // Edits made on the model are told as the field's own.
    LineModel& model() { return m_model; }
    const LineModel& model() const { return m_model; }

    QSize sizeHint() const override;

public Q_SLOTS:
    void undo();
    void redo();
    void cut();
    void copy();
    void paste();
    void selectAll();
    void deselect();
    // Removes the selected text, as the context menu's Delete.
    void deleteSelected();

Q_SIGNALS:
    // After every change of the text, typed, set or made on the model, with the text as it
    // now stands.
    void textChanged(const QByteArray& text);
    // Just before an edit changes the bytes, so that whoever shares them can let go and the
    // edit need not copy the whole text.
    void aboutToEdit();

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
    bool handleKey(QKeyEvent* event);
    void moveTo(qsizetype position, bool extend);
    void insertTyped(const QString& text, LineModel::EditKind kind);
    // The clipboard's text over the selection or at the cursor.
    void insertFrom(QClipboard::Mode mode);
    void pasteFrom(QClipboard::Mode mode);
    void cutSelection();
    void copyTo(QClipboard::Mode mode);
    void copyRange(QClipboard::Mode mode, qsizetype start, qsizetype n);
    void selectionToPrimary();
    void letGoOfLentText();
    void dropPreedit();

    QRect textRect() const;
    qreal advance(char c) const;
    // Pixels from the first character in view to `position`; past `limit` the count stops.
    qreal widthTo(qsizetype position, qreal limit) const;
    qreal xOf(qsizetype position) const;
    void ensureCursorVisible();
    void restartBlinking();
    void startDrag();
    // What the field does when its model tells of a change: screen readers hear of it, the
    // cursor stays in view, the field repaints.
    void onInserted(qsizetype at, qsizetype count);
    void onAboutToRemove(qsizetype at, qsizetype count);
    void onReplaced(const QByteArray& old);
    void onTextChanged();
    void onCursorMoved();
    void onSelectionChanged();
    // The selection screen readers were last told of: (-1, -1) for none.
    std::pair<qsizetype, qsizetype> selectionRange() const;

    LineModel m_model;
    qsizetype m_scroll = 0;
    QString m_preedit;
    int m_preeditCursor = 0;
    bool m_preeditCursorShown = true;

    QBasicTimer m_blinkTimer, m_tripleClickTimer;
    bool m_blinkOn = true;
    QPoint m_tripleClickPoint, m_pressPoint;
    bool m_dragEnabled = false;
    bool m_dragPending = false;
    bool m_selecting = false;
    qsizetype m_dropPosition = -1;
    std::pair<qsizetype, qsizetype> m_toldSelection{-1, -1};
    // What the field last lent to the clipboard and the primary selection.
    QPointer<Latin1MimeData> m_lentClipboard, m_lentPrimary;

    mutable std::array<qreal, 256> m_advance{};  // 0 until measured
};

}  // namespace ortix
