// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The interpreter over any symbol string, with any Angle and Base text read by the real number
// reader, drawing on the real canvas. Input: angle text, base text (each ended by a backslash
// and one more character, see FuzzedDataProvider), then the symbols.
#include "fuzz/fuzzcore.h"

#include <fuzzer/FuzzedDataProvider.h>

using namespace ortix::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string angle = in.ConsumeRandomLengthString(64);
    const std::string base = in.ConsumeRandomLengthString(64);
    const std::string symbols = in.ConsumeRemainingBytesAsString();

    FuzzCore core;
    core.window.setField(ortix::Field::Angle, bytes(angle));
    core.window.setField(ortix::Field::Base, bytes(base));
    core.lsystem.CurrentString = bytes(symbols);
    core.lsystem.drawingPass();
    checkStack(core.lsystem.stack);
    // The pass carries out every symbol, one step each.
    if (core.pump.yields != long(symbols.size())) fail("a symbol not carried out");
    return 0;
}
