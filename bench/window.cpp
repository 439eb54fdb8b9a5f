// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Figures of the real window, built in this process on the X server named by DISPLAY (Xvfb
// under scripts/bench.sh). The window is the program's own Ortix, with Qt's dialogs and message
// boxes, started with Form_Load as main() does.
//
//   bench_window text       figure 3: a 10-million-symbol string put into Text1 and shown; the
//                           slowest of a series of scroll steps (keys, bar, wheel notches),
//                           each with its repaint
//   bench_window field [BYTES]
//                           figure 7: a program whose first line (the angle) is 200 MB loaded
//                           as LoadProg loads it and shown, the field clicked, keys typed at
//                           its end and its start, each with its repaint; memory against the
//                           line's own size
//   bench_window field-digits [BYTES]
//                           figure 7 with a line of digits, and digits typed: the angle is
//                           read from the whole number at every key
//   bench_window draw [SYMBOLS ROUNDS]
//                           figure 4: the window's drawing pass of a one-million-symbol plant,
//                           repaints included, against the renderer's pass of the same string;
//                           the renderer's pass recording the walk index, against it without
//                           (a later generation of the plant for more symbols than generation 12:
//                           draw 8768772 3 is the whole of generation 13)
//   bench_window copy [BYTES]
//                           figure 13: Ctrl+C in Text1 holding 1 GB, then another program
//                           (xclip) pasting it: the copy's time, the longest the window did not
//                           answer during the paste, and the peak memory, against the same text
//                           put on the clipboard as a string
//   bench_window keys       figure 8: key presses to their handler during a long pass, flat out
//                           and at the "Normale" pace
//   bench_window pace       figure 10: passes of 100, 10,000 and 1,000,000 symbols at the
//                           "Normale" pace: wall time and the distinct frames painted; the
//                           8.8-million-symbol plant at "Normale" against full speed
//   bench_window end        figure 9: End during a ten-million-symbol pass to the exit
//   bench_window latency    figure 5a: Run chosen on a window holding generation 10 of a plant
//                           to the first symbol of generation 11 (974304 symbols) drawn and
//                           the canvas view painting it; each trial in a fresh process
#include "app/ortix.h"
#include "bench/figures.h"
#include "generation/headlesswindow.h"
#include "generation/walkindex.h"
#include "platform/qtcommondialog.h"
#include "platform/qtmessageboxes.h"

#include <QApplication>
#include <QClipboard>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <time.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>

using namespace ortix;
using namespace ortix::bench;

namespace {

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Generation k of the plant A -> F[+A]F[-A]+A, as Run grows it from the start string.
QByteArray plant(int k) {
    QByteArray s("A");
    for (int g = 0; g < k; ++g) s.replace('A', QByteArrayView("F[+A]F[-A]+A"));
    return s;
}

struct Program {
    QtCommonDialog dialog;
    QtMessageBoxes messages;
    Ortix window{dialog, messages};

    explicit Program(Speed speed = Speed::Full) {
        window.setSpeed(speed);
        dialog.setParentWidget(&window);
        messages.setParentWidget(&window);
        window.Form_Load();
        if (!QTest::qWaitForWindowExposed(&window, 10000)) {
            std::fprintf(stderr, "bench_window: the window was never exposed\n");
            std::exit(1);
        }
        QTest::qWait(50);
    }
    // The plant's parameters typed into Text2 to Text7.
    void plantFields() {
        const char* texts[] = {"25", "2", "A", "F[+A]F[-A]+A", "FF", "[-F]"};
        for (Field f : kFields) window.setField(f, texts[fieldIndex(f)]);
    }
};

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;
    double firstPaint = -1;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            if (paints == 0) firstPaint = nowMs();
            ++paints;
        }
        return false;
    }
};

