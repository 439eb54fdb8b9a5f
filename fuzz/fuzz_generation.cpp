// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Run, RunStep, Clear and New over any parameters, each generation under the growth guard
// with a budget of a few megabytes and followed by its drawing pass. Input: the texts of
// Text2 to Text7 (each ended by a backslash and one more character, see FuzzedDataProvider),
// then one byte per command. Each command's passes step at most 512 symbols (the rest waits),
// so that every input reaches the commands after it quickly.
#include "fuzz/fuzzcore.h"

#include <fuzzer/FuzzedDataProvider.h>

using namespace ortix::fuzz;

namespace {
constexpr qint64 kBudget = 2LL << 20;
constexpr long kYieldsPerPass = 512;
constexpr int kMaxCommands = 8;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    FuzzCore core;
    core.lsystem.setMemoryBudget([] { return kBudget; });
    core.pump.maxYields = kYieldsPerPass;
    for (ortix::Field f : ortix::kFields)
        core.window.setField(f, bytes(in.ConsumeRandomLengthString(256)));

    std::string commands = in.ConsumeRemainingBytesAsString();
    if (commands.empty()) commands.assign(1, char(0));
    if (commands.size() > kMaxCommands) commands.resize(kMaxCommands);
    for (const char c : commands) {
        core.pump.yields = 0;
        const QByteArray before = core.lsystem.CurrentString;
        std::optional<ortix::TooLarge> refused;
        switch (quint8(c) % 8) {
            case 0:
            case 1:
            case 2: refused = core.lsystem.run(); break;
            case 3:
            case 4:
            case 5: refused = core.lsystem.runStep(); break;
            case 6: core.lsystem.clear(); break;
            case 7: core.lsystem.newProgram(); break;
        }
        if (refused && core.lsystem.CurrentString != before) fail("a refused generation changed");
        if (core.lsystem.CurrentString.size() > kBudget) fail("a string beyond the budget");
        checkStack(core.lsystem.stack);
    }
    return 0;
}
