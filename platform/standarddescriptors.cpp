// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/standarddescriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>

namespace ortix {

namespace {
std::atomic<unsigned> g_closed{0};  // bit n: descriptor n was closed
}  // namespace

void openStandardDescriptors() {
    unsigned closed = 0;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0) continue;
        // open() takes the lowest free number, which is this one since the lower ones are open.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) ::close(opened);
        closed |= 1u << fd;
    }
    g_closed.fetch_or(closed);
}

bool standardDescriptorWasClosed(int fd) {
    return fd >= 0 && fd <= 2 && (g_closed.load() & (1u << fd)) != 0;
}

}  // namespace ortix