int text() {
    Program p;
    StringField* field = p.window.Text1;
    const QByteArray unit("F+F-F-F+F[+F]");
    QByteArray s;
    s.reserve(10'000'000 + unit.size());
    while (s.size() < 10'000'000) s += unit;
    s.truncate(10'000'000);
    QByteArray t = s;
    t[0] = 'G';  // a second text, so that every set really changes what is shown

    std::vector<double> sets;
    for (int round = 0; round < 6; ++round) {
        const QByteArray& text = round % 2 ? t : s;
        const double t0 = nowMs();
        p.window.setText1(text);
        field->viewport()->repaint();
        sets.push_back(nowMs() - t0);
        QTest::qWait(20);
    }
    const double worstSet = *std::max_element(sets.begin(), sets.end());
    printFigure(3, "Text1 set to 10000000 symbols and painted, slowest of 6", ms(worstSet), "30 ms",
                worstSet / 30.0, 1.0);

    // Scroll steps: arrow keys, page keys, scroll bar steps and drags to any place, End, Home.
    std::vector<double> steps;
    double worstStep = 0;
    const char* worstKind = "";
    auto step = [&](const char* kind, const std::function<void()>& action) {
        const double t0 = nowMs();
        action();
        field->viewport()->repaint();
        steps.push_back(nowMs() - t0);
        if (steps.back() > worstStep) {
            worstStep = steps.back();
            worstKind = kind;
        }
    };
    QScrollBar* bar = field->verticalScrollBar();
    std::mt19937 rng(7);
    auto key = [&](Qt::Key k) { return [=] { QTest::keyClick(field, k); }; };
    // One notch of the wheel over the text, away from oneself (up) or towards oneself (down).
    auto wheel = [&](int notch) {
        return [=] {
            const QPointF at(field->viewport()->width() / 2.0, field->viewport()->height() / 2.0);
            QWheelEvent e(at, field->viewport()->mapToGlobal(at), QPoint(), QPoint(0, notch),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(field->viewport(), &e);
        };
    };
    for (int i = 0; i < 40; ++i) step("Down", key(Qt::Key_Down));
    for (int i = 0; i < 40; ++i) step("PageDown", key(Qt::Key_PageDown));
    for (int i = 0; i < 40; ++i) step("wheel down", wheel(-120));
    for (int i = 0; i < 40; ++i)
        step("bar step", [&] { bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); });
    for (int i = 0; i < 40; ++i)
        step("bar drag",
             [&] { bar->setValue(int(rng() % unsigned(std::max(1, bar->maximum())))); });
    step("End", key(Qt::Key_End));
    for (int i = 0; i < 40; ++i) step("Up", key(Qt::Key_Up));
    for (int i = 0; i < 40; ++i) step("PageUp", key(Qt::Key_PageUp));
    for (int i = 0; i < 40; ++i) step("wheel up", wheel(120));
    for (int i = 0; i < 40; ++i)
        step("bar page", [&] { bar->triggerAction(QAbstractSlider::SliderPageStepSub); });
    step("Home", key(Qt::Key_Home));
    for (int i = 0; i < 40; ++i)
        step("bar drag, then wheel", [&] {
            bar->setValue(int(rng() % unsigned(std::max(1, bar->maximum()))));
            wheel(i % 2 ? 120 : -120)();
        });
    printFigure(3,
                "Text1 scrolled through 10000000 symbols, slowest of " +
                    std::to_string(steps.size()) + " steps with their repaints (" + worstKind +
                    "; median " + ms(median(steps)) + ")",
                ms(worstStep), "one frame, 16 ms", worstStep / 16.0, 1.0);
    return 0;
}

// Peak resident memory is measured from here on (Linux resets VmHWM on "5" in clear_refs).
void resetPeakMemory() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

