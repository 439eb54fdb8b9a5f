#pragma once

#include <QByteArray>
#include <QWidget>

#include <array>
#include <functional>

namespace ortix {

// A one-line text field for a text of any length, one byte per character (ISO 8859-1), as
// the parameter fields Text2 to Text7 use it. Typed and pasted characters outside that set
// become one '?' each.
//
// Only the characters in view are ever measured and painted, and an edit changes the bytes
// in place, so a line of hundreds of megabytes paints and takes keys as fast as a short one,
// and costs its own size in memory and a small constant. The view keeps the cursor in sight.
class LineField : public QWidget {
    Q_OBJECT

public:
    explicit LineField(QWidget* parent = nullptr);

    const QByteArray& text() const { return m_text; }
    // The cursor goes to the end. A long text is copied once, with room at both ends; a short
    // one is shared. The change handler runs when the text really changes.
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
    // Byte offset of the first character in view.
    qsizetype scrollOffset() const { return m_scroll; }
    bool hasSelection() const { return m_anchor != m_cursor; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect textRect() const;
    // Width of a byte's character in pixels, at least 1; measured the first time it is needed.
    int advance(char c) const;
    // Moves the cursor, extending the selection or dropping it, and keeps it in view.
    void moveCursor(qsizetype position, bool select);
    void ensureCursorVisible();
    // Replaces the selection (or inserts at the cursor) by `bytes`.
    void replaceSelection(const QByteArray& bytes);
    void removeRange(qsizetype from, qsizetype to);
    void insertBytes(qsizetype at, QByteArrayView bytes);
    void eraseBytes(qsizetype at, qsizetype n);
    qsizetype positionAt(int x) const;
    void textChanged();

    QByteArray m_text;
    qsizetype m_cursor = 0;
    qsizetype m_anchor = 0;
    qsizetype m_scroll = 0;
    mutable std::array<int, 256> m_advance{};  // 0 until measured
    std::function<void(const QByteArray&)> m_changed;
    std::function<void()> m_beforeEdit;
};

}  // namespace ortix
