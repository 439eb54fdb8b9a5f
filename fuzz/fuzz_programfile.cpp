// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A program file of any bytes, loaded as LoadProg loads it (read whole into Text1, then split
// by Caricaorx into Text2 to Text7, whose handlers read the angle and the base), checked
// against the reading rule written out plainly, then saved with SaveProg and loaded again:
// the fields must come back unchanged. A Run then draws what was loaded.
#include "files/programfiles.h"
#include "fuzz/fuzzcore.h"
#include "generation/numberreader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <array>
#include <cstring>

using namespace ortix;
using namespace ortix::fuzz;

namespace {

class OneFileDialog final : public CommonDialog {
public:
    explicit OneFileDialog(QString path) : m_path(std::move(path)) {}
    bool ShowOpen() override { return choose(); }
    bool ShowSave() override { return choose(); }
    bool ShowColor() override { return false; }

private:
    bool choose() {
        FileName = m_path;
        return true;
    }
    QString m_path;
};

// Answers Yes to "overwrite?"; any other message is a failure of a file that can be read.
class YesMessages final : public MessageBoxes {
public:
    MessageAnswer show(const Message& message) override {
        if (message.buttons != MessageButtons::YesNo) fail("a readable file was refused");
        return MessageAnswer::Yes;
    }
};

// The reading rule: LF is ignored wherever it stands, CR ends a line, six lines are taken;
// a line without its CR runs to the end of the text and the lines after it are empty.
std::array<QByteArray, 6> expectedFields(const QByteArray& bytes) {
    QByteArray text;
    for (char c : bytes)
        if (c != '\n') text += c;
    std::array<QByteArray, 6> fields;
    qsizetype at = 0;
    for (QByteArray& field : fields) {
        if (at > text.size()) break;
        qsizetype end = text.indexOf('\r', at);
        if (end < 0) end = text.size();
        field = text.mid(at, end - at);
        at = end + 1;
    }
    return fields;
}

bool sameNumber(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        fail("cannot write the input file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString path =
        QDir::tempPath() +
        QStringLiteral("/ortix-fuzz-%1.orx").arg(QCoreApplication::applicationPid());
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    writeFile(path, bytes);

    FuzzCore core;
    OneFileDialog dialog(path);
    YesMessages messages;
    ProgramFiles files(core.window, dialog, messages);

    // A field left empty is no edit: its number keeps the value from start-up.
    const double angle = core.lsystem.Angle, base = core.lsystem.Base;
    files.loadProgram();
    QByteArray withoutLf = bytes;
    withoutLf.replace('\n', QByteArray());
    if (core.window.text1Text != withoutLf) fail("Text1 is not the file without its LF");
    const auto expected = expectedFields(bytes);
    if (core.window.fields != expected) fail("the fields differ from the reading rule");
    if (!sameNumber(core.lsystem.Angle, expected[0].isEmpty() ? angle : ReadNumber(expected[0])) ||
        !sameNumber(core.lsystem.Base, expected[1].isEmpty() ? base : ReadNumber(expected[1])))
        fail("Angle or Base differ from their fields");
    if (core.lsystem.Axiom != expected[2] || core.lsystem.Rule1 != expected[3] ||
        core.lsystem.Rule2 != expected[4] || core.lsystem.Rule3 != expected[5])
        fail("the L-system differs from the fields");

    files.saveProgram();
    QFile saved(path);
    if (!saved.open(QIODevice::ReadOnly)) fail("the saved file cannot be read");
    const QByteArray written = saved.readAll();
    saved.close();
    QByteArray program;
    for (int i = 0; i < 6; ++i) program += (i ? "\n\r" : "") + expected[std::size_t(i)];
    if (written != program + "\r\n") fail("SaveProg wrote other bytes");
    files.loadProgram();
    if (core.window.fields != expected) fail("saving and loading changed the fields");

    core.lsystem.setMemoryBudget([] { return qint64(1) << 20; });
    core.pump.maxYields = 512;
    (void)core.lsystem.run();
    checkStack(core.lsystem.stack);
    return 0;
}
