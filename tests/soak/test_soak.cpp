// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Commands fired at random from the pump between two symbols of a drawing pass, where the
// window's event loop runs them: Run, RunStep, Clear, New and edits of the six parameter
// fields, all from one seed so that a failure replays. The stack index is checked at every
// yield; in the sanitizer build every
// index into the stack's slots is range-checked, and any stray memory access stops the test.
// The limits of the drawing core are also driven here through the fields, as a user types.
#include "tests/support/corefixture.h"

#include <QtTest>

#include <array>
#include <limits>
#include <random>

using namespace ortix;
using ortix::test::Core;

namespace {

bool isStackTop(qint16 top) {
    return top >= TurtleStack::kEmpty && top <= TurtleStack::kFull && (top - 1) % 3 == 0;
}

// Texts for the angle and base fields: ordinary numbers and the ones at the limits.
const std::array<QByteArray, 13> kAngles = {"30",     "90", "25.7", "-45", "360", "1e300", "1e400",
                                            "-1e400", "-0", "abc",  "",    "7e",  "1e-300"};
const std::array<QByteArray, 12> kBases = {"10",   "5",     "30",    "0.5", "-20", "1e39",
                                           "3e38", "40000", "1e400", "-0",  "",    "12abc"};
// Axioms and rules that reach the limits at once; the rest are drawn at random.
const std::array<QByteArray, 8> kSpecials = {QByteArray(400, '[') + "FqQu",
                                             QByteArray(40, ']') + "F[",
                                             "F[+F]F[-F]Fq",
                                             "F=F[+F]F[-F]FQ",
                                             "X=F-[[X]+X]+F[+FX]-Xu",
                                             "A=[AB]g]]",
                                             "F\n\rF\n\n\r\r",
                                             "F="};

class Soak {
public:
    static constexpr qint64 kBudget = 5000;  // bytes a generation may take
    static constexpr int kMaxDepth = 3;      // commands fired from a command's own passes
    static constexpr unsigned kOneIn = 32;   // chance of a command at a yield

    int commands = 0;
    int nestedCommands = 0;
    long observations = 0;
    int badTops = 0;
    qint16 firstBadTop = 0;

    explicit Soak(std::uint32_t seed) : m_rng(seed) {
        m_core.lsystem.setMemoryBudget([] { return kBudget; });
        m_core.pump.onYield = [this](int) { atYield(); };
    }

    void run(int topLevelCommands) {
        for (int i = 0; i < topLevelCommands; ++i) {
            // Like a user who starts again when nothing is left to draw or the string has
            // outgrown the memory: a new axiom, then Clear.
            if (m_core.lsystem.CurrentString.isEmpty() || m_refused) {
                m_core.window.setField(Field::Axiom, randomText(false));
                m_core.lsystem.clear();
                m_refused = false;
            }
            fire();
            observe();
        }
    }

private:
    void observe() {
        ++observations;
        const qint16 top = m_core.lsystem.stack.StackTop;
        if (!isStackTop(top) && badTops++ == 0) firstBadTop = top;
    }

    void atYield() {
        observe();
        if (m_depth >= kMaxDepth || m_rng() % kOneIn != 0) return;
        ++nestedCommands;
        ++m_depth;
        fire();
        --m_depth;
        observe();
    }

    // Texts that mostly grow: rewriting symbols and "F" are the commonest.
    QByteArray randomText(bool production) {
        static constexpr char kAlphabet[] = "FFFFFFFFff++--[[[]]]qQugGpP234bHhocTtRLLAABBCCX=\n\r";
        if (m_rng() % 6 == 0) return kSpecials[m_rng() % kSpecials.size()];
        QByteArray text;
        if (production) {
            text += "FFFXAL"[m_rng() % 6];
            text += "=>"[m_rng() % 2];
        }
        const unsigned length = 1 + m_rng() % 16;
        for (unsigned i = 0; i < length; ++i) text += kAlphabet[m_rng() % (sizeof kAlphabet - 1)];
        return text;
    }

