// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "generation/numberreader.h"
#include "generation/pace.h"
#include "generation/rewriter.h"
#include "tests/support/corefixture.h"

#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>

using namespace ortix;
using ortix::test::Core;
using ortix::test::PacedCore;

namespace {

// The plain reading of a generation: one whole-string replacement after another.
QByteArray sequentialReplace(QByteArray s, const std::vector<Replacement>& sequence) {
    // Each replacement runs over the whole output of the one before, so a symbol produced by an
    // earlier replacement is rewritten by a later one. For example, {A→"B"} then {B→"C"} turns "A"
    // into "C", while {B→"C"} then {A→"B"} turns it into "B".
    for (const Replacement& r : sequence) {
        QByteArray out;
        for (char c : s) {
            // Only bytes equal to this replacement's symbol are swapped for its text; all other
            // bytes are copied unchanged, including symbols that later replacements handle.
            if (c == r.symbol)
                out += r.text;
            else
                out += c;
        }
        // The next replacement must see this pass's output. Rewriting `s` while scanning it would
        // mix old and new bytes.
        s = out;
    }
    return s;
}

// The deletion loop exactly as described: delete the first character of the first occurrence
// until there is none.
QByteArray plainStringCleaner(QByteArray text, const QByteArray& pattern) {
    // The search restarts from the beginning after every deletion, so a pair joined by a deletion
    // is found too. For example, "\n\n\r" with "\n\r" loses the '\n' at 1 to give "\n\r", then the
    // one at 0 to give "\r".
    for (qsizetype at; (at = text.indexOf(pattern)) >= 0;) text.remove(at, 1);
    return text;
}

// Scans row by row and stops at the first pixel that differs. It serves as the "canvas is still
// blank" check when the colour is the paper white.
bool anyPixelNot(const QImage& image, QRgb color) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != color) return true;
    return false;
}

// The number reading of earlier versions, which converted the whole number text at once: what
// every text must still read as.
double readWholeNumber(QByteArrayView text) {
    // Reads the longest prefix of `text` that forms a decimal number and converts only that span
    // in one call. It is the reference that ReadNumber must match bit for bit.
    const qsizetype n = text.size();
    // Positions past the end read as '\0'. That byte is neither a digit, a sign, a point nor an
    // exponent letter, so every scanning loop stops at the end without a size check.
    auto at = [&](qsizetype i) { return i < n ? text[i] : '\0'; };
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    qsizetype i = 0;
    while (at(i) == ' ' || at(i) == '\t') ++i;
    // The conversion starts after the blanks but includes the sign, so "  -2.5e1x" converts
    // "-2.5e1".
    const qsizetype start = i;
    if (at(i) == '+' || at(i) == '-') ++i;
    // A digit must appear in the integer part or the fraction. A lone sign, a lone point or
    // letters give 0, as in "-", ".", "abc", "inf" and "nan".
    bool digits = false;
    while (isDigit(at(i))) ++i, digits = true;
    // Only one point is taken, so "1.2.3" stops before the second point and reads 1.2.
    if (at(i) == '.') {
        ++i;
        while (isDigit(at(i))) ++i, digits = true;
    }
    // With no digits, nothing is converted.
    if (!digits) return 0.0;
    // `end` first marks the end of the mantissa. The exponent is added to the span only when at
    // least one digit follows the 'e' and its optional sign, so "7e" and "7e+" both read 7.
    qsizetype end = i;
    if (at(i) == 'e' || at(i) == 'E') {
        qsizetype j = i + 1;
        if (at(j) == '+' || at(j) == '-') ++j;
        // If no digit follows the 'e' and its sign, `end` stays at the mantissa and the exponent
        // letter ends the number.
        if (isDigit(at(j))) {
            while (isDigit(at(j))) ++j;
            end = j;
        }
    }
    const double value = QByteArray(text.data() + start, end - start).toDouble();
    // A non-finite result becomes 0. This is what the "1e400", "-1e400" and 5000-nines rows
    // expect.
    return std::isfinite(value) ? value : 0.0;
}

// Compares the object representations. This tells -0.0 from 0.0 and counts two identical NaNs as
// equal, where == does neither.
bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// QByteArray's constructor takes the size first and the byte second.
QByteArray repeated(char c, qsizetype n) {
    return QByteArray(n, c);
}

}  // namespace