// A program file whose angle line is `bytes` long: digits, or a string of symbols.
bool writeLongProgram(const QString& path, qsizetype bytes, bool digits) {
    QByteArray line;
    line.reserve(bytes);
    const QByteArray unit(digits ? "3141592653" : "F+F-F[+F]");
    while (line.size() < bytes) line += unit;
    line.truncate(bytes);
    line += "\n\r10\n\rF\n\rF+F-F\n\r\n\r[-F]\r\n";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(line) != line.size()) {
        std::fprintf(stderr, "bench_window: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// Times actions on a field, each with the field's repaint, and keeps the slowest.
class FieldSteps {
public:
    explicit FieldSteps(LineField* field) : m_field(field) {}
    void step(const char* kind, const std::function<void()>& action) {
        const double s0 = nowMs();
        action();
        m_field->repaint();
        m_steps.push_back(nowMs() - s0);
        if (m_steps.back() > m_worst) {
            m_worst = m_steps.back();
            m_worstKind = kind;
        }
    }
    void key(const char* kind, Qt::Key k, Qt::KeyboardModifiers m = {}) {
        step(kind, [&] { QTest::keyClick(m_field, k, m); });
    }
    void character(const char* kind, char c) {
        step(kind, [&] { QTest::keyClick(m_field, c); });
    }
    double worst() const { return m_worst; }
    // How many, the slowest's kind and the median, for a figure's text.
    std::string summary() const {
        return std::to_string(m_steps.size()) + " (" + m_worstKind + "; median " +
               ms(median(m_steps)) + ")";
    }

private:
    LineField* m_field;
    std::vector<double> m_steps;
    double m_worst = 0;
    const char* m_worstKind = "";
};

// LoadProg of the long program without its dialog: the file into Text1, then split into the
// fields; its time and memory. False when the field did not get the whole line.
bool loadLongLine(Program& p, const QString& path, qsizetype bytes, bool digits) {
    LineField* field = p.window.Text2;
    const double rss0 = statusBytes("VmRSS");
    resetPeakMemory();
    const double base = statusBytes("VmHWM");
    const double t0 = nowMs();
    const double c0 = threadCpuMs();
    p.window.module1().LoadTextFile(path);
    p.window.programFiles().Caricaorx();
    field->repaint();
    p.window.Text1->viewport()->repaint();
    const double load = nowMs() - t0;
    const double loadCpu = threadCpuMs() - c0;
    const double peak = statusBytes("VmHWM") - base;
    const double held = statusBytes("VmRSS") - rss0;
    if (field->text().size() != bytes) {
        std::printf("[7] long parameter line: the field holds %lld bytes, not %lld  NOT HELD\n",
                    static_cast<long long>(field->text().size()), static_cast<long long>(bytes));
        return false;
    }
    // Text1 shows the whole program, so the window holds the line twice: once in Text1 and
    // once in the field.
    const std::string kind = digits ? " angle line of digits" : " angle line";
    printFigure(7,
                "LoadProg of a " + mb(double(bytes)) + kind + ", loaded and shown (CPU " +
                    ms(loadCpu) + ")",
                ms(load), "3000 ms", load / 3000.0, 1.0);
    printFigure(7,
                "peak memory of the load (held after it " + mb(held) +
                    ") against the line twice, Text1's program and the field",
                mb(peak), mb(2.0 * double(bytes)), peak / (2.0 * double(bytes)), 1.05);
    return true;
}

// Clicks, keys and repaints at both ends of the long field.
void timeKeys(LineField* field, qsizetype bytes, bool digits) {
    FieldSteps steps(field);
    steps.step("click", [&] {
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(40, field->height() / 2));
    });
    steps.key("End", Qt::Key_End);
    for (int i = 0; i < 20; ++i) steps.character("key at the end", digits ? '5' : 'x');
    for (int i = 0; i < 5; ++i) steps.key("Backspace at the end", Qt::Key_Backspace);
    steps.key("Home", Qt::Key_Home);
    for (int i = 0; i < 20; ++i) steps.character("key at the start", digits ? '1' : 'y');
    for (int i = 0; i < 5; ++i) steps.key("Delete at the start", Qt::Key_Delete);
    for (int i = 0; i < 10; ++i) steps.key("Right", Qt::Key_Right);
    for (int i = 0; i < 10; ++i) steps.step("repaint", [] {});
    printFigure(7,
                "keys and repaints on the " + mb(double(bytes)) +
                    (digits ? " field of digits" : " field") + ", slowest of " + steps.summary(),
                ms(steps.worst()), "one frame, 16 ms", steps.worst() / 16.0, 1.0);
}

// The line is one word of digits: word moves cross all of it. Nothing is typed, so only the
// field's own work is timed.
void timeWordMoves(LineField* field) {
    std::vector<double> moves;
    bool crossed = true;
    QTest::keyClick(field, Qt::Key_Home);
    for (int i = 0; i < 5; ++i) {
        for (const Qt::Key k : {Qt::Key_Right, Qt::Key_Left}) {
            const double s0 = nowMs();
            QTest::keyClick(field, k, Qt::ControlModifier);
            field->repaint();
            moves.push_back(nowMs() - s0);
            crossed = crossed &&
                      field->cursorPosition() == (k == Qt::Key_Right ? field->text().size() : 0);
        }
    }
    const double slowest = *std::max_element(moves.begin(), moves.end());
    printFigure(7,
                "Ctrl+Right and Ctrl+Left across the " + mb(double(field->text().size())) +
                    " word of digits with their repaints, slowest of 10 (median " +
                    ms(median(moves)) + ")" + (crossed ? "" : " (a move stopped short)"),
                ms(slowest), "one frame, 16 ms", crossed ? slowest / 16.0 : 1e9, 1.0);
}

// The same keys with the undo history in place: undo and redo of the typing, word moves and
// deletes near the start, a short paste and its undo, then the whole line selected, typed
// over, and brought back by undo (its bytes move into the undo step and back).
void timeKeysWithUndo(LineField* field, qsizetype bytes) {
    FieldSteps steps(field);
    QGuiApplication::clipboard()->setText(QStringLiteral("F+F"));
    for (int i = 0; i < 3; ++i) {
        steps.key("Ctrl+Z", Qt::Key_Z, Qt::ControlModifier);
        steps.key("Ctrl+Shift+Z", Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    }
    steps.key("Home", Qt::Key_Home);
    for (int i = 0; i < 5; ++i) steps.character("key at the start", 'y');
    steps.key("Ctrl+Right", Qt::Key_Right, Qt::ControlModifier);
    steps.key("Ctrl+Delete", Qt::Key_Delete, Qt::ControlModifier);
    steps.key("Ctrl+Right", Qt::Key_Right, Qt::ControlModifier);
    steps.key("Ctrl+Left", Qt::Key_Left, Qt::ControlModifier);
    steps.key("Ctrl+Backspace", Qt::Key_Backspace, Qt::ControlModifier);
    steps.key("Ctrl+V", Qt::Key_V, Qt::ControlModifier);
    steps.key("Ctrl+Z", Qt::Key_Z, Qt::ControlModifier);
    steps.key("Ctrl+Z", Qt::Key_Z, Qt::ControlModifier);
    steps.key("Shift+Right", Qt::Key_Right, Qt::ShiftModifier);
    const qsizetype whole = field->text().size();
    steps.key("Ctrl+A", Qt::Key_A, Qt::ControlModifier);
    steps.character("key over the whole line", 'z');
    steps.key("Ctrl+Z", Qt::Key_Z, Qt::ControlModifier);
    steps.key("Ctrl+Shift+Z", Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    steps.key("Ctrl+Z", Qt::Key_Z, Qt::ControlModifier);
    steps.key("End", Qt::Key_End);
    for (int i = 0; i < 5; ++i) steps.character("key at the end", 'x');
    const bool restored = field->text().size() == whole + 5;
    printFigure(7,
                "keys with undo in place on the " + mb(double(bytes)) + " field, slowest of " +
                    steps.summary() + (restored ? "" : " (the line was not restored)"),
                ms(steps.worst()), "one frame, 16 ms", restored ? steps.worst() / 16.0 : 1e9, 1.0);
}

// digits: the line is digits, every key typed is a digit, so that the angle is read anew from
// the whole number at every key.
int field(qsizetype bytes, bool digits) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lunga.orx"));
    if (!writeLongProgram(path, bytes, digits)) return 1;
    Program p;
    if (!loadLongLine(p, path, bytes, digits)) return 0;
    timeKeys(p.window.Text2, bytes, digits);
    if (digits) timeWordMoves(p.window.Text2);
    timeKeysWithUndo(p.window.Text2, bytes);
    return 0;
}

// Steps every pass to its end at once, as ortix-render's pump does.
class DrainingPump final : public Pump {
public:
    void schedule(Job& job) override {
        while (job.pending()) job.step(1024);
    }
    void forget(Job&) override {}
};

// The same drawing core without a window, as ortix-render runs it; with `indexed`, its passes
// recorded by a walk index as the window's are.
struct Headless {
    Canvas canvas{QSize(641, 473)};
    Sprite sprite;
    DrainingPump pump;
    SeededRandomSource random{1};
    HeadlessWindow window;
    LSystem lsystem{canvas, sprite, pump, random, window};
    WalkIndex index;
    explicit Headless(bool indexed = false) {
        window.lsystem = &lsystem;
        lsystem.Form_Load();
        const char* texts[] = {"25", "2", "A", "F[+A]F[-A]+A", "FF", "[-F]"};
        for (Field f : kFields) window.setField(f, texts[fieldIndex(f)]);
        if (!indexed) return;
        canvas.setSecondObserver(&index);
        lsystem.setWalkIndex(&index);
    }
    ~Headless() { canvas.setSecondObserver(nullptr); }
    // A pass of `s` from home on a cleared canvas, timed to its image finished.
    double pass(const QByteArray& s) {
        lsystem.stack.StackTop = TurtleStack::kEmpty;
        canvas.clear();
        lsystem.turtle.HomeTurtle();
        lsystem.CurrentString = s;
        const double t0 = nowMs();
        lsystem.drawingPass();
        (void)canvas.image();
        return nowMs() - t0;
    }
};

// The spread of a series of ratios: "least to most, median m".
std::string spread(const std::vector<double>& v) {
    return fmt("%.2f", minimum(v)) + " to " + fmt("%.2f", *std::max_element(v.begin(), v.end())) +
           ", median " + fmt("%.2f", median(v));
}

// Runs the application's events until no pass is under way.
void finishPasses(Ortix& window) {
    while (window.lsystem().passUnderWay())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// The window's pass, stepped by its event loop with the canvas view repainting as it goes and
// once more at the end, against the renderer's pass of the same string on the same canvas.
// Each side takes the best of `rounds` passes from home on a cleared canvas. Beside them, the
// renderer's pass recording a walk index as the window's does: the index's own cost, each
// round's pair of renderer passes taken one after the other.
int draw(qsizetype symbols, int rounds) {
    Program p;
    p.plantFields();
    LSystem& core = p.window.lsystem();
    QByteArray s = plant(12);
    for (int g = 13; s.size() < symbols; ++g) s = plant(g);
    s.truncate(symbols);
    PaintCounter counter;
    p.window.Pict->installEventFilter(&counter);
    Headless headless, indexed(true);

    std::vector<double> windowTimes, rendererTimes, indexedTimes, ratios, indexRatios;
    int paints = 0;
    for (int round = 0; round < rounds; ++round) {
        core.stack.StackTop = TurtleStack::kEmpty;
        p.window.canvas().clear();
        core.turtle.HomeTurtle();
        core.CurrentString = s;
        finishPasses(p.window);
        QTest::qWait(30);
        const int before = counter.paints;
        double t0 = nowMs();
        core.drawingPass();
        finishPasses(p.window);
        p.window.Pict->repaint();
        windowTimes.push_back(nowMs() - t0);
        if (windowTimes.back() == minimum(windowTimes)) paints = counter.paints - before;

        rendererTimes.push_back(headless.pass(s));
        indexedTimes.push_back(indexed.pass(s));
        ratios.push_back(windowTimes.back() / rendererTimes.back());
        indexRatios.push_back(indexedTimes.back() / rendererTimes.back());
    }
    const double window = minimum(windowTimes), renderer = minimum(rendererTimes);
    printFigure(4,
                "drawing pass, " + std::to_string(s.size()) +
                    " symbols (plant, angle 25, base 2), real window with its repaints (" +
                    std::to_string(paints) + ") against the renderer's pass, best of " +
                    std::to_string(rounds) + " rounds (window median " + ms(median(windowTimes)) +
                    ", renderer median " + ms(median(rendererTimes)) + "; each round's ratio " +
                    spread(ratios) + ")",
                "window " + ms(window), "renderer " + ms(renderer), window / renderer, 1.2);
    std::printf(
        "    the walk index's own cost: the renderer's pass recording it, best %s "
        "(median %s) against %s without, %.2f; each round's ratio %s\n",
        ms(minimum(indexedTimes)).c_str(), ms(median(indexedTimes)).c_str(), ms(renderer).c_str(),
        minimum(indexedTimes) / renderer, spread(indexRatios).c_str());
    std::fflush(stdout);
    return 0;
}

// Key presses posted to Text1 every 7 ms while a pass of the ten-million-symbol plant runs;
// each is timed from its posting to its handler.
// Flat out the pass has ten million symbols; at the Normale pace one million, which the pace
// spreads over two seconds, so the pass is paced and not merely set to be.
int keyLatency(Speed speed) {
    Program p(speed);
    p.plantFields();
    LSystem& core = p.window.lsystem();
    core.CurrentString = plant(14);
    core.CurrentString.truncate(speed == Speed::Full ? 10'000'000 : 1'000'000);
    constexpr int kPresses = 50;
    std::vector<double> posted, handled;
    class KeyTimer : public QObject {
    public:
        std::vector<double>* handled = nullptr;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::KeyPress) handled->push_back(nowMs());
            return false;
        }
    } timer;
    timer.handled = &handled;
    p.window.Text1->installEventFilter(&timer);
    core.drawingPass();
    QTimer post;
    QObject::connect(&post, &QTimer::timeout, &p.window, [&] {
        if (posted.size() == std::size_t(kPresses)) return;
        posted.push_back(nowMs());
        QCoreApplication::postEvent(p.window.Text1,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
    });
    post.start(7);
    while (handled.size() < std::size_t(kPresses) && core.passUnderWay())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    const bool during = core.passUnderWay();
    std::vector<double> latency;
    for (std::size_t i = 0; i < handled.size() && i < posted.size(); ++i)
        latency.push_back(handled[i] - posted[i]);
    const double worst = latency.empty() ? 1e9 : *std::max_element(latency.begin(), latency.end());
    printFigure(8,
                "key press posted to Text1 to its handler during a pass of " +
                    std::to_string(core.CurrentString.size()) + " symbols" +
                    (speed == Speed::Full ? " flat out" : " at the Normale pace") +
                    ", slowest of " + std::to_string(latency.size()) +
                    (during ? "" : " (the pass ended first)") + " (median " + ms(median(latency)) +
                    ")",
                ms(worst), "one frame, 16 ms", worst / 16.0, 1.0);
    return 0;
}

// Counts the canvas view's paints that show a picture different from the one before: a frame
// differs from the one before in the drawing or in the arrow.
class DistinctFrames : public QObject {
public:
    DistinctFrames(Canvas& canvas, const Sprite& sprite) : m_canvas(canvas), m_sprite(sprite) {}
    int distinct = 0;
    void reset() {
        m_last = m_canvas.image().copy();
        m_lastArrow = arrow();
        distinct = 0;
    }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::Paint) return false;
        const bool drawing = m_canvas.image() != m_last;
        if (drawing || arrow() != m_lastArrow) ++distinct;
        if (drawing) m_last = m_canvas.image().copy();
        m_lastArrow = arrow();
        return false;
    }

private:
    std::array<float, 20> arrow() const {
        std::array<float, 20> a{};
        for (std::size_t i = 0; i < 5; ++i) {
            const SpriteSegment& s = m_sprite.segments[i];
            a[4 * i] = s.X1, a[4 * i + 1] = s.Y1, a[4 * i + 2] = s.X2, a[4 * i + 3] = s.Y2;
        }
        return a;
    }

    Canvas& m_canvas;
    const Sprite& m_sprite;
    QImage m_last;
    std::array<float, 20> m_lastArrow{};
};

