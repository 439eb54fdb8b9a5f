// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/accessibility.h"

#include "app/linefield.h"
#include "app/stringfield.h"
#include "app/textlimits.h"
#include "platform/canvasview.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QTimer>
#include <QWindow>

#include <QTextBoundaryFinder>

#include <algorithm>
#include <climits>

namespace ortix {

namespace {

// How far around an offset the word, sentence and line boundaries are looked for: a longer
// word or line is told in pieces of this size.
constexpr qint64 kBoundaryWindow = 4096;

// The character a screen reader gets for a byte: its Latin-1 character, except that the
// control bytes other than tab and the line ends come as the visible pictures of the Unicode
// block Control Pictures. The reader's bus cannot carry a NUL, and silent controls would make
// what is read disagree with the count of characters.
QChar readerCharacter(char byte) {
    const auto b = static_cast<unsigned char>(byte);
    if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') return QChar(char16_t(0x2400 + b));
    if (b == 0x7F) return QChar(char16_t(0x2421));
    return QChar(char16_t(b));
}

QString readerText(QByteArrayView bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char byte : bytes) *out++ = readerCharacter(byte);
    return text;
}

// A stretch [start, end) of a text in characters.
struct Segment {
    qint64 start = 0;
    qint64 end = 0;
};

// The boundary segment of `type` around the character at `at` (0 <= at < size), looked for
// within kBoundaryWindow of it.
Segment segmentAround(QByteArrayView bytes, qint64 at, QAccessible::TextBoundaryType type) {
    const qint64 n = bytes.size();
    const qint64 from = std::max<qint64>(0, at - kBoundaryWindow);
    const qint64 to = std::min<qint64>(n, at + kBoundaryWindow);
    switch (type) {
        case QAccessible::CharBoundary: return {at, at + 1};
        case QAccessible::NoBoundary:
            if (n <= kLongTextBytes) return {0, n};
            return {from, to};
        case QAccessible::LineBoundary:
        case QAccessible::ParagraphBoundary: {
            const QByteArrayView window = bytes.sliced(from, to - from);
            const qsizetype before = window.lastIndexOf('\n', at - from - 1);
            const qsizetype after = window.indexOf('\n', at - from);
            return {before < 0 ? from : from + before + 1, after < 0 ? to : from + after + 1};
        }
        case QAccessible::WordBoundary:
        case QAccessible::SentenceBoundary: {
            const QString window = readerText(bytes.sliced(from, to - from));
            QTextBoundaryFinder finder(type == QAccessible::WordBoundary
                                           ? QTextBoundaryFinder::Word
                                           : QTextBoundaryFinder::Sentence,
                                       window);
            const qsizetype p = qsizetype(at - from);
            finder.setPosition(p);
            qsizetype start = finder.isAtBoundary() ? p : finder.toPreviousBoundary();
            finder.setPosition(p);
            qsizetype end = finder.toNextBoundary();
            if (start < 0) start = 0;
            if (end <= p) end = window.size();
            return {from + start, from + end};
        }
    }
    return {at, at + 1};
}

// The text interface over a widget's bytes, one character each. Offsets from the reader are
// taken in 64 bits and brought into the text: -1 stands for its end, as for Qt's own widgets.
class ByteTextAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    ByteTextAccessible(QWidget* w, QAccessible::Role role) : QAccessibleWidget(w, role) {}

    virtual const QByteArray& bytes() const = 0;

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value && bytes().size() <= kLongTextBytes) return readerText(bytes());
        return QAccessibleWidget::text(t);
    }

    // A range longer than a megabyte is told as its first megabyte, at the offsets asked for:
    // a reader asking for the whole of a text of many megabytes gets at once what it can read,
    // and asks again from where it stops.
    QString text(int start, int end) const override {
        const qint64 from = offset(start);
        const qint64 to = end < 0 ? size() : std::clamp<qint64>(end, from, size());
        const qint64 told = std::min<qint64>(to - from, kLongTextBytes);
        return readerText(QByteArrayView(bytes()).sliced(from, told));
    }
    int characterCount() const override { return int(std::min<qint64>(size(), INT_MAX)); }
    QString textAtOffset(int at, QAccessible::TextBoundaryType type, int* start,
                         int* end) const override {
        return told(segmentAt(offset(at), type), start, end);
    }
    QString textBeforeOffset(int at, QAccessible::TextBoundaryType type, int* start,
                             int* end) const override {
        const Segment here = segmentAt(offset(at), type);
        if (here.start == 0) return told({0, 0}, start, end);
        return told(segmentAround(bytes(), here.start - 1, type), start, end);
    }
    QString textAfterOffset(int at, QAccessible::TextBoundaryType type, int* start,
                            int* end) const override {
        const Segment here = segmentAt(offset(at), type);
        if (here.end >= size()) return told({size(), size()}, start, end);
        return told(segmentAround(bytes(), here.end, type), start, end);
    }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

protected:
    qint64 size() const { return std::min<qint64>(bytes().size(), INT_MAX); }
    // An offset of the reader within 0..size(); -1 is the end.
    qint64 offset(qint64 at) const { return at == -1 ? size() : std::clamp<qint64>(at, 0, size()); }

