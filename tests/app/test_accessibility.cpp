// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The window's hand-written controls as a screen reader sees them through QAccessible: role,
// name, text, caret, selection, and the events that tell of their changes. Qt tells of
// changes only while accessibility is on, as it is on the desktop's accessibility bus: the
// test runs on the X server and buses of the test scripts, and fails without them.

#include "app/accessibility.h"
#include "app/ortix.h"
#include "tests/support/testdisplay.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QtTest>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace ortix;

namespace {

class NoDialog : public CommonDialog {
public:
    bool ShowOpen() override { return false; }
    bool ShowSave() override { return false; }
    bool ShowColor() override { return false; }
};

class NoMessages : public MessageBoxes {
public:
    MessageAnswer show(const Message&) override { return MessageAnswer::Ok; }
};

struct Window {
    NoDialog dialog;
    NoMessages messages;
    Ortix w{dialog, messages};
    Window() {
        w.Form_Load();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
    }
};

// The events of the accessibility framework, as "kind object position text".
std::vector<QString>* g_events = nullptr;

void record(QAccessibleEvent* event) {
    if (!g_events) return;
    const QString object = event->object() ? event->object()->objectName() : QString();
    switch (event->type()) {
        case QAccessible::TextInserted: {
            auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
            g_events->push_back(QStringLiteral("insert %1 %2 %3")
                                    .arg(object)
                                    .arg(e->changePosition())
                                    .arg(e->textInserted()));
            break;
        }
        case QAccessible::TextRemoved: {
            auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
            g_events->push_back(QStringLiteral("remove %1 %2 %3")
                                    .arg(object)
                                    .arg(e->changePosition())
                                    .arg(e->textRemoved()));
            break;
        }
        case QAccessible::TextUpdated: {
            auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
            g_events->push_back(
                QStringLiteral("update %1 %2 %3").arg(object, e->textRemoved(), e->textInserted()));
            break;
        }
        case QAccessible::TextCaretMoved: {
            auto* e = static_cast<QAccessibleTextCursorEvent*>(event);
            g_events->push_back(QStringLiteral("caret %1 %2").arg(object).arg(e->cursorPosition()));
            break;
        }
        case QAccessible::TextSelectionChanged: {
            auto* e = static_cast<QAccessibleTextSelectionEvent*>(event);
            g_events->push_back(QStringLiteral("selection %1 %2 %3")
                                    .arg(object)
                                    .arg(e->selectionStart())
                                    .arg(e->selectionEnd()));
            break;
        }
        default: break;
    }
}

// Ends the test program with a failure when the work of its lifetime has not returned after a
// minute: a request that never returns would otherwise hang the window, and the test, for good.
// Speed itself is measured by the benchmarks; this only asks that every request returns.
class Watchdog {
public:
    explicit Watchdog(const char* what, std::chrono::milliseconds limit = std::chrono::minutes(1))
        : m_thread([this, what, limit] {
              std::unique_lock lock(m_mutex);
              if (!m_changed.wait_for(lock, limit, [this] { return m_done; })) {
                  std::fprintf(stderr, "FAIL: %s did not return within %lld ms\n", what,
                               static_cast<long long>(limit.count()));
                  std::_Exit(1);
              }
          }) {}
    ~Watchdog() {
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_done = false;
    std::thread m_thread;
};

const QString kBridgePath = QStringLiteral("/org/a11y/atspi/accessible");

// The toolkit's own bridge on the accessibility bus, behind the program's guard where there is
// one.
QDBusVirtualObject* toolkitBridge(const QDBusConnection& bus) {
    QObject* registered = bus.objectRegisteredAt(kBridgePath);
    if (registered && registered->objectName() == QLatin1String(kRangeExtentsGuardName))
        registered = registered->parent();
    return qobject_cast<QDBusVirtualObject*>(registered);
}

// Makes an accessible object anew, as a screen reader's walk does: the program's guard looks
// at the bus then.
void makeAccessibleObject() {
    QWidget widget;
    QAccessible::queryAccessibleInterface(&widget);
}

// A text of ten characters that counts the offsets outside it whose place it is asked for.
class ProbeWidget : public QWidget {};
int g_outsideAsked = 0;
class ProbeAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ProbeAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::EditableText) {}
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override {
        return QStringLiteral("0123456789").mid(start, end - start);
    }
    int characterCount() const override { return 10; }
    QRect characterRect(int offset) const override {
        if (offset < 0 || offset >= 10) ++g_outsideAsked;
        return {};
    }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = 10;
        return {};
    }
};
QAccessibleInterface* probeFactory(const QString&, QObject* object) {
    auto* probe = dynamic_cast<ProbeWidget*>(object);
    return probe ? new ProbeAccessible(probe) : nullptr;
}

