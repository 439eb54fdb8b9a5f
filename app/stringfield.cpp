// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/stringfield.h"

#include "app/accessibility.h"
#include "app/latin1mimedata.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace ortix {

namespace {

// How far back a line's start is looked for before the view settles for local wrapping.
constexpr qsizetype kReach = 1 << 16;
// Blank pixels on each side of a line; the wrapping width is the viewport's width less twice this,
// never below 1.
constexpr int kMargin = 2;

// CR and LF both end a line; lineAt joins a CR LF or LF CR pair into one break, but never two
// equal bytes.
bool isBreak(char c) {
    return c == '\n' || c == '\r';
}

}  // namespace

StringField::StringField(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Arrow and page clicks on the bar go through onSliderAction, so they scroll by whole lines.
    QObject::connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
                     [this](int action) { onSliderAction(action); });
    // A drag moves the bar's value, read as a byte offset and snapped to the start of the line
    // holding it; while updateScrollBar sets the value itself, m_syncingBar keeps this from
    // scrolling again.
    QObject::connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (m_syncingBar) return;
        const qsizetype n = m_text.size();
        const int max = std::max(1, verticalScrollBar()->maximum());
        // A text longer than an int can count maps the bar proportionally: with 3e9 bytes, a value
        // of half the maximum stands for about byte 1.5e9.
        const qsizetype offset = n <= std::numeric_limits<int>::max()
                                     ? qsizetype(value)
                                     : qsizetype(double(value) / max * double(n));
        scrollTo(lineStartContaining(offset));
    });
    // The wheel over the scroll bar scrolls by lines too, never by the bar's byte steps.
    verticalScrollBar()->installEventFilter(this);
    measureFont();
}

bool StringField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == verticalScrollBar() && event->type() == QEvent::Wheel) {
        // Returning true keeps the bar from also scrolling by its own steps.
        wheelEvent(static_cast<QWheelEvent*>(event));
        return true;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void StringField::wheelEvent(QWheelEvent* event) {
    event->accept();
    // Platforms that give both report a notch in angle and a touchpad's glide in both; the
    // angle then decides, so that a notch is the platform's wheel lines everywhere.
    const int angle = event->angleDelta().y();
    const int pixels = event->pixelDelta().y();
    int lines = 0;
    if (angle != 0) {
        // A turn the other way drops what the previous direction had gathered.
        if ((m_wheelAngle > 0) != (angle > 0)) m_wheelAngle = 0;
        // A notch of 120 is scaled by the platform's wheel lines: with 3 lines, one notch gathers
        // 360 and scrolls 3 lines, leaving 0; half a notch gathers 180, scrolls 1 line and keeps
        // 60 for the next event.
        m_wheelAngle += angle * std::max(1, QApplication::wheelScrollLines());
        lines = m_wheelAngle / QWheelEvent::DefaultDeltasPerStep;
        m_wheelAngle -= lines * QWheelEvent::DefaultDeltasPerStep;
    } else if (pixels != 0) {
        if ((m_wheelPixels > 0) != (pixels > 0)) m_wheelPixels = 0;
        m_wheelPixels += pixels;
        // Touchpad pixels become lines of m_lineHeight each; the remainder keeps its sign, since
        // integer division truncates toward zero.
        lines = m_wheelPixels / m_lineHeight;
        m_wheelPixels -= lines * m_lineHeight;
    }
    // Never more than the lines in view, as Qt's own views do, so no line goes by unseen.
    const int page = visibleLines();
    if (std::abs(lines) > page) {
        lines = lines > 0 ? page : -page;
        // A clamped fling leaves nothing gathered behind it, so the next turn starts afresh.
        m_wheelAngle = m_wheelPixels = 0;
    }
    // Turning the wheel away from oneself shows what lies above.
    if (lines != 0) scrollLines(-lines);
}

// Measuring a character costs a text layout, so only the characters that are shown are ever
// measured, each once per font.
void StringField::measureFont() {
    // Zero marks every byte as unmeasured, so widths measured with the old font are thrown away.
    m_advance.fill(0);
    m_lineHeight = std::max(1, QFontMetrics(font()).lineSpacing());
}

int StringField::advance(char c) const {
    // The byte is indexed unsigned, so bytes above 127 use entries 128 to 255, each drawn as the
    // Latin-1 character of that code.
    int& a = m_advance[quint8(c)];
    if (a == 0) a = std::max(1, QFontMetrics(font()).horizontalAdvance(QChar(char16_t(quint8(c)))));
    return a;
}

void StringField::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        measureFont();
        // New line height and widths change where lines wrap, so the bar's range and page step are
        // recomputed.
        updateScrollBar();
    }
    QAbstractScrollArea::changeEvent(event);
}

void StringField::setText(const QByteArray& text) {
    const QByteArray before = m_text;
    m_text = text;
    // A new text always shows from its first byte, and wheel amounts gathered for the old one are
    // dropped.
    m_top = 0;
    m_wheelAngle = m_wheelPixels = 0;
    updateScrollBar();
    viewport()->update();
    notifyTextReplaced(this, before, m_text);
}

