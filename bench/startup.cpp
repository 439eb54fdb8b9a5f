// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Figure 5b: from starting the program to its window on screen, seen from another X client.
//
//   bench_startup PATH-TO-ORTIX
//
// Watches the root window of DISPLAY for a new top-level window being mapped, then reads back
// three of its pixels until the window shows its content: the navy client area, the blue Text1
// and the white canvas. The clock starts just before the program is started (posix_spawn);
// each launch is a fresh process, ended once its window is on screen.
#include "bench/figures.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

extern char** environ;

using namespace ortix::bench;

namespace {

unsigned long pixelAt(Display* d, Window w, int x, int y) {
    XImage* image = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return ~0UL;
    const unsigned long p = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return p;
}

// Milliseconds from the start of the program to its window showing its content; negative when
// it does not within ten seconds.
double launch(Display* d, const char* program) {
    const Window root = DefaultRootWindow(d);
    XSelectInput(d, root, SubstructureNotifyMask);
    XSync(d, True);

    char* argv[] = {const_cast<char*>(program), nullptr};
    pid_t pid = 0;
    const double start = nowMs();
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) return -1;

    double result = -1;
    Window window = 0;
    while (nowMs() - start < 10000) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == MapNotify && e.xmap.event == root && !e.xmap.override_redirect)
                window = e.xmap.window;
        }
        if (window) {
            XWindowAttributes a;
            if (XGetWindowAttributes(d, window, &a) && a.map_state == IsViewable &&
                a.height > 537) {
                // The client area (801 x 537) fills the window below the menu bar.
                const int top = a.height - 537;
                const bool navy = pixelAt(d, window, 4, a.height - 4) == 0x000080;
                const bool text1 = pixelAt(d, window, 300, top + 30) == 0x0000FF;
                const bool canvas = pixelAt(d, window, 8 + 320, top + 56 + 100) == 0xFFFFFF;
                if (navy && text1 && canvas) {
                    result = nowMs() - start;
                    break;
                }
            }
        }
        usleep(200);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    XSelectInput(d, root, NoEventMask);
    return result;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_startup PATH-TO-ORTIX\n");
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "bench_startup: cannot open the display\n");
        return 1;
    }
    std::vector<double> times;
    for (int trial = 0; trial < 7; ++trial) {
        const double t = launch(d, argv[1]);
        if (t < 0) {
            std::printf("[5] start-up: the window did not show within 10 s  NOT HELD\n");
            return 0;
        }
        times.push_back(t);
        usleep(100 * 1000);
    }
    const double worst = *std::max_element(times.begin(), times.end());
    printFigure(5,
                "program started to its window on screen, slowest of " +
                    std::to_string(times.size()) + " launches (median " + ms(median(times)) + ")",
                ms(worst), "300 ms", worst / 300.0, 1.0);
    XCloseDisplay(d);
    return 0;
}
