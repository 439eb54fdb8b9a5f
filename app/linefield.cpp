#include "app/linefield.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cstring>

namespace ortix {

namespace {

constexpr int kMargin = 2;
// Free bytes kept before and after a long text, so that typing at either end of it moves
// nothing; Qt grows the array by itself once they are used up.
constexpr qsizetype kRoom = 64 * 1024;

// Typed or pasted text as bytes: one per character, '?' for one outside ISO 8859-1, line
// breaks and other control characters left out.
QByteArray typedBytes(const QString& text) {
    QByteArray bytes;
    for (char32_t c : text.toUcs4()) {
        if (c < 0x20 || c == 0x7F) continue;
        bytes.append(c <= 0xFF ? char(c) : '?');
    }
    return bytes;
}

}  // namespace

LineField::LineField(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, true);
    setCursor(Qt::IBeamCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize LineField::sizeHint() const {
    return {129, fontMetrics().height() + 2 * kMargin + 4};
}

void LineField::setText(const QByteArray& text) {
    if (text == m_text) return;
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
    m_cursor = m_anchor = m_text.size();
    m_scroll = 0;
    ensureCursorVisible();
    update();
    textChanged();
}

void LineField::textChanged() {
    if (m_changed) m_changed(m_text);
}

void LineField::setCursorPosition(qsizetype position) {
    moveCursor(position, false);
}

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

void LineField::moveCursor(qsizetype position, bool select) {
    m_cursor = std::clamp<qsizetype>(position, 0, m_text.size());
    if (!select) m_anchor = m_cursor;
    ensureCursorVisible();
    update();
}

// QByteArray inserts and erases by moving the bytes after the place; near the start of a long
// text the few bytes before it are moved instead, into or out of the room kept at the front.
void LineField::insertBytes(qsizetype at, QByteArrayView bytes) {
    const qsizetype n = bytes.size();
    if (at > 0 && at < m_text.size() - at) {
        m_text.prepend(n, '\0');
        char* d = m_text.data();
        std::memmove(d, d + n, size_t(at));
        std::memcpy(d + at, bytes.data(), size_t(n));
    } else {
        m_text.insert(at, bytes);
    }
}

void LineField::eraseBytes(qsizetype at, qsizetype n) {
    if (at > 0 && at < m_text.size() - (at + n)) {
        char* d = m_text.data();
        std::memmove(d + n, d, size_t(at));
        m_text.remove(0, n);
    } else {
        m_text.remove(at, n);
    }
}

void LineField::removeRange(qsizetype from, qsizetype to) {
    if (from >= to) return;
    if (m_beforeEdit) m_beforeEdit();
    eraseBytes(from, to - from);
    m_cursor = m_anchor = from;
    if (m_scroll > m_text.size()) m_scroll = m_text.size();
    ensureCursorVisible();
    update();
    textChanged();
}

void LineField::replaceSelection(const QByteArray& bytes) {
    const qsizetype from = std::min(m_cursor, m_anchor), to = std::max(m_cursor, m_anchor);
    if (bytes.isEmpty() && from == to) return;
    if (m_beforeEdit) m_beforeEdit();
    if (to > from) eraseBytes(from, to - from);
    insertBytes(from, bytes);
    m_cursor = m_anchor = from + bytes.size();
    if (m_scroll > from) m_scroll = from;
    ensureCursorVisible();
    update();
    textChanged();
}

qsizetype LineField::positionAt(int x) const {
    const QRect r = textRect();
    int left = r.left();
    qsizetype i = m_scroll;
    while (i < m_text.size() && left < r.right()) {
        const int a = advance(m_text.at(i));
        if (x < left + a / 2) return i;
        left += a;
        ++i;
    }
    return i;
}

void LineField::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    moveCursor(positionAt(int(event->position().x())),
               event->modifiers().testFlag(Qt::ShiftModifier));
}

void LineField::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons().testFlag(Qt::LeftButton))
        moveCursor(positionAt(int(event->position().x())), true);
}

void LineField::inputMethodEvent(QInputMethodEvent* event) {
    // Composed text arrives whole; what is still being composed is not shown.
    replaceSelection(typedBytes(event->commitString()));
    event->accept();
}

QVariant LineField::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
        case Qt::ImEnabled: return true;
        case Qt::ImCursorRectangle: {
            const QRect r = textRect();
            int x = r.left();
            for (qsizetype i = m_scroll; i < m_cursor && x <= r.right(); ++i)
                x += advance(m_text.at(i));
            return QRect(std::min(x, r.right()), r.top(), 1, r.height());
        }
        default: return QWidget::inputMethodQuery(query);
    }
}

void LineField::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void LineField::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void LineField::keyPressEvent(QKeyEvent* event) {
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    const qsizetype from = std::min(m_cursor, m_anchor), to = std::max(m_cursor, m_anchor);
    if (event->matches(QKeySequence::SelectAll)) {
        m_anchor = 0;
        moveCursor(m_text.size(), true);
    } else if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut)) {
        if (from < to) {
            QApplication::clipboard()->setText(
                QString::fromLatin1(m_text.constData() + from, to - from));
            if (event->matches(QKeySequence::Cut)) removeRange(from, to);
        }
    } else if (event->matches(QKeySequence::Paste)) {
        replaceSelection(typedBytes(QApplication::clipboard()->text()));
    } else {
        switch (event->key()) {
            case Qt::Key_Left: moveCursor(!shift && from < to ? from : m_cursor - 1, shift); break;
            case Qt::Key_Right: moveCursor(!shift && from < to ? to : m_cursor + 1, shift); break;
            case Qt::Key_Home: moveCursor(0, shift); break;
            case Qt::Key_End: moveCursor(m_text.size(), shift); break;
            case Qt::Key_Backspace:
                removeRange(from < to ? from : std::max<qsizetype>(0, m_cursor - 1), to);
                break;
            case Qt::Key_Delete:
                removeRange(from, from < to ? to : std::min(m_text.size(), m_cursor + 1));
                break;
            default: {
                const QByteArray bytes = typedBytes(event->text());
                if (bytes.isEmpty() || event->modifiers().testFlag(Qt::ControlModifier)) {
                    event->ignore();
                    return;
                }
                replaceSelection(bytes);
            }
        }
    }
    event->accept();
}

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
    const qsizetype from = std::min(m_cursor, m_anchor), to = std::max(m_cursor, m_anchor);
    int x = r.left();
    int cursorX = m_cursor == m_scroll ? x : -1;
    for (qsizetype i = m_scroll; i < m_text.size() && x <= r.right(); ++i) {
        const char c = m_text.at(i);
        const int a = advance(c);
        const bool selected = i >= from && i < to;
        if (selected) p.fillRect(QRect(x, r.top(), a, r.height()), pal.color(QPalette::Highlight));
        p.setPen(pal.color(selected ? QPalette::HighlightedText : QPalette::Text));
        p.drawText(x, baseline, QString(QChar(char16_t(quint8(c)))));
        x += a;
        if (i + 1 == m_cursor) cursorX = x;
    }
    if (hasFocus() && cursorX >= 0) {
        p.setPen(pal.color(QPalette::Text));
        const int cx = std::min(cursorX, r.right());
        p.drawLine(cx, baseline - fm.ascent(), cx, baseline + fm.descent());
    }
}

}  // namespace ortix