// Lays out one line: it ends at the first CR or LF, with next past the whole break, or before the
// first character that would pass the width. At least one character is always taken, so a
// character wider than the field still moves on. At or past the end it returns an empty line whose
// next is n.
StringField::Line StringField::lineAt(qsizetype start) const {
    const qsizetype n = m_text.size();
    const char* d = m_text.constData();
    const int width = std::max(1, viewport()->width() - 2 * kMargin);
    int x = 0;
    for (qsizetype i = start; i < n; ++i) {
        const char c = d[i];
        if (isBreak(c)) {
            qsizetype next = i + 1;
            // CR CR or LF LF are two breaks, with an empty line between them.
            if (next < n && isBreak(d[next]) && d[next] != c) ++next;
            return {start, i, next};
        }
        x += advance(c);
        if (x > width && i > start) return {start, i, i};
    }
    return {start, n, n};
}

// Looks back at most kReach bytes for a byte just after a CR or LF; reaching the text's start also
// counts as found. Otherwise found is false and the limit is returned.
qsizetype StringField::hardLineStart(qsizetype offset, bool* found) const {
    const char* d = m_text.constData();
    const qsizetype limit = std::max<qsizetype>(0, offset - kReach);
    for (qsizetype i = offset; i > limit; --i)
        if (isBreak(d[i - 1])) {
            *found = true;
            return i;
        }
    *found = limit == 0;
    return limit;
}

// Wraps forward from the hard line's start to the line holding offset; with no start in reach,
// offset itself is taken as a line start, which is how lines inside a huge unbroken string begin
// wherever the view stands.
qsizetype StringField::lineStartContaining(qsizetype offset) const {
    offset = std::clamp<qsizetype>(offset, 0, m_text.size());
    bool found = false;
    const qsizetype h = hardLineStart(offset, &found);
    if (!found) return offset;
    qsizetype start = h;
    for (;;) {
        const Line line = lineAt(start);
        // Stopping on a line that makes no progress or reaches the end makes an offset at the
        // text's end give the last line's start.
        if (line.next > offset || line.next == start || line.next >= m_text.size()) return start;
        start = line.next;
    }
}

// Start of the line just above the one beginning at offset; 0 at or before the text's start.
qsizetype StringField::lineStartBefore(qsizetype offset) const {
    if (offset <= 0) return 0;
    qsizetype e = offset;
    const char* d = m_text.constData();
    // Step back over the break that ends the previous line of text, if any.
    if (isBreak(d[e - 1])) {
        --e;
        if (e > 0 && isBreak(d[e - 1]) && d[e - 1] != d[e]) --e;
        return lineStartContaining(e);
    }
    bool found = false;
    const qsizetype h = hardLineStart(offset - 1, &found);
    // The line above is wrapped from its hard start when that start lies within reach.
    if (found) return lineStartContaining(offset - 1);
    // Deep inside an unbroken string: the previous line is as much as fits before `offset`.
    const int width = std::max(1, viewport()->width() - 2 * kMargin);
    int x = 0;
    qsizetype i = offset;
    while (i > h && x + advance(d[i - 1]) <= width) x += advance(d[--i]);
    // Fills the line backward by widths: with a width of 100, characters 10 pixels wide and offset
    // 500, it gives 490; a character wider than the field still steps back one byte.
    return i == offset ? offset - 1 : i;
}

// Whole lines only, below the one-pixel top margin.
int StringField::visibleLines() const {
    // A viewport 101 pixels high with lines of 20 gives (101 - 1) / 20 = 5 lines.
    return std::max(1, (viewport()->height() - 1) / m_lineHeight);
}

// The top at which the last line sits on the bottom row: from the last line's start, one step back
// fewer than the lines in view.
qsizetype StringField::lastTop() const {
    qsizetype top = lineStartContaining(m_text.size());
    for (int i = 1; i < visibleLines() && top > 0; ++i) top = lineStartBefore(top);
    return top;
}

void StringField::updateScrollBar() {
    QScrollBar* bar = verticalScrollBar();
    const qsizetype n = m_text.size();
    const qsizetype last = lastTop();
    m_syncingBar = true;
    if (n <= std::numeric_limits<int>::max()) {
        bar->setRange(0, int(last));
        bar->setValue(int(m_top));
        // The page step is the top line's bytes times the lines in view, so a page click moves the
        // bar about one screenful of bytes.
        bar->setPageStep(int(std::clamp<qsizetype>(lineAt(m_top).next - m_top, 1, n + 1)) *
                         visibleLines());
    } else {
        const int max = std::numeric_limits<int>::max();
        // Beyond int range, offsets are scaled by their share of the text onto the whole int
        // range; the page step scales visibleLines() times 120 bytes the same way, at least 1.
        bar->setRange(0, int(double(last) / double(n) * max));
        bar->setValue(int(double(m_top) / double(n) * max));
        bar->setPageStep(std::max(1, int(double(visibleLines()) * 120 / double(n) * max)));
    }
    m_syncingBar = false;
}

