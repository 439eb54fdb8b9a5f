// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What the benchmarks share: a steady clock, the peak resident memory of the process, and the
// one line each figure is printed as. scripts/bench.sh reads the target number at the start of
// a line and the verdict at its end.
#pragma once

#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace ortix::bench {

inline double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// A field of /proc/self/status in bytes (VmHWM is the peak resident memory, VmRSS the current).
inline double statusBytes(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ')[0].toDouble() * 1024;
    return -1;
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline double minimum(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

inline std::string fmt(const char* format, double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

inline std::string ms(double v) {
    return fmt(v < 10 ? "%.2f ms" : "%.1f ms", v);
}
inline std::string mb(double bytes) {
    return fmt("%.1f MB", bytes / (1024.0 * 1024.0));
}

// One figure: `value` compared with `reference`, their ratio, and the largest ratio the target
// allows.
inline void printFigure(int target, const std::string& what, const std::string& value,
                        const std::string& reference, double ratio, double limit) {
    std::printf("[%d] %s: %s / %s = %.2f (target <= %.2f)  %s\n", target, what.c_str(),
                value.c_str(), reference.c_str(), ratio, limit,
                ratio <= limit ? "held" : "NOT HELD");
    std::fflush(stdout);
}

}  // namespace ortix::bench