    void fire() {
        ++commands;
        LSystem& l = m_core.lsystem;
        const unsigned pick = m_rng() % 100;
        if (pick < 25) {
            m_refused = l.run().has_value();
        } else if (pick < 50) {
            m_refused = l.runStep().has_value();
        } else if (pick < 60) {
            l.clear();
        } else if (pick < 63) {
            l.newProgram();
        } else if (pick < 71) {
            m_core.window.setField(Field::Angle, kAngles[m_rng() % kAngles.size()]);
        } else if (pick < 79) {
            m_core.window.setField(Field::Base, kBases[m_rng() % kBases.size()]);
        } else {
            const Field field = kFields[2 + m_rng() % 4];
            m_core.window.setField(field, randomText(field != Field::Axiom && m_rng() % 2 == 0));
        }
    }

    Core m_core;
    std::mt19937 m_rng;
    int m_depth = 0;
    bool m_refused = false;
};

}  // namespace

class TestSoak : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void commandsInsidePasses_data() {
        QTest::addColumn<quint32>("seed");
        QTest::newRow("seed 1") << 1u;
        QTest::newRow("seed 2024") << 2024u;
        QTest::newRow("seed 77777") << 77777u;
    }
    void commandsInsidePasses() {
        QFETCH(quint32, seed);
        Soak soak(seed);
        soak.run(300);
        qInfo("%d commands, %d inside passes; %ld observations", soak.commands, soak.nestedCommands,
              soak.observations);
        QVERIFY2(soak.badTops == 0, qPrintable(QStringLiteral("StackTop %1 seen, %2 times in all")
                                                   .arg(soak.firstBadTop)
                                                   .arg(soak.badTops)));
        QVERIFY2(soak.nestedCommands >= 100, "too few commands ran inside a pass");
        QVERIFY(soak.observations > 10 * soak.commands);
    }

    // Typed as a user types them, then one Run.
    void limitsThroughTheFields_data() {
        QTest::addColumn<QByteArray>("angle");
        QTest::addColumn<QByteArray>("base");
        QTest::addColumn<QByteArray>("axiom");
        QTest::addColumn<int>("stackTop");
        QTest::addColumn<float>("y");
        QTest::addColumn<float>("heading");
        const QByteArray open(10000, '['), close(10000, ']');
        QTest::newRow("10000 nested [ with a figure, then as many ]")
            << QByteArray("30") << QByteArray("10") << open + "FqQ+" + close << 1 << 0.0f << 0.0f;
        QTest::newRow("10000 [ left open")
            << QByteArray("30") << QByteArray("10") << open + "F" << 1000 << 10.0f << 0.0f;
        QTest::newRow("] before [") << QByteArray("90") << QByteArray("10")
                                    << QByteArray("]]]F[[+F") << 7 << 10.0f << 270.0f;
        QTest::newRow("angle 1e400 reads 0")
            << QByteArray("1e400") << QByteArray("10") << QByteArray("+F") << 1 << 10.0f << 0.0f;
        QTest::newRow("angle -0") << QByteArray("-0") << QByteArray("10") << QByteArray("+F-F") << 1
                                  << 20.0f << 0.0f;
        QTest::newRow("base 1e400 reads 0")
            << QByteArray("30") << QByteArray("1e400") << QByteArray("F2Fb") << 1 << 0.0f << 0.0f;
        QTest::newRow("base -0") << QByteArray("30") << QByteArray("-0") << QByteArray("F") << 1
                                 << 0.0f << 0.0f;
        QTest::newRow("turtle walked to infinity")
            << QByteArray("30") << QByteArray("3e38") << QByteArray("FF[q]u]Fg") << 1
            << std::numeric_limits<float>::infinity() << 0.0f;
    }
    void limitsThroughTheFields() {
        QFETCH(QByteArray, angle);
        QFETCH(QByteArray, base);
        QFETCH(QByteArray, axiom);
        QFETCH(int, stackTop);
        QFETCH(float, y);
        QFETCH(float, heading);
        Core core;
        core.window.setField(Field::Angle, angle);
        core.window.setField(Field::Base, base);
        core.window.setField(Field::Axiom, axiom);
        int badTops = 0;
        core.pump.onYield = [&](int) { badTops += !isStackTop(core.lsystem.stack.StackTop); };
        QVERIFY(!core.lsystem.run());
        QCOMPARE(badTops, 0);
        const Turtle& t = core.lsystem.turtle;
        QCOMPARE(int(core.lsystem.stack.StackTop), stackTop);
        QCOMPARE(t.TurtleY, y);
        QCOMPARE(t.Heading, heading);
    }
};

QTEST_GUILESS_MAIN(TestSoak)
#include "test_soak.moc"