// A request of the text interface of `object` on the bus, answered: the events of this
// process run meanwhile, since the bridge that answers lives in it.
QDBusPendingCall askText(QDBusConnection& bus, QAccessibleInterface* object, const QString& member,
                         const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        bus.baseService(), kBridgePath + QStringLiteral("/%1").arg(QAccessible::uniqueId(object)),
        QStringLiteral("org.a11y.atspi.Text"), member);
    call.setArguments(arguments);
    QDBusPendingCall pending = bus.asyncCall(call, 60000);
    while (!pending.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return pending;
}

// GetRangeExtents of `object` from `start` to `end` on the bus; the four numbers answered, or
// none.
QList<QVariant> rangeExtents(QDBusConnection& bus, QAccessibleInterface* object, int start,
                             int end) {
    const QDBusPendingCall pending =
        askText(bus, object, QStringLiteral("GetRangeExtents"), {start, end, 0u});
    return pending.isError() ? QList<QVariant>() : pending.reply().arguments();
}

using Query = QString (QAccessibleTextInterface::*)(int, QAccessible::TextBoundaryType, int*,
                                                    int*) const;

}  // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "no X server");
        // Accessibility comes on once the program has reached the accessibility bus.
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 20000);
        QAccessible::installUpdateHandler(&record);
    }

    void roleAndName_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        const int editable = QAccessible::EditableText;
        QTest::newRow("Text1") << "Text1" << editable << "Stringa di Lsystem";
        QTest::newRow("Text2") << "Text2" << editable << "Immetti alfa";
        QTest::newRow("Text3") << "Text3" << editable << "Immetti base";
        QTest::newRow("Text4") << "Text4" << editable << "Immetti assioma";
        QTest::newRow("Text5") << "Text5" << editable << "Immetti regola1";
        QTest::newRow("Text6") << "Text6" << editable << "Immetti regola2";
        QTest::newRow("Text7") << "Text7" << editable << "Immetti regola3";
        QTest::newRow("Pict") << "Pict" << int(QAccessible::Canvas) << "Disegno";
    }
    void roleAndName() {
        QFETCH(QString, control);
        QFETCH(int, role);
        QFETCH(QString, name);
        Window win;
        Ortix& w = win.w;
        const QMap<QString, QWidget*> controls{
            {"Text1", w.Text1}, {"Text2", w.Text2}, {"Text3", w.Text3}, {"Text4", w.Text4},
            {"Text5", w.Text5}, {"Text6", w.Text6}, {"Text7", w.Text7}, {"Pict", w.Pict}};
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(controls.value(control));
        QVERIFY(a);
        QCOMPARE(int(a->role()), role);
        QCOMPARE(a->text(QAccessible::Name), name);
        if (role == QAccessible::EditableText) {
            QVERIFY(a->textInterface());
            QCOMPARE(a->state().readOnly, control == QLatin1String("Text1"));
            QCOMPARE(a->state().multiLine, control == QLatin1String("Text1"));
        }
        // Reached from the window as a child of the client area.
        QAccessibleInterface* client = QAccessible::queryAccessibleInterface(w.centralWidget());
        QVERIFY(client->indexOfChild(a) >= 0);
    }

    // A field's text, caret and selection, and the events that tell of each change.
    void fieldTextCaretSelection() {
        Window win;
        Ortix& w = win.w;
        w.Text4->setObjectName(QStringLiteral("Text4"));
        std::vector<QString> events;
        g_events = &events;
        QTest::keyClicks(w.Text4, "F+F");
        QTest::keyClick(w.Text4, Qt::Key_Left, Qt::ShiftModifier);
        QTest::keyClick(w.Text4, Qt::Key_Backspace);
        QTest::keyClick(w.Text4, Qt::Key_Z, Qt::ControlModifier);
        g_events = nullptr;
        QAccessibleTextInterface* t =
            QAccessible::queryAccessibleInterface(w.Text4)->textInterface();
        QCOMPARE(t->text(0, t->characterCount()), QStringLiteral("F+F"));
        QCOMPARE(t->cursorPosition(), 2);
        QCOMPARE(t->selectionCount(), 1);
        int start = -1, end = -1;
        t->selection(0, &start, &end);
        QCOMPARE(start, 2);
        QCOMPARE(end, 3);
        // A selection that ends is told as an empty one at the cursor.
        const std::vector<QString> expected{
            "insert Text4 0 F",    "caret Text4 1",    "insert Text4 1 +",    "caret Text4 2",
            "insert Text4 2 F",    "caret Text4 3",    "selection Text4 2 3", "remove Text4 2 F",
            "selection Text4 2 2", "insert Text4 2 F", "selection Text4 2 3"};
        QCOMPARE(events, expected);
    }

    // Text1 after a Run, and a range of a long text served without the rest of it.
    void text1AfterRun() {
        Window win;
        Ortix& w = win.w;
        w.Text1->setObjectName(QStringLiteral("Text1"));
        QTest::keyClicks(w.Text4, "FA");
        QTest::keyClicks(w.Text5, "A-F");
        std::vector<QString> events;
        g_events = &events;
        w.Run->trigger();
        g_events = nullptr;
        QAccessibleTextInterface* t =
            QAccessible::queryAccessibleInterface(w.Text1)->textInterface();
        QCOMPARE(t->text(0, t->characterCount()), QStringLiteral("FA-F"));
        QVERIFY(std::any_of(events.begin(), events.end(), [](const QString& e) {
            return e.startsWith(QLatin1String("update Text1 ")) &&
                   e.endsWith(QLatin1String(" FA-F"));
        }));

        QByteArray huge(50 * 1024 * 1024, 'F');
        huge[30'000'000] = '+';
        w.setText1(huge);
        QCOMPARE(t->characterCount(), huge.size());
        QCOMPARE(t->text(29'999'998, 30'000'002), QStringLiteral("FF+F"));
        int start = -1, end = -1;
        QCOMPARE(t->textAtOffset(30'000'000, QAccessible::CharBoundary, &start, &end),
                 QStringLiteral("+"));
        QCOMPARE(start, 30'000'000);
        QCOMPARE(end, 30'000'001);
    }

    // Every boundary asked at every kind of offset, on a field and on a 50 MB Text1: each
    // request returns, with a stretch inside the text whose characters are the ones told.
    void boundariesAtEveryOffset_data() {
        QTest::addColumn<bool>("inText1");
        QTest::addColumn<int>("type");
        const std::pair<const char*, QAccessible::TextBoundaryType> types[] = {
            {"char", QAccessible::CharBoundary},
            {"word", QAccessible::WordBoundary},
            {"sentence", QAccessible::SentenceBoundary},
            {"paragraph", QAccessible::ParagraphBoundary},
            {"line", QAccessible::LineBoundary},
            {"whole", QAccessible::NoBoundary}};
        for (const auto& [name, type] : types) {
            QTest::addRow("field %s", name) << false << int(type);
            QTest::addRow("Text1 %s", name) << true << int(type);
        }
    }
    void boundariesAtEveryOffset() {
        QFETCH(bool, inText1);
        QFETCH(int, type);
        const auto boundary = QAccessible::TextBoundaryType(type);
        Window& win = sharedWindow();
        QWidget* control = inText1 ? static_cast<QWidget*>(win.w.Text1) : win.w.Text4;
        QAccessibleTextInterface* t =
            QAccessible::queryAccessibleInterface(control)->textInterface();
        const int n = t->characterCount();
        QCOMPARE(n, inText1 ? 50 * 1024 * 1024 : 11);
        const Watchdog watchdog("a boundary request");
        const Query queries[] = {&QAccessibleTextInterface::textAtOffset,
                                 &QAccessibleTextInterface::textBeforeOffset,
                                 &QAccessibleTextInterface::textAfterOffset};
        for (const int offset : {n, n + 1, INT_MAX, -1, INT_MIN, -5, 0, 1, n / 2, n - 1}) {
            for (const Query query : queries) {
                int start = -2, end = -2;
                const QString found = (t->*query)(offset, boundary, &start, &end);
                QVERIFY2(0 <= start && start <= end && end <= n,
                         qPrintable(QStringLiteral("%1: %2..%3").arg(offset).arg(start).arg(end)));
                QCOMPARE(found.size(), end - start);
                if (end - start <= 100'000) QCOMPARE(found, t->text(start, end));
            }
        }
        // The word at the caret after typing at the end of the text is the last word.
        int start = -1, end = -1;
        const QString last = t->textAtOffset(n, QAccessible::WordBoundary, &start, &end);
        QCOMPARE(end, n);
        QCOMPARE(last.endsWith(inText1 ? QStringLiteral("FF") : QStringLiteral("Fine")), true);
    }

    // Ranges and selections with ends far outside the text are brought into it.
    void hostileRangesAndSelections() {
        Window& win = sharedWindow();
        QAccessibleTextInterface* t =
            QAccessible::queryAccessibleInterface(win.w.Text4)->textInterface();
        const Watchdog watchdog("a range request");
        QCOMPARE(t->text(-5, 1'000'000'000), QStringLiteral("F+F F. Fine"));
        QCOMPARE(t->text(INT_MIN, 3), QStringLiteral("F+F"));
        QCOMPARE(t->text(8, 2), QString());
        t->setSelection(0, 3, INT_MIN);
        int start = -1, end = -1;
        t->selection(0, &start, &end);
        QCOMPARE(start, 0);
        QCOMPARE(end, 3);
        t->setSelection(0, INT_MIN, INT_MAX);
        t->selection(0, &start, &end);
        QCOMPARE(start, 0);
        QCOMPARE(end, 11);
        t->setCursorPosition(INT_MAX);
        QCOMPARE(t->cursorPosition(), 11);
        t->setCursorPosition(INT_MIN);
        QCOMPARE(t->cursorPosition(), 0);
    }

    // The extents of a range asked on the accessibility bus, with ends far outside the text:
    // the answer comes, for the range brought into the text (an end at INT_MAX would never
    // be reached by a walk over every offset).
    void rangeExtentsOnTheBus_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::newRow("from -5 to a billion") << -5 << 1'000'000'000;
        QTest::newRow("to INT_MAX") << 0 << INT_MAX;
        QTest::newRow("from INT_MIN to the end") << INT_MIN << -1;
    }
    void rangeExtentsOnTheBus() {
        QFETCH(int, start);
        QFETCH(int, end);
        Window& win = sharedWindow();
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(win.w.Text1);
        QDBusConnection bus(QStringLiteral("a11y"));
        QVERIFY2(bus.isConnected(), "not on the accessibility bus");
        const Watchdog watchdog("GetRangeExtents");
        const QDBusPendingCall pending =
            askText(bus, a, QStringLiteral("GetRangeExtents"), {start, end, 0u});
        QVERIFY2(!pending.isError(), qPrintable(pending.error().message()));
    }

    // A screen reader's text requests on a 67 MB Text1 on the bus are answered at once; the
    // whole text is answered with its first megabyte, at the offsets asked for. The watchdog
    // allows a second, twenty times the 50 ms aimed at, which a copy of the whole text takes
    // many times over; the times are printed.
    void textRequestsOnTheBus_data() {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<int>("first");  // where the text answered starts, -1 for no text
        QTest::newRow("GetText, 0 to the end (-1)") << "GetText" << QVariantList{0, -1} << 0;
        QTest::newRow("GetText, 0 to the count")
            << "GetText" << QVariantList{0, 67 * 1024 * 1024} << 0;
        QTest::newRow("GetText, the middle to the end")
            << "GetText" << QVariantList{40'000'000, -1} << 40'000'000;
        QTest::newRow("GetTextAtOffset, a line")
            << "GetTextAtOffset" << QVariantList{33'000'000, 5u} << -1;
        QTest::newRow("GetTextAtOffset, a sentence")
            << "GetTextAtOffset" << QVariantList{33'000'000, 3u} << -1;
        QTest::newRow("GetRangeExtents, the whole text")
            << "GetRangeExtents" << QVariantList{0, -1, 0u} << -1;
        QTest::newRow("GetAttributeRun")
            << "GetAttributeRun" << QVariantList{33'000'000, true} << -1;
    }
    void textRequestsOnTheBus() {
        QFETCH(QString, member);
        QFETCH(QVariantList, arguments);
        QFETCH(int, first);
        Window win;
        QByteArray huge(67 * 1024 * 1024, 'F');
        for (qsizetype at = 0; at < huge.size(); at += 1000) huge[at] = '+';
        win.w.setText1(huge);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(win.w.Text1);
        QDBusConnection bus(QStringLiteral("a11y"));
        QVERIFY2(bus.isConnected(), "not on the accessibility bus");
        QElapsedTimer clock;
        QList<QVariant> answer;
        {
            const Watchdog watchdog(qPrintable(member), std::chrono::seconds(1));
            clock.start();
            const QDBusPendingCall pending = askText(bus, a, member, arguments);
            QVERIFY2(!pending.isError(), qPrintable(pending.error().message()));
            answer = pending.reply().arguments();
        }
        qInfo("%s on 67 MB answered in %lld ms", qPrintable(member),
              static_cast<long long>(clock.elapsed()));
        QVERIFY(!answer.isEmpty());
        if (first < 0) return;
        const QString text = answer.value(0).toString();
        QVERIFY(!text.isEmpty());
        QVERIFY(text.size() <= 1024 * 1024);
        QCOMPARE(text, QString::fromLatin1(huge.mid(first, text.size())));
    }

#if ORTIX_RANGE_EXTENTS_GUARD
    // The bridge registered again (as when accessibility is turned off and on) is guarded again
    // once an accessible object is made, and the guard answers a range far outside the text.
    void rangeGuardArmsAgain() {
        Window& win = sharedWindow();
        QDBusConnection bus(QStringLiteral("a11y"));
        QVERIFY2(bus.isConnected(), "not on the accessibility bus");
        QDBusVirtualObject* bridge = toolkitBridge(bus);
        QVERIFY(bridge);
        QCOMPARE(bus.objectRegisteredAt(kBridgePath)->objectName(),
                 QLatin1String(kRangeExtentsGuardName));
        bus.unregisterObject(kBridgePath);
        QVERIFY(bus.registerVirtualObject(kBridgePath, bridge, QDBusConnection::SubPath));
        makeAccessibleObject();
        QCOMPARE(bus.objectRegisteredAt(kBridgePath)->objectName(),
                 QLatin1String(kRangeExtentsGuardName));
        const Watchdog watchdog("GetRangeExtents after the bridge registered again");
        const QList<QVariant> extents =
            rangeExtents(bus, QAccessible::queryAccessibleInterface(win.w.Text1), INT_MIN, INT_MAX);
        QCOMPARE(extents.size(), 4);
    }
#endif

    // Whether the toolkit's own bridge still asks for the place of offsets outside the text,
    // which is what the guard is there for: compiled with the guard, the test fails once the
    // toolkit keeps to the text (the guard can then be dropped); compiled without it, it fails
    // while the toolkit does not (the guard must then be compiled for this version too).
    void toolkitWalksRangesAsGiven() {
        static const bool installed = [] {
            QAccessible::installFactory(&probeFactory);
            return true;
        }();
        Q_UNUSED(installed);
        QDBusConnection bus(QStringLiteral("a11y"));
        QVERIFY2(bus.isConnected(), "not on the accessibility bus");
        QDBusVirtualObject* bridge = toolkitBridge(bus);
        QVERIFY(bridge);
        ProbeWidget probe;
        QAccessibleInterface* object = QAccessible::queryAccessibleInterface(&probe);
        QVERIFY(object && object->textInterface());
        // The bridge alone on the bus, as the toolkit has it.
        bus.unregisterObject(kBridgePath);
        QVERIFY(bus.registerVirtualObject(kBridgePath, bridge, QDBusConnection::SubPath));
        g_outsideAsked = 0;
        const QList<QVariant> extents = rangeExtents(bus, object, -3, 13);
        makeAccessibleObject();  // the guard again
        QCOMPARE(extents.size(), 4);
        const bool walks = g_outsideAsked > 0;
        QVERIFY2(walks == bool(ORTIX_RANGE_EXTENTS_GUARD),
                 walks ? "the toolkit asks for offsets outside the text: compile the guard for "
                         "this version"
                       : "the toolkit keeps to the text: the guard can be dropped");
    }

    // A NUL or another control byte reaches the reader as a visible stand-in, one character
    // for one byte, so that what is read agrees with the count.
    void controlBytesShownAsStandIns() {
        Window win;
        win.w.Text4->setText(QByteArray("1\0 0\x01\x7f", 6));
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(win.w.Text4);
        QAccessibleTextInterface* t = a->textInterface();
        const QString shown = QStringLiteral("1\u2400 0\u2401\u2421");
        QCOMPARE(t->characterCount(), 6);
        QCOMPARE(t->text(0, 6), shown);
        QCOMPARE(a->text(QAccessible::Value), shown);
        int start = -1, end = -1;
        QCOMPARE(t->textAtOffset(1, QAccessible::CharBoundary, &start, &end),
                 QStringLiteral("\u2400"));
    }

private:
    // One window for the requests that change nothing: Text4 holds a short text, Text1 50 MB.
    Window& sharedWindow() {
        if (!m_shared) {
            m_shared = std::make_unique<Window>();
            m_shared->w.Text4->setText("F+F F. Fine");
            QByteArray huge(50 * 1024 * 1024, 'F');
            for (qsizetype at = 1000; at < huge.size(); at += 100'000) huge[at] = '\n';
            m_shared->w.setText1(huge);
        }
        return *m_shared;
    }
    std::unique_ptr<Window> m_shared;
};

int main(int argc, char* argv[]) {
    if (!ortix::test::useTheTestDisplay(ortix::test::Bus::Accessibility)) return 1;
    QApplication app(argc, argv);
    TestAccessibility test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_accessibility.moc"
