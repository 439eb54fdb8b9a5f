// Figures of the real window, built in this process on the X server named by DISPLAY (Xvfb
// under scripts/bench.sh). The window is the program's own Ortix, with Qt's dialogs and message
// boxes, started with Form_Load as main() does.
//
//   bench_window text       figure 3: a 10-million-symbol string put into Text1 and shown; the
//                           slowest of a series of scroll steps, each with its repaint
//   bench_window draw [SYMBOLS ROUNDS]
//                           figure 4: the drawing pass of a one-million-symbol string against
//                           a bare loop of the same yields (focus to Text1, pending events)
//   bench_window latency    figure 5a: Run chosen on a window holding generation 10 of a plant
//                           to the first symbol of generation 11 (974304 symbols) drawn and
//                           the canvas view painting it; each trial in a fresh process
#include "app/ortix.h"
#include "bench/figures.h"
#include "platform/qtcommondialog.h"
#include "platform/qtmessageboxes.h"
#include "platform/qtpump.h"

#include <QApplication>
#include <QProcess>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

#include <time.h>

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

    Program() {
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
    for (int i = 0; i < 40; ++i) step("Down", key(Qt::Key_Down));
    for (int i = 0; i < 40; ++i) step("PageDown", key(Qt::Key_PageDown));
    for (int i = 0; i < 40; ++i)
        step("bar step", [&] { bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); });
    for (int i = 0; i < 40; ++i)
        step("bar drag",
             [&] { bar->setValue(int(rng() % unsigned(std::max(1, bar->maximum())))); });
    step("End", key(Qt::Key_End));
    for (int i = 0; i < 40; ++i) step("Up", key(Qt::Key_Up));
    for (int i = 0; i < 40; ++i) step("PageUp", key(Qt::Key_PageUp));
    for (int i = 0; i < 40; ++i)
        step("bar page", [&] { bar->triggerAction(QAbstractSlider::SliderPageStepSub); });
    step("Home", key(Qt::Key_Home));
    printFigure(3,
                "Text1 scrolled through 10000000 symbols, slowest of " +
                    std::to_string(steps.size()) + " steps with their repaints (" + worstKind +
                    "; median " + ms(median(steps)) + ")",
                ms(worstStep), "one frame, 16 ms", worstStep / 16.0, 1.0);
    return 0;
}

// The yields alone: Text1 gets the focus and pending events run, `n` times, through a pump
// of the window's own kind.
[[gnu::noinline]] void bareLoop(QtPump& pump, qsizetype n) {
    for (qsizetype i = 0; i < n; ++i) {
        pump.focusText1();
        pump.processEvents();
    }
}

// The string is drawn in pieces, each piece as one drawing pass that goes on from where the
// turtle stopped, and each pass is followed by a forced repaint of the canvas view, so that
// no repaint it asked for is left to what runs next; the bare loop over the same number of
// symbols runs just before it. Every piece is timed in each round, and the sums of the
// fastest times per piece are compared, which keeps bursts of load on the machine from
// deciding the figure.
int draw(qsizetype symbols, int rounds) {
    Program p;
    p.plantFields();
    LSystem& core = p.window.lsystem();
    QByteArray s = plant(12);
    s.truncate(symbols);
    const qsizetype n = s.size();
    constexpr int kPieces = 10;
    std::vector<QByteArray> pieces;
    for (int k = 0; k < kPieces; ++k)
        pieces.push_back(s.mid(n * k / kPieces, n * (k + 1) / kPieces - n * k / kPieces));

    QtPump bare;
    bare.setText1(p.window.Text1);
    PaintCounter counter;
    p.window.Pict->installEventFilter(&counter);

    std::vector<std::vector<double>> loops(kPieces), passes(kPieces), loopsCpu(kPieces),
        passesCpu(kPieces);
    double wholePass = 0;
    int wholePaints = 0;
    for (int round = 0; round < rounds; ++round) {
        core.stack.StackTop = TurtleStack::kEmpty;
        p.window.canvas().clear();
        core.turtle.HomeTurtle();
        QTest::qWait(30);
        double passTime = 0;
        int paints = 0;
        for (int k = 0; k < kPieces; ++k) {
            double t0 = nowMs(), c0 = threadCpuMs();
            bareLoop(bare, pieces[k].size());
            loops[k].push_back(nowMs() - t0);
            loopsCpu[k].push_back(threadCpuMs() - c0);

            core.CurrentString = pieces[k];
            t0 = nowMs();
            c0 = threadCpuMs();
            const int before = counter.paints;
            core.drawingPass();
            paints += counter.paints - before;
            p.window.Pict->repaint();
            passes[k].push_back(nowMs() - t0);
            passesCpu[k].push_back(threadCpuMs() - c0);
            passTime += passes[k].back();
            QTest::qWait(30);
        }
        if (round == 0 || passTime < wholePass) {
            wholePass = passTime;
            wholePaints = paints;
        }
    }
    double loop = 0, pass = 0, loopCpu = 0, passCpu = 0;
    for (int k = 0; k < kPieces; ++k) {
        loop += minimum(loops[k]);
        pass += minimum(passes[k]);
        loopCpu += minimum(loopsCpu[k]);
        passCpu += minimum(passesCpu[k]);
    }
    printFigure(4,
                "drawing pass, " + std::to_string(n) +
                    " symbols (plant, angle 25, base 2), real window, " + std::to_string(kPieces) +
                    " pieces, best of " + std::to_string(rounds) + " rounds; " +
                    std::to_string(wholePaints) + " repaints coalesced to frames (" +
                    fmt("%.0f", wholePaints * 1000.0 / wholePass) + " per second); CPU " +
                    ms(passCpu) + " / " + ms(loopCpu) + " = " + fmt("%.2f", passCpu / loopCpu),
                "pass " + ms(pass), "bare loop " + ms(loop), pass / loop, 1.3);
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

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const char* mode = argc >= 2 ? argv[1] : "";
    if (std::strcmp(mode, "text") == 0) return text();
    if (std::strcmp(mode, "draw") == 0)
        return argc == 4 ? draw(std::atoll(argv[2]), std::atoi(argv[3])) : draw(1'000'000, 7);
    if (std::strcmp(mode, "latency") == 0) return latency(argv[0]);
    if (std::strcmp(mode, "latency-trial") == 0) return latencyTrial();
    std::fprintf(stderr, "usage: bench_window text | draw | latency\n");
    return 2;
}