// A pass of the first `symbols` of `whole` at `speed` from a clear canvas, timed from its start
// to its end; the distinct frames it showed go to `distinct` when given.
double timePass(Program& p, DistinctFrames& frames, const QByteArray& whole, qsizetype symbols,
                Speed speed, int* distinct) {
    LSystem& core = p.window.lsystem();
    p.window.setSpeed(speed);
    core.stack.StackTop = TurtleStack::kEmpty;
    p.window.canvas().clear();
    core.turtle.HomeTurtle();
    core.CurrentString = whole.left(symbols);
    finishPasses(p.window);
    QTest::qWait(50);
    frames.reset();
    const double t0 = nowMs();
    core.drawingPass();
    finishPasses(p.window);
    const double took = nowMs() - t0;
    QTest::qWait(50);  // the last frame is painted
    if (distinct) *distinct = frames.distinct;
    return took;
}

// The figure of three Normale passes of `symbols`: one symbol a frame for a short pass, two
// seconds and at least 100 distinct frames for a long one.
void printPaceFigure(qsizetype symbols, const std::vector<double>& times,
                     const std::vector<double>& counts, double rate) {
    const double worstCount = minimum(counts);
    const double slowest = *std::max_element(times.begin(), times.end());
    const double fastest = minimum(times);
    if (symbols <= 120) {
        // One symbol a frame: as long as the symbols take frames.
        const double expected = 1000.0 * double(symbols) / (rate >= 20 ? rate : 60.0);
        const double off = std::max(std::abs(slowest - expected), std::abs(fastest - expected));
        printFigure(10,
                    "Normale, " + std::to_string(symbols) + " symbols: " + ms(fastest) + " to " +
                        ms(slowest) + " over 3 passes, at least " + fmt("%.0f", worstCount) +
                        " distinct frames; off one symbol a frame by",
                    ms(off), "10% of " + ms(expected), off / (0.1 * expected), 1.0);
    } else {
        const double off = std::max(std::abs(slowest - 2000.0), std::abs(fastest - 2000.0));
        printFigure(10,
                    "Normale, " + std::to_string(symbols) + " symbols: " + ms(fastest) + " to " +
                        ms(slowest) + " over 3 passes, at least " + fmt("%.0f", worstCount) +
                        " distinct frames (at least 100 wanted: the ratio is the larger of "
                        "100 / frames and the one below); off two seconds by",
                    ms(off), "10% of 2 s", std::max(off / 200.0, 100.0 / std::max(worstCount, 1.0)),
                    1.0);
    }
}

