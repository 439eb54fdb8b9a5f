// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The parameter field edits as QLineEdit does: every row runs the same keys, mouse actions,
// input-method events and drops on a QLineEdit and on a LineField holding the same text,
// and compares what a person sees after them. It runs on a real X server, which has the
// primary selection.
//
// Differences kept on purpose, which no row exercises:
// - one byte per character: characters above U+00FF become one '?' each (QLineEdit keeps
//   them), and line breaks and other control characters are left out of typed or pasted
//   text;
// - no length limit (QLineEdit stops at 32767 characters);
// - screen readers hear of an edit of more than a megabyte by the cursor alone;
// - an input method sees at most 1000 characters around the cursor;
// - a selection of a megabyte or more leaves the primary selection at the next edit
//   (QLineEdit keeps a copy there);
// - dragging the selection out of the field (off by default in both) moves it as QLineEdit
//   does, but is not compared, since a drag runs its own event loop; drops are.

#include "app/linefield.h"
#include "app/qtitalian.h"
#include "tests/support/testdisplay.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStyleHints>
#include <QVBoxLayout>
#include <QtTest>

#include <cstdio>
#include <functional>

using namespace ortix;

namespace {

// What a person sees of a field and the two clipboards after a sequence.
struct Seen {
    QString text;
    int cursor = 0;
    int selectionStart = -1;
    QString selected;
    QString clipboard;
    QString primary;
    bool undo = false;
    bool redo = false;
    QStringList menu;  // the context menu's items: text, enabled
};

QString describe(const Seen& s) {
    return QStringLiteral(
               "text '%1' cursor %2 selection %3 '%4' clipboard '%5' primary '%6' "
               "undo %7 redo %8 menu [%9]")
        .arg(s.text)
        .arg(s.cursor)
        .arg(s.selectionStart)
        .arg(s.selected, s.clipboard, s.primary)
        .arg(s.undo)
        .arg(s.redo)
        .arg(s.menu.join(QLatin1String(", ")));
}

QStringList menuItems(QMenu* menu) {
    QStringList items;
    for (QAction* a : menu->actions())
        items << (a->isSeparator() ? QStringLiteral("--")
                                   : a->text() + (a->isEnabled() ? QStringLiteral(" on")
                                                                 : QStringLiteral(" off")));
    delete menu;
    return items;
}

// The place of each item in the context menu, separators counted.
int menuIndex(const QString& item) {
    const QStringList items{QStringLiteral("undo"),
                            QStringLiteral("redo"),
                            QString(),
                            QStringLiteral("cut"),
                            QStringLiteral("copy"),
                            QStringLiteral("paste"),
                            QStringLiteral("delete"),
                            QString(),
                            QStringLiteral("select-all")};
    return int(items.indexOf(item));
}

// Types `text` one key at a time, each key carrying its character.
void type(QWidget* w, const QString& text) {
    for (QChar c : text) {
        const auto k = Qt::Key(c.toUpper().unicode());
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// One of the two fields under test, seen through what both have in common.
struct Subject {
    QWidget* widget;
    std::function<QString()> text;
    std::function<int()> cursor;
    std::function<int()> selectionStart;
    std::function<QString()> selected;
    std::function<int(QPoint)> positionAt;
    std::function<QMenu*()> menu;
    std::function<bool()> undo, redo;
};

Subject subject(QLineEdit* e) {
    return {e,
            [e] { return e->text(); },
            [e] { return e->cursorPosition(); },
            [e] { return e->selectionStart(); },
            [e] { return e->selectedText(); },
            [e](QPoint p) { return e->cursorPositionAt(p); },
            [e] { return e->createStandardContextMenu(); },
            [e] { return e->isUndoAvailable(); },
            [e] { return e->isRedoAvailable(); }};
}

Subject subject(LineField* f) {
    return {f,
            [f] { return QString::fromLatin1(f->text()); },
            [f] { return int(f->cursorPosition()); },
            [f] { return int(f->selectionStart()); },
            [f] { return QString::fromLatin1(f->selectedBytes()); },
            [f](QPoint p) { return int(f->cursorPositionAt(p)); },
            [f] { return f->createStandardContextMenu(); },
            [f] { return f->isUndoAvailable(); },
            [f] { return f->isRedoAvailable(); }};
}

// A point of the widget whose nearest text position is `position`: the middle of the
// stretch of x that maps to it, so that both fields get the same position whatever their
// exact character widths.
QPoint pointFor(const Subject& s, int position) {
    const int y = s.widget->height() / 2;
    int first = -1, last = -1;
    for (int x = 0; x < s.widget->width(); ++x) {
        if (s.positionAt(QPoint(x, y)) != position) continue;
        if (first < 0) first = x;
        last = x;
    }
    return QPoint(first < 0 ? 0 : (first + last) / 2, y);
}

void mouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons,
           QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, at, w->mapToGlobal(at), button, buttons, modifiers);
    QApplication::sendEvent(w, &event);
}

void click(QWidget* w, QPoint at, Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    mouse(w, QEvent::MouseButtonPress, button, button, at, modifiers);
    mouse(w, QEvent::MouseButtonRelease, button, Qt::NoButton, at, modifiers);
}

void doubleClick(QWidget* w, QPoint at) {
    click(w, at);
    mouse(w, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, at);
    mouse(w, QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, at);
    mouse(w, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, at);
}

// "S+Left", "C+Z", "CS+Right", "Home": modifiers before the '+', then the key's name.
void key(QWidget* w, const QString& chord) {
    const qsizetype plus = chord.indexOf(QLatin1Char('+'));
    Qt::KeyboardModifiers modifiers;
    if (plus > 0) {
        if (chord.left(plus).contains(QLatin1Char('C'))) modifiers |= Qt::ControlModifier;
        if (chord.left(plus).contains(QLatin1Char('S'))) modifiers |= Qt::ShiftModifier;
    }
    const QString name = chord.mid(plus + 1);
    const QKeySequence sequence(name);
    QVERIFY2(sequence.count() == 1, qPrintable(chord));
    const Qt::Key k = sequence[0].key();
    QString text;
    if (name.size() == 1 && !(modifiers & Qt::ControlModifier))
        text = modifiers & Qt::ShiftModifier ? name.toUpper() : name.toLower();
    QKeyEvent press(QEvent::KeyPress, k, modifiers, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, modifiers, text);
    QApplication::sendEvent(w, &release);
}

// Runs the actions, separated by blanks, on a fresh window holding a button and the field.
//   t:TEXT type   k:KEY a key   click:N sclick:N mclick:N dclick:N tclick:N at position N
//   drag:A:B press at A, move to B, release   clip:TEXT sel:TEXT set the clipboards
//   pre:TEXT an input method's preedit   imc:TEXT its commit   menu:ITEM a context-menu item
//   tab Tab from the button into the field   drop:N:TEXT text dropped from outside at N
Seen run(QWidget* field, const Subject& s, const QString& actions) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QPushButton(QStringLiteral("RunStep"), &window);
    layout->addWidget(button);
    layout->addWidget(field);
    field->setFont(QFont(QStringLiteral("DejaVu Sans"), 11));
    field->setFixedWidth(600);
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) qWarning("the window is not active");
    field->setFocus(Qt::OtherFocusReason);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("clip"), QClipboard::Clipboard);
    clipboard->setText(QStringLiteral("primary"), QClipboard::Selection);

    for (const QString& action : actions.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString verb = action.section(QLatin1Char(':'), 0, 0);
        const QString arg = action.section(QLatin1Char(':'), 1);
        const int n = arg.section(QLatin1Char(':'), 0, 0).toInt();
        if (verb == QLatin1String("t")) {
            type(field, arg);
        } else if (verb == QLatin1String("k")) {
            key(field, arg);
        } else if (verb == QLatin1String("click")) {
            click(field, pointFor(s, n));
        } else if (verb == QLatin1String("sclick")) {
            click(field, pointFor(s, n), Qt::LeftButton, Qt::ShiftModifier);
        } else if (verb == QLatin1String("mclick")) {
            click(field, pointFor(s, n), Qt::MiddleButton);
        } else if (verb == QLatin1String("dclick")) {
            doubleClick(field, pointFor(s, n));
        } else if (verb == QLatin1String("tclick")) {
            doubleClick(field, pointFor(s, n));
            click(field, pointFor(s, n));
        } else if (verb == QLatin1String("drag")) {
            const QPoint to = pointFor(s, arg.section(QLatin1Char(':'), 1).toInt());
            mouse(field, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, pointFor(s, n));
            mouse(field, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, to);
            mouse(field, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, to);
        } else if (verb == QLatin1String("clip")) {
            clipboard->setText(arg, QClipboard::Clipboard);
        } else if (verb == QLatin1String("sel")) {
            clipboard->setText(arg, QClipboard::Selection);
        } else if (verb == QLatin1String("pre")) {
            QInputMethodEvent event(arg, {});
            QApplication::sendEvent(field, &event);
        } else if (verb == QLatin1String("imc")) {
            QInputMethodEvent event;
            event.setCommitString(arg);
            QApplication::sendEvent(field, &event);
        } else if (verb == QLatin1String("menu")) {
            QMenu* menu = s.menu();
            QAction* item = menu->actions().value(menuIndex(arg));
            if (item && item->isEnabled()) item->trigger();
            delete menu;
        } else if (verb == QLatin1String("tab")) {
            button->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(button, Qt::Key_Tab);
        } else if (verb == QLatin1String("drop")) {
            QMimeData data;
            data.setText(arg.section(QLatin1Char(':'), 1));
            const QPoint at = pointFor(s, n);
            QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(field, &enter);
            QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(field, &drop);
        } else {
            qWarning("unknown action %s", qPrintable(action));
        }
    }
    Seen seen;
    seen.text = s.text();
    seen.cursor = s.cursor();
    seen.selectionStart = s.selectionStart();
    seen.selected = s.selected();
    seen.clipboard = clipboard->text(QClipboard::Clipboard);
    seen.primary = clipboard->text(QClipboard::Selection);
    seen.undo = s.undo();
    seen.redo = s.redo();
    seen.menu = menuItems(s.menu());
    field->setParent(nullptr);
    return seen;
}

}  // namespace

