#include "app/ortix.h"

#include <QtTest>

#include <QDialog>
#include <QMenuBar>
#include <QTimer>

#include <deque>

using namespace ortix;

namespace {

class NoDialog : public CommonDialog {
public:
    bool ShowOpen() override { return false; }
    bool ShowSave() override { return false; }
    bool ShowColor() override { return false; }
};

class RecordedMessages : public MessageBoxes {
public:
    QList<Message> shown;
    MessageAnswer show(const Message& m) override {
        shown.append(m);
        return MessageAnswer::Ok;
    }
};

struct Window {
    NoDialog dialog;
    RecordedMessages messages;
    Ortix w{dialog, messages};
    Window() {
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
        if (auto* edit = qobject_cast<QLineEdit*>(c)) {
            QCOMPARE(edit->text(), text);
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

    void menus() {
        Window win;
        Ortix& w = win.w;
        const QList<QAction*> top = w.menuBar()->actions();
        QCOMPARE(top.size(), 3);
        QStringList titles;
        for (QAction* a : top) titles << a->text();
        QCOMPARE(titles, (QStringList{"Opzioni", "File", "Help"}));
        QVERIFY(!top[2]->menu());
        const QList<QPair<QMenu*, QStringList>> expected{
            {w.Opzioni, {"Run", "Clear", "New", "End"}},
            {w.File,
             {"SaveProg", "SavePic", "LoadProg", "PrintPic", "PrintProg", "LoadTexture",
              "BackColor"}}};
        for (const auto& [menu, items] : expected) {
            QStringList texts;
            for (QAction* a : menu->actions()) {
                QVERIFY(!a->isSeparator());
                QVERIFY(a->shortcut().isEmpty());
                QVERIFY(!a->isCheckable());
                texts << a->text();
            }
            QCOMPARE(texts, items);
        }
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
        QCOMPARE(w.Text2->text(), QStringLiteral("12"));
        QTest::keyClicks(w.Text4, "F+F");
        QCOMPARE(w.lsystem().Axiom, QByteArray("F+F"));
        // Characters outside ISO 8859-1 become one '?' each, even beyond 16 bits.
        w.Text5->setText(QString::fromUtf8("F\u00e8\u20ac\U0001F33F"));
        QCOMPARE(w.lsystem().Rule1, QByteArray("F\xe8??"));
        QCOMPARE(w.field(Field::Rule1), QByteArray("F\xe8??"));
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
        QCOMPARE(w.Text4->text(), QStringLiteral("F"));

        w.Command1->click();
        QCOMPARE(w.lsystem().CurrentString, QByteArray("F"));

        w.New->trigger();
        QCOMPARE(w.windowTitle(), QStringLiteral("File del programma: "));
        QCOMPARE(w.lsystem().Base, 0.0);
        QCOMPARE(w.lsystem().Angle, 30.0);  // Text2 was empty: emptying it is no change
        for (QLineEdit* e : {w.Text2, w.Text3, w.Text4, w.Text5, w.Text6, w.Text7})
            QVERIFY(e->text().isEmpty());
    }

    // Run returns at once; the event loop steps the pass in slices and stays live between them.
    void passRunsInSlicesFromTheEventLoop() {
        Window win;
        Ortix& w = win.w;
        LineCounter counter(w.canvas());
        w.setField(Field::Axiom, kLongAxiom);
        w.Run->trigger();
        QCOMPARE(w.lsystem().passesUnderWay(), 1);
        QCOMPARE(counter.lines, 0);
        QTRY_VERIFY(counter.lines > 0);
        QVERIFY(counter.lines < kLongLines);
        QVERIFY(w.Text1->hasFocus());
        w.Text2->setFocus();  // Text1 takes the focus back before the next slice
        QTRY_VERIFY(w.Text1->hasFocus() && counter.lines < kLongLines);
        QTRY_COMPARE_WITH_TIMEOUT(w.lsystem().passesUnderWay(), 0, 60000);
        QCOMPARE(counter.lines, kLongLines);
    }

    void commandsInsideAPass_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("string");
        QTest::addColumn<int>("lines");
        // New and Clear end the pass; nothing is drawn after them.
        QTest::newRow("New") << "New" << QByteArray("L") << -1;
        QTest::newRow("Clear") << "Clear" << QByteArray("L") << -1;
        // RunStep draws its own string (the axiom again, no productions), then the
        // interrupted pass goes on over the same string: every line is drawn twice over.
        QTest::newRow("RunStep") << "RunStep" << kLongAxiom << 2 * kLongLines;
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
        if (command == "RunStep") w.Command1->click();
        QTRY_COMPARE_WITH_TIMEOUT(w.lsystem().passesUnderWay(), 0, 60000);
        QCOMPARE(w.lsystem().CurrentString, string);
        if (lines < 0) {
            QCOMPARE(counter.lines, before);
            QCOMPARE(w.canvas().image().pixel(320, 400), qRgb(255, 255, 255));
        } else {
            QCOMPARE(counter.lines, lines);
        }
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
        QTRY_COMPARE_WITH_TIMEOUT(w.lsystem().passesUnderWay(), 0, 60000);
        QCOMPARE(counter.lines, kLongLines);
    }

    // End stops every pass, the interrupted ones included.
    void endStopsEveryPass() {
        Window win;
        Ortix& w = win.w;
        LineCounter counter(w.canvas());
        w.setField(Field::Axiom, kLongAxiom);
        w.Run->trigger();
        QTRY_VERIFY(counter.lines > 0);
        w.Command1->click();
        QTRY_VERIFY(counter.lines > 0 && w.lsystem().passesUnderWay() == 2);
        w.End->trigger();
        const int atEnd = counter.lines;
        runEventLoopRounds(50);
        QCOMPARE(counter.lines, atEnd);
        QVERIFY(!w.isVisible());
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
        QCOMPARE(w.lsystem().passesUnderWay(), 0);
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
        QCOMPARE(w.Text2->text(), QStringLiteral("90"));
        w.LoadProg->trigger();  // cancelled: the fields are not split from the help text
        QCOMPARE(w.Text2->text(), QStringLiteral("90"));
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
