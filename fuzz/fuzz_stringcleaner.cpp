// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// StringCleaner against the deletion loop written out plainly: while the pattern occurs,
// delete the first character of its first occurrence. Input: the pattern (ended by a
// backslash and one more character, see FuzzedDataProvider), then the text.
#include "fuzz/fuzzcore.h"
#include "generation/rewriter.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <string>

using namespace ortix::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string pattern = in.ConsumeRandomLengthString(8);
    const std::string text = in.ConsumeRemainingBytesAsString();
    // An empty pattern occurs everywhere: the loop would never end.
    if (pattern.empty()) return 0;

    std::string expected = text;
    for (std::size_t at; (at = expected.find(pattern)) != std::string::npos;) expected.erase(at, 1);

    const QByteArray cleaned = ortix::StringCleaner(bytes(text), bytes(pattern));
    if (std::string_view(cleaned.constData(), std::size_t(cleaned.size())) != expected)
        fail("StringCleaner differs from the deletion loop");
    return 0;
}
