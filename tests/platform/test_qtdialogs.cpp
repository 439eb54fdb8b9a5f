// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/qtcommondialog.h"
#include "platform/qtmessageboxes.h"

#include <QtTest>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QCompleter>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <functional>

using namespace ortix;

namespace {

// Returns the first visible top-level widget of type Dialog found by qobject_cast, or null when
// none is up; asked with QDialog, it finds whatever dialog is still open.
template <class Dialog>
Dialog* shownDialog() {
    // Held in a const local so the range-for walks a list that does not change under it.
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget* w : widgets)
        if (auto* d = qobject_cast<Dialog*>(w); d && d->isVisible()) return d;
    return nullptr;
}

// Runs `drive` on the dialog of type Dialog once it is up, while `show` runs it modally; the
// dialog is rejected afterwards if `drive` left it open (also when a check in it failed).
template <class Dialog>
void whileShown(QObject* context, const std::function<void(Dialog*)>& drive) {
    // A zero-delay timer fires only once an event loop runs, which is the modal loop the caller's
    // Show or show call enters next; `drive` is captured by value because whileShown has returned
    // by then, and `context` drops the callback if the test object is gone.
    QTimer::singleShot(0, context, [drive] {
        Dialog* dialog = nullptr;
        // QTRY_VERIFY, QVERIFY and QCOMPARE return from the function they are in when they fail;
        // in this immediately called lambda that return leaves only the lambda, so the reject
        // below still runs and the modal call ends instead of waiting for ever.
        [&] {
            QTRY_VERIFY((dialog = shownDialog<Dialog>()) != nullptr);
            drive(dialog);
        }();
        // Finds nothing when `drive` already accepted or closed the dialog; otherwise this reject
        // is what makes the Show call return false.
        if (QDialog* open = shownDialog<QDialog>()) open->reject();
    });
}

// The file names the dialog's file view lists, sorted.
QStringList listedNames(QFileDialog* dialog) {
    // Only a visible view whose model is the dialog's proxy model counts; if none matches, a
    // one-item marker list is returned, so a waiting compare fails showing that text rather than
    // matching an empty expectation.
    const auto views = dialog->findChildren<QAbstractItemView*>();
    for (QAbstractItemView* view : views) {
        if (!view->isVisible() || view->model() != dialog->proxyModel()) continue;
        QStringList names;
        const QModelIndex root = view->rootIndex();
        // Rows under the view's root index, i.e. the entries of the folder shown, without
        // descending into subfolders.
        for (int r = 0; r < view->model()->rowCount(root); ++r)
            names << view->model()->index(r, 0, root).data().toString();
        // The default sort is case-sensitive, so upper case comes first: "D.ORX", "b.orx", "sub".
        names.sort();
        return names;
    }
    return {QStringLiteral("<no file view>")};
}

// The combo box that lists the filters: the one holding the current filter's text.
QComboBox* filterCombo(QFileDialog* dialog) {
    // The filter combo is told from the dialog's other combo boxes by its current text equalling
    // the selected name filter; null when no visible one matches.
    const auto combos = dialog->findChildren<QComboBox*>();
    for (QComboBox* combo : combos)
        if (combo->isVisible() && combo->currentText() == dialog->selectedNameFilter())
            return combo;
    return nullptr;
}

// Accepts a null combo and then gives an empty list, so a missing combo shows up as a failed
// compare.
QStringList itemTexts(QComboBox* combo) {
    QStringList texts;
    for (int i = 0; combo && i < combo->count(); ++i) texts << combo->itemText(i);
    return texts;
}

// Looks the edit up by its object name; null when the dialog has no child of that name.
QLineEdit* fileNameEdit(QFileDialog* dialog) {
    return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

// Creates an empty file, or truncates an existing one; the file is closed when `f` goes out of
// scope.
bool touch(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
}

}  // namespace

