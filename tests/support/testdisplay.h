// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Real-window tests open their windows on the X server the test scripts start
// (scripts/with-services.sh), never on the display of whoever runs them.

#include <QByteArray>

#include <cstdio>

namespace ortix::test {

enum class Bus { None, Accessibility };

// Points this process at the test scripts' X server and, with Bus::Accessibility, turns on
// the accessibility bridge of the bus they started. Without them a test cannot run where it
// should: false, after saying why on standard error, and the test fails.
inline bool useTheTestDisplay(Bus bus = Bus::None) {
    const QByteArray display = qgetenv("ORTIX_TEST_DISPLAY");
    if (display.isEmpty()) {
        std::fprintf(stderr, "FAIL: no X server (ORTIX_TEST_DISPLAY is not set)\n");
        return false;
    }
    if (bus == Bus::Accessibility && qgetenv("ORTIX_TEST_ACCESSIBILITY_BUS") != "1") {
        std::fprintf(stderr,
                     "FAIL: no accessibility bus (ORTIX_TEST_ACCESSIBILITY_BUS is not set)\n");
        return false;
    }
    qputenv("DISPLAY", display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    if (bus == Bus::Accessibility) qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    return true;
}

}  // namespace ortix::test
