// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Rewriting and its memory, on the drawing core without a window.
//
//   bench_rewriting time            figure 1 for both systems, in this process
//   bench_rewriting memory SYSTEM   figure 2 for one system (runstep or run); run it in a
//                                   fresh process, since the peak is the process's own
//
// A generation is timed as the program does it: run() or runStep() with the growth
// guard, the rewriting, StringCleaner for RunStep and Text1 set; the pump never steps the
// drawing pass, so nothing is drawn. The reference is one plain pass
// over the same old string that puts the rule's text in place of each occurrence of the one
// symbol that string holds to be rewritten and copies every other byte, into a buffer of the
// final size that it is given for free; both outputs are compared byte for byte. Each is
// timed five times, alternately, and the fastest times are compared.
#include "bench/figures.h"
#include "generation/lsystem.h"

#include <QCoreApplication>

#include <cstring>

using namespace ortix;
using namespace ortix::bench;

namespace {

class BenchWindow : public WindowSide {
public:
    QByteArray text1Text;
    QByteArray text1() const override { return text1Text; }
    void setText1(const QByteArray& text) override { text1Text = text; }
    QByteArray field(Field) const override { return {}; }
    void setField(Field, QByteArrayView) override {}
    void setCaption(const QString&) override {}
};

// Leaves every pass unstarted: only the rewriting is timed.
class StoppingPump : public Pump {
public:
    void schedule(Job&) override {}
    void forget(Job&) override {}
};

struct System {
    const char* key;
    const char* name;
    bool productions;  // RunStep rather than Run
    QByteArray axiom, rule1, rule2, rule3;
    int generations;   // the measured one is the last
    char symbol;       // what the plain pass replaces in the old string ...
    QByteArray image;  // ... and by what
};

const System kSystems[] = {
    {"runstep", "RunStep F=F+F-F-F+F", true, "F", "F=F+F-F-F+F", "", "", 11, 'F', "F+F-F-F+F"},
    {"run", "Run A -> F[+A]F[-A]+A", false, "A", "F[+A]F[-A]+A", "FF", "[-F]", 15, 'A',
     "F[+A]F[-A]+A"},
};

struct Core {
    Canvas canvas{QSize(641, 473)};
    Sprite sprite;
    StoppingPump pump;
    ClockRandomSource random;
    BenchWindow window;
    LSystem lsystem{canvas, sprite, pump, random, window};

    explicit Core(const System& s) {
        lsystem.Form_Load();
        lsystem.fieldChanged(Field::Axiom, s.axiom);
        lsystem.fieldChanged(Field::Rule1, s.rule1);
        lsystem.fieldChanged(Field::Rule2, s.rule2);
        lsystem.fieldChanged(Field::Rule3, s.rule3);
    }
    bool generation(const System& s) {
        return !(s.productions ? lsystem.runStep() : lsystem.run()).has_value();
    }
    // Grows the string to the generation before the measured one.
    bool grow(const System& s) {
        for (int g = 1; g < s.generations; ++g)
            if (!generation(s)) return false;
        return true;
    }
};

QByteArray plainPass(const QByteArray& s, char symbol, const QByteArray& image, qsizetype size) {
    QByteArray out(size, Qt::Uninitialized);
    char* o = out.data();
    const char* text = image.constData();
    const std::size_t len = std::size_t(image.size());
    for (const char c : s) {
        if (c == symbol) {
            std::memcpy(o, text, len);
            o += len;
        } else {
            *o++ = c;
        }
    }
    return out;
}

int timeRewriting() {
    constexpr int kRounds = 5;
    for (const System& s : kSystems) {
        Core core(s);
        if (!core.grow(s)) {
            std::printf("[1] %s: refused by the growth guard  NOT HELD\n", s.name);
            continue;
        }
        const QByteArray old = core.lsystem.CurrentString;
        const qsizetype size = old.size() + old.count(s.symbol) * (s.image.size() - 1);
        std::vector<double> plain, ours;
        bool same = true;
        for (int round = 0; round < kRounds; ++round) {
            double t = nowMs();
            QByteArray reference = plainPass(old, s.symbol, s.image, size);
            plain.push_back(nowMs() - t);

            core.lsystem.CurrentString = old;
            t = nowMs();
            const bool done = core.generation(s);
            ours.push_back(nowMs() - t);
            same = same && done && core.lsystem.CurrentString == reference;
            core.lsystem.CurrentString.clear();
            core.window.text1Text.clear();
        }
        const double ratio = minimum(ours) / minimum(plain);
        printFigure(1,
                    std::string("rewriting, ") + s.name + ", " + std::to_string(old.size()) +
                        " -> " + std::to_string(size) + " symbols" +
                        (same ? "" : " (OUTPUT DIFFERS)"),
                    "generation " + ms(minimum(ours)), "plain pass " + ms(minimum(plain)),
                    same ? ratio : 99.0, 1.25);
    }
    return 0;
}

int measureMemory(const char* key) {
    for (const System& s : kSystems) {
        if (std::strcmp(s.key, key) != 0) continue;
        Core core(s);
        if (!core.grow(s)) {
            std::printf("[2] %s: refused by the growth guard  NOT HELD\n", s.name);
            return 0;
        }
        const double old = double(core.lsystem.CurrentString.size());
        if (!core.generation(s)) {
            std::printf("[2] %s: refused by the growth guard  NOT HELD\n", s.name);
            return 0;
        }
        const double fresh = double(core.lsystem.CurrentString.size());
        const double peak = statusBytes("VmHWM");
        const double limit = old + fresh + 64.0 * 1024 * 1024;
        printFigure(2, std::string("peak memory of the process, ") + s.name, "VmHWM " + mb(peak),
                    "(old " + mb(old) + " + new " + mb(fresh) + " + 64 MB)", peak / limit, 1.0);
        return 0;
    }
    std::fprintf(stderr, "bench_rewriting: no system %s\n", key);
    return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "time") == 0) return timeRewriting();
    if (argc == 3 && std::strcmp(argv[1], "memory") == 0) return measureMemory(argv[2]);
    std::fprintf(stderr, "usage: bench_rewriting time | memory runstep|run\n");
    return 2;
}
