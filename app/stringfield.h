// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QAbstractScrollArea>
#include <QByteArray>

class QWheelEvent;

#include <array>

namespace ortix {

// Text1: a read-only text field for texts of any length, one byte per character
// (ISO 8859-1), wrapped at the field's width, with LF, CR, LF CR and CR LF as line breaks.
//
// Only the visible lines are ever laid out. The scroll position is a byte offset, so setting
// a text of any size costs nothing beyond keeping a reference to its bytes, and every scroll
// step lays out a few lines around the top. Lines are laid out from the start of their line
// of text when that start lies within reach; inside a huge unbroken string they run from
// wherever the view stands.
class StringField : public QAbstractScrollArea {
public:
    explicit StringField(QWidget* parent = nullptr);

    const QByteArray& text() const { return m_text; }
    void setText(const QByteArray& text);
    // Byte offset of the first character shown.
    qsizetype topOffset() const { return m_top; }

protected:
    // The field's own keys win over the window's shortcuts; with the focus, the frame is drawn
    // in the text's colour.
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Up and Down scroll a line, PageUp and PageDown the lines in view, Home and End (with or
    // without Ctrl) to the start and the end; Ctrl+C copies the whole text.
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    // One notch scrolls by the platform's wheel lines, at most the lines in view; finer steps
    // add up to whole lines.
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Line {
        qsizetype start, end, next;  // [start, end) is drawn; next starts the following line
    };
    Line lineAt(qsizetype start) const;
    qsizetype lineStartBefore(qsizetype offset) const;
    qsizetype lineStartContaining(qsizetype offset) const;
    qsizetype hardLineStart(qsizetype offset, bool* found) const;
    int visibleLines() const;
    qsizetype lastTop() const;
    void scrollTo(qsizetype offset);
    void scrollLines(int lines);
    void updateScrollBar();
    void onSliderAction(int action);
    void measureFont();
    // Width of a byte's character in pixels, at least 1; measured the first time it is needed.
    int advance(char c) const;

    QByteArray m_text;
    qsizetype m_top = 0;
    mutable std::array<int, 256> m_advance{};  // 0 until measured
    int m_lineHeight = 1;
    // Wheel turns not yet scrolled: in 120ths of a line for notches, in pixels for touchpads.
    int m_wheelAngle = 0;
    int m_wheelPixels = 0;
    bool m_syncingBar = false;
};

}  // namespace ortix
