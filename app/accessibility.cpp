// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/accessibility.h"

#include "app/linefield.h"
#include "app/stringfield.h"
#include "app/textlimits.h"
#include "platform/canvasview.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <algorithm>

namespace ortix {

namespace {

// How far around an offset the word, sentence and line boundaries are looked for.
constexpr int kBoundaryWindow = 4096;

// A stretch of a long text, through which Qt's own boundary search runs on the stretch only.
class TextWindow : public QAccessibleTextInterface {
public:
    explicit TextWindow(QString text) : m_text(std::move(text)) {}
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override { return m_text.mid(start, end - start); }
    int characterCount() const override { return int(m_text.size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int*, int*) const override { return {}; }

private:
    QString m_text;
};

// The text interface over a widget's bytes, one character each.
class ByteTextAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    ByteTextAccessible(QWidget* w, QAccessible::Role role) : QAccessibleWidget(w, role) {}

    virtual const QByteArray& bytes() const = 0;

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value && bytes().size() <= kLongTextBytes)
            return QString::fromLatin1(bytes());
        return QAccessibleWidget::text(t);
    }

    QString text(int start, int end) const override {
        const QByteArray& b = bytes();
        const qsizetype from = std::clamp<qsizetype>(start, 0, b.size());
        const qsizetype to = end < 0 ? b.size() : std::clamp<qsizetype>(end, from, b.size());
        return QString::fromLatin1(b.constData() + from, to - from);
    }
    int characterCount() const override { return int(bytes().size()); }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                         int* end) const override {
        return windowed(offset, start, end, [&](TextWindow& w, int at, int* s, int* e) {
            return w.QAccessibleTextInterface::textAtOffset(at, type, s, e);
        });
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                             int* end) const override {
        return windowed(offset, start, end, [&](TextWindow& w, int at, int* s, int* e) {
            return w.QAccessibleTextInterface::textBeforeOffset(at, type, s, e);
        });
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                            int* end) const override {
        return windowed(offset, start, end, [&](TextWindow& w, int at, int* s, int* e) {
            return w.QAccessibleTextInterface::textAfterOffset(at, type, s, e);
        });
    }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        Q_UNUSED(offset);
        return {};
    }

private:
    template <typename Search>
    QString windowed(int offset, int* start, int* end, Search search) const {
        const int n = characterCount();
        const int from = std::max(0, offset - kBoundaryWindow);
        const int to = std::min(n, offset + kBoundaryWindow);
        TextWindow window(text(from, to));
        const QString found = search(window, offset - from, start, end);
        if (*start >= 0) *start += from;
        if (*end >= 0) *end += from;
        return found;
    }
};

class LineFieldAccessible : public ByteTextAccessible {
public:
    explicit LineFieldAccessible(LineField* f)
        : ByteTextAccessible(f, QAccessible::EditableText), m_field(f) {}
    const QByteArray& bytes() const override { return m_field->text(); }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        s.selectableText = true;
        s.focusable = true;
        return s;
    }
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        if (index != 0 || !m_field->hasSelection()) return;
        *start = int(m_field->selectionStart());
        *end = int(m_field->selectionStart() + m_field->selectionLength());
    }
    int selectionCount() const override { return m_field->hasSelection() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override { m_field->deselect(); }
    void setSelection(int, int start, int end) override {
        m_field->setSelection(start, end - start);
    }
    int cursorPosition() const override { return int(m_field->cursorPosition()); }
    void setCursorPosition(int position) override { m_field->setCursorPosition(position); }
    int offsetAtPoint(const QPoint& point) const override {
        return int(m_field->cursorPositionAt(m_field->mapFromGlobal(point)));
    }

private:
    LineField* m_field;
};

class StringFieldAccessible : public ByteTextAccessible {
public:
    explicit StringFieldAccessible(StringField* f)
        : ByteTextAccessible(f, QAccessible::EditableText), m_field(f) {}
    const QByteArray& bytes() const override { return m_field->text(); }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        s.selectableText = true;
        s.focusable = true;
        return s;
    }
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    // The reading position is the first character shown.
    int cursorPosition() const override { return int(m_field->topOffset()); }
    void setCursorPosition(int) override {}

private:
    StringField* m_field;
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    if (auto* field = qobject_cast<LineField*>(object)) return new LineFieldAccessible(field);
    if (auto* text = dynamic_cast<StringField*>(object)) return new StringFieldAccessible(text);
    if (auto* canvas = dynamic_cast<CanvasView*>(object))
        return new QAccessibleWidget(canvas, QAccessible::Canvas);
    return nullptr;
}

}  // namespace

void installAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(&factory);
        return true;
    }();
    Q_UNUSED(installed);
}

void notifyTextReplaced(QObject* field, const QByteArray& before, const QByteArray& after) {
    if (before.size() + after.size() <= kLongTextBytes) {
        QAccessibleTextUpdateEvent changed(field, 0, QString::fromLatin1(before),
                                           QString::fromLatin1(after));
        changed.setCursorPosition(0);
        QAccessible::updateAccessibility(&changed);
    } else {
        QAccessibleTextCursorEvent moved(field, 0);
        QAccessible::updateAccessibility(&moved);
    }
}

}  // namespace ortix
