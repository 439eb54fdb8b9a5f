// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The parameter field's text model without a widget: how edits group into undo steps, what
// undo and redo give back, and the history's bound in bytes.

#include "app/linemodel.h"

#include <QSignalSpy>
#include <QtTest>

#include <random>

using namespace ortix;

namespace {

// Runs actions separated by blanks:
//   t:TEXT typed, one character at a time   p:TEXT pasted   bs Backspace   del Delete
//   wb wf a word erased backwards, forwards   l r the cursor left, right   sl the selection
//   one to the left   home end   u undo   re redo   eol erased to the end of the line
//   line the line erased   sel:A:B the selection from A to B   mv:N the selection dragged to N
//   set:TEXT a new text im:FROM:LENGTH:TEXT an input method replacing [cursor + FROM, + LENGTH)
//   with TEXT
void run(LineModel& m, const QString& actions) {
    for (const QString& a : actions.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QByteArray arg = a.section(QLatin1Char(':'), 1).toLatin1();
        if (a.startsWith(QLatin1String("t:"))) {
            for (char c : arg) m.insert(QByteArrayView(&c, 1), LineModel::EditKind::Typing);
        } else if (a.startsWith(QLatin1String("p:"))) {
            m.insert(arg);
        } else if (a == QLatin1String("bs")) {
            m.backspace();
        } else if (a == QLatin1String("del")) {
            m.deleteForward();
        } else if (a == QLatin1String("wb")) {
            m.eraseWordBackward();
        } else if (a == QLatin1String("wf")) {
            m.eraseWordForward();
        } else if (a == QLatin1String("l")) {
            m.moveCursor(m.cursor() - 1);
        } else if (a == QLatin1String("r")) {
            m.moveCursor(m.cursor() + 1);
        } else if (a == QLatin1String("sl")) {
            m.moveCursor(m.cursor() - 1, true);
        } else if (a == QLatin1String("home")) {
            m.moveCursor(0);
        } else if (a == QLatin1String("end")) {
            m.moveCursor(m.size());
        } else if (a == QLatin1String("u")) {
            m.undo();
        } else if (a == QLatin1String("re")) {
            m.redo();
        } else if (a == QLatin1String("eol")) {
            m.eraseToEndOfLine();
        } else if (a == QLatin1String("line")) {
            m.eraseLine();
        } else if (a.startsWith(QLatin1String("mv:"))) {
            m.moveSelection(arg.toLongLong());
        } else if (a.startsWith(QLatin1String("sel:"))) {
            m.setSelection(a.section(QLatin1Char(':'), 1, 1).toLongLong(),
                           a.section(QLatin1Char(':'), 2, 2).toLongLong());
        } else if (a.startsWith(QLatin1String("set:"))) {
            m.setText(arg);
        } else if (a.startsWith(QLatin1String("im:"))) {
            LineModel::InputMethodEdit edit;
            edit.replaceFrom = a.section(QLatin1Char(':'), 1, 1).toLongLong();
            edit.replaceLength = a.section(QLatin1Char(':'), 2, 2).toLongLong();
            edit.commit = a.section(QLatin1Char(':'), 3).toLatin1();
            m.inputMethodEdit(edit);
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown action ") + a));
        }
    }
}

// The texts that undo gives back one after another, until there is nothing left to undo.
QString undone(LineModel& m) {
    QStringList texts;
    while (m.isUndoAvailable()) {
        m.undo();
        texts << QString::fromLatin1(m.text());
    }
    return texts.join(QLatin1Char('|'));
}

// Word moves as a plain scan of the bytes, for the index of long runs to be checked against.
int kindOf(char c) {
    if (c == ' ') return 2;
    return QByteArrayView("!\"#$%&'()*+,-./:;<=>?@[\\]^`{|}~").contains(c) ? 1 : 0;
}

qsizetype scannedNext(const QByteArray& t, qsizetype p) {
    if (p >= t.size()) return t.size();
    const int kind = kindOf(t[p]) == 1 ? 1 : 0;
    while (p < t.size() && kindOf(t[p]) == kind) ++p;
    while (p < t.size() && kindOf(t[p]) == 2) ++p;
    return p;
}

qsizetype scannedPrevious(const QByteArray& t, qsizetype p) {
    while (p > 0 && kindOf(t[p - 1]) == 2) --p;
    if (p == 0) return p;
    const int kind = kindOf(t[p - 1]);
    while (p > 0 && kindOf(t[p - 1]) == kind) --p;
    return p;
}

}  // namespace

class TestLineModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void grouping_data() {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("actions");
        QTest::addColumn<QString>("undone");
        auto row = [](const char* name, const char* initial, const char* actions,
                      const char* texts) {
            QTest::newRow(name) << QString::fromLatin1(initial) << QString::fromLatin1(actions)
                                << QString::fromLatin1(texts);
        };
        row("characters typed in one go are one step", "abc", "t:de", "abc");
        row("a cursor move ends the typing", "abc", "t:de l t:f", "abcde|abc");
        row("a move away and back ends it too", "abc", "t:de l r t:f", "abcde|abc");
        row("Backspace after typing is a step of its own", "ab", "t:cd bs", "abcd|ab");
        row("Backspaces in a row are one step", "abcdef", "bs bs l bs", "abcd|abcdef");
        row("each change of kind begins a step", "abcdef", "l l bs del bs", "abcf|abcef|abcdef");
        row("an edit that changes nothing closes nothing", "abcdef", "home del bs del", "abcdef");
        row("typing over the selection is one step", "abc def", "sl sl t:XY", "abc def");
        row("Backspace on the selection joins the Backspaces after it", "abcdef", "sl sl bs bs",
            "abcdef");
        row("a paste stands alone", "abc", "t:x p:PP t:y", "abcxPP|abcx|abc");
        row("undo ends the typing", "abc", "t:ab u t:c", "abc");
        row("erased words stand alone", "one two three", "wb wb", "one two |one two three");
        row("typing after a redo joins the step brought back", "abc", "t:d u re t:e", "abc");
        row("a drag within the field is one step", "abc def", "sl sl sl mv:0", "abc def");
        row("a drag forwards is one step too", "abc def", "sel:0:3 mv:7", "abc def");
        row("a drag onto itself changes nothing", "abc def", "sl sl mv:6", "");
        row("erasing to the end of the line stands alone", "abc def", "home r eol t:x",
            "a|abc def");
        row("erasing the line stands alone", "abc", "t:x line t:y", "|abcx|abc");
        row("an input method's replacement is typing", "abc def", "im:-3:3:XYZ t:w", "abc def");
    }
    void grouping() {
        QFETCH(QString, initial);
        QFETCH(QString, actions);
        QFETCH(QString, undone);
        LineModel m;
        m.setText(initial.toLatin1());
        run(m, actions);
        QCOMPARE(::undone(m), undone);
    }

    // Undo gives back the selection as it was, redo the cursor after the edit.
    void undoAndRedoGiveBackTheCaret_data() {
        QTest::addColumn<QString>("actions");
        QTest::addColumn<qsizetype>("cursor");
        QTest::addColumn<qsizetype>("anchor");
        QTest::newRow("undo of typing over a selection") << "sl sl t:XY u" << 5LL << 7LL;
        QTest::newRow("redo of it") << "sl sl t:XY u re" << 7LL << 7LL;
        QTest::newRow("undo of Backspaces") << "bs bs u" << 7LL << 7LL;
        QTest::newRow("undo of Deletes") << "home del del u" << 0LL << 0LL;
        QTest::newRow("undo of a word erased") << "wb u" << 4LL << 7LL;
    }
    void undoAndRedoGiveBackTheCaret() {
        QFETCH(QString, actions);
        QFETCH(qsizetype, cursor);
        QFETCH(qsizetype, anchor);
        LineModel m;
        m.setText("abc def");
        run(m, actions);
        QCOMPARE(m.cursor(), cursor);
        QCOMPARE(m.anchor(), anchor);
    }

    // The model tells every change of its own, in order: the bytes as they change, then the
    // text, the cursor and the selection once the call ends, undo and redo alike.
    void signalsInOrder_data() {
        QTest::addColumn<QString>("actions");
        QTest::addColumn<QStringList>("told");
        auto row = [](const char* name, const char* actions, const char* told) {
            QTest::newRow(name) << QString::fromLatin1(actions)
                                << QString::fromLatin1(told).split(QLatin1Char('|'));
        };
        row("typing", "t:x", "insert 7 1 +1|text|cursor 7 8");
        row("a selection", "sl sl", "cursor 7 6|selection|cursor 6 5|selection");
        row("Backspace on a selection", "sl bs",
            "cursor 7 6|selection|remove 6 1 +1|text|selection");
        row("undo and redo", "t:x u re",
            "insert 7 1 +1|text|cursor 7 8|remove 7 1 +2|text|cursor 8 7|"
            "insert 7 1 +3|text|cursor 7 8");
        row("undo of typing over a selection", "sl t:x u",
            "cursor 7 6|selection|remove 6 1 +1|insert 6 1 +2|text|cursor 6 7|selection|"
            "remove 6 1 +3|insert 6 1 +4|text|cursor 7 6|selection");
        row("a move that changes nothing tells nothing", "end end", "");
        row("a new text", "set:xy", "replace +1|text|cursor 7 2");
        row("erasing to the end of the line", "home r eol",
            "cursor 7 0|cursor 0 1|remove 1 6 +1|text");
        row("erasing the line", "line", "remove 0 7 +1|text|cursor 7 0");
        row("a drag within the field", "sl sl sl mv:0",
            "cursor 7 6|selection|cursor 6 5|selection|cursor 5 4|selection|"
            "remove 4 3 +1|insert 0 3 +2|text|cursor 4 3|selection");
        row("an input method's replacement", "im:-3:3:XYZ", "remove 4 3 +1|insert 4 3 +2|text");
    }
    void signalsInOrder() {
        QFETCH(QString, actions);
        QFETCH(QStringList, told);
        LineModel m;
        m.setText("abc def");
        const quint64 start = m.revision();
        QStringList seen;
        auto revision = [&](quint64 r) { return QStringLiteral("+%1").arg(r - start); };
        QObject::connect(&m, &LineModel::textChanged, &m, [&] { seen << QStringLiteral("text"); });
        QObject::connect(&m, &LineModel::cursorPositionChanged, &m,
                         [&](qsizetype old, qsizetype now) {
                             seen << QStringLiteral("cursor %1 %2").arg(old).arg(now);
                         });
        QObject::connect(&m, &LineModel::selectionChanged, &m,
                         [&] { seen << QStringLiteral("selection"); });
        QObject::connect(
            &m, &LineModel::bytesInserted, &m, [&](qsizetype at, qsizetype n, quint64 r) {
                seen << QStringLiteral("insert %1 %2 %3").arg(at).arg(n).arg(revision(r));
                QCOMPARE(r, m.revision());
            });
        QObject::connect(
            &m, &LineModel::bytesRemoved, &m, [&](qsizetype at, qsizetype n, quint64 r) {
                seen << QStringLiteral("remove %1 %2 %3").arg(at).arg(n).arg(revision(r));
                QCOMPARE(r, m.revision());
            });
        QObject::connect(&m, &LineModel::textReplaced, &m, [&](const QByteArray& old, quint64 r) {
            QCOMPARE(old, QByteArray("abc def"));
            seen << QStringLiteral("replace %1").arg(revision(r));
        });
        run(m, actions);
        if (told == QStringList{QString()}) told.clear();
        QCOMPARE(seen, told);
    }

    // A drag within the field, undone and redone, gives back the text and the selection.
    void dragUndoneInOneStep() {
        LineModel m;
        m.setText("abc def");
        m.setSelection(4, 7);
        QVERIFY(m.moveSelection(0));
        QCOMPARE(m.text(), QByteArray("defabc "));
        QVERIFY(m.undo());
        QCOMPARE(m.text(), QByteArray("abc def"));
        QCOMPARE(m.selectionStart(), 4);
        QCOMPARE(m.selectionEnd(), 7);
        QVERIFY(!m.isUndoAvailable());
        QVERIFY(m.redo());
        QCOMPARE(m.text(), QByteArray("defabc "));
        QCOMPARE(m.cursor(), 3);
    }

    // Word moves jump over long runs of one kind of byte through an index kept up to date by
    // every edit, undo and redo: they stop where a plain scan of the bytes stops.
    void wordMovesOverLongRuns() {
        LineModel m;
        m.setLongRun(4);
        m.setText("aaaaaaa bbbb,,,,,      c.d");
        std::mt19937 random(26);
        const QByteArray alphabet("aaab ,.");
        for (int round = 0; round < 400; ++round) {
            const qsizetype at = qsizetype(random() % quint32(m.size() + 1));
            switch (random() % 5) {
                case 0:
                case 1: {
                    QByteArray bytes(qsizetype(1 + random() % 9), alphabet[random() % 7]);
                    if (random() % 2) bytes[random() % bytes.size()] = alphabet[random() % 7];
                    m.moveCursor(at);
                    m.insert(bytes);
                    break;
                }
                case 2:
                    m.setSelection(at, std::min(m.size(), at + qsizetype(random() % 12)));
                    m.removeSelection();
                    break;
                case 3: m.undo(); break;
                case 4: m.redo(); break;
            }
            const QByteArray& t = m.text();
            for (qsizetype p = 0; p <= t.size(); ++p) {
                if (m.nextWordPosition(p) != scannedNext(t, p) ||
                    m.previousWordPosition(p) != scannedPrevious(t, p))
                    QFAIL(qPrintable(QStringLiteral("round %1, '%2' at %3")
                                         .arg(round)
                                         .arg(QString::fromLatin1(t))
                                         .arg(p)));
            }
        }
    }

    // Whoever shares the bytes hears of an edit before the bytes change.
    void aboutToEditComesFirst() {
        LineModel m;
        m.setText("ab");
        QList<QByteArray> seen;
        QObject::connect(&m, &LineModel::aboutToEdit, &m, [&] { seen << m.text(); });
        m.insert("c", LineModel::EditKind::Typing);
        m.undo();
        QCOMPARE(seen, (QList<QByteArray>{"ab", "abc"}));
    }

    // A whole line typed over moves into its step and back as it is, without a copy.
    void wholeLineMovesIntoItsStep() {
        LineModel m;
        m.setText(QByteArray(1 << 20, 'F'));
        const char* bytes = m.text().constData();
        m.selectAll();
        m.insert("z", LineModel::EditKind::Typing);
        QCOMPARE(m.text(), QByteArray("z"));
        QVERIFY(m.historyBytes() >= 1 << 20);
        m.undo();
        QCOMPARE(m.text().constData(), bytes);
        QCOMPARE(m.text().size(), 1 << 20);
        m.redo();
        QCOMPARE(m.text(), QByteArray("z"));
    }

    // Pasting a block and deleting it, again and again: the history's bytes level off, at
    // the floor plus the longest line it can bring back, or lower when the memory budget is
    // short; the last cycle can still be undone.
    void pasteAndDeleteLevelOff_data() {
        // room: what the machine has for the history; the budget is what is left of it.
        QTest::addColumn<qint64>("room");
        QTest::addColumn<qint64>("bound");
        const qint64 floor = 1 << 20, block = 400'000;
        QTest::newRow("bounded by the floor and the line")
            << (qint64(1) << 40) << floor + block + 2 + 4096;
        QTest::newRow("bounded by a short memory budget") << 1'000'000LL << 2 * block + 4096;
    }
    void pasteAndDeleteLevelOff() {
        QFETCH(qint64, room);
        QFETCH(qint64, bound);
        const qint64 before = LineModel::allHistoryBytes();
        LineModel m;
        m.setHistoryFloor(1 << 20);
        m.setMemoryBudget([&m, room] { return room - m.historyBytes(); });
        m.setText("ab");
        const QByteArray block(400'000, 'F');
        std::vector<qint64> held;
        for (int cycle = 0; cycle < 30; ++cycle) {
            m.moveCursor(1);
            m.insert(block);
            m.setSelection(1, 1 + block.size());
            m.removeSelection();
            held.push_back(m.historyBytes());
            QCOMPARE(LineModel::allHistoryBytes() - before, m.historyBytes());
        }
        const qint64 peak = *std::max_element(held.begin(), held.end());
        QVERIFY2(peak <= bound, qPrintable(QString::number(peak)));
        QCOMPARE(held.back(), held[held.size() - 11]);
        QVERIFY(m.undo());
        QCOMPARE(m.text().size(), block.size() + 2);
    }
};

QTEST_GUILESS_MAIN(TestLineModel)

#include "test_linemodel.moc"