class TestLineField : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"),
                 "the test needs an X server (ORTIX_TEST_DISPLAY) for the primary selection");
        QVERIFY(QGuiApplication::clipboard()->supportsSelection());
    }

    void sameAsQLineEdit_data() {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("actions");
        auto row = [](const char* name, const char* initial, const char* actions) {
            QTest::newRow(name) << QString::fromUtf8(initial) << QString::fromUtf8(actions);
        };
        // typing
        row("typing into an empty field", "", "t:Hello");
        row("typing at the start", "world", "k:Home t:Hello_");
        row("typing replaces the selection", "abc def", "k:S+Left k:S+Left t:X");
        row("typing accented letters", "", "t:caff\u00e8_\u00e0");
        // selection by keys
        row("shift right three times", "abcdef", "k:Home k:S+Right k:S+Right k:S+Right");
        row("shift left then right shrinks", "abcdef", "k:S+Left k:S+Left k:S+Right");
        row("shift home", "abc def", "k:Left k:S+Home");
        row("shift end", "abc def", "k:Home k:Right k:S+End");
        row("select all", "abc def", "k:C+A");
        row("left ends the selection at its start", "abcdef", "k:C+A k:Left");
        row("left ends a backward selection at its start", "abcdef", "k:S+Left k:S+Left k:Left");
        row("right ends the selection at its end", "abcdef", "k:Home k:S+Right k:S+Right k:Right");
        // selection by mouse
        row("click", "abcdef ghi", "click:3");
        row("drag", "abcdef ghi", "drag:2:5");
        row("drag backwards", "abcdef ghi", "drag:8:3");
        row("shift click extends", "abcdef ghi", "click:2 sclick:7");
        row("double click on a word", "one two three", "dclick:5");
        row("double click on punctuation", "a+=b, d", "dclick:1");
        row("double click on blanks", "one  two", "dclick:4");
        row("triple click", "one two three", "tclick:5");
        // words
        row("ctrl right", "one two, three", "k:Home k:C+Right k:C+Right k:C+Right k:C+Right");
        row("ctrl left", "one two, three", "k:C+Left k:C+Left k:C+Left k:C+Left");
        row("ctrl shift right", "one two three", "k:Home k:CS+Right k:CS+Right");
        row("ctrl shift left", "one (two) three", "k:CS+Left k:CS+Left k:CS+Left");
        row("ctrl backspace", "one two three", "k:C+Backspace");
        row("ctrl backspace inside", "one two three", "k:C+Left k:C+Backspace");
        row("ctrl delete", "one two three", "k:Home k:C+Delete");
        row("ctrl delete punctuation", "a.,b c", "k:Home k:Right k:C+Delete");
        // Home and End
        row("home and end", "abc", "k:Home t:X k:End t:Y");
        // undo and redo
        row("undo typing", "abc", "t:def k:C+Z");
        row("undo typing in two runs", "abc", "t:de k:Left t:f k:C+Z");
        row("undo twice and redo", "abc", "t:de k:Left t:f k:C+Z k:C+Z k:CS+Z");
        row("undo backspaces", "abcdef", "k:Backspace k:Backspace k:C+Z");
        row("undo typing then backspace", "ab", "t:cd k:Backspace k:C+Z k:C+Z");
        row("undo delete key", "abcdef", "k:Home k:Delete k:Delete k:C+Z");
        row("undo paste", "abc", "clip:XYZ k:C+V k:C+Z");
        row("undo and redo paste", "abc", "clip:XYZ k:Home k:C+V k:C+Z k:CS+Z");
        row("undo cut", "abc def", "k:S+Left k:S+Left k:C+X k:C+Z");
        row("undo and redo cut of a forward selection", "abc def",
            "k:Home k:S+Right k:S+Right k:C+X k:C+Z k:CS+Z");
        row("undo typing over all", "abc def", "k:C+A t:x k:C+Z");
        row("undo ctrl backspace", "one two", "k:C+Backspace k:C+Z");
        row("undo all and redo all", "", "t:ab k:Home t:c k:C+Z k:C+Z k:CS+Z k:CS+Z");
        row("new typing drops redo", "abc", "t:d k:C+Z t:e");
        row("a move away and back ends the typing", "abc", "t:de k:Left k:Right t:f k:C+Z");
        row("Backspace, Delete, Backspace are three steps", "abcdef",
            "k:Left k:Left k:Backspace k:Delete k:Backspace k:C+Z k:C+Z");
        row("a key that changes nothing ends no step", "abcdef",
            "k:Home k:Delete k:Backspace k:Delete k:C+Z");
        row("Backspace on a selection joins the Backspaces after it", "abcdef",
            "k:S+Left k:S+Left k:Backspace k:Backspace k:C+Z");
        row("redo ends the typing", "abc", "t:d k:C+Z k:CS+Z t:e k:C+Z");
        row("typing after a drop is a step of its own", "abc def", "drop:1:XY t:z k:C+Z");
        // clipboard and primary selection
        row("copy", "abc def", "k:S+Home k:C+C");
        row("cut", "abc def", "k:S+Left k:C+X");
        row("paste over the selection", "abc def", "clip:QQ k:S+Left k:C+V");
        row("shift insert pastes", "abc", "clip:W k:S+Insert");
        row("ctrl insert copies", "abc", "k:S+Left k:C+Insert");
        row("paste of nothing", "abc", "clip: k:C+V");
        row("middle click pastes the primary selection", "abc def", "sel:XY mclick:3");
        row("drag selects into the primary selection", "abc def", "drag:0:3 mclick:7");
        row("double click fills the primary selection", "one two", "dclick:5");
        row("menu cut", "abc def", "k:S+Left k:S+Left menu:cut");
        row("menu paste, delete, undo", "abc def", "clip:P menu:paste k:S+Home menu:delete k:C+Z");
        row("menu select all and copy", "abc def", "menu:select-all menu:copy");
        row("menu undo and redo", "abc", "t:d menu:undo menu:redo");
        // input methods
        row("input method commit", "abc", "imc:\u00e8");
        row("preedit then commit", "abc", "pre:e imc:\u00e9");
        row("preedit over the selection", "abc def", "k:S+Left pre:x imc:y");
        row("input method commit undone", "ab", "imc:cd k:C+Z");
        row("input method commit joins the typing", "abc", "t:a imc:b t:c k:C+Z");
        row("preedit dropped by a move", "abc", "pre:zz k:Left");
        // focus
        row("tab selects all", "abc def", "tab");
        row("tab keeps a selection", "abc def", "k:S+Left tab");
        row("tab then typing replaces", "abc", "tab t:Z");
        // drops
        row("drop from outside", "abc def", "drop:3:XY");
        row("drop undone", "abc def", "drop:3:XY k:C+Z");
    }
    void sameAsQLineEdit() {
        QFETCH(QString, initial);
        QFETCH(QString, actions);
        auto* edit = new QLineEdit(initial);
        auto* field = new LineField;
        field->setText(initial.toLatin1());
        const Seen expected = run(edit, subject(edit), actions);
        const Seen actual = run(field, subject(field), actions);
        delete edit;
        delete field;
        QVERIFY2(describe(actual) == describe(expected),
                 qPrintable(QStringLiteral("\n   LineField %1\n   QLineEdit %2")
                                .arg(describe(actual), describe(expected))));
    }

    // Ctrl+Right and Ctrl+Left stop at the same places for every character of ISO 8859-1 that
    // can be typed, between letters, blanks and punctuation.
    void wordMovesOverEveryCharacter() {
        QStringList differences;
        for (int c = 0x20; c <= 0xff; ++c) {
            if (c == 0x7f) continue;
            const QString text = QStringLiteral("ab") + QChar(c) + QStringLiteral("cd ,e");
            QLineEdit edit(text);
            LineField field;
            field.setText(text.toLatin1());
            auto stops = [](QWidget* w, auto cursor, const char* chord, int from) {
                QList<int> at;
                for (int i = 0; i < 8; ++i) {
                    key(w, QString::fromLatin1(chord));
                    at << cursor();
                }
                Q_UNUSED(from);
                return at;
            };
            edit.setCursorPosition(0);
            field.setCursorPosition(0);
            const QList<int> expected =
                stops(
                    &edit, [&] { return edit.cursorPosition(); }, "C+Right", 0) +
                stops(
                    &edit, [&] { return edit.cursorPosition(); }, "C+Left", 0);
            const QList<int> actual =
                stops(
                    &field, [&] { return int(field.cursorPosition()); }, "C+Right", 0) +
                stops(
                    &field, [&] { return int(field.cursorPosition()); }, "C+Left", 0);
            if (actual != expected) differences << QString::number(c, 16);
        }
        QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char(' '))));
    }

    // The preedit is shown at the cursor while it is composed, and is not part of the text.
    void preeditShown() {
        LineField field;
        field.setText("ab");
        field.resize(300, 30);
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        const QImage before = field.grab().toImage();
        QInputMethodEvent composing(QStringLiteral("xyz"), {});
        QApplication::sendEvent(&field, &composing);
        QCOMPARE(field.preeditText(), QStringLiteral("xyz"));
        QCOMPARE(field.text(), QByteArray("ab"));
        QVERIFY(field.grab().toImage() != before);
        QInputMethodEvent committed;
        committed.setCommitString(QStringLiteral("xy"));
        QApplication::sendEvent(&field, &committed);
        QCOMPARE(field.preeditText(), QString());
        QCOMPARE(field.text(), QByteArray("abxy"));
    }

    // An edit made on the field's model is the field's own: its owner hears of the text, and
    // the cursor it moved is kept in view.
    void modelEditsAreTold_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("an insert") << "insert" << QByteArray("abcx");
        QTest::newRow("an undo") << "undo" << QByteArray("ab");
        QTest::newRow("a line erased") << "line" << QByteArray();
        QTest::newRow("a new text") << "set" << QByteArray(2000, 'F');
    }
    void modelEditsAreTold() {
        QFETCH(QString, edit);
        QFETCH(QByteArray, text);
        LineField field;
        field.resize(100, 30);
        field.setText("ab");
        field.model().insert("c", LineModel::EditKind::Typing);
        QSignalSpy told(&field, &LineField::textChanged);
        LineModel& m = field.model();
        if (edit == QLatin1String("insert"))
            m.insert("x", LineModel::EditKind::Typing);
        else if (edit == QLatin1String("undo"))
            m.undo();
        else if (edit == QLatin1String("line"))
            m.eraseLine();
        else
            m.setText(text);
        QCOMPARE(told.count(), 1);
        QCOMPARE(told.at(0).at(0).toByteArray(), text);
        // A cursor at the end of a long text brings the view's start along.
        QCOMPARE(field.scrollOffset() > 0, text.size() > 100);
    }

    // The cursor of the focused field blinks at the desktop's pace.
    void cursorBlinks() {
        QVERIFY(QGuiApplication::styleHints()->cursorFlashTime() >= 2);
        LineField field;
        field.setText("ab");
        field.resize(300, 30);
        field.show();
        field.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&field));
        field.setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(field.hasFocus());
        // On, off and on again: each grab differs from the one before.
        QImage shown = field.grab().toImage();
        for (int change = 0; change < 2; ++change) {
            QTRY_VERIFY_WITH_TIMEOUT(field.grab().toImage() != shown, 3000);
            shown = field.grab().toImage();
        }
    }

    // The context menu offers QLineEdit's items, shortcuts and enabled states, in Italian.
    void contextMenuInItalian() {
        QLineEdit edit(QStringLiteral("abc"));
        LineField field;
        field.setText("abc");
        const QStringList expected = menuItems(edit.createStandardContextMenu());
        QCOMPARE(menuItems(field.createStandardContextMenu()), expected);
        QVERIFY2(expected.join(QLatin1Char(' ')).contains(QStringLiteral("Ann&ulla")),
                 qPrintable(expected.join(QLatin1Char(' '))));
        QVERIFY(!expected.join(QLatin1Char(' ')).contains(QStringLiteral("&Undo")));
    }

    // A long paste is one undo step, undone and redone whole.
    void undoOfAHugePaste() {
        LineField field;
        field.setText("ab");
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        const qsizetype size = 20 * 1024 * 1024;
        {
            auto* data = new QMimeData;
            data->setText(QString(size, QLatin1Char('F')));
            QGuiApplication::clipboard()->setMimeData(data);
        }
        QCOMPARE(QGuiApplication::clipboard()->text().size(), size);
        field.setCursorPosition(1);
        QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
        QGuiApplication::clipboard()->clear();
        QCOMPARE(field.text().size(), size + 2);
        QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(field.text(), QByteArray("ab"));
        QCOMPARE(field.cursorPosition(), 1);
        QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(field.text().size(), size + 2);
        QCOMPARE(field.cursorPosition(), size + 1);
    }
};

int main(int argc, char* argv[]) {
    if (!ortix::test::useTheTestDisplay()) return 1;
    QApplication app(argc, argv);
    if (!installQtItalian(app)) {
        std::fprintf(stderr, "FAIL: Qt's Italian translation is not installed\n");
        return 1;
    }
    TestLineField test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_linefield.moc"