// Each private slot is a test that QtTest runs in order. A slot named with a trailing _data
// supplies the rows that its namesake reads with QFETCH.
class TestGeneration : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Rows for short texts. Reading stops at the first byte that cannot continue the number, so
    // "0x10" stops at the 'x' and reads 0. Out-of-range values read 0, while 1e300 is still finite
    // and kept.
    void readNumber_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<double>("expected");
        QTest::newRow("trailing letters") << QByteArray("45abc") << 45.0;
        QTest::newRow("letters only") << QByteArray("abc") << 0.0;
        QTest::newRow("empty") << QByteArray() << 0.0;
        QTest::newRow("decimal point") << QByteArray("1.5") << 1.5;
        QTest::newRow("comma stops") << QByteArray("1,5") << 1.0;
        QTest::newRow("leading blanks, sign, exponent") << QByteArray("  -2.5e1x") << -25.0;
        QTest::newRow("leading dot") << QByteArray(".25") << 0.25;
        QTest::newRow("incomplete exponent") << QByteArray("7e") << 7.0;
        QTest::newRow("exponent sign without digits") << QByteArray("7e+") << 7.0;
        QTest::newRow("second point stops") << QByteArray("1.2.3") << 1.2;
        QTest::newRow("blank inside stops") << QByteArray("1 2") << 1.0;
        QTest::newRow("hex prefix reads its 0") << QByteArray("0x10") << 0.0;
        QTest::newRow("inf is no number") << QByteArray("inf") << 0.0;
        QTest::newRow("nan is no number") << QByteArray("nan") << 0.0;
        QTest::newRow("sign alone") << QByteArray("-") << 0.0;
        QTest::newRow("beyond double range") << QByteArray("1e400") << 0.0;
        QTest::newRow("negative beyond range") << QByteArray("-1e400") << 0.0;
        QTest::newRow("below double range") << QByteArray("1e-400") << 0.0;
        QTest::newRow("huge but finite") << QByteArray("1e300") << 1e300;
    }
    // Checks finiteness before the value, so no row may yield an infinity or NaN even where the
    // expected value is 0.
    void readNumber() {
        QFETCH(QByteArray, text);
        QFETCH(double, expected);
        const double value = ReadNumber(text);
        QVERIFY(std::isfinite(value));
        QCOMPARE(value, expected);
    }

    // QCOMPARE and == both treat -0.0 as equal to 0.0, so only the sign bit shows that "-0" keeps
    // its sign.
    void readNumberKeepsNegativeZero() { QVERIFY(std::signbit(ReadNumber("-0"))); }

    // Digits followed through edits: after any run of inserts and removals the bytes still
    // known are digits, and a reading that skips them gives what a full reading gives.
    void knownDigitsFollowEdits() {
        // A fixed seed makes the 600 edits the same on every run.
        std::mt19937 random(20261213u);
        // 3000 mantissa digits with an exponent that brings the value back into double range. The
        // digits occupy indices 2 to 3001, after " -".
        QByteArray text = " -" + QByteArray(3000, '7') + "e-2995";
        // i goes from 40 to 2950 in steps of 97, so i + 2 always falls inside the digit run. This
        // scatters other digits among the sevens.
        for (int i = 40; i < 3000; i += 97) text[i + 2] = char('0' + i % 10);
        KnownDigits known;
        // The first reading with `known` must agree with a plain reading. The check after it
        // requires the recorded span to cover at least the 3000 mantissa digits.
        QCOMPARE(ReadNumber(text, known), ReadNumber(text));
        QVERIFY(known.to - known.from >= 3000);
        // Zeros are over-represented. '.', 'x', 'e', '-' and ' ' let an edit break the number, end
        // it, or add an exponent. sizeof minus 1 drops the terminating zero byte.
        const char pieces[] = "0123456789000.xe- ";
        for (int edit = 0; edit < 600; ++edit) {
            // The position ranges over 0 to size inclusive, so an insert may append at the end.
            const auto at = qsizetype(random() % quint32(text.size() + 1));
            // Inserts and removals are equally likely, but an empty text always takes an insert
            // since there is nothing to remove.
            if (random() % 2 || text.isEmpty()) {
                // One time in three the piece is four copies of one byte, otherwise a single byte.
                const QByteArray piece(random() % 3 ? 1 : 4,
                                       pieces[random() % (sizeof pieces - 1)]);
                text.insert(at, piece);
                // Every edit made to `text` is reported to `known` with the same position and
                // length, in the same order.
                known.inserted(at, piece.size());
            } else {
                // The count is clipped to the bytes after `at`. At the very end it becomes 0 and
                // the removal does nothing.
                const qsizetype count =
                    std::min<qsizetype>(random() % 3 ? 1 : 50, text.size() - at);
                text.remove(at, count);
                known.removed(at, count);
            }
            // The range is clamped to the text, so only bytes that exist are checked. Each must
            // still be a digit whatever the edits did around it. The edit number is printed on
            // failure.
            for (qsizetype j = std::max<qsizetype>(known.from, 0);
                 j < std::min(known.to, text.size()); ++j)
                QVERIFY2(text[j] >= '0' && text[j] <= '9', qPrintable(QString::number(edit)));
            const double full = ReadNumber(text);
            const double skipping = ReadNumber(text, known);
            // Both readings may be NaN, since NaN == NaN is false.
            QVERIFY2(full == skipping || (std::isnan(full) && std::isnan(skipping)),
                     qPrintable(QString::number(edit)));
        }
    }

    // Long numbers are read without converting all their digits, to the same double, bit for
    // bit, as converting the whole number text gives.
    void longNumberReadsAsItsWholeText_data() {
        // Each row is compared bit for bit with readWholeNumber. The expected value is checked as
        // well unless it is NaN.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<double>("expected");  // NaN: only compared with the whole text
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // 1 + 2^-53, exactly half-way between 1 and the next double.
        const QByteArray half("1.00000000000000011102230246251565404236316680908203125");
        // Any number of zeros after the exact half-way digits leaves a tie. The tie goes to the
        // even neighbour, and 1.0 has the even last mantissa bit.
        QTest::newRow("half-way, long zeros after: to even") << half + repeated('0', 5000) << 1.0;
        // A single nonzero digit 5000 places after the half-way point lifts the value above the
        // tie, so it rounds up to 1 + 2^-52. A reader that dropped far digits would round to 1.
        QTest::newRow("half-way, a 1 far after: up")
            << half + repeated('0', 5000) + "1x" << 1.0000000000000002;
        // Just below half-way, however many nines follow, the value stays below the tie and rounds
        // down to 1.
        QTest::newRow("just below half-way, long nines: down")
            << QByteArray("1.00000000000000011102230246251565404236316680908203124") +
                   repeated('9', 5000)
            << 1.0;
        QTest::newRow("long integer of nines: beyond range") << repeated('9', 5000) << 0.0;
        QTest::newRow("negative long integer: beyond range") << "-" + repeated('9', 5000) << 0.0;
        // 10^5000 times 10^-4990 gives 10^10. The exponent has to be applied against the full
        // digit count, not a truncated one.
        QTest::newRow("long integer brought back by its exponent")
            << "1" + repeated('0', 5000) + "e-4990" << 1e10;
        // 3003 digits make 1.2344…×10^3002, and the exponent -3002 brings it to 1.2344….
        QTest::newRow("long digits and a far exponent")
            << "123" + repeated('4', 3000) + "e-3002" << 1.2344444444444444;
        QTest::newRow("long fraction") << "0.25" + repeated('0', 5000) + "7" << 0.25;
        // The digits "15" sit at fraction places 5000 and 5001, which is 15×10^-5001. The exponent
        // 5001 restores 15.
        QTest::newRow("long leading zeros of a fraction, exponent")
            << "0." + repeated('0', 4999) + "15e5001" << 15.0;
        QTest::newRow("long leading zeros of a fraction: below range")
            << "0." + repeated('0', 4999) + "15" << 0.0;
        // Expected is left NaN, so only the bit comparison applies. That comparison also requires
        // the same sign of zero as the whole reading.
        QTest::newRow("negative, below range") << "-0." + repeated('0', 4999) + "1" << nan;
        QTest::newRow("long zeros, negative") << "-" + repeated('0', 5000) << nan;
        QTest::newRow("long zeros, fraction, exponent")
            << " -" + repeated('0', 3000) + "." + repeated('0', 3000) + "e7" << nan;
        QTest::newRow("long integer zeros before a number")
            << "+" + repeated('0', 5000) + "42.5e1" << 425.0;
        QTest::newRow("subnormal with long digits") << "4." + repeated('9', 3000) + "e-324" << nan;
        // The exponent's 5000 leading zeros leave 3, so the value is 2×10^3.
        QTest::newRow("long exponent digits") << "2e" + repeated('0', 5000) + "3" << 2000.0;
        QTest::newRow("long exponent: beyond range") << "2e" + repeated('9', 5000) << 0.0;
        QTest::newRow("long negative exponent: below range") << "2e-" + repeated('9', 5000) << 0.0;
        // 2,000,000 zeros and an exponent of the same size cancel to give 3.
        QTest::newRow("long exponent against long digits")
            << "3" + repeated('0', 2000000) + "e-2000000" << 3.0;
        // 20 << 20 is 20,971,520 sevens, beyond range, so 0. The 'x' ends the number.
        QTest::newRow("20 MB of digits") << repeated('7', 20 << 20) + "x" << 0.0;
        // The same digit count as a fraction stays in range, and e1 shifts it to 7.777….
        QTest::newRow("20 MB of digits and an exponent")
            << "0." + repeated('7', 20 << 20) + "e1" << 7.7777777777777777;
    }
    void longNumberReadsAsItsWholeText() {
        QFETCH(QByteArray, text);
        QFETCH(double, expected);
        const double value = ReadNumber(text);
        const double whole = readWholeNumber(text);
        QVERIFY2(sameBits(value, whole),
                 qPrintable(QStringLiteral("%1 against %2").arg(value, 0, 'g', 17).arg(whole)));
        if (!std::isnan(expected)) QCOMPARE(value, expected);
    }

    // Random number texts of every shape, long and short, read as their whole text does.
    void randomNumbersReadAsTheirWholeText() {
        std::mt19937 random(20261213);
        // pick(n) returns a value from 0 to n-1 drawn from the seeded generator.
        const auto pick = [&](int n) { return int(random() % unsigned(n)); };
        // Length 0 lets any digit run be empty, so texts with no digits, or no fraction digits,
        // are produced too.
        const int lengths[] = {0, 1, 3, 17, 400, 780, 800, 1100, 3000};
        const auto digits = [&](int length) {
            QByteArray s;
            // The digit kind is drawn again for every run, so the mantissa, fraction and exponent
            // of one text may have different kinds.
            const int kind = pick(4);  // zeros, zeros and nines, any digits, zeros and a rare 1
            for (int i = 0; i < length; ++i) {
                const char any = char('0' + pick(10));
                // Kind 3 writes '0' except when pick(500) returns 0, roughly one byte in 500,
                // which writes '1'.
                s += kind == 0   ? '0'
                     : kind == 1 ? (pick(2) ? '9' : '0')
                     : kind == 2 ? any
                     : pick(500) ? '0'
                                 : '1';
            }
            return s;
        };
        for (int trial = 0; trial < 3000; ++trial) {
            // Up to two leading blanks.
            QByteArray text = QByteArray(pick(3), ' ');
            // Gives "+", "-", or nothing, since the blank is trimmed away.
            text += QByteArray("+- ").mid(pick(3), 1).trimmed();
            text += digits(lengths[pick(9)]);
            if (pick(2)) text += '.' + digits(lengths[pick(9)]);
            if (pick(2)) {
                text += pick(2) ? 'e' : 'E';
                // Index 2 is past the end of "+-", so the exponent has no sign one time in three.
                text += QByteArray("+-").mid(pick(3), 1);
                // Three times in four the exponent is a short number below 700; otherwise it is a
                // digit run of any drawn length.
                text += pick(4) ? QByteArray::number(pick(700)) : digits(lengths[pick(9)]);
            }
            // The trailing "x1" must end the number without its '1' being read.
            if (pick(2)) text += "x1";
            const double value = ReadNumber(text);
            const double whole = readWholeNumber(text);
            QVERIFY2(sameBits(value, whole),
                     qPrintable(QStringLiteral("trial %1, %2 characters: %3 against %4")
                                    .arg(trial)
                                    .arg(text.size())
                                    .arg(value, 0, 'g', 17)
                                    .arg(whole, 0, 'g', 17)));
        }
    }

    // Each run rewrites 'L' into the axiom and then 'A', 'B' and 'C' with Rule1, Rule2 and Rule3
    // in turn. The list holds the string expected after each successive run.
    void run_data() {
        QTest::addColumn<QByteArray>("axiom");
        QTest::addColumn<QByteArray>("rule1");
        QTest::addColumn<QByteArray>("rule2");
        QTest::addColumn<QByteArray>("rule3");
        QTest::addColumn<QByteArrayList>("generations");
        QTest::newRow("all empty") << QByteArray() << QByteArray() << QByteArray() << QByteArray()
                                   << QByteArrayList{"", ""};
        // "L" becomes "F". A second run finds no L, A, B or C and leaves "F" as it is.
        QTest::newRow("axiom only") << QByteArray("F") << QByteArray() << QByteArray()
                                    << QByteArray() << QByteArrayList{"F", "F"};
        // "L" becomes "A", then "FB", then the B becomes "+F", all in one generation: "F+F".
        QTest::newRow("sequential in one generation")
            << QByteArray("A") << QByteArray("FB") << QByteArray("+F") << QByteArray()
            << QByteArrayList{"F+F"};
        // The empty Rule1 deletes 'A', and Rule2 turns 'B' into "F".
        QTest::newRow("empty rule deletes") << QByteArray("AB") << QByteArray() << QByteArray("F")
                                            << QByteArray() << QByteArrayList{"F"};
        // Each run turns the leading L into "A" and then into "LF", so one F is added per
        // generation.
        QTest::newRow("L waits a generation")
            << QByteArray("A") << QByteArray("LF") << QByteArray() << QByteArray()
            << QByteArrayList{"LF", "LFF", "LFFF"};
        // "L"→"B"→"AC"→"AA". The A's appear after Rule1 has run, so they stay until the next run
        // turns them into "xx".
        QTest::newRow("A from a later rule waits")
            << QByteArray("B") << QByteArray("x") << QByteArray("AC") << QByteArray("A")
            << QByteArrayList{"AA", "xx"};
        // The 'l' is lower case and is not rewritten as L, while A, B and C become 1, 2 and 3. The
        // second run has nothing left to rewrite.
        QTest::newRow("lower case is never rewritten")
            << QByteArray("labcABC") << QByteArray("1") << QByteArray("2") << QByteArray("3")
            << QByteArrayList{"labc123", "labc123"};
    }
    // run() returns a refusal that is empty on success. The shown string must match CurrentString
    // after every generation.
    void run() {
        QFETCH(QByteArray, axiom);
        QFETCH(QByteArray, rule1);
        QFETCH(QByteArray, rule2);
        QFETCH(QByteArray, rule3);
        QFETCH(QByteArrayList, generations);
        Core core;
        core.window.setField(Field::Axiom, axiom);
        core.window.setField(Field::Rule1, rule1);
        core.window.setField(Field::Rule2, rule2);
        core.window.setField(Field::Rule3, rule3);
        for (const QByteArray& expected : generations) {
            QVERIFY(!core.lsystem.run());
            QCOMPARE(core.lsystem.CurrentString, expected);
            QCOMPARE(core.window.text1Text, expected);
        }
    }

    void runStep_data() {
        QTest::addColumn<QByteArray>("axiom");
        QTest::addColumn<QByteArray>("rule1");
        QTest::addColumn<QByteArray>("rule2");
        QTest::addColumn<QByteArrayList>("generations");
        // Rule text is symbol, one separator byte, then replacement, so "F=F+F" doubles the F's
        // each step.
        QTest::newRow("doubling") << QByteArray("F") << QByteArray("F=F+F") << QByteArray()
                                  << QByteArrayList{"F+F", "F+F+F+F", "F+F+F+F+F+F+F+F"};
        // "F=" has an empty replacement and deletes every F.
        QTest::newRow("two-character rule deletes")
            << QByteArray("F+F") << QByteArray("F=") << QByteArray() << QByteArrayList{"+"};
        // The second byte may be anything; here 'X' separates F from "F-F".
        QTest::newRow("any separator") << QByteArray("F") << QByteArray("FXF-F") << QByteArray()
                                       << QByteArrayList{"F-F", "F-F-F-F"};
        // Rule2 sees Rule1's output in the same step: X→Y→ZZ.
        QTest::newRow("rules in sequence")
            << QByteArray("X") << QByteArray("X=Y") << QByteArray("Y=ZZ") << QByteArrayList{"ZZ"};
        // A rule text of one byte has no separator and does nothing, so only "F:G" applies.
        QTest::newRow("one-character rule is skipped")
            << QByteArray("F") << QByteArray("F") << QByteArray("F:G") << QByteArrayList{"G"};
        // The replacement is cleaned with the line break "\n\r". "a\n\n\rb\n" loses the '\n' at 2,
        // then the one at 1, and ends as "a\rb\n".
        QTest::newRow("line breaks cleaned") << QByteArray("F") << QByteArray("F=a\n\n\rb\n")
                                             << QByteArray() << QByteArrayList{"a\rb\n"};
    }
    void runStep() {
        QFETCH(QByteArray, axiom);
        QFETCH(QByteArray, rule1);
        QFETCH(QByteArray, rule2);
        QFETCH(QByteArrayList, generations);
        Core core;
        core.window.setField(Field::Axiom, axiom);
        core.window.setField(Field::Rule1, rule1);
        core.window.setField(Field::Rule2, rule2);
        for (const QByteArray& expected : generations) {
            QVERIFY(!core.lsystem.runStep());
            QCOMPARE(core.lsystem.CurrentString, expected);
        }
    }

    void stringCleaner_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<QByteArray>("expected");
        // Only the first byte of each match is deleted, so the '\r' survives.
        QTest::newRow("LF CR pair")
            << QByteArray("a\n\rb") << QByteArray("\n\r") << QByteArray("a\rb");
        // Matches at 2, 1 and 0 are removed one after another, each formed by the deletion before
        // it, leaving "\r\r".
        QTest::newRow("deletion joins a new pair")
            << QByteArray("\n\n\n\r\r") << QByteArray("\n\r") << QByteArray("\r\r");
        // "\r\n" is the pattern reversed and does not match.
        QTest::newRow("lone LF stays")
            << QByteArray("a\nb\r\n") << QByteArray("\n\r") << QByteArray("a\nb\r\n");
        QTest::newRow("single character")
            << QByteArray("xyxy") << QByteArray("x") << QByteArray("yy");
        QTest::newRow("empty text") << QByteArray() << QByteArray("\n\r") << QByteArray();
    }
    void stringCleaner() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, pattern);
        QFETCH(QByteArray, expected);
        QCOMPARE(StringCleaner(text, pattern), expected);
    }

    void stringCleanerMatchesTheDeletionLoop() {
        std::mt19937 rng(7);
        const QByteArrayList patterns{"\n\r", "xx", "xyx", "abc", "x"};
        for (int round = 0; round < 2000; ++round) {
            const QByteArray& pattern = patterns[round % patterns.size()];
            QByteArray text;
            const int len = int(rng() % 60);
            // Draws from the seven bytes "\n\rxyabc", so the patterns occur, overlap and re-form
            // after deletions.
            for (int i = 0; i < len; ++i) text += "\n\rxyabc"[rng() % 7];
            const QByteArray expected = plainStringCleaner(text, pattern);
            QCOMPARE(StringCleaner(text, pattern), expected);
            // A text that shares its bytes with nothing is cleaned in place; `text` is kept.
            QByteArray own(text.constData(), text.size());
            QCOMPARE(StringCleaner(std::move(own), pattern), expected);
        }
    }

    void stringCleanerBeyond16BitPositions() {
        // 70,000 is beyond 65,535, so the match lies past any 16-bit position.
        QByteArray text(70000, 'F');
        text += "\n\r";
        QCOMPARE(StringCleaner(text, "\n\r"), QByteArray(70000, 'F') + "\r");
    }

    void morphismMatchesSequentialReplacement() {
        std::mt19937 rng(2024);
        // Symbols are drawn from the first five bytes, "LABCF", and texts from all thirteen.
        const char alphabet[] = "LABCF+-[]xy\n\r";
        auto randomText = [&](int maxLen) {
            QByteArray s;
            const int len = int(rng() % unsigned(maxLen + 1));
            for (int i = 0; i < len; ++i) s += alphabet[rng() % (sizeof(alphabet) - 1)];
            return s;
        };
        for (int round = 0; round < 500; ++round) {
            std::vector<Replacement> sequence;
            const int count = 1 + int(rng() % 4);
            for (int i = 0; i < count; ++i)
                sequence.push_back({alphabet[rng() % 5], randomText(6)});
            QByteArray s = randomText(40);
            const Morphism morphism(sequence);
            const QByteArray expected = sequentialReplace(s, sequence);
            // The counts are computed once and passed to the length, apply and contains queries
            // alike.
            const Morphism::Counts counts = morphism.count(s);
            QCOMPARE(morphism.imageLength(counts), quint64(expected.size()));
            QCOMPARE(morphism.apply(s, counts), expected);
            // Looping over the char array includes its terminating zero byte, which must be
            // reported absent.
            for (const char c : alphabet)
                QCOMPARE(morphism.imageContains(s, counts, c), expected.contains(c));
        }
    }

    void morphismOnLongStringsAndManySymbols() {
        // Strings longer than the counters' blocks, with up to eleven rewritten symbols, so
        // that every way of counting is taken.
        std::mt19937 rng(99);
        // The first eleven bytes, "LABCDEFGHIJ", can be rewritten; the rest are copied unchanged.
        const QByteArray alphabet("LABCDEFGHIJ+-[]x");
        auto randomText = [&](int maxLen) {
            QByteArray t;
            const int len = int(rng() % unsigned(maxLen + 1));
            for (int i = 0; i < len; ++i) t += alphabet[rng() % unsigned(alphabet.size())];
            return t;
        };
        for (int round = 0; round < 60; ++round) {
            std::vector<Replacement> sequence;
            // Up to sixteen replacements over eleven symbols, so symbols repeat within a sequence.
            const int count = 1 + int(rng() % 16);
            for (int i = 0; i < count; ++i)
                sequence.push_back({alphabet[rng() % 11], randomText(2)});
            const QByteArray s = randomText(9000);
            const Morphism morphism(sequence);
            const Morphism::Counts counts = morphism.count(s);
            // Rounds whose image would exceed 2,000,000 bytes are skipped before sequentialReplace
            // builds it.
            if (morphism.imageLength(counts) > 2'000'000) continue;
            const QByteArray expected = sequentialReplace(s, sequence);
            QCOMPARE(morphism.imageLength(counts), quint64(expected.size()));
            QCOMPARE(morphism.apply(s, counts), expected);
            for (const char c : alphabet)
                QCOMPARE(morphism.imageContains(s, counts, c), expected.contains(c));
        }
    }

    void morphismWithLongImages() {
        // Images longer and shorter than the copy slots side by side, one that deletes, and a
        // symbol brought in after its own replacement has run.
        const std::vector<Replacement> sequence{
            {'A', QByteArray(40, 'x') + "B"}, {'B', "yB"}, {'C', ""}, {'L', "ALC"}};
        const QByteArray s("LAxBCAL");
        const Morphism morphism(sequence);
        const QByteArray expected = sequentialReplace(s, sequence);
        // These overloads take the string alone and count it themselves.
        QCOMPARE(morphism.imageLength(s), quint64(expected.size()));
        QCOMPARE(morphism.apply(s), expected);
        for (const char c : QByteArrayView("ABCLxyz"))
            QCOMPARE(morphism.imageContains(s, morphism.count(s), c), expected.contains(c));
    }

    // A generation beyond the budget is refused before anything is allocated; one that the
    // budget allows but the allocator cannot give (another process took the memory) is
    // refused the same way. Either way nothing changes.
    void growthGuardRefusesWithoutTouchingAnything_data() {
        // A budget callable, optional rules that make the next step enormous, and the symbol count
        // the refusal must report.
        QTest::addColumn<qint64>("budget");
        QTest::addColumn<QByteArray>("rule2");
        QTest::addColumn<QByteArray>("rule3");
        QTest::addColumn<quint64>("symbols");

        // With budget 3, doubling "FFFF" needs 8 symbols and is refused.
        QTest::newRow("beyond the budget")
            << qint64(3) << QByteArray() << QByteArray() << quint64(8);
        // 4 x 10^15 bytes: more than any address space holds.
        QTest::newRow("allocation fails")
            << std::numeric_limits<qint64>::max() << "G=" + QByteArray(1000000, 'H')
            << "H=" + QByteArray(1000, 'I') << quint64(4'000'000'000'000'000);
    }
    void growthGuardRefusesWithoutTouchingAnything() {
        QFETCH(qint64, budget);
        QFETCH(QByteArray, rule2);
        QFETCH(QByteArray, rule3);
        QFETCH(quint64, symbols);
        Core core;
        core.window.setField(Field::Axiom, "F");
        core.window.setField(Field::Rule1, "F=FF");
        QVERIFY(!core.lsystem.runStep());
        // After two steps, "F" has become "FFFF" and it has been drawn.
        QVERIFY(!core.lsystem.runStep());  // "FFFF", drawn
        // A recognisable stack top, image, turtle Y and yield count are recorded so the test can
        // show that the refusal left each of them alone.
        core.lsystem.stack.StackTop = 7;
        const QImage before = core.canvas.image().copy();
        const float turtleY = core.lsystem.turtle.TurtleY;
        const int yields = core.pump.yields;
        // The budget is read through the callable, here a fixed value per row.
        core.lsystem.setMemoryBudget([budget] { return budget; });
        if (!rule2.isEmpty()) {
            core.window.setField(Field::Rule1, "F=" + QByteArray(1000000, 'G'));
            core.window.setField(Field::Rule2, rule2);
            core.window.setField(Field::Rule3, rule3);
        }

        // The refusal carries the required symbol count. Every recorded value must be unchanged
        // afterwards.
        const auto refusal = core.lsystem.runStep();
        QVERIFY(refusal.has_value());
        QCOMPARE(refusal->symbols, symbols);
        QCOMPARE(core.lsystem.CurrentString, QByteArray("FFFF"));
        QCOMPARE(core.canvas.image(), before);
        QCOMPARE(core.lsystem.turtle.TurtleY, turtleY);
        QCOMPARE(core.lsystem.stack.StackTop, qint16(7));
        QCOMPARE(core.pump.yields, yields);
    }

    void growthGuardSurvivesLengthsBeyondAnyMemory() {
        Core core;  // the real budget of this machine
        // "L" → 1000 A → 10^8 B → 10^13 C → 10^18 F, which no real budget allows.
        core.window.setField(Field::Axiom, QByteArray(1000, 'A'));
        core.window.setField(Field::Rule1, QByteArray(100000, 'B'));
        core.window.setField(Field::Rule2, QByteArray(100000, 'C'));
        core.window.setField(Field::Rule3, QByteArray(100000, 'F'));
        const auto message = core.lsystem.run();  // 10^18 symbols
        QVERIFY(message.has_value());
        // The refused run leaves the start string "L".
        QCOMPARE(core.lsystem.CurrentString, QByteArray("L"));

        core.lsystem.CurrentString = QByteArray(100, 'L');
        core.window.setField(Field::Axiom, QByteArray(1000000, 'A'));
        // 100 L's × 10^6 × 10^5 × 10^5 × 10^5 is 10^23, past 2^64. The count saturates instead of
        // wrapping to a small, allowed value.
        QVERIFY(core.lsystem.run().has_value());  // beyond 2^64: saturates, still refused
        QCOMPARE(core.lsystem.run()->symbols, std::numeric_limits<quint64>::max());
    }

    void startUpState() {
        Core core;
        const LSystem& l = core.lsystem;
        // Start-up defaults: angle and base 30, the "\n\r" line break, black on white, and a blank
        // canvas with no background picture.
        QCOMPARE(l.CurrentString, QByteArray("L"));
        QCOMPARE(l.Angle, 30.0);
        QCOMPARE(l.Base, 30.0);
        QCOMPARE(l.LineBreak, QByteArray("\n\r"));
        QCOMPARE(l.stack.StackTop, qint16(1));
        QCOMPARE(l.turtle.LineColor, QColor(0, 0, 0));
        QCOMPARE(l.turtle.PaperColor, QColor(255, 255, 255));
        QVERIFY(!core.canvas.backgroundPicture().has_value());
        QVERIFY(!anyPixelNot(core.canvas.image(), qRgb(255, 255, 255)));
    }

    void firstRunDrawsAThirtyPixelLineUp() {
        Core core;
        core.window.setField(Field::Axiom, "F");
        // "L" becomes "F", and one F is drawn with base 30.
        QVERIFY(!core.lsystem.run());
        const QImage image = core.canvas.image();
        // From (320.5, 416) up to (320.5, 386): one column, black, nothing else drawn.
        int blackRows = 0, column = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) == qRgb(0, 0, 0)) {
                    // Either neighbouring column and 30 or 31 rows are accepted, since the line
                    // runs at x = 320.5.
                    QVERIFY(x == 320 || x == 321);
                    QVERIFY(column == -1 || column == x);
                    column = x;
                    QVERIFY(y >= 385 && y <= 416);
                    ++blackRows;
                }
        QVERIFY2(blackRows >= 30 && blackRows <= 31, qPrintable(QString::number(blackRows)));
        // sprite[0] holds the line's end point: 30 above 416.
        QCOMPARE(core.sprite[0].X1, 320.5f);
        QVERIFY(std::abs(core.sprite[0].Y1 - 386.0f) < 1e-4f);
        QCOMPARE(core.pump.symbols, 1);
    }

    void clearMidPassEndsThePass() {
        Core core;
        core.window.setField(Field::Axiom, "FFFF");
        // The callback runs at each yield of the pass. clear() at the second yield must stop the
        // pass there.
        core.pump.onYield = [&](int yield) {
            if (yield == 2) core.lsystem.clear();
        };
        QVERIFY(!core.lsystem.run());
        QCOMPARE(core.pump.yields, 2);
        QVERIFY(!core.lsystem.passUnderWay());
        // clear() resets the string, the turtle, the canvas and the shown text.
        QCOMPARE(core.lsystem.CurrentString, QByteArray("L"));
        QCOMPARE(core.lsystem.turtle.TurtleY, 0.0f);
        QVERIFY(!anyPixelNot(core.canvas.image(), qRgb(255, 255, 255)));
        QCOMPARE(core.window.text1Text, QByteArray());
    }

    // A Run or RunStep during a pass ends it and draws its own generation from the start: the
    // canvas, the turtle and the count of symbols are those of the generation reached, drawn
    // without interruption. The rows press once, after the first or the second slice, or
    // after every slice of every pass.
    void generationInsideAPassReplacesThePass_data() {
        QTest::addColumn<bool>("productions");
        QTest::addColumn<QByteArray>("axiom");
        QTest::addColumn<QByteArray>("rule1");
        QTest::addColumn<int>("pressAt");  // 0: after every slice, 1000 presses
        QTest::addColumn<int>("presses");
        QTest::addColumn<int>("symbols");
        // "FA" is cut after its "F"; then "FFA" draws whole.
        QTest::newRow("Run after the first symbol")
            << false << QByteArray("A") << QByteArray("FA") << 1 << 1 << 1 + 3;
        QTest::newRow("RunStep after the second symbol")
            << true << QByteArray("F+F") << QByteArray("F=F-F") << 2 << 1 << 2 + 15;
        // No production: every RunStep draws "F+F-" again, cut after its first symbol.
        QTest::newRow("a thousand RunSteps, one a slice")
            << true << QByteArray("F+F-") << QByteArray() << 0 << 1000 << 1000 + 4;
    }
    void generationInsideAPassReplacesThePass() {
        QFETCH(bool, productions);
        QFETCH(QByteArray, axiom);
        QFETCH(QByteArray, rule1);
        QFETCH(int, pressAt);
        QFETCH(int, presses);
        QFETCH(int, symbols);
        auto generation = [&](Core& core) {
            // Chooses between RunStep and Run per row.
            return productions ? core.lsystem.runStep() : core.lsystem.run();
        };
        Core core, uninterrupted;
        for (Core* c : {&core, &uninterrupted}) {
            c->window.setField(Field::Angle, "90");
            c->window.setField(Field::Axiom, axiom);
            c->window.setField(Field::Rule1, rule1);
        }
        int pressed = 0;
        core.pump.onYield = [&](int yield) {
            // Outside a pass, a yield is allowed only once every press is spent.
            QVERIFY(core.lsystem.passUnderWay() || pressed == presses);
            if (pressed < presses && (pressAt == 0 || yield == pressAt)) {
                ++pressed;
                // A generation started from inside the callback, while the outer pass is still
                // running.
                QVERIFY(!generation(core));
            }
        };
        QVERIFY(!generation(core));
        QCOMPARE(pressed, presses);
        QVERIFY(!core.lsystem.passUnderWay());
        QCOMPARE(core.pump.symbols, symbols);

        // The reference runs as many generations as `core` reached: two after a single press, or
        // one where every press redraws the same unchanged string.
        for (int i = 0; i < (presses == 1 ? 2 : 1); ++i) QVERIFY(!generation(uninterrupted));
        QCOMPARE(core.lsystem.CurrentString, uninterrupted.lsystem.CurrentString);
        QCOMPARE(core.lsystem.turtle.TurtleX, uninterrupted.lsystem.turtle.TurtleX);
        QCOMPARE(core.lsystem.turtle.TurtleY, uninterrupted.lsystem.turtle.TurtleY);
        QCOMPARE(core.lsystem.turtle.Heading, uninterrupted.lsystem.turtle.Heading);
        QCOMPARE(core.canvas.image(), uninterrupted.canvas.image());
    }

    // A field edited between two slices of a pass applies to the symbols after it.
    void fieldEditInsideAPass_data() {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<float>("x");
        QTest::addColumn<float>("y");
        QTest::addColumn<float>("heading");
        // "+F+F" at angle 90 and base 30; the edit comes after "+F".
        QTest::newRow("no edit") << QByteArray() << QByteArray() << -30.0f << -30.0f << 180.0f;
        // With angle 0 the second '+' does not turn, so the second F repeats the first move: x =
        // -60, y = 0.
        QTest::newRow("angle 0") << QByteArray("angle") << QByteArray("0") << -60.0f << 0.0f
                                 << 270.0f;
        // Base 10 shortens only the second F, so y becomes -10 instead of -30.
        QTest::newRow("base 10") << QByteArray("base") << QByteArray("10") << -30.0f << -10.0f
                                 << 180.0f;
    }
    void fieldEditInsideAPass() {
        QFETCH(QByteArray, field);
        QFETCH(QByteArray, text);
        QFETCH(float, x);
        QFETCH(float, y);
        QFETCH(float, heading);
        Core core;
        core.window.setField(Field::Angle, "90");
        core.window.setField(Field::Base, "30");
        core.window.setField(Field::Axiom, "+F+F");
        core.pump.onYield = [&](int yield) {
            // Only the second yield, after "+F", edits a field, and only in rows that name one.
            if (yield != 2 || field.isEmpty()) return;
            core.window.setField(field == "angle" ? Field::Angle : Field::Base, text);
        };
        QVERIFY(!core.lsystem.run());
        const Turtle& t = core.lsystem.turtle;
        QVERIFY2(std::abs(t.TurtleX - x) < 1e-3f, qPrintable(QString::number(t.TurtleX)));
        QVERIFY2(std::abs(t.TurtleY - y) < 1e-3f, qPrintable(QString::number(t.TurtleY)));
        QCOMPARE(t.Heading, heading);
    }

    // Frames a pass takes, and the symbols each carries out, on a 60 Hz test clock.
    void pacedPassSpreadsOverFrames_data() {
        QTest::addColumn<int>("speed");
        QTest::addColumn<int>("length");
        QTest::addColumn<double>("rate");
        // Normale gives each frame ceil(length / (2 × rate)) symbols, at least 1, and the frame
        // count is ceil(length / that).
        QTest::addColumn<qint64>("perFrame");  // every frame but the last
        QTest::addColumn<int>("frames");
        const int slow = int(Speed::Slow), normal = int(Speed::Normal), full = int(Speed::Full);
        // Normale spreads a pass over two seconds of frames, at least one symbol a frame.
        QTest::newRow("normale, 100 symbols") << normal << 100 << 60.0 << qint64(1) << 100;
        QTest::newRow("normale, 120 symbols") << normal << 120 << 60.0 << qint64(1) << 120;
        QTest::newRow("normale, 121 symbols") << normal << 121 << 60.0 << qint64(2) << 61;
        // 10,000 / 120 = 83.3, so 84 a frame, and ceil(10,000 / 84) = 120 frames.
        QTest::newRow("normale, 10,000 symbols") << normal << 10'000 << 60.0 << qint64(84) << 120;
        QTest::newRow("normale, 1,000,000 symbols")
            << normal << 1'000'000 << 60.0 << qint64(8334) << 120;
        // 2 s at 144 Hz is 288 frames. 10,000 / 288 = 34.7, so 35 a frame, and ceil(10,000 / 35) =
        // 286 frames.
        QTest::newRow("normale, 10,000 symbols at 144 Hz")
            << normal << 10'000 << 144.0 << qint64(35) << 286;
        QTest::newRow("lenta, 50 symbols") << slow << 50 << 60.0 << qint64(1) << 50;
        QTest::newRow("lenta, 5,000 symbols") << slow << 5'000 << 60.0 << qint64(1) << 5'000;
        QTest::newRow("massima, 1,000,000 symbols")
            << full << 1'000'000 << 60.0 << qint64(1'000'000) << 1;
    }
    void pacedPassSpreadsOverFrames() {
        QFETCH(int, speed);
        QFETCH(int, length);
        QFETCH(double, rate);
        QFETCH(qint64, perFrame);
        QFETCH(int, frames);
        PacedCore core;
        core.pump.framesPerSecond = rate;
        core.lsystem.setSpeed(Speed(speed));
        // "F+" repeated plus one F for an odd length makes exactly `length` symbols.
        core.draw(QByteArray("F+").repeated(length / 2) + QByteArray(length % 2, 'F'));
        const std::vector<qint64>& done = core.pump.perFrame;
        QCOMPARE(int(done.size()), frames);
        for (std::size_t i = 0; i + 1 < done.size(); ++i) QCOMPARE(done[i], perFrame);
        // The last frame takes the remainder: at least 1 and no more than a full frame.
        QVERIFY(done.back() >= 1 && done.back() <= perFrame);
        QCOMPARE(std::accumulate(done.begin(), done.end(), qint64(0)), qint64(length));
    }

    // A speed chosen in the middle of a pass holds from the next frame on.
    void speedChangeAppliesFromTheNextFrame() {
        PacedCore core;
        core.pump.onFrame = [&](int frame) {
            if (frame == 4) core.lsystem.setSpeed(Speed::Slow);
            if (frame == 9) core.lsystem.setSpeed(Speed::Full);
        };
        core.draw(QByteArray(12'000, 'F'));  // Normale: 100 a frame
        // With frames counted from 0, frames 0 to 4 draw 100 each and frames 5 to 9 one each.
        // Frame 10 draws the remaining 12,000 − 500 − 5 = 11,495.
        const std::vector<qint64> expected{100, 100, 100, 100, 100, 1, 1, 1, 1, 1, 11'495};
        QCOMPARE(core.pump.perFrame, expected);
    }

    // A Run during a pass is paced on its own length, and nothing of the pass it ended is
    // drawn after it.
    void runInsideAPassIsPacedOnItsOwnLength() {
        PacedCore core;
        core.window.setField(Field::Rule1, QByteArray(10, 'F'));
        core.pump.onFrame = [&](int frame) {
            // Turning every A into ten F's gives 12,000 symbols: 100 a frame over 120 frames.
            if (frame == 2) QVERIFY(!core.lsystem.run());  // 12,000 symbols: 100 a frame
        };
        core.draw(QByteArray(1'200, 'A'));  // 10 a frame
        // Three frames of 10 from the A pass, then only frames of the new generation.
        std::vector<qint64> expected(3, 10);
        expected.insert(expected.end(), 120, 100);
        QCOMPARE(core.pump.perFrame, expected);
        QVERIFY(!core.lsystem.passUnderWay());
    }

    void newAndClear() {
        Core core;
        core.window.setField(Field::Angle, "90");
        core.window.setField(Field::Base, "20");
        core.window.setField(Field::Axiom, "F2T");
        core.window.setField(Field::Rule1, "x");
        QVERIFY(!core.lsystem.run());
        // The "2" in the axiom halved base 20 to 10.
        QCOMPARE(core.lsystem.Base, 10.0);
        // One entry of the state stack is set at each end, so the checks below can tell what
        // clear() zeroes from what it keeps.
        core.lsystem.stack.StateStack[0] = 5;
        core.lsystem.stack.StateStack[9] = 5;

        core.lsystem.clear();
        QCOMPARE(core.lsystem.Base, 10.0);  // the halved base stays
        QCOMPARE(core.lsystem.Axiom, QByteArray("F2T"));
        QCOMPARE(core.lsystem.CurrentString, QByteArray("L"));
        // clear() zeroed entry 9 and kept entry 0.
        QCOMPARE(core.lsystem.stack.StateStack[9], 0.0f);
        QCOMPARE(core.lsystem.stack.StateStack[0], 5.0f);
        QCOMPARE(core.window.caption, QStringLiteral("Ortix"));
        QCOMPARE(core.canvas.drawWidth(), qint16(10));

        // newProgram() empties all six fields and zeroes angle and base, but keeps the saved base
        // of 20.
        core.lsystem.newProgram();
        QCOMPARE(core.lsystem.Angle, 0.0);
        QCOMPARE(core.lsystem.Base, 0.0);
        QVERIFY(core.lsystem.Axiom.isEmpty() && core.lsystem.Rule1.isEmpty());
        QCOMPARE(core.window.fields, (std::array<QByteArray, 6>{}));
        QCOMPARE(core.window.caption, QStringLiteral("File del programma: "));
        QCOMPARE(core.canvas.drawWidth(), qint16(10));
        QCOMPARE(core.lsystem.turtle.SavedBase, qint16(20));
        // With the axiom empty, run turns "L" into an empty string.
        QVERIFY(!core.lsystem.run());
        QCOMPARE(core.lsystem.CurrentString, QByteArray());
    }

    void newRightAfterStartUpKeepsAngleAndBase() {
        // Emptying fields that are already empty changes nothing, so the start-up angle and base
        // stay.
        Core core;  // the fields are empty: emptying them again is no change
        core.lsystem.newProgram();
        QCOMPARE(core.lsystem.Angle, 30.0);
        QCOMPARE(core.lsystem.Base, 30.0);
    }
};

// Under AddressSanitizer an allocation that cannot be had returns null, as malloc does.
extern "C" const char* __asan_default_options() {
    // Without this, AddressSanitizer would end the process on the 4×10^15-byte request instead of
    // returning null.
    return "allocator_may_return_null=1";
}

// A main with no GUI that runs every slot. The moc include supplies the Q_OBJECT code for this
// class declared in a .cpp file.
QTEST_GUILESS_MAIN(TestGeneration)
#include "test_generation.moc"