void StringField::scrollTo(qsizetype offset) {
    // Clamped so the view never scrolls past lastTop; an unchanged top costs no repaint.
    const qsizetype top = std::clamp<qsizetype>(offset, 0, std::max<qsizetype>(0, lastTop()));
    if (top == m_top) return;
    m_top = top;
    updateScrollBar();
    viewport()->update();
}

// Forward steps use lineAt and stop before a line that reaches the text's end; backward steps use
// lineStartBefore and stop at 0.
void StringField::scrollLines(int lines) {
    qsizetype top = m_top;
    for (int i = 0; i < lines; ++i) {
        const Line line = lineAt(top);
        if (line.next >= m_text.size()) break;
        top = line.next;
    }
    for (int i = 0; i < -lines && top > 0; ++i) top = lineStartBefore(top);
    scrollTo(top);
}

void StringField::onSliderAction(int action) {
    int lines = 0;
    switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: lines = 1; break;
        case QAbstractSlider::SliderSingleStepSub: lines = -1; break;
        case QAbstractSlider::SliderPageStepAdd: lines = visibleLines(); break;
        case QAbstractSlider::SliderPageStepSub: lines = -visibleLines(); break;
        default: return;
    }
    m_syncingBar = true;
    // Setting the slider back to its value during actionTriggered cancels the bar's own byte step,
    // so only scrollLines moves the view; m_syncingBar keeps this from reaching the valueChanged
    // handler.
    verticalScrollBar()->setSliderPosition(verticalScrollBar()->value());
    m_syncingBar = false;
    scrollLines(lines);
}

namespace {

bool scrollKey(int key) {
    return key == Qt::Key_Down || key == Qt::Key_Up || key == Qt::Key_PageDown ||
           key == Qt::Key_PageUp || key == Qt::Key_Home || key == Qt::Key_End;
}

}  // namespace

bool StringField::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The keypad modifier is masked out, so keypad arrows count as well.
        const Qt::KeyboardModifiers m = key->modifiers() & ~Qt::KeypadModifier;
        if (key->matches(QKeySequence::Copy) ||
            (scrollKey(key->key()) && (m == Qt::NoModifier || m == Qt::ControlModifier))) {
            // Accepting the ShortcutOverride sends Copy and the scroll keys to keyPressEvent
            // instead of the window's shortcuts.
            event->accept();
            return true;
        }
    }
    const bool handled = QAbstractScrollArea::event(event);
    // The focus frame is drawn after the base class has painted, one rectangle per pixel of frame
    // width, at least one.
    if (event->type() == QEvent::Paint && hasFocus()) {
        QPainter p(this);
        p.setPen(palette().color(QPalette::Text));
        const int width = std::max(1, frameWidth());
        for (int i = 0; i < width; ++i) p.drawRect(rect().adjusted(i, i, -1 - i, -1 - i));
    }
    return handled;
}

void StringField::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // Repaints so that the focus frame appears or goes.
    update();
}

void StringField::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    update();
}

void StringField::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        // Copies every byte of the text, not only the lines in view.
        QApplication::clipboard()->setMimeData(new Latin1MimeData(m_text));
        return;
    }
    switch (event->key()) {
        case Qt::Key_Down: scrollLines(1); break;
        case Qt::Key_Up: scrollLines(-1); break;
        case Qt::Key_PageDown: scrollLines(visibleLines()); break;
        case Qt::Key_PageUp: scrollLines(-visibleLines()); break;
        case Qt::Key_Home: scrollTo(0); break;
        case Qt::Key_End: scrollTo(lastTop()); break;
        // Any other key goes to the base class unhandled by the field.
        default: QAbstractScrollArea::keyPressEvent(event); return;
    }
}

void StringField::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A new width rewraps the lines, so the top is snapped to the start of the line that now holds
    // it.
    m_top = lineStartContaining(m_top);
    updateScrollBar();
}

void StringField::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    const QPalette pal = palette();
    p.fillRect(viewport()->rect(), pal.color(QPalette::Base));
    p.setPen(pal.color(QPalette::Text));
    p.setFont(font());
    const QFontMetrics fm(font());
    // The first baseline sits one pixel down, matching the top margin that visibleLines leaves
    // out.
    int y = fm.ascent() + 1;
    qsizetype start = m_top;
    const int rows = visibleLines();
    // start may equal the text's size, so an empty last line still takes a row.
    for (int row = 0; row < rows && start <= m_text.size(); ++row) {
        const Line line = lineAt(start);
        if (line.end > line.start)
            p.drawText(kMargin, y,
                       QString::fromLatin1(m_text.constData() + line.start, line.end - line.start));
        // An empty line at the text's end makes no progress, so drawing stops there.
        if (line.next == start) break;
        start = line.next;
        y += m_lineHeight;
    }
}

}  // namespace ortix