// Passes at the "Normale" pace: each is timed from its start to its end, and the canvas view's
// paints that show a picture different from the one before are counted.
int pace() {
    Program p(Speed::Normal);
    p.plantFields();
    const QByteArray whole = plant(13);
    DistinctFrames frames(p.window.canvas(), p.window.sprite());
    p.window.Pict->installEventFilter(&frames);
    const double rate = p.window.screen() ? p.window.screen()->refreshRate() : 0;
    std::printf("    the screen reports %.1f frames a second\n", rate);

    for (qsizetype symbols : {qsizetype(100), qsizetype(10'000), qsizetype(1'000'000)}) {
        std::vector<double> times;
        std::vector<double> counts;
        for (int round = 0; round < 3; ++round) {
            int distinct = 0;
            times.push_back(timePass(p, frames, whole, symbols, Speed::Normal, &distinct));
            counts.push_back(distinct);
        }
        printPaceFigure(symbols, times, counts, rate);
    }
    std::vector<double> normal, full;
    for (int round = 0; round < 3; ++round) {
        normal.push_back(timePass(p, frames, whole, whole.size(), Speed::Normal, nullptr));
        full.push_back(timePass(p, frames, whole, whole.size(), Speed::Full, nullptr));
    }
    std::printf(
        "    Normale, the plant's %lld symbols: %s to %s against full speed %s to %s "
        "(ratio of the medians %.2f; a pass that full speed cannot draw in 2 s runs at "
        "full speed)\n",
        static_cast<long long>(whole.size()), ms(minimum(normal)).c_str(),
        ms(*std::max_element(normal.begin(), normal.end())).c_str(), ms(minimum(full)).c_str(),
        ms(*std::max_element(full.begin(), full.end())).c_str(), median(normal) / median(full));
    return 0;
}

// A fresh process draws a ten-million-symbol pass; 300 ms into it End is chosen. It prints
// the steady clock at that moment; the parent reads the clock when the process has exited.
int endTrial() {
    Program p;
    p.plantFields();
    LSystem& core = p.window.lsystem();
    core.CurrentString = plant(14);
    core.CurrentString.truncate(10'000'000);
    core.drawingPass();
    QTimer::singleShot(300, &p.window, [&] {
        std::printf("%.3f %lld\n", nowMs(), static_cast<long long>(core.passUnderWay() ? 1 : 0));
        std::fflush(stdout);
        p.window.End->trigger();
    });
    return QApplication::exec();
}

int endToExit(const char* self) {
    std::vector<double> times;
    bool allDuring = true;
    for (int trial = 0; trial < 5; ++trial) {
        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QString::fromLocal8Bit(self), {QStringLiteral("end-trial")});
        QByteArray out;
        while (!out.contains('\n') && child.state() != QProcess::NotRunning) {
            child.waitForReadyRead(10);
            out += child.readAllStandardOutput();
        }
        child.waitForFinished(60000);
        const double exited = nowMs();
        const QList<QByteArray> parts = out.trimmed().split(' ');
        if (parts.size() != 2 || child.exitCode() != 0) {
            std::printf("[9] End to exit: trial %d gave no figure (status %d)  NOT HELD\n", trial,
                        child.exitCode());
            return 0;
        }
        allDuring = allDuring && parts[1].toInt() > 0;
        times.push_back(exited - parts[0].toDouble());
    }
    const double worst = *std::max_element(times.begin(), times.end());
    printFigure(9,
                std::string("End chosen during a pass of 10000000 symbols to the process's exit "
                            "with status 0, slowest of 5") +
                    (allDuring ? "" : " (some pass had ended)") + " (median " + ms(median(times)) +
                    ")",
                ms(worst), "100 ms", worst / 100.0, 1.0);
    return 0;
}

// Records when the first line reaches the canvas.
class FirstLine : public CanvasObserver {
public:
    double at = -1;
    void lineDrawn(const Canvas&, float, float, float, float, const QColor&) override {
        if (at < 0) at = nowMs();
    }
    void circleDrawn(const Canvas&, float, float, float, const QColor&, float) override {}
};

// Records when a widget first receives a paint event after the first line was drawn.
class PaintAfter : public QObject {
public:
    explicit PaintAfter(const FirstLine& first) : m_first(first) {}
    double at = -1;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && at < 0 && m_first.at >= 0) at = nowMs();
        return false;
    }

