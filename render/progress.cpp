// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "render/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace ortix {

namespace {
// No line appears until a step has run this long, so short steps stay silent.
constexpr qint64 kQuietMs = 500;
constexpr auto kRedraw = std::chrono::milliseconds(100);
// The bar is 30 characters wide: at 25 percent, 7 are '#' and 23 are '.'.
constexpr int kBarWidth = 30;
}  // namespace

ProgressBar::~ProgressBar() {
    {
        // Quit is set under the mutex so that the ticker, woken next, sees it. The thread is
        // joined before endPass so that no draw can race the wipe.
        const std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    if (m_ticker.joinable()) m_ticker.join();
    endPass();
}

void ProgressBar::startPass(int generation, int generations, qsizetype symbols,
                            const QByteArray& note) {
    QByteArray what =
        "generation " + QByteArray::number(generation) + '/' + QByteArray::number(generations);
    if (!note.isEmpty()) what += ", " + note;
    // A pass counts at least one symbol, so the share never divides by zero and an empty string
    // still shows a bar.
    begin(what, std::max<qsizetype>(symbols, 1));
}

void ProgressBar::startStep(const QByteArray& what) {
    begin(what, 0);
}

void ProgressBar::begin(const QByteArray& what, qsizetype symbols) {
    if (!m_enabled) return;
    const std::lock_guard lock(m_mutex);
    if (m_shown) {
        // A carriage return followed by ESC[K moves to the line's start and erases it, so the old
        // step's text is gone.
        std::fputs("\r\033[K", m_out);
        std::fflush(m_out);
        m_shown = false;
    }
    m_what = what;
    m_symbols = symbols;
    m_done = 0;
    m_share = -1;
    m_active = true;
    // The timer restarts for each step, so the half-second quiet period applies again.
    m_stepTime.start();
    // The ticker thread starts with the first step shown, and only when the bar is enabled.
    if (!m_ticker.joinable()) m_ticker = std::thread(&ProgressBar::tick, this);
}

void ProgressBar::update(qsizetype done) {
    m_done.store(done, std::memory_order_relaxed);
}

void ProgressBar::setShare(double share) {
    m_share.store(std::clamp(share, 0.0, 1.0), std::memory_order_relaxed);
}

void ProgressBar::tick() {
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        // Waiting releases the mutex; the thread wakes every 100 ms, or at once when notified to
        // quit.
        m_wake.wait_for(lock, kRedraw);
        if (!m_quit && m_active && m_stepTime.elapsed() >= kQuietMs) draw();
    }
}

void ProgressBar::draw() {
    double share = m_share.load(std::memory_order_relaxed);
    // A pass's share comes from symbols done: 512 of 2048 gives 0.25, shown as 7 '#' and " 25%".
    if (m_symbols > 0) share = std::min(1.0, double(m_done.load()) / double(m_symbols));
    QByteArray line = m_what;
    if (share >= 0) {
        const int filled = int(share * kBarWidth);
        line += " [" + QByteArray(filled, '#') + QByteArray(kBarWidth - filled, '.') + "] " +
                QByteArray::number(int(share * 100)).rightJustified(3) + '%';
    } else {
        // Without a share, the time elapsed is shown in whole seconds.
        line += ", " + QByteArray::number(m_stepTime.elapsed() / 1000) + " s";
    }
    if (m_framesTotal > 0)
        line += ", frame " + QByteArray::number(m_framesMade.load()) + '/' +
                QByteArray::number(m_framesTotal.load()) + " encoded";
    // A line longer than the terminal is wide would wrap, and the next one would not cover it.
    winsize size{};
    if (::ioctl(fileno(m_out), TIOCGWINSZ, &size) == 0 && size.ws_col > 1)
        line.truncate(size.ws_col - 1);
    line = '\r' + line + "\033[K";
    std::fputs(line.constData(), m_out);
    std::fflush(m_out);
    m_shown = true;
}

void ProgressBar::endPass() {
    if (!m_enabled) return;
    const std::lock_guard lock(m_mutex);
    m_active = false;
    // A step that ended within its quiet half second drew nothing, so there is nothing to wipe.
    if (!m_shown) return;
    std::fputs("\r\033[K", m_out);
    std::fflush(m_out);
    m_shown = false;
}

}  // namespace ortix
