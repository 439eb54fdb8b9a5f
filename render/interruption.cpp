// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "render/interruption.h"

#include <csignal>
#include <iterator>

namespace ortix {

namespace {
constexpr int kStoppingSignals[] = {SIGINT, SIGTERM, SIGHUP};
}  // namespace

void Interruption::install() {
    static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
                  "a signal handler may only touch lock-free atomics");
    for (const int signal : kStoppingSignals) {
        struct sigaction now {};
        ::sigaction(signal, nullptr, &now);
        // A signal ignored from the start (nohup) stays ignored.
        if (!(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = &Interruption::handle;
        sigemptyset(&action.sa_mask);
        for (const int other : kStoppingSignals) sigaddset(&action.sa_mask, other);
        action.sa_flags = SA_RESTART;
        ::sigaction(signal, &action, nullptr);
    }
}

void Interruption::handle(int signal) {
    int none = 0;
    if (!s_signal.compare_exchange_strong(none, signal)) {
        // Asked again: the render did not end soon enough, so the signal ends it now.
        struct sigaction plain {};
        plain.sa_handler = SIG_DFL;
        sigemptyset(&plain.sa_mask);
        ::sigaction(signal, &plain, nullptr);
        ::raise(signal);
        return;
    }
    s_stop.store(true);
}

const char* Interruption::signalName(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return "a signal";
    }
}

}  // namespace ortix