private:
    // The segment at an offset; at the end of the text, the empty position there for
    // characters, and the last word, sentence or line for the others.
    Segment segmentAt(qint64 at, QAccessible::TextBoundaryType type) const {
        if (at < size()) return segmentAround(bytes(), at, type);
        if (type == QAccessible::CharBoundary || at == 0) return {at, at};
        return segmentAround(bytes(), at - 1, type);
    }
    QString told(Segment segment, int* start, int* end) const {
        *start = int(segment.start);
        *end = int(segment.end);
        return readerText(
            QByteArrayView(bytes()).sliced(segment.start, segment.end - segment.start));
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
    // Ends beyond the text are brought to it; the difference is taken in 64 bits.
    void setSelection(int, int start, int end) override {
        const qint64 from = offset(start);
        m_field->setSelection(from, offset(end) - from);
    }
    int cursorPosition() const override { return int(m_field->cursorPosition()); }
    void setCursorPosition(int position) override { m_field->setCursorPosition(offset(position)); }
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

#if ORTIX_RANGE_EXTENTS_GUARD
// The toolkit's AT-SPI bridge answers GetRangeExtents by asking characterRect for every offset
// of the range as the reader gave it, unchecked: a range from -5 to 10^9 keeps the window busy
// for seconds, and one that ends at INT_MAX never ends. A guard in front of the bridge's D-Bus
// object answers that request itself, over the range brought into the text, and hands every
// other message to the bridge.
class RangeGuard : public QDBusVirtualObject {
public:
    explicit RangeGuard(QDBusVirtualObject* bridge) : QDBusVirtualObject(bridge), m_bridge(bridge) {
        setObjectName(QLatin1String(kRangeExtentsGuardName));
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() == QLatin1String("GetRangeExtents") &&
            message.interface() == QLatin1String("org.a11y.atspi.Text") &&
            answerRangeExtents(message, connection))
            return true;
        return m_bridge->handleMessage(message, connection);
    }
    QString introspect(const QString& path) const override { return m_bridge->introspect(path); }

private:
    static bool answerRangeExtents(const QDBusMessage& message, const QDBusConnection& connection) {
        const QList<QVariant> arguments = message.arguments();
        if (arguments.size() != 3) return false;
        bool known = false;
        const auto id =
            QAccessible::Id(message.path().section(QLatin1Char('/'), -1).toUInt(&known));
        QAccessibleInterface* object = known ? QAccessible::accessibleInterface(id) : nullptr;
        QAccessibleTextInterface* text = object ? object->textInterface() : nullptr;
        if (!text) return false;
        const qint64 n = text->characterCount();
        const qint64 start = std::clamp<qint64>(arguments[0].toInt(), 0, n);
        const qint64 end =
            arguments[1].toInt() == -1 ? n : std::clamp<qint64>(arguments[1].toInt(), start, n);
        // The controls written by hand tell no character's place; the toolkit's own are asked.
        QRect extents;
        if (!dynamic_cast<ByteTextAccessible*>(object))
            for (qint64 i = start; i < end; ++i) extents |= text->characterRect(int(i));
        // Screen coordinates, or (1) the window's.
        if (arguments[2].toUInt() == 1 && extents.isValid())
            if (const QWindow* window = object->window())
                extents.translate(-window->mapToGlobal(QPoint(0, 0)));
        connection.send(message.createReply(
            QList<QVariant>{extents.x(), extents.y(), extents.width(), extents.height()}));
        return true;
    }

    QDBusVirtualObject* m_bridge;
};

// Puts the guard in front of the bridge wherever the bridge is on the accessibility bus without
// it: when accessibility comes on, and at every accessible object made, so that a bridge that
// registers again is guarded again.
void guardRangeExtents() {
    QDBusConnection bus(QStringLiteral("a11y"));
    if (!bus.isConnected()) return;
    const QString path = QStringLiteral("/org/a11y/atspi/accessible");
    auto* bridge = qobject_cast<QDBusVirtualObject*>(bus.objectRegisteredAt(path));
    if (!bridge || bridge->objectName() == QLatin1String(kRangeExtentsGuardName)) return;
    auto* guard = bridge->findChild<QDBusVirtualObject*>(QLatin1String(kRangeExtentsGuardName),
                                                         Qt::FindDirectChildrenOnly);
    if (!guard) guard = new RangeGuard(bridge);
    bus.unregisterObject(path);
    bus.registerVirtualObject(path, guard, QDBusConnection::SubPath);
}

class GuardOnActivation : public QAccessible::ActivationObserver {
public:
    void accessibilityActiveChanged(bool active) override {
        if (!active || !QCoreApplication::instance()) return;
        // The bridge registers its object as it turns accessibility on: the guard goes in front
        // of it once that is done.
        guardRangeExtents();
        QTimer::singleShot(0, QCoreApplication::instance(), &guardRangeExtents);
    }
};
#else
void guardRangeExtents() {}
#endif

QAccessibleInterface* factory(const QString&, QObject* object) {
    guardRangeExtents();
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
#if ORTIX_RANGE_EXTENTS_GUARD
        static GuardOnActivation observer;
        QAccessible::installActivationObserver(&observer);
#endif
        return true;
    }();
    Q_UNUSED(installed);
}

void notifyTextReplaced(QObject* field, const QByteArray& before, const QByteArray& after) {
    if (before.size() + after.size() <= kLongTextBytes) {
        QAccessibleTextUpdateEvent changed(field, 0, readerText(before), readerText(after));
        changed.setCursorPosition(0);
        QAccessible::updateAccessibility(&changed);
    } else {
        QAccessibleTextCursorEvent moved(field, 0);
        QAccessible::updateAccessibility(&moved);
    }
}

}  // namespace ortix