private:
    const FirstLine& m_first;
};

int latencyTrial() {
    Program p;
    p.plantFields();
    p.window.lsystem().CurrentString = plant(10);
    FirstLine first;
    p.window.canvas().setObserver(&first);
    PaintAfter shown(first);
    p.window.Pict->installEventFilter(&shown);
    double chosen = 0;
    QTimer::singleShot(0, &p.window, [&] {
        chosen = nowMs();
        p.window.Run->trigger();
    });
    // Ends the process in the first yield after the canvas view has painted the line and handed
    // it to the X server.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &p.window, [&] {
        if (shown.at < 0) return;
        const double painted = nowMs();
        std::printf("%.3f %.3f %lld\n", first.at - chosen, painted - chosen,
                    static_cast<long long>(p.window.lsystem().CurrentString.size()));
        std::fflush(stdout);
        std::_Exit(0);
    });
    poll.start(0);
    return QApplication::exec();
}

int latency(const char* self) {
    std::vector<double> drawn, shown;
    long long symbols = 0;
    for (int trial = 0; trial < 5; ++trial) {
        QProcess child;
        child.start(QString::fromLocal8Bit(self), {QStringLiteral("latency-trial")});
        if (!child.waitForFinished(60000)) {
            child.kill();
            child.waitForFinished();
        }
        const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
        if (parts.size() != 3) {
            std::printf("[5] Run latency: trial %d gave no figure  NOT HELD\n", trial);
            return 0;
        }
        drawn.push_back(parts[0].toDouble());
        shown.push_back(parts[1].toDouble());
        symbols = parts[2].toLongLong();
    }
    const double worst = *std::max_element(shown.begin(), shown.end());
    printFigure(5,
                "Run chosen to the first symbol drawn and painted on the canvas view, Run to " +
                    std::to_string(symbols) + " symbols, slowest of 5 (drawn in " +
                    ms(median(drawn)) + ", median)",
                ms(worst), "50 ms", worst / 50.0, 1.0);
    return 0;
}

