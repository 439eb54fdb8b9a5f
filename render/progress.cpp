// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "render/progress.h"

#include <QByteArray>

#include <algorithm>

namespace ortix {

namespace {
constexpr qint64 kQuietMs = 500;
constexpr qint64 kRedrawMs = 100;
constexpr int kBarWidth = 40;
}  // namespace

void ProgressBar::startPass(int generation, int generations, qsizetype symbols) {
    m_generation = generation;
    m_generations = generations;
    m_symbols = symbols;
    m_lastDraw = -1;
    m_shown = false;
    m_passTime.start();
}

void ProgressBar::update(qsizetype done) {
    if (!m_enabled || m_symbols <= 0) return;
    const qint64 elapsed = m_passTime.elapsed();
    if (elapsed < kQuietMs || (m_lastDraw >= 0 && elapsed - m_lastDraw < kRedrawMs)) return;
    m_lastDraw = elapsed;
    draw(done);
}

void ProgressBar::draw(qsizetype done) {
    const double fraction = std::min(1.0, double(done) / double(m_symbols));
    const int filled = int(fraction * kBarWidth);
    QByteArray line = QByteArrayLiteral("\rgeneration ") + QByteArray::number(m_generation) + '/' +
                      QByteArray::number(m_generations) + " [" + QByteArray(filled, '#') +
                      QByteArray(kBarWidth - filled, '.') + "] " +
                      QByteArray::number(int(fraction * 100)).rightJustified(3) + '%';
    if (m_framesTotal > 0)
        line += ", frame " + QByteArray::number(m_framesMade) + '/' +
                QByteArray::number(m_framesTotal) + " encoded";
    std::fputs(line.constData(), m_out);
    std::fflush(m_out);
    m_shown = true;
}

void ProgressBar::endPass() {
    if (!m_shown) return;
    std::fputs("\r\033[K", m_out);
    std::fflush(m_out);
    m_shown = false;
}

}  // namespace ortix
