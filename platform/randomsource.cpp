// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "randomsource.h"

#include <QTime>

#include <bit>

namespace ortix {

float ClockRandomSource::next() {
    // 24 random bits give every float in [0, 1) on a 2^-24 grid, never 1.
    ++m_draws;
    return float(m_engine() >> 8) * (1.0f / 16777216.0f);
}

std::uint32_t ClockRandomSource::timeOfDaySeed() {
    const float seconds = float(QTime::currentTime().msecsSinceStartOfDay()) / 1000.0f;
    return std::bit_cast<std::uint32_t>(seconds);
}

void ClockRandomSource::reseedFromTimeOfDay() {
    reseedFromClock(timeOfDaySeed());
}

void ClockRandomSource::reseedFromClock(std::uint32_t seed) {
    reseed(seed);
    ++m_reseeds;
    if (m_reseedListener) m_reseedListener(m_reseeds, m_seed);
}

void ClockRandomSource::restore(const RandomPlace& place) {
    reseed(place.seed);
    m_engine.discard(place.draws);
    m_draws = place.draws;
    m_reseeds = place.reseeds;
}

}  // namespace ortix
