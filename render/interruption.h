// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <atomic>

namespace ortix {

// Ends a render early and cleanly on SIGINT, SIGTERM or SIGHUP. The first such signal sets a
// flag that the walk's passes, the expansion engine and every step of a render read; the render
// then ends with nothing committed, and the caller wipes the progress line and says why. A
// second signal ends the process at once, as the signal would have.
class Interruption {
public:
    // Installs the handlers. Call it before any OutputFile is opened: the output file's
    // removal of its named temporaries then runs first and hands the signal on.
    static void install();
    // Set once a signal has asked the render to end.
    static const std::atomic<bool>& flag() { return s_stop; }
    // The first signal received, 0 while none has come.
    static int signalNumber() { return s_signal.load(); }
    // "SIGINT", "SIGTERM" or "SIGHUP".
    static const char* signalName(int signal);

private:
    static void handle(int signal);
    static inline std::atomic<bool> s_stop{false};
    static inline std::atomic<int> s_signal{0};
};

}  // namespace ortix
