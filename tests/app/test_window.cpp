// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/ortix.h"
#include "app/qtitalian.h"
#include "generation/numberreader.h"
#include "platform/qtmessageboxes.h"

#include <QtTest>

#include <QAccessible>
#include <QActionGroup>
#include <QClipboard>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <thread>

using namespace ortix;

namespace {

class NoDialog : public CommonDialog {
public:
    // The path that the open dialog confirms; empty for a cancel.
    QString openAnswer;
    bool ShowOpen() override {
        if (openAnswer.isEmpty()) return false;
        FileName = openAnswer;
        return true;
    }
    // The path that the save dialog confirms; empty for a cancel.
    QString saveAnswer;
    bool ShowSave() override {
        if (saveAnswer.isEmpty()) return false;
        FileName = saveAnswer;
        return true;
    }
    bool ShowColor() override { return false; }
};

class RecordedMessages : public MessageBoxes {
public:
    QList<Message> shown;
    MessageAnswer show(const Message& m) override {
        shown.append(m);
        return m.buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
    }
};

// The window at full speed: these tests are about what a pass does, not how fast it grows.
struct Window {
    NoDialog dialog;
    RecordedMessages messages;
    Ortix w{dialog, messages};
    explicit Window(Speed speed = Speed::Full) {
        w.setSpeed(speed);
        w.Form_Load();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
    }
};

// Counts the lines a canvas paints.
class LineCounter : public CanvasObserver {
public:
    explicit LineCounter(Canvas& canvas) : m_canvas(canvas) { canvas.setObserver(this); }
    ~LineCounter() override { m_canvas.setObserver(nullptr); }
    int lines = 0;
    void lineDrawn(const Canvas&, float, float, float, float, const QColor&) override { ++lines; }
    void circleDrawn(const Canvas&, float, float, float, const QColor&, float) override {}

private:
    Canvas& m_canvas;
};

// Lets the application run its pending events and timers `rounds` times, as its event loop
// would; a pass that may advance gets a slice in each round.
void runEventLoopRounds(int rounds) {
    for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// A pass long enough to take many slices: kLongLines lines, each followed by a turn.
constexpr int kLongLines = 2'000'000;
const QByteArray kLongAxiom = QByteArray("F+").repeated(kLongLines);

QColor colourAt(QWidget* w, QPalette::ColorRole role) {
    return w->palette().color(role);
}

}  // namespace

class TestWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<bool>("bold");
        QTest::newRow("Text1") << "Text1" << QRect(8, 16, 785, 33) << "" << 11 << true;
        QTest::newRow("Label1") << "Label1" << QRect(280, 0, 129, 17) << "Stringa di Lsystem " << 13
                                << true;
        QTest::newRow("Command1") << "Command1" << QRect(672, 88, 105, 25) << "RunStep" << 11
                                  << false;
        QTest::newRow("Label2") << "Label2" << QRect(656, 136, 129, 17) << "    Immetti  alfa" << 13
                                << true;
        QTest::newRow("Text2") << "Text2" << QRect(656, 152, 129, 23) << "" << 13 << true;
        QTest::newRow("Label4") << "Label4" << QRect(656, 200, 129, 17) << "    Immetti base" << 13
                                << true;
        QTest::newRow("Text3") << "Text3" << QRect(656, 216, 129, 23) << "" << 13 << true;
        QTest::newRow("Label5") << "Label5" << QRect(656, 264, 129, 17) << "  Immetti assioma" << 13
                                << true;
        QTest::newRow("Text4") << "Text4" << QRect(656, 280, 129, 23) << "" << 11 << false;
        QTest::newRow("Label6") << "Label6" << QRect(656, 328, 129, 17) << "   Immetti regola1 "
                                << 13 << true;
        QTest::newRow("Text5") << "Text5" << QRect(656, 344, 129, 23) << "" << 11 << false;
        QTest::newRow("Label3") << "Label3" << QRect(656, 392, 129, 17) << "   Immetti regola2"
                                << 13 << true;
        QTest::newRow("Text6") << "Text6" << QRect(656, 408, 129, 23) << "" << 11 << false;
        QTest::newRow("Label7") << "Label7" << QRect(656, 456, 129, 17) << "   Immetti regola3"
                                << 13 << true;
        QTest::newRow("Text7") << "Text7" << QRect(656, 472, 129, 23) << "" << 11 << false;
        QTest::newRow("Pict") << "Pict" << QRect(8, 56, 641, 473) << "" << -1 << false;
    }
    void controls() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        QFETCH(int, pixelSize);
        QFETCH(bool, bold);
        Window win;
        Ortix& w = win.w;
        const QMap<QString, QWidget*> controls{
            {"Text1", w.Text1},   {"Text2", w.Text2},   {"Text3", w.Text3},
            {"Text4", w.Text4},   {"Text5", w.Text5},   {"Text6", w.Text6},
            {"Text7", w.Text7},   {"Label1", w.Label1}, {"Label2", w.Label2},
            {"Label3", w.Label3}, {"Label4", w.Label4}, {"Label5", w.Label5},
            {"Label6", w.Label6}, {"Label7", w.Label7}, {"Command1", w.Command1},
            {"Pict", w.Pict}};
        QWidget* c = controls.value(name);
        QVERIFY(c);
        QCOMPARE(c->geometry(), geometry);
        QVERIFY(c->isVisible());
        QVERIFY(w.centralWidget()->rect().contains(geometry));
        if (auto* label = qobject_cast<QLabel*>(c)) QCOMPARE(label->text(), text);
        if (auto* edit = qobject_cast<LineField*>(c)) {
            QCOMPARE(edit->text(), text.toLatin1());
            QCOMPARE(colourAt(c, QPalette::Text), QColor(0, 255, 0));
            QCOMPARE(colourAt(c, QPalette::Base), QColor(0, 0, 255));
        }
        if (auto* button = qobject_cast<QPushButton*>(c)) QCOMPARE(button->text(), text);
        if (pixelSize > 0) {
            QCOMPARE(c->font().pixelSize(), pixelSize);
            QCOMPARE(c->font().bold(), bold);
        }
    }

    void coloursAndCaption() {
        Window win;
        Ortix& w = win.w;
        QCOMPARE(colourAt(w.centralWidget(), QPalette::Window), QColor(0, 0, 128));
        QCOMPARE(colourAt(w.Label1, QPalette::Window), QColor(0, 255, 0));
        QCOMPARE(colourAt(w.Label6, QPalette::Window), QColor(128, 255, 128));
        QCOMPARE(colourAt(w.Text1, QPalette::Text), QColor(0, 255, 0));
        QCOMPARE(colourAt(w.Text1, QPalette::Base), QColor(0, 0, 255));
        QCOMPARE(w.windowTitle(), QStringLiteral("Ortix"));
        QVERIFY(!w.windowIcon().isNull());
    }

    // The bar and its menus keep their captions; each entry has an access key, shown
    // underlined and left out of the name screen readers read, and the commands their keys.
    void menus_data() {
        QTest::addColumn<QString>("menu");  // empty: an entry of the bar
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("accessKey");
        QTest::addColumn<QKeySequence>("shortcut");
        const QString bar, opzioni("Opzioni"), file("File");
        auto row = [](const QString& menu, const char* caption, const char* key,
                      const QKeySequence& shortcut = {}) {
            QTest::addRow("%s", caption)
                << menu << QString::fromLatin1(caption) << QString::fromLatin1(key) << shortcut;
        };
        row(bar, "Opzioni", "Alt+O");
        row(bar, "File", "Alt+F");
        row(bar, "Help", "Alt+H", QKeySequence(Qt::Key_F1));
        row(opzioni, "Run", "Alt+R", QKeySequence(Qt::Key_F5));
        row(opzioni, "Clear", "Alt+C", QKeySequence(Qt::CTRL | Qt::Key_L));
        row(opzioni, "New", "Alt+N", QKeySequence(Qt::CTRL | Qt::Key_N));
        row(opzioni, "End", "Alt+E", QKeySequence(Qt::CTRL | Qt::Key_Q));
        row(file, "SaveProg", "Alt+S", QKeySequence(Qt::CTRL | Qt::Key_S));
        row(file, "SavePic", "Alt+P");
        row(file, "LoadProg", "Alt+L", QKeySequence(Qt::CTRL | Qt::Key_O));
        row(file, "PrintPic", "Alt+R", QKeySequence(Qt::CTRL | Qt::Key_P));
        row(file, "PrintProg", "Alt+G");
        row(file, "LoadTexture", "Alt+T");
        row(file, "BackColor", "Alt+B");
    }
    void menus() {
        QFETCH(QString, menu);
        QFETCH(QString, caption);
        QFETCH(QString, accessKey);
        QFETCH(QKeySequence, shortcut);
        Window win;
        Ortix& w = win.w;
        QWidget* holder = w.menuBar();
        QStringList order{"Opzioni", "File", "Help"};
        if (menu == "Opzioni") {
            holder = w.Opzioni;
            order = QStringList{"Run", "Clear", "New", "End"};
        } else if (menu == "File") {
            holder = w.File;
            order = QStringList{"SaveProg",  "SavePic",     "LoadProg", "PrintPic",
                                "PrintProg", "LoadTexture", "BackColor"};
        }
        const QList<QAction*> actions = holder->actions();
        QStringList shown, keys;
        for (QAction* a : actions) {
            shown << QString(a->text()).remove(QLatin1Char('&'));
            keys << QKeySequence::mnemonic(a->text()).toString();
        }
        QCOMPARE(shown, order);
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());  // no two alike
        QAction* a = actions[order.indexOf(caption)];
        QVERIFY(!a->isSeparator() && !a->isCheckable());
        QCOMPARE(QKeySequence::mnemonic(a->text()).toString(), accessKey);
        QCOMPARE(a->shortcut(), shortcut);
        if (menu.isEmpty()) QCOMPARE(!a->menu(), caption == "Help");
        // What a screen reader reads: the plain caption and the shortcut.
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(holder);
        QVERIFY(list);
        QAccessibleInterface* item = list->child(int(actions.indexOf(a)));
        QVERIFY(item);
        QCOMPARE(item->text(QAccessible::Name), caption);
        if (!shortcut.isEmpty())
            QCOMPARE(item->text(QAccessible::Accelerator), shortcut.toString());
    }

    // The commands' keys work wherever the focus is, and the control keeps the key it would
    // otherwise have typed or used; the controls' own keys never reach the window.
    void shortcutsFromEveryControl_data() {
        QTest::addColumn<QString>("control");
        for (const char* c :
             {"Text1", "Text2", "Text3", "Command1", "Text4", "Text5", "Text6", "Text7", "Pict"})
            QTest::newRow(c) << QString::fromLatin1(c);
    }
    void shortcutsFromEveryControl() {
        QFETCH(QString, control);
        Window win;
        Ortix& w = win.w;
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QWidget* const controls[] = {w.Text1, w.Text2, w.Text3, w.Command1, w.Text4,
                                     w.Text5, w.Text6, w.Text7, w.Pict};
        const QStringList names{"Text1", "Text2", "Text3", "Command1", "Text4",
                                "Text5", "Text6", "Text7", "Pict"};
        QWidget* const target = controls[names.indexOf(control)];
        w.setField(Field::Axiom, "F");
        w.setField(Field::Angle, "45");

        // Every command's key passes by the control: none is taken as the control's own.
        for (QAction* a : w.actions()) {
            if (a->shortcut().isEmpty()) continue;
            const QKeyCombination k = a->shortcut()[0];
            QKeyEvent override(QEvent::ShortcutOverride, k.key(), k.keyboardModifiers());
            override.ignore();
            QApplication::sendEvent(target, &override);
            QVERIFY2(!override.isAccepted(), qPrintable(a->text()));
        }
        // ...and the key runs the command.
        target->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(target->hasFocus());
        QTest::keyClick(target, Qt::Key_F5);
        QCOMPARE(w.lsystem().CurrentString, QByteArray("F"));
        QTRY_VERIFY(!w.lsystem().passUnderWay());
        target->setFocus(Qt::TabFocusReason);
        QTest::keyClick(target, Qt::Key_L, Qt::ControlModifier);
        QCOMPARE(w.lsystem().CurrentString, QByteArray("L"));
        QCOMPARE(w.field(Field::Angle), QByteArray("45"));
        QTest::keyClick(target, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(w.field(Field::Angle), QByteArray());
        QCOMPARE(w.windowTitle(), QStringLiteral("File del programma: "));

        // The editing keys of a field stay the field's own.
        if (auto* field = qobject_cast<LineField*>(target)) {
            for (const QKeySequence::StandardKey own :
                 {QKeySequence::Copy, QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Undo,
                  QKeySequence::Redo, QKeySequence::SelectAll, QKeySequence::MoveToStartOfLine,
                  QKeySequence::DeleteEndOfLine, QKeySequence::DeleteStartOfWord}) {
                const QKeyCombination k = QKeySequence(own)[0];
                QKeyEvent override(QEvent::ShortcutOverride, k.key(), k.keyboardModifiers());
                override.ignore();
                QApplication::sendEvent(field, &override);
                QVERIFY(override.isAccepted());
            }
            QTest::keyClicks(field, "9 0");
            QCOMPARE(field->text(), QByteArray("9 0"));
        }
    }

    // F10 opens the bar's first menu, Alt and a menu's letter opens that menu, from a field.
    void keyboardOpensTheMenus_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("menu");
        QTest::newRow("F10") << int(Qt::Key_F10) << int(Qt::NoModifier) << "Opzioni";
        QTest::newRow("Alt+O") << int(Qt::Key_O) << int(Qt::AltModifier) << "Opzioni";
        QTest::newRow("Alt+F") << int(Qt::Key_F) << int(Qt::AltModifier) << "File";
    }
    void keyboardOpensTheMenus() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, menu);
        Window win;
        Ortix& w = win.w;
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.Text3->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(w.Text3->hasFocus());
        QTest::keyClick(w.Text3, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QMenu* open = menu == "File" ? w.File : w.Opzioni;
        QTRY_VERIFY(open->isVisible());
        QVERIFY(w.Text3->text().isEmpty());
        open->close();
    }

    // Alt+H, the access key of Help on the bar, opens the help text at once.
    void altHOpensHelp() {
        Window win;
        Ortix& w = win.w;
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.Text3->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(w.Text3->hasFocus());
        const QString cwd = QDir::currentPath();
        QDir::setCurrent(QStringLiteral(ORTIX_SOURCE_DIR));
        QTest::keyClick(w.Text3, Qt::Key_H, Qt::AltModifier);
        QDir::setCurrent(cwd);
        QCOMPARE(w.windowTitle(), QStringLiteral("File del programma: help.orx"));
        QVERIFY(w.Text1->text().size() > 1000);
    }

    // The canvas's menu just opened, nothing chosen: Right, Return or the access key V opens
    // "Velocità" at its first entry, as a chosen submenu opens.
    void speedMenuOpensByRightReturnOrItsKey_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Right") << int(Qt::Key_Right);
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("V") << int(Qt::Key_V);
    }
    void speedMenuOpensByRightReturnOrItsKey() {
        QFETCH(int, key);
        Window win(Speed::Full);
        Ortix& w = win.w;
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.CanvasMenu->popup(w.Pict->mapToGlobal(QPoint(100, 100)));
        QTRY_VERIFY(w.CanvasMenu->isVisible());
        QVERIFY(!w.CanvasMenu->activeAction());
        QTest::keyClick(w.CanvasMenu, Qt::Key(key));
        QTRY_VERIFY(w.SpeedMenu->isVisible());
        QCOMPARE(w.SpeedMenu->activeAction(), w.SlowSpeed);
        QTest::keyClick(w.SpeedMenu, Qt::Key_N);  // Normale, by its access key
        QTRY_VERIFY(!w.CanvasMenu->isVisible());
        QCOMPARE(w.speed(), Speed::Normal);
    }

    // During a pass: Text1 takes the focus as the pass starts, a field the user moves to keeps
    // it and its keys arrive, the canvas reached by Shift+Tab keeps it and opens its menu;
    // the pointer over the canvas is busy until the pass ends.
    void focusAndCursorDuringAPass() {
        Window win(Speed::Normal);
        Ortix& w = win.w;
        QVERIFY(QTest::qWaitForWindowActive(&w));
        LineCounter counter(w.canvas());
        QCOMPARE(w.Pict->cursor().shape(), Qt::ArrowCursor);
        w.Text4->setFocus(Qt::MouseFocusReason);
        w.setField(Field::Axiom, QByteArray("F+").repeated(500));
        w.Run->trigger();
        QVERIFY(w.Text1->hasFocus());
        QCOMPARE(w.Pict->cursor().shape(), Qt::BusyCursor);

        w.Text2->setFocus(Qt::MouseFocusReason);
        int seen = counter.lines;
        QTRY_VERIFY(counter.lines > seen + 10);
        QVERIFY(w.Text2->hasFocus());
        QTest::keyClicks(w.Text2, "90");
        QCOMPARE(w.Text2->text(), QByteArray("90"));
        QCOMPARE(w.lsystem().Angle, 90.0);

        QTest::keyClick(w.Text2, Qt::Key_Backtab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QVERIFY(w.Pict->hasFocus());
        seen = counter.lines;
        QTRY_VERIFY(counter.lines > seen + 10);
        QVERIFY(w.Pict->hasFocus());
        QTest::keyClick(w.Pict, Qt::Key_F10, Qt::ShiftModifier);
        QTRY_VERIFY(w.CanvasMenu->isVisible());
        w.CanvasMenu->close();

        QVERIFY(w.lsystem().passUnderWay());
        QCOMPARE(w.Pict->cursor().shape(), Qt::BusyCursor);
        w.FullSpeed->trigger();
        QTRY_VERIFY(!w.lsystem().passUnderWay());
        QCOMPARE(w.Pict->cursor().shape(), Qt::ArrowCursor);
        // Clear ends a pass as well: the arrow comes back.
        w.Run->trigger();
        QCOMPARE(w.Pict->cursor().shape(), Qt::BusyCursor);
        w.Clear->trigger();
        QCOMPARE(w.Pict->cursor().shape(), Qt::ArrowCursor);
    }

    // With the focus, Text1's border takes the colour of its text; PageUp and PageDown scroll
    // by the lines it shows, Ctrl+Home and Ctrl+End to the start and the end.
    void text1ShowsItsFocusAndPages() {
        Window win;
        Ortix& w = win.w;
        StringField* t = w.Text1;
        QByteArray lines;
        for (int i = 0; i < 40; ++i) lines += (i ? "\rriga " : "riga ") + QByteArray::number(i);
        t->setText(lines);
        w.Text2->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(w.Text2->hasFocus());
        const QImage without = t->grab().toImage();
        t->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(t->hasFocus());
        const QImage with = t->grab().toImage();
        QCOMPARE(with.pixelColor(0, with.height() / 2), QColor(0, 255, 0));
        QCOMPARE(with.pixelColor(with.width() / 2, with.height() - 1), QColor(0, 255, 0));
        QVERIFY(without.pixelColor(0, without.height() / 2) != QColor(0, 255, 0));

        // Two lines show: "riga 0" and "riga 1".
        auto lineStart = [&](int n) { return lines.indexOf("riga " + QByteArray::number(n)); };
        QTest::keyClick(t, Qt::Key_PageDown);
        QCOMPARE(t->topOffset(), lineStart(2));
        QTest::keyClick(t, Qt::Key_PageDown);
        QCOMPARE(t->topOffset(), lineStart(4));
        QTest::keyClick(t, Qt::Key_PageUp);
        QCOMPARE(t->topOffset(), lineStart(2));
        QTest::keyClick(t, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(t->topOffset(), lineStart(38));
        QTest::keyClick(t, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(t->topOffset(), 0);
    }

    void tabOrder() {
        Window win;
        Ortix& w = win.w;
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.Text1));
        const QList<QWidget*> order{w.Text2, w.Text3, w.Command1, w.Text4, w.Text5,
                                    w.Text6, w.Text7, w.Pict,     w.Text1};
        for (QWidget* next : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

    void angleFollowsEveryKeystroke() {
        Window win;
        Ortix& w = win.w;
        const QList<QPair<char, double>> steps{
            {'4', 4}, {'5', 45}, {'.', 45}, {'5', 45.5}, {'x', 45.5}};
        for (const auto& [key, angle] : steps) {
            QTest::keyClick(w.Text2, key);
            QCOMPARE(w.lsystem().Angle, angle);
        }
        w.setField(Field::Angle, "12");
        QCOMPARE(w.lsystem().Angle, 12.0);
        QCOMPARE(w.Text2->text(), QByteArray("12"));
        QTest::keyClicks(w.Text4, "F+F");
        QCOMPARE(w.lsystem().Axiom, QByteArray("F+F"));
        // Characters outside ISO 8859-1 become one '?' each, even beyond 16 bits.
        QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier,
                        QString::fromUtf8("F\u00e8\u20ac\U0001F33F"));
        QApplication::sendEvent(w.Text5, &typed);
        QCOMPARE(w.lsystem().Rule1, QByteArray("F\xe8??"));
        QCOMPARE(w.field(Field::Rule1), QByteArray("F\xe8??"));
        // Text composed by an input method arrives the same way.
        QInputMethodEvent composed;
        composed.setCommitString(QString::fromUtf8("\u00e0\u0100"));
        QApplication::sendEvent(w.Text5, &composed);
        QCOMPARE(w.lsystem().Rule1, QByteArray("F\xe8??\xe0?"));
    }

    // The angle of a long number follows keys, selections typed over, undo, redo and a new
    // text, as a full reading of the field gives it.
    void longAngleFollowsEveryEdit() {
        Window win;
        Ortix& w = win.w;
        QByteArray digits(3000, '1');
        for (int i = 0; i < 3000; i += 7) digits[i] = char('0' + i % 10);
        w.setField(Field::Angle, digits + "e-2995");
        QTest::keyClick(w.Text2, Qt::Key_Home);
        const auto same = [&] { return w.lsystem().Angle == ReadNumber(w.Text2->text()); };
        QVERIFY(same());
        const QList<QPair<int, Qt::KeyboardModifiers>> keys{
            {'7', {}},
            {Qt::Key_Delete, {}},
            {Qt::Key_Right, {}},
            {'.', {}},
            {Qt::Key_Backspace, {}},
            {Qt::Key_Right, Qt::ShiftModifier},
            {Qt::Key_Right, Qt::ShiftModifier},
            {Qt::Key_X, {}},
            {Qt::Key_Z, Qt::ControlModifier},
            {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier},
            {Qt::Key_Backspace, {}},
            {Qt::Key_End, {}},
            {Qt::Key_Backspace, {}},
            {'4', {}},
            {Qt::Key_Home, {}},
            {Qt::Key_Delete, {}},
            {Qt::Key_Z, Qt::ControlModifier},
        };
        for (const auto& [key, mods] : keys) {
            QTest::keyClick(w.Text2, Qt::Key(key), mods);
            QVERIFY2(same(), qPrintable(QKeySequence(key | mods).toString()));
        }
        w.setField(Field::Angle, "12");
        QCOMPARE(w.lsystem().Angle, 12.0);
        QTest::keyClick(w.Text2, Qt::Key_End);
        QTest::keyClick(w.Text2, '5');
        QCOMPARE(w.lsystem().Angle, 125.0);
    }

    void captionAndCommands() {
        Window win;
        Ortix& w = win.w;
        QTest::keyClicks(w.Text4, "F");
        QTest::keyClicks(w.Text3, "20");
        w.Run->trigger();
        QCOMPARE(w.lsystem().CurrentString, QByteArray("F"));
        QCOMPARE(w.Text1->text(), QByteArray("F"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Ortix"));
        QTRY_COMPARE(w.lsystem().turtle.TurtleY, 20.0f);

        w.Clear->trigger();
        QCOMPARE(w.windowTitle(), QStringLiteral("Ortix"));
        QCOMPARE(w.lsystem().CurrentString, QByteArray("L"));
        QCOMPARE(w.Text1->text(), QByteArray());
        QCOMPARE(w.Text4->text(), QByteArray("F"));

        w.Command1->click();
        QCOMPARE(w.lsystem().CurrentString, QByteArray("F"));

        w.New->trigger();
        QCOMPARE(w.windowTitle(), QStringLiteral("File del programma: "));
        QCOMPARE(w.lsystem().Base, 0.0);
        QCOMPARE(w.lsystem().Angle, 30.0);  // Text2 was empty: emptying it is no change
        for (LineField* e : {w.Text2, w.Text3, w.Text4, w.Text5, w.Text6, w.Text7})
            QVERIFY(e->text().isEmpty());
    }

    // Run returns at once; the event loop steps the pass in slices and stays live between them.
    void passRunsInSlicesFromTheEventLoop() {
        Window win;
        Ortix& w = win.w;
        LineCounter counter(w.canvas());
        w.setField(Field::Axiom, kLongAxiom);
        w.Run->trigger();
        QVERIFY(w.lsystem().passUnderWay());
        QCOMPARE(counter.lines, 0);
        QTRY_VERIFY(counter.lines > 0);
        QVERIFY(counter.lines < kLongLines);
        QVERIFY(w.Text1->hasFocus());
        w.Text2->setFocus();  // a control the user moves to keeps the focus
        const int moved = counter.lines;
        QTRY_VERIFY(counter.lines > moved);
        QVERIFY(w.Text2->hasFocus());
        QTRY_VERIFY_WITH_TIMEOUT(!w.lsystem().passUnderWay(), 60000);
        QCOMPARE(counter.lines, kLongLines);
    }

    void commandsInsideAPass_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("string");
        QTest::addColumn<int>("lines");
        // New and Clear end the pass; nothing is drawn after them.
        QTest::newRow("New") << "New" << QByteArray("L") << -1;
        QTest::newRow("Clear") << "Clear" << QByteArray("L") << -1;
        // Run and RunStep end the pass and draw their own string (the axiom again, no rules)
        // from the start, once: nothing of the pass they ended is drawn after them.
        QTest::newRow("Run") << "Run" << kLongAxiom << kLongLines;
        QTest::newRow("RunStep") << "RunStep" << kLongAxiom << kLongLines;
    }
    void commandsInsideAPass() {
        QFETCH(QString, command);
        QFETCH(QByteArray, string);
        QFETCH(int, lines);
        Window win;
        Ortix& w = win.w;
        LineCounter counter(w.canvas());
        w.setField(Field::Axiom, kLongAxiom);
        w.Run->trigger();
        QTRY_VERIFY(counter.lines > 0);
        const int before = counter.lines;
        QVERIFY(before < kLongLines);
        if (command == "New") w.New->trigger();
        if (command == "Clear") w.Clear->trigger();
        if (command == "Run") w.Run->trigger();
        if (command == "RunStep") w.Command1->click();
        QTRY_VERIFY_WITH_TIMEOUT(!w.lsystem().passUnderWay(), 60000);
        QCOMPARE(w.lsystem().CurrentString, string);
        if (lines < 0) {
            QCOMPARE(counter.lines, before);
            QCOMPARE(w.canvas().image().pixel(320, 400), qRgb(255, 255, 255));
        } else {
            QCOMPARE(counter.lines, before + lines);
        }
    }

    // The canvas's context menu: the speed as radio items (Normale at start), the picture
    // to the clipboard and to a PNG file; the menu bar stays as it is.
    void canvasContextMenu() {
        Window win(Speed::Normal);
        Ortix& w = win.w;
        QCOMPARE(w.Pict->contextMenuPolicy(), Qt::CustomContextMenu);
        QStringList items;
        for (QAction* a : w.CanvasMenu->actions()) items << a->text();
        QCOMPARE(items,
                 (QStringList{"&Velocità", "V&ista…", "&Copia immagine", "&Salva come PNG…"}));
        QCOMPARE(w.CanvasMenu->actions()[0]->menu(), w.SpeedMenu);
        QStringList speeds, checked;
        for (QAction* a : w.SpeedMenu->actions()) {
            QVERIFY(a->isCheckable());
            QVERIFY(a->actionGroup() && a->actionGroup()->isExclusive());
            speeds << a->text();
            if (a->isChecked()) checked << a->text();
        }
        QCOMPARE(speeds, (QStringList{"&Lenta", "&Normale", "&Massima"}));
        QCOMPARE(checked, QStringList{"&Normale"});
        QCOMPARE(w.speed(), Speed::Normal);
        w.SlowSpeed->trigger();
        QCOMPARE(w.speed(), Speed::Slow);
        QVERIFY(w.SlowSpeed->isChecked() && !w.NormalSpeed->isChecked());
        w.setSpeed(Speed::Full);
        QVERIFY(w.FullSpeed->isChecked() && !w.SlowSpeed->isChecked());
    }

    // The right button, the Menu key and Shift+F10 open the canvas's menu.
    void canvasContextMenuOpens_data() {
        QTest::addColumn<int>("how");
        QTest::newRow("right button") << 0;
        QTest::newRow("Menu key") << 1;
        QTest::newRow("Shift+F10") << 2;
    }
    void canvasContextMenuOpens() {
        QFETCH(int, how);
        Window win;
        Ortix& w = win.w;
        w.Pict->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(w.Pict->hasFocus());
        if (how == 0) {
            QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(50, 50),
                                w.Pict->mapToGlobal(QPoint(50, 50)));
            QApplication::sendEvent(w.Pict, &e);
        } else if (how == 1) {
            QTest::keyClick(w.Pict, Qt::Key_Menu);
        } else {
            QTest::keyClick(w.Pict, Qt::Key_F10, Qt::ShiftModifier);
        }
        QTRY_VERIFY(w.CanvasMenu->isVisible());
        w.CanvasMenu->close();
    }

    void copyImageAndSavePng() {
        Window win;
        Ortix& w = win.w;
        w.setField(Field::Angle, "90");
        w.setField(Field::Axiom, "F+F+F+F");
        w.Run->trigger();
        QTRY_VERIFY(!w.lsystem().passUnderWay());
        w.module1().ProgramFileName = QStringLiteral("program.orx");
        win.dialog.FileName = QStringLiteral("shared.orx");
        const QImage canvas = w.canvas().image().convertToFormat(QImage::Format_RGB32);

        w.CopyImage->trigger();
        QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
                 canvas);

        QTemporaryDir dir;
        const QString png = dir.filePath(QStringLiteral("canvas.png"));
        w.setPngNameQuestion([&] { return png; });
        w.SavePng->trigger();
        QCOMPARE(QImage(png, "PNG").convertToFormat(QImage::Format_RGB32), canvas);
        QVERIFY(win.messages.shown.isEmpty());
        // Nothing of the program's own dialog, file or background changes.
        QCOMPARE(w.module1().ProgramFileName, QStringLiteral("program.orx"));
        QCOMPARE(win.dialog.FileName, QStringLiteral("shared.orx"));
        QVERIFY(!w.canvas().backgroundPicture());

        // A cancelled dialog writes nothing; a file that cannot be written is reported.
        w.setPngNameQuestion([] { return QString(); });
        w.SavePng->trigger();
        QVERIFY(win.messages.shown.isEmpty());
        const QString nowhere = dir.filePath(QStringLiteral("missing/canvas.png"));
        w.setPngNameQuestion([&] { return nowhere; });
        w.SavePng->trigger();
        QCOMPARE(win.messages.shown.size(), 1);
        QCOMPARE(win.messages.shown[0].text, PictureCommands::saveFailureText(nowhere));
        QVERIFY(!QFile::exists(nowhere));
    }

    // A FIFO that nobody reads is refused at once by each of the three saves, with the
    // system's reason beneath the message, and the window goes on. (A save that waited for a
    // reader would be ended by the alarm, failing the test.)
    void saveToAFifoWithoutReader_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("SaveProg") << "SaveProg";
        QTest::newRow("SavePic") << "SavePic";
        QTest::newRow("Salva come PNG") << "SavePng";
    }
    void saveToAFifoWithoutReader() {
        QFETCH(QString, command);
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("fifo"));
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
        Window win;
        Ortix& w = win.w;
        win.dialog.saveAnswer = fifo;
        w.setPngNameQuestion([&] { return fifo; });
        QAction* save = command == QLatin1String("SaveProg")  ? w.SaveProg
                        : command == QLatin1String("SavePic") ? w.SavePic
                                                              : w.SavePng;
        alarm(60);
        save->trigger();
        alarm(0);
        QVERIFY(!win.messages.shown.isEmpty());
        const Message& failure = win.messages.shown.last();
        QCOMPARE(failure.icon, MessageIcon::Warning);
        QCOMPARE(failure.detail, QString::fromLocal8Bit(std::strerror(ENXIO)));
    }

    // A program file that another program goes on writing is read as far as it reached when it
    // was opened: here it grows by a gigabyte at a time from the moment it is opened, and the
    // fields still get their lines without a word of failure.
    void loadProgramThatGrows() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("growing.orx"));
        const QByteArray content = QByteArray("90\r10\rF\rF+F\r\r\r") + QByteArray(8 << 20, 'X');
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(content), content.size());
        }
        const QByteArray name = QFile::encodeName(path);
        const int watch = inotify_init1(IN_CLOEXEC);
        QVERIFY(watch >= 0);
        QVERIFY(inotify_add_watch(watch, name.constData(), IN_OPEN) >= 0);
        std::thread grower([&] {
            char event[4096];
            pollfd opened{watch, POLLIN, 0};
            if (poll(&opened, 1, 60000) != 1 || read(watch, event, sizeof event) <= 0) return;
            const int fd = open(name.constData(), O_WRONLY | O_CLOEXEC);
            for (off_t size = content.size(); fd >= 0 && size < (off_t(64) << 30);) {
                size += off_t(1) << 30;
                if (ftruncate(fd, size) != 0) break;
            }
            if (fd >= 0) close(fd);
        });
        Window win;
        Ortix& w = win.w;
        w.programFiles().module1().setReadLimit([] { return qint64(64 << 20); });
        win.dialog.openAnswer = path;
        w.LoadProg->trigger();
        grower.join();
        close(watch);
        QCOMPARE(win.messages.shown.size(), 0);
        QCOMPARE(w.Text1->text().size(), content.size());
        QCOMPARE(w.Text2->text(), QByteArray("90"));
        QCOMPARE(w.Text5->text(), QByteArray("F+F"));
    }

    // A pass moves the focus to Text1, but never from a button held down: a press and
    // release of RunStep during a pass runs RunStep once, however long it is held.
    void runStepHeldDuringAPassRunsOnce() {
        Window win;
        Ortix& w = win.w;
        LineCounter counter(w.canvas());
        w.setField(Field::Axiom, kLongAxiom);
        w.setField(Field::Rule1, "F=FF");
        w.Run->trigger();
        QTRY_VERIFY(counter.lines > 0);
        QTest::mousePress(w.Command1, Qt::LeftButton);
        QVERIFY(w.Command1->isDown());
        const int atPress = counter.lines;
        QTRY_VERIFY(counter.lines > atPress + 1000);  // slices ran while it was held
        QVERIFY(w.Command1->isDown());
        QVERIFY(w.lsystem().passUnderWay());
        QTest::mouseRelease(w.Command1, Qt::LeftButton);
        QVERIFY(w.lsystem().passUnderWay());
        const int atRelease = counter.lines;
        QTRY_VERIFY(w.Text1->hasFocus());  // and the pass takes the focus back
        QTRY_VERIFY_WITH_TIMEOUT(!w.lsystem().passUnderWay(), 60000);
        QCOMPARE(w.lsystem().CurrentString.size(), kLongAxiom.size() + kLongLines);
        // One new pass, every "F" doubled, and nothing of the pass it ended.
        QCOMPARE(counter.lines, atRelease + 2 * kLongLines);
    }

    // A pass at "Lenta" carries out one symbol a frame of the screen.
    void slowPassTakesAFrameASymbol() {
        Window win(Speed::Slow);
        Ortix& w = win.w;
        LineCounter counter(w.canvas());
        w.setField(Field::Axiom, "FFFFFFFFFFFF");
        QElapsedTimer clock;
        clock.start();
        w.Run->trigger();
        QTRY_COMPARE(counter.lines, 12);
        // Twelve frames of a screen of at most 500 Hz: never all at once.
        QVERIFY2(clock.elapsed() >= 11 * 2, qPrintable(QString::number(clock.elapsed())));
    }

    // While a modal dialog runs its own event loop, no pass advances; it goes on after.
    void noPassAdvancesWhileAModalDialogRuns() {
        Window win;
        Ortix& w = win.w;
        LineCounter counter(w.canvas());
        w.setField(Field::Axiom, kLongAxiom);
        w.Run->trigger();
        QTRY_VERIFY(counter.lines > 0);
        QDialog dialog(&w);
        int atOpen = -1;
        QList<int> seen;
        QTimer sample;
        QObject::connect(&sample, &QTimer::timeout, &dialog, [&] {
            seen.append(counter.lines);
            if (seen.size() == 20) dialog.accept();
        });
        QTimer::singleShot(0, &w, [&] {
            atOpen = counter.lines;
            sample.start(2);
            dialog.exec();
            sample.stop();
        });
        QTRY_VERIFY(seen.size() == 20 && !dialog.isVisible());
        QVERIFY(atOpen > 0 && atOpen < kLongLines);
        QCOMPARE(seen, QList<int>(20, atOpen));
        QTRY_VERIFY_WITH_TIMEOUT(!w.lsystem().passUnderWay(), 60000);
        QCOMPARE(counter.lines, kLongLines);
    }

    // End stops the pass under way, one that a RunStep started during another too.
    void endStopsThePass() {
        Window win;
        Ortix& w = win.w;
        LineCounter counter(w.canvas());
        w.setField(Field::Axiom, kLongAxiom);
        w.Run->trigger();
        QTRY_VERIFY(counter.lines > 0);
        const int atClick = counter.lines;
        w.Command1->click();
        QTRY_VERIFY(counter.lines > atClick);
        w.End->trigger();
        const int atEnd = counter.lines;
        runEventLoopRounds(50);
        QCOMPARE(counter.lines, atEnd);
        QVERIFY(!w.isVisible());
        // End asks the application's loop to quit. No such loop runs here, so the request
        // would end the next dialog's loop at once: an application loop takes it now.
        QTimer::singleShot(0, &w, [] { QCoreApplication::exit(0); });
        QCOMPARE(QCoreApplication::exec(), 0);
    }

    // The core refuses with the length; the window words it.
    void refusedGenerationShowsItsMessage_data() {
        QTest::addColumn<QByteArray>("string");
        QTest::addColumn<int>("axiomLength");  // negative: that many A, and the rules below
        QTest::addColumn<QString>("count");
        QTest::newRow("three symbols") << QByteArray("L") << 3 << "3";
        QTest::newRow("1200 symbols") << QByteArray("L") << 1200 << "1.200";
        // A hundred L, each a million A, each a hundred thousand B, each as many C, each as
        // many F: the count saturates.
        QTest::newRow("beyond 2^64")
            << QByteArray(100, 'L') << -1'000'000 << "più di 18.446.744.073.709.551.615";
    }
    void refusedGenerationShowsItsMessage() {
        QFETCH(QByteArray, string);
        QFETCH(int, axiomLength);
        QFETCH(QString, count);
        Window win;
        Ortix& w = win.w;
        w.lsystem().setMemoryBudget([] { return qint64(2); });
        w.lsystem().CurrentString = string;
        if (axiomLength < 0) {
            w.setField(Field::Axiom, QByteArray(-axiomLength, 'A'));
            w.setField(Field::Rule1, QByteArray(100000, 'B'));
            w.setField(Field::Rule2, QByteArray(100000, 'C'));
            w.setField(Field::Rule3, QByteArray(100000, 'F'));
        } else {
            w.setField(Field::Axiom, QByteArray(axiomLength, 'F'));
        }
        w.Run->trigger();
        QCOMPARE(win.messages.shown.size(), 1);
        QCOMPARE(win.messages.shown[0].text,
                 QStringLiteral("La prossima generazione avrebbe %1 simboli: troppi per la "
                                "memoria disponibile. La stringa e il disegno restano come sono.")
                     .arg(count));
        QCOMPARE(win.messages.shown[0].icon, MessageIcon::Warning);
        QCOMPARE(w.lsystem().CurrentString, string);
        QVERIFY(!w.lsystem().passUnderWay());
    }

    void fileCommandsAreWired() {
        Window win;
        Ortix& w = win.w;
        w.setField(Field::Angle, "90");
        w.SaveProg->trigger();  // the dialog is cancelled: Text1 shows the program all the same
        QCOMPARE(w.Text1->text(), QByteArray("90\n\r\n\r\n\r\n\r\n\r"));
        const QString cwd = QDir::currentPath();
        QDir::setCurrent(QStringLiteral(ORTIX_SOURCE_DIR));
        w.Help->trigger();
        QDir::setCurrent(cwd);
        QCOMPARE(w.windowTitle(), QStringLiteral("File del programma: help.orx"));
        QVERIFY(w.Text1->text().size() > 1000);
        QCOMPARE(w.Text2->text(), QByteArray("90"));
        w.LoadProg->trigger();  // cancelled: the fields are not split from the help text
        QCOMPARE(w.Text2->text(), QByteArray("90"));
    }

    void qtDialogsSpeakItalian_data() {
        QTest::addColumn<QString>("desktop");
        QTest::newRow("English desktop") << "en_US";
        QTest::newRow("German desktop") << "de_DE";
        QTest::newRow("Italian desktop") << "it_IT";
        QTest::newRow("C locale") << "C";
    }
    void qtDialogsSpeakItalian() {
        QFETCH(QString, desktop);
        QLocale::setDefault(QLocale(desktop));
        QTranslator* italian = installQtItalian(*qApp);
        QLocale::setDefault(QLocale::c());
        QVERIFY(italian);
        const auto remove = qScopeGuard([&] {
            QCoreApplication::removeTranslator(italian);
            delete italian;
        });
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                                 QDialogButtonBox::Yes);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Annulla"));
        QCOMPARE(buttons.button(QDialogButtonBox::Yes)->text().remove(u'&'), QStringLiteral("Sì"));
        QColorDialog colours;
        QCOMPARE(colours.windowTitle(), QStringLiteral("Seleziona colore"));

        // A message box of the program: its own texts as given, Qt's button in Italian.
        QtMessageBoxes messages;
        QString title, text, button;
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            title = box->windowTitle();
            text = box->text();
            button = box->buttons().first()->text().remove(u'&');
            box->buttons().first()->click();
        });
        messages.show({QStringLiteral("Sovrascrivere il file esistente?"),
                       QStringLiteral("Printer Error!"), MessageIcon::Question, MessageButtons::Ok,
                       MessageAnswer::Ok, QString()});
        QCOMPARE(title, QStringLiteral("Printer Error!"));
        QCOMPARE(text, QStringLiteral("Sovrascrivere il file esistente?"));
        QCOMPARE(button, QStringLiteral("OK"));

        // The window's own texts stay as they are.
        Window win;
        QCOMPARE(win.w.Label2->text(), QStringLiteral("    Immetti  alfa"));
        QCOMPARE(win.w.Opzioni->title(), QStringLiteral("&Opzioni"));
        QCOMPARE(win.w.windowTitle(), QStringLiteral("Ortix"));
    }

    void missingTranslationChangesNothing() {
        QTemporaryDir empty;
        QVERIFY(!installQtItalian(*qApp, empty.path()));
        QDialogButtonBox buttons(QDialogButtonBox::Cancel);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));
        Window win;
        QCOMPARE(win.w.windowTitle(), QStringLiteral("Ortix"));
    }

    void captionShowsThePathUnchanged_data() {
        QTest::addColumn<QString>("folder");
        QTest::newRow("placeholder alone") << "[*]";
        QTest::newRow("placeholder twice") << "a[*][*]b";
        QTest::newRow("placeholder three times") << "[*][*][*]";
        QTest::newRow("placeholder and brackets") << "[[*]*]]";
        QTest::newRow("plain") << "programmi";
    }
    void captionShowsThePathUnchanged() {
        QFETCH(QString, folder);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkpath(folder));
        const QString path = dir.path() + u'/' + folder + QStringLiteral("/prog.orx");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("90\n\r10\n\rF\n\r\n\r\n\r\r\n");
        file.close();
        Window win;
        Ortix& w = win.w;
        win.dialog.openAnswer = path;
        w.LoadProg->trigger();
        QCOMPARE(w.Text2->text(), QByteArray("90"));
        // What the window manager is given to show.
        QCOMPARE(w.windowHandle()->title(), QStringLiteral("File del programma: ") + path);
    }

    void text1HoldsHugeTextsAndScrolls() {
        Window win;
        StringField* t = win.w.Text1;
        QByteArray big(10'000'000, 'F');
        big[5'000'000] = '\r';
        QElapsedTimer clock;
        clock.start();
        t->setText(big);
        QCOMPARE(t->text().constData(), big.constData());  // shared, not copied
        QVERIFY(t->topOffset() == 0);
        QTest::keyClick(t, Qt::Key_Down);
        const qsizetype line = t->topOffset();
        QVERIFY(line > 10 && line < 300);
        QTest::keyClick(t, Qt::Key_Up);
        QCOMPARE(t->topOffset(), 0);
        QTest::keyClick(t, Qt::Key_End);
        QVERIFY(t->topOffset() > 9'999'000);
        QTest::keyClick(t, Qt::Key_Home);
        QCOMPARE(t->topOffset(), 0);

        const QByteArray program("90\n\r10\n\rF\n\rF+F-F\n\r\n\r\r\n");
        t->setText(program);
        QCOMPARE(t->text(), program);
        QTest::keyClick(t, Qt::Key_Down);
        QCOMPARE(t->topOffset(), 4);  // the second line starts after "90", LF, CR
    }

    // Ctrl+C in Text1 puts its text on the clipboard without copying it: a program that asks
    // for the text as bytes gets Text1's own bytes when they are ASCII, and their UTF-8 form
    // otherwise; as a string, the text of ISO 8859-1.
    void text1CopiesWithoutACopy_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("shared");
        QByteArray big(20'000'000, 'F');
        big[7] = '+';
        QTest::newRow("ASCII, 20 MB") << big << true;
        QTest::newRow("ASCII with line breaks") << QByteArray("90\n\r10\n\rF\r\n") << true;
        QByteArray latin1("Aiuto: \xe8 \xe0 \xff \x80 F");
        QTest::newRow("ISO 8859-1") << latin1 << false;
        QTest::newRow("ISO 8859-1, 20 MB") << big + latin1 << false;
    }
    void text1CopiesWithoutACopy() {
        QFETCH(QByteArray, text);
        QFETCH(bool, shared);
        Window win;
        StringField* t = win.w.Text1;
        t->setText(text);
        QApplication::clipboard()->clear();
        QTest::keyClick(t, Qt::Key_C, Qt::ControlModifier);
        const QMimeData* copied = QApplication::clipboard()->mimeData();
        QVERIFY(copied);
        QVERIFY(copied->hasText());
        const QByteArray bytes = copied->data(QStringLiteral("text/plain"));
        QCOMPARE(bytes, QString::fromLatin1(text).toUtf8());
        if (shared) QVERIFY(bytes.constData() == text.constData());
        // Asked again, the same bytes, not another conversion.
        QVERIFY(copied->data(QStringLiteral("text/plain")).constData() == bytes.constData());
        QCOMPARE(QApplication::clipboard()->text(), QString::fromLatin1(text));
    }

    void text1ScrollsByTheWheel_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("notches");      // > 0 away from oneself: up
        QTest::addColumn<int>("angleStep");    // 0: pixel steps instead of angle steps
        QTest::addColumn<int>("pixelThirds");  // pixel step in thirds of a line
        QTest::addColumn<bool>("overBar");
        QTest::addColumn<int>("wheelLines");  // the platform's lines for a notch
        QFile help(QStringLiteral(ORTIX_SOURCE_DIR "/help.orx"));
        QVERIFY(help.open(QIODevice::ReadOnly));
        const QByteArray helpText = help.readAll();
        QByteArray program("90\n\r10\n\rF\n\rF+F-F\n\rFF\n\r[-F]\r\n");
        program = program.repeated(4);
        QByteArray symbols(10'000'000, 'F');
        for (qsizetype i = 3; i < symbols.size(); i += 7) symbols[i] = '+';
        QTest::newRow("help text, a notch down") << helpText << -1 << 120 << 0 << false << 3;
        QTest::newRow("help text, a notch up") << helpText << 1 << 120 << 0 << false << 3;
        QTest::newRow("program, two notches down") << program << -2 << 120 << 0 << false << 3;
        QTest::newRow("program, a notch up") << program << 1 << 120 << 0 << false << 3;
        QTest::newRow("ten million symbols, a notch down")
            << symbols << -1 << 120 << 0 << false << 3;
        QTest::newRow("ten million symbols, a notch up") << symbols << 1 << 120 << 0 << false << 3;
        QTest::newRow("ten million symbols, over the bar")
            << symbols << -1 << 120 << 0 << true << 3;
        QTest::newRow("help text, over the bar") << helpText << 1 << 120 << 0 << true << 3;
        QTest::newRow("touchpad, eighths of a notch") << helpText << -1 << 15 << 0 << false << 3;
        QTest::newRow("touchpad, thirds of a notch up") << symbols << 1 << 40 << 0 << false << 3;
        QTest::newRow("touchpad pixels, thirds of a line")
            << helpText << -1 << 0 << 1 << false << 3;
        QTest::newRow("touchpad pixels up, a line each") << symbols << 1 << 0 << 3 << false << 3;
        // A notch of more lines than the field shows scrolls by what it shows.
        QTest::newRow("ten lines a notch, help text") << helpText << -2 << 120 << 0 << false << 10;
        QTest::newRow("ten lines a notch, symbols up") << symbols << 1 << 120 << 0 << false << 10;
        QTest::newRow("ten lines a notch, over the bar") << program << -1 << 120 << 0 << true << 10;
    }
    void text1ScrollsByTheWheel() {
        QFETCH(QByteArray, text);
        QFETCH(int, notches);
        QFETCH(int, angleStep);
        QFETCH(int, pixelThirds);
        QFETCH(bool, overBar);
        QFETCH(int, wheelLines);
        QApplication::setWheelScrollLines(wheelLines);
        Window win;
        StringField* t = win.w.Text1;
        t->setText(text);
        QTRY_VERIFY(t->verticalScrollBar()->isVisible());  // the lines' width is settled
        const Qt::Key start = notches < 0 ? Qt::Key_Home : Qt::Key_End;
        const Qt::Key line = notches < 0 ? Qt::Key_Down : Qt::Key_Up;
        // Where the same number of lines takes the field by the keys: a whole notch scrolls
        // the platform's lines, but never more than the field shows.
        const int shown = (t->viewport()->height() - 1) / QFontMetrics(t->font()).lineSpacing();
        QVERIFY(shown >= 1);
        const int perNotch = angleStep == 120 ? std::min(wheelLines, shown) : wheelLines;
        QTest::keyClick(t, start);
        const qsizetype from = t->topOffset();
        for (int i = 0; i < perNotch * std::abs(notches); ++i) QTest::keyClick(t, line);
        const qsizetype expected = t->topOffset();
        QVERIFY(expected != from);
        QTest::keyClick(t, start);
        QCOMPARE(t->topOffset(), from);

        QWidget* target = overBar ? static_cast<QWidget*>(t->verticalScrollBar()) : t->viewport();
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        const int lineHeight = QFontMetrics(t->font()).lineSpacing();
        // Pixel steps: thirds of a line, so three of them make one line.
        const int events = angleStep ? std::abs(notches) * 120 / angleStep
                                     : 3 * 3 * std::abs(notches) / pixelThirds;
        int pixelsSent = 0;
        for (int i = 0; i < events; ++i) {
            const int sign = notches > 0 ? 1 : -1;
            QPoint pixels, angle;
            if (angleStep) {
                angle = QPoint(0, sign * angleStep);
            } else {
                // Whole pixels whose sum reaches pixelThirds / 3 of a line at every third step.
                const int total = (i + 1) * pixelThirds * lineHeight / 3;
                pixels = QPoint(0, sign * (total - pixelsSent));
                pixelsSent = total;
            }
            QWheelEvent wheel(at, target->mapToGlobal(at), pixels, angle, Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(target, &wheel);
        }
        QCOMPARE(t->topOffset(), expected);
        QApplication::setWheelScrollLines(3);
    }

    void text1ShowsWholeLinesOnly() {
        Window win;
        StringField* t = win.w.Text1;
        QByteArray lines;
        for (int i = 0; i < 20; ++i) lines += "FFFFFFFFFFFFFFFFFFFF\n\r";
        t->setText(lines);
        QTest::keyClick(t, Qt::Key_Down);
        const QImage shot = t->viewport()->grab().toImage();
        const int lineHeight = QFontMetrics(t->font()).lineSpacing();
        const int whole = (shot.height() - 1) / lineHeight;
        QVERIFY(whole >= 1);
        // Every shown line has its text, and below the last whole line there is only the ground.
        for (int row = 0; row < whole; ++row) {
            bool ink = false;
            for (int y = 1 + row * lineHeight; y < 1 + (row + 1) * lineHeight; ++y)
                for (int x = 0; x < 60; ++x) ink |= shot.pixel(x, y) != qRgb(0, 0, 255);
            QVERIFY2(ink, qPrintable(QString::number(row)));
        }
        for (int y = 1 + whole * lineHeight; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                QVERIFY2(shot.pixel(x, y) == qRgb(0, 0, 255),
                         qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
    }

    void parameterFieldEdits_data() {
        QTest::addColumn<QTestEventList>("events");
        QTest::addColumn<QByteArray>("expected");
        auto list = [](std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys,
                       const QString& typed = QString()) {
            QTestEventList events;
            for (const auto& [key, modifiers] : keys) events.addKeyClick(key, modifiers);
            if (!typed.isEmpty()) events.addKeyClicks(typed);
            return events;
        };
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        QTest::newRow("typing at the end") << list({}, "-F") << QByteArray("F+F-F");
        QTest::newRow("typing at the start")
            << list({{Qt::Key_Home, none}}, "A") << QByteArray("AF+F");
        QTest::newRow("typing three at the start")
            << list({{Qt::Key_Home, none}}, "ABC") << QByteArray("ABCF+F");
        QTestEventList nearStart;
        nearStart.addKeyClick(Qt::Key_Home);
        nearStart.addKeyClicks("AB");
        nearStart.addKeyClick(Qt::Key_Backspace);
        QTest::newRow("backspace near the start") << nearStart << QByteArray("AF+F");
        QTest::newRow("backspace at the end")
            << list({{Qt::Key_Backspace, none}}) << QByteArray("F+");
        QTest::newRow("delete at the start")
            << list({{Qt::Key_Home, none}, {Qt::Key_Delete, none}}) << QByteArray("+F");
        QTest::newRow("left, then typing")
            << list({{Qt::Key_Left, none}}, "X") << QByteArray("F+XF");
        QTest::newRow("right past the end")
            << list({{Qt::Key_Right, none}}, "X") << QByteArray("F+FX");
        QTest::newRow("everything selected, then typing")
            << list({{Qt::Key_A, Qt::ControlModifier}}, "G") << QByteArray("G");
        QTest::newRow("selection to the start deleted") << list({{Qt::Key_Left, none},
                                                                 {Qt::Key_Home, Qt::ShiftModifier},
                                                                 {Qt::Key_Backspace, none}})
                                                        << QByteArray("F");
        QTest::newRow("selection to the end replaced")
            << list({{Qt::Key_Home, none}, {Qt::Key_End, Qt::ShiftModifier}}, "f")
            << QByteArray("f");
    }
    void parameterFieldEdits() {
        QFETCH(QTestEventList, events);
        QFETCH(QByteArray, expected);
        Window win;
        Ortix& w = win.w;
        w.setField(Field::Rule1, "F+F");
        w.Text5->setFocus();
        events.simulate(w.Text5);
        QCOMPARE(w.Text5->text(), expected);
        QCOMPARE(w.field(Field::Rule1), expected);
        QCOMPARE(w.lsystem().Rule1, expected);
    }

    void longParameterLineIsSharedAndEditedInPlace_data() {
        QTest::addColumn<int>("field");
        QTest::newRow("angle") << 2;
        QTest::newRow("axiom") << 4;
        QTest::newRow("rule 3") << 7;
    }
    void longParameterLineIsSharedAndEditedInPlace() {
        QFETCH(int, field);
        Window win;
        Ortix& w = win.w;
        LineField* e = field == 2 ? w.Text2 : field == 4 ? w.Text4 : w.Text7;
        const Field f = field == 2 ? Field::Angle : field == 4 ? Field::Axiom : Field::Rule3;
        QByteArray line(20'000'000, 'F');
        for (qsizetype i = 5; i < line.size(); i += 9) line[i] = '+';
        w.setField(f, line);
        QCOMPARE(e->text(), line);
        line = QByteArray();
        // The field shows its end, where the cursor is.
        QCOMPARE(e->cursorPosition(), 20'000'000);
        const QImage shot = e->grab().toImage();
        int ink = 0;
        for (int y = 4; y < shot.height() - 4; ++y)
            for (int x = 4; x < shot.width() - 4; ++x) ink += qGreen(shot.pixel(x, y)) > 128;
        QVERIFY(ink > 20);

        e->setFocus();
        QTest::keyClick(e, Qt::Key_Home);
        QCOMPARE(e->scrollOffset(), 0);
        QTest::keyClicks(e, "AB");
        QTest::keyClick(e, Qt::Key_End);
        QTest::keyClicks(e, "YZ");
        const QByteArray text = e->text();
        QCOMPARE(text.size(), 20'000'004);
        QVERIFY(text.startsWith("ABFFFFF+F"));
        QVERIFY(text.endsWith("YZ"));
        if (field == 4) {
            // The L-system holds the very bytes the field holds: one copy in memory.
            QCOMPARE(w.lsystem().Axiom.constData(), e->text().constData());
        }
        if (field == 7) QCOMPARE(w.lsystem().Rule3.constData(), e->text().constData());
    }

    void theTurtleIsSeenAfterAPass() {
        Window win;
        Ortix& w = win.w;
        w.setField(Field::Axiom, "F");
        w.Run->trigger();
        // The view shows the image and the arrow over it within a frame of the last move.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QImage shot = w.Pict->grab().toImage();
                // tip of the arrow 10 pixels above the turtle, which stands 30 above the origin
                return shot.pixel(1 + 320, 1 + 386 - 9) == qRgb(128, 255, 128) ||
                       shot.pixel(1 + 321, 1 + 386 - 9) == qRgb(128, 255, 128);
            }(),
            1000);
        const QImage shot = w.Pict->grab().toImage();
        QCOMPARE(shot.pixel(1 + 320, 1 + 400) == qRgb(0, 0, 0) ||
                     shot.pixel(1 + 321, 1 + 400) == qRgb(0, 0, 0),
                 true);
    }
};

QTEST_MAIN(TestWindow)
#include "test_window.moc"