// What one way of putting Text1 on the clipboard costs: the copy itself, then another program
// (xclip) pasting it, with the longest time the window's event loop did not answer meanwhile.
struct CopyCost {
    double copyMs = 0, pasteMs = 0, longestGapMs = 0, peakBytes = 0;
    bool pasted = false;
};

CopyCost copyAndPaste(const std::function<void()>& copy, qsizetype expectedBytes) {
    CopyCost cost;
    resetPeakMemory();
    const double base = statusBytes("VmHWM");
    double t0 = nowMs();
    copy();
    cost.copyMs = nowMs() - t0;

    QProcess paster;
    QFile output(QDir::temp().filePath(QStringLiteral("ortix-bench-paste")));
    paster.setStandardOutputFile(output.fileName());
    double last = nowMs();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
        const double now = nowMs();
        cost.longestGapMs = std::max(cost.longestGapMs, now - last);
        last = now;
    });
    tick.start(1);
    t0 = nowMs();
    paster.start(QStringLiteral("xclip"),
                 {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o"),
                  QStringLiteral("-t"), QStringLiteral("UTF8_STRING")});
    QEventLoop loop;
    QObject::connect(&paster, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&paster, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    last = nowMs();
    loop.exec();
    cost.pasteMs = nowMs() - t0;
    tick.stop();
    cost.peakBytes = statusBytes("VmHWM") - base;
    cost.pasted = paster.exitCode() == 0 && QFileInfo(output.fileName()).size() == expectedBytes;
    output.remove();
    return cost;
}