// Every test shares `m_dir`, filled once by initTestCase; the QTemporaryDir removes it when the
// test object is destroyed.
class TestQtDialogs : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    // The names cover the filter cases: "noext" has no dot, "D.ORX" has an upper-case extension,
    // and "sub" is a folder, which the expected listings show under every filter.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        for (const char* name : {"a.txt", "b.orx", "c.bmp", "noext", "D.ORX"})
            QVERIFY(touch(m_dir.filePath(name)));
        QVERIFY(QDir(m_dir.path()).mkdir("sub"));
    }

    // A filter is a bar-separated list of description and pattern pairs; per the expected results,
    // "*.*" and "*" give no patterns (all files), patterns split at semicolons lose their
    // surrounding blanks, and descriptions keep theirs.
    void parseFilterList_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("descriptions");
        QTest::addColumn<QList<QStringList>>("patterns");
        QTest::newRow("blanks after the bars stay in the descriptions")
            << "Tutti i file (*.*)|*.*| File di testo (*.txt)|*.txt| File Ortix (*.orx)|*.orx"
            << QStringList{"Tutti i file (*.*)", " File di testo (*.txt)", " File Ortix (*.orx)"}
            << QList<QStringList>{{}, {"*.txt"}, {"*.orx"}};
        QTest::newRow("several patterns, blanks around them")
            << "Immagini|*.bmp; *.jpg ;*.jpeg|Tutto|*" << QStringList{"Immagini", "Tutto"}
            << QList<QStringList>{{"*.bmp", "*.jpg", "*.jpeg"}, {}};
        QTest::newRow("description without pattern")
            << "Testo|*.txt|Solo" << QStringList{"Testo", "Solo"}
            << QList<QStringList>{{"*.txt"}, {}};
        // An empty filter string yields no entries at all, not one empty entry.
        QTest::newRow("empty list") << "" << QStringList{} << QList<QStringList>{};
    }
    // Descriptions and patterns are gathered into parallel lists so each row compares with two
    // QCOMPAREs.
    void parseFilterList() {
        QFETCH(QString, filter);
        QFETCH(QStringList, descriptions);
        QFETCH(QList<QStringList>, patterns);
        const QList<FileFilter> entries = ortix::parseFilterList(filter);
        QStringList gotDescriptions;
        QList<QStringList> gotPatterns;
        for (const FileFilter& e : entries) {
            gotDescriptions << e.description;
            gotPatterns << e.patterns;
        }
        QCOMPARE(gotDescriptions, descriptions);
        QCOMPARE(gotPatterns, patterns);
    }

    // FilterIndex counts from 1: 3 picks the third entry, and 7, past the two entries of its row,
    // falls back to the first; the combo shows descriptions only, while the listing follows the
    // pattern.
    void fileDialogFilters_data() {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("filterIndex");
        QTest::addColumn<QStringList>("shownFilters");
        QTest::addColumn<QString>("selectedFilter");
        QTest::addColumn<QStringList>("listed");
        const QString load =
            "Tutti i file (*.*)|*.*| File di testo (*.txt)|*.txt| File Ortix (*.orx)|*.orx";
        const QStringList loadShown{"Tutti i file (*.*)", " File di testo (*.txt)",
                                    " File Ortix (*.orx)"};
        // D.ORX is listed under *.orx, so matching ignores case.
        QTest::newRow("program files, third entry")
            << false << load << 3 << loadShown << " File Ortix (*.orx)"
            << QStringList{"D.ORX", "b.orx", "sub"};
        QTest::newRow("all files lists names without a dot too")
            << true << load << 1 << loadShown << "Tutti i file (*.*)"
            << QStringList{"D.ORX", "a.txt", "b.orx", "c.bmp", "noext", "sub"};
        QTest::newRow("description and pattern disagree: the pattern filters")
            << true << "Testo (*.txt)|*.bmp|Ortix (*.orx)|*.txt" << 1
            << QStringList{"Testo (*.txt)", "Ortix (*.orx)"} << "Testo (*.txt)"
            << QStringList{"c.bmp", "sub"};
        QTest::newRow("several patterns")
            << false << "Immagini  e testi|*.bmp;*.txt" << 1 << QStringList{"Immagini  e testi"}
            << "Immagini  e testi" << QStringList{"a.txt", "c.bmp", "sub"};
        QTest::newRow("index out of range: the first entry")
            << false << "Ortix|*.orx|Testo|*.txt" << 7 << QStringList{"Ortix", "Testo"} << "Ortix"
            << QStringList{"D.ORX", "b.orx", "sub"};
    }
    // `drive` only records and returns, so whileShown rejects the dialog; the cancelled Show must
    // return false and leave FileName and FilterIndex as they were set.
    void fileDialogFilters() {
        QFETCH(bool, save);
        QFETCH(QString, filter);
        QFETCH(int, filterIndex);
        QFETCH(QStringList, shownFilters);
        QFETCH(QString, selectedFilter);
        QFETCH(QStringList, listed);
        QtCommonDialog dialog;
        dialog.Filter = filter;
        dialog.FilterIndex = filterIndex;
        // A name in the temporary folder makes the dialog open in that folder; the file "x" need
        // not exist.
        dialog.FileName = m_dir.filePath("x");
        QStringList shown;
        QString current;
        QStringList names;
        whileShown<QFileDialog>(this, [&](QFileDialog* d) {
            QComboBox* combo = filterCombo(d);
            QVERIFY(combo);
            shown = itemTexts(combo);
            current = combo->currentText();
            // The folder is listed asynchronously, so this waits, up to QTRY's timeout, for the
            // expected names before taking them.
            QTRY_COMPARE(listedNames(d), listed);
            names = listedNames(d);
        });
        QVERIFY(!(save ? dialog.ShowSave() : dialog.ShowOpen()));
        QCOMPARE(shown, shownFilters);
        QCOMPARE(current, selectedFilter);
        QCOMPARE(names, listed);
        QCOMPARE(dialog.FileName, m_dir.filePath("x"));
        QCOMPARE(dialog.FilterIndex, filterIndex);
    }

    // The user picks another filter: its own pattern applies and the typed name stays.
    void choosingAnotherFilter() {
        QtCommonDialog dialog;
        dialog.Filter = "Testo (*.txt)|*.orx|Immagini (*.jpg)|*.bmp";
        dialog.FileName = m_dir.filePath("nome.txt");
        QStringList before, after;
        QString typed;
        whileShown<QFileDialog>(this, [&](QFileDialog* d) {
            QTRY_COMPARE(listedNames(d), QStringList({"D.ORX", "b.orx", "sub"}));
            QComboBox* combo = filterCombo(d);
            QVERIFY(combo);
            // On a closed combo, Down selects the next entry, here the second one.
            QTest::keyClick(combo, Qt::Key_Down);
            QCOMPARE(combo->currentText(), QStringLiteral("Immagini (*.jpg)"));
            QTRY_COMPARE(listedNames(d), QStringList({"c.bmp", "sub"}));
            QLineEdit* edit = fileNameEdit(d);
            QVERIFY(edit);
            typed = edit->text();
            QTest::keyClick(edit, Qt::Key_Return);
        });
        QVERIFY(dialog.ShowSave());
        QCOMPARE(typed, QStringLiteral("nome.txt"));
        QCOMPARE(dialog.FileName, m_dir.filePath("nome.txt"));
    }

    // The selected filter is "*.orx" (index 3), yet a typed name without extension gets none
    // added, and picking the existing a.txt must not raise an overwrite question.
    void saveDialogTakesTheTypedName_data() {
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no extension is added") << "vecchio.orx"
                                               << "nuovo"
                                               << "nuovo";
        QTest::newRow("an existing file is taken without a question") << "vecchio.orx"
                                                                      << "a.txt"
                                                                      << "a.txt";
        QTest::newRow("the held name is offered") << "vecchio.orx"
                                                  << ""
                                                  << "vecchio.orx";
    }
    void saveDialogTakesTheTypedName() {
        QFETCH(QString, held);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        QtCommonDialog dialog;
        dialog.Filter =
            "Tutti i file (*.*)|*.*|File di testo (*.txt)|*.txt|File Ortix (*.orx)|*.orx";
        dialog.FilterIndex = 3;
        dialog.FileName = m_dir.filePath(held);
        QString offered, folder;
        whileShown<QFileDialog>(this, [&](QFileDialog* d) {
            QLineEdit* edit = fileNameEdit(d);
            QVERIFY(edit);
            offered = edit->text();
            folder = d->directory().absolutePath();
            // Typing before the folder is listed is not taken: wait as a user would.
            QTRY_VERIFY(listedNames(d).contains("b.orx"));
            // With nothing typed, Return accepts the held name the dialog offered.
            if (!typed.isEmpty()) {
                edit->clear();
                QTest::keyClicks(edit, typed);
                // A visible completer popup would take the Return key for itself, so it is hidden
                // before accepting.
                if (edit->completer()) edit->completer()->popup()->hide();
            }
            QTest::keyClick(edit, Qt::Key_Return);
        });
        QVERIFY(dialog.ShowSave());
        QCOMPARE(offered, held);
        QCOMPARE(folder, QDir(m_dir.path()).absolutePath());
        QCOMPARE(dialog.FileName, m_dir.filePath(expected));
        // No dialog may remain visible after the call, e.g. an overwrite confirmation left behind.
        QVERIFY(!shownDialog<QDialog>());
    }

    // The held name of an existing file is preselected, so Return alone accepts it.
    void openDialogReturnsTheChosenFile() {
        QtCommonDialog dialog;
        dialog.Filter = "Ortix|*.orx";
        dialog.FileName = m_dir.filePath("b.orx");
        whileShown<QFileDialog>(this, [&](QFileDialog* d) {
            QVERIFY(fileNameEdit(d));
            QTest::keyClick(fileNameEdit(d), Qt::Key_Return);
        });
        QVERIFY(dialog.ShowOpen());
        QCOMPARE(dialog.FileName, m_dir.filePath("b.orx"));
    }

    void titles_data() {
        QTest::addColumn<QString>("title");
        QTest::newRow("own title") << "Save Image";
        QTest::newRow("no title: the platform's") << "";
    }
    // An empty DialogTitle leaves the title to the platform; its text varies, so it is only
    // checked to be non-empty.
    void titles() {
        QFETCH(QString, title);
        QtCommonDialog dialog;
        dialog.DialogTitle = title;
        QString shown;
        whileShown<QFileDialog>(this, [&](QFileDialog* d) { shown = d->windowTitle(); });
        QVERIFY(!dialog.ShowSave());
        if (title.isEmpty())
            QVERIFY(!shown.isEmpty());
        else
            QCOMPARE(shown, title);
    }

    // Each of the three dialogs is parented to `window` through setParentWidget and must be modal;
    // whileShown rejects each one so every call returns.
    void dialogsAreModalOverTheirWindow() {
        QWidget window;
        window.show();
        QtCommonDialog dialog;
        dialog.setParentWidget(&window);
        QtMessageBoxes boxes;
        boxes.setParentWidget(&window);
        QList<QWidget*> parents;
        QList<bool> modal;
        const auto record = [&](QDialog* d) {
            parents << d->parentWidget();
            modal << d->isModal();
        };
        // Each whileShown is queued just before its call, so its timer fires inside that call's
        // modal loop and meets that dialog.
        whileShown<QFileDialog>(this, record);
        dialog.ShowSave();
        whileShown<QColorDialog>(this, record);
        dialog.ShowColor();
        whileShown<QMessageBox>(this, record);
        boxes.show({QStringLiteral("?"), QString(), MessageIcon::None, MessageButtons::Ok,
                    MessageAnswer::Ok, QString()});
        QCOMPARE(parents, QList<QWidget*>({&window, &window, &window}));
        QCOMPARE(modal, QList<bool>({true, true, true}));
    }

    // The dialog offers black when Color was never set, and a cancel leaves Color black.
    void colorDialog_data() {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("confirmed") << true << QColor(10, 200, 30);
        QTest::newRow("cancelled") << false << QColor(Qt::black);
    }
    void colorDialog() {
        QFETCH(bool, confirm);
        QFETCH(QColor, expected);
        QtCommonDialog dialog;
        QColor offered;
        whileShown<QColorDialog>(this, [&](QColorDialog* d) {
            offered = d->currentColor();
            d->setCurrentColor(QColor(10, 200, 30));
            // Without accept the colour set above is discarded when whileShown rejects the dialog.
            if (confirm) d->accept();
        });
        QCOMPARE(dialog.ShowColor(), confirm);
        QCOMPARE(offered, QColor(Qt::black));
        QCOMPARE(dialog.Color, expected);
    }

    // An empty title shows as "Ortix"; for a question Enter takes the default button No, Escape
    // answers No and Y answers Yes.
    void messageBoxes_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("yesNo");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("shownTitle");
        QTest::addColumn<int>("answer");
        QTest::newRow("question, Enter takes the default No")
            << "" << true << int(Qt::Key_Return) << "Ortix" << int(MessageAnswer::No);
        QTest::newRow("question, Escape answers No")
            << "" << true << int(Qt::Key_Escape) << "Ortix" << int(MessageAnswer::No);
        QTest::newRow("question, Y answers Yes")
            << "" << true << int(Qt::Key_Y) << "Ortix" << int(MessageAnswer::Yes);
        QTest::newRow("warning with its own title")
            << "Editor di testo" << false << int(Qt::Key_Return) << "Editor di testo"
            << int(MessageAnswer::Ok);
    }
    // The warning text holds "<b>", and the box must use Qt::PlainText so the markup is shown
    // literally.
    void messageBoxes() {
        QFETCH(QString, title);
        QFETCH(bool, yesNo);
        QFETCH(int, key);
        QFETCH(QString, shownTitle);
        QFETCH(int, answer);
        const QString text = yesNo ? QStringLiteral("Sovrascrivere il file esistente?")
                                   : QStringLiteral("Si è verificato un <b>errore</b>, riprovare.");
        QtMessageBoxes boxes;
        QString gotText, gotTitle;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        Qt::TextFormat format = Qt::AutoText;
        whileShown<QMessageBox>(this, [&](QMessageBox* box) {
            gotText = box->text();
            gotTitle = box->windowTitle();
            icon = box->icon();
            buttons = box->standardButtons();
            defaultButton = box->standardButton(box->defaultButton());
            format = box->textFormat();
            QTest::keyClick(box, Qt::Key(key));
            // Waits until the key has closed the box, so whileShown's reject finds nothing left
            // open.
            QTRY_VERIFY(!box->isVisible());
        });
        // A question gets Yes/No buttons with No as default answer; a warning gets a single Ok.
        const MessageAnswer got =
            boxes.show({text, title, yesNo ? MessageIcon::Question : MessageIcon::Warning,
                        yesNo ? MessageButtons::YesNo : MessageButtons::Ok,
                        yesNo ? MessageAnswer::No : MessageAnswer::Ok, QString()});
        QCOMPARE(int(got), answer);
        QCOMPARE(gotText, text);
        QCOMPARE(format, Qt::PlainText);
        QCOMPARE(gotTitle, shownTitle);
        QCOMPARE(icon, yesNo ? QMessageBox::Question : QMessageBox::Warning);
        QCOMPARE(buttons, yesNo ? QMessageBox::Yes | QMessageBox::No
                                : QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(defaultButton, yesNo ? QMessageBox::No : QMessageBox::Ok);
    }
};

// QTEST_MAIN builds a QApplication, which the widget dialogs need.
QTEST_MAIN(TestQtDialogs)
#include "test_qtdialogs.moc"