// Figure 10: Ctrl+C in Text1 holding `bytes` of ASCII symbols, against putting the same text on
// the clipboard as a string, as earlier versions did.
int copyText1(qsizetype bytes) {
    Program p;
    QByteArray text;
    text.reserve(bytes);
    const QByteArray unit("F+F-F[+F]");
    while (text.size() < bytes) text += unit;
    text.truncate(bytes);
    p.window.setText1(text);
    p.window.Text1->setFocus();
    // The same measure on the idle window, for the machine's own delays.
    double idleGap = 0, last = nowMs();
    {
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
            idleGap = std::max(idleGap, nowMs() - last);
            last = nowMs();
        });
        tick.start(1);
        QTest::qWait(2000);
    }
    const CopyCost now = copyAndPaste(
        [&] { QTest::keyClick(p.window.Text1, Qt::Key_C, Qt::ControlModifier); }, bytes);
    QApplication::clipboard()->clear();
    QTest::qWait(50);
    const CopyCost before =
        copyAndPaste([&] { QApplication::clipboard()->setText(QString::fromLatin1(text)); }, bytes);
    if (!now.pasted || !before.pasted) {
        std::printf("[13] Text1 of %s: another program could not paste it  NOT HELD\n",
                    mb(double(bytes)).c_str());
        return 0;
    }
    printFigure(13,
                "Ctrl+C in Text1 holding " + mb(double(bytes)) +
                    " (as a string: " + ms(before.copyMs) + ")",
                ms(now.copyMs), "one frame, 16 ms", now.copyMs / 16.0, 1.0);
    printFigure(13,
                "longest the window did not answer while another program pasted it (paste " +
                    ms(now.pasteMs) + "; as a string: " + ms(before.longestGapMs) + ", paste " +
                    ms(before.pasteMs) + "; idle: " + ms(idleGap) + ")",
                ms(now.longestGapMs), "100 ms", now.longestGapMs / 100.0, 1.0);
    printFigure(13,
                "peak memory of the copy and the paste against Text1 (as a string: " +
                    mb(before.peakBytes) + ")",
                mb(now.peakBytes), mb(double(bytes)), now.peakBytes / double(bytes), 0.05);
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const char* mode = argc >= 2 ? argv[1] : "";
    if (std::strcmp(mode, "text") == 0) return text();
    if (std::strcmp(mode, "draw") == 0)
        return argc == 4 ? draw(std::atoll(argv[2]), std::atoi(argv[3])) : draw(1'000'000, 7);
    if (std::strcmp(mode, "latency") == 0) return latency(argv[0]);
    if (std::strcmp(mode, "field") == 0)
        return field(argc == 3 ? std::atoll(argv[2]) : 200LL * 1024 * 1024, false);
    if (std::strcmp(mode, "field-digits") == 0)
        return field(argc == 3 ? std::atoll(argv[2]) : 200LL * 1024 * 1024, true);
    if (std::strcmp(mode, "copy") == 0)
        return copyText1(argc == 3 ? std::atoll(argv[2]) : 1024LL * 1024 * 1024);
    if (std::strcmp(mode, "latency-trial") == 0) return latencyTrial();
    if (std::strcmp(mode, "keys") == 0)
        return std::max(keyLatency(Speed::Full), keyLatency(Speed::Normal));
    if (std::strcmp(mode, "pace") == 0) return pace();
    if (std::strcmp(mode, "end") == 0) return endToExit(argv[0]);
    if (std::strcmp(mode, "end-trial") == 0) return endTrial();
    std::fprintf(stderr,
                 "usage: bench_window text | draw | latency | field | field-digits | copy | keys | "
                 "pace | end\n");
    return 2;
}
