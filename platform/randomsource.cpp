// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "randomsource.h"

#include <QTime>

#include <bit>

namespace ortix {

// Each call counts one draw, so the count in place() matches the engine outputs restore() must
// skip to reach this point again.
float ClockRandomSource::next() {
    // 24 random bits give every float in [0, 1) on a 2^-24 grid, never 1.
    ++m_draws;
    return float(m_engine() >> 8) * (1.0f / 16777216.0f);
}

std::uint32_t ClockRandomSource::timeOfDaySeed() {
    const float seconds = float(QTime::currentTime().msecsSinceStartOfDay()) / 1000.0f;
    // The float's bit pattern is the seed, so different floats give different seeds; above 65536
    // seconds a float steps by 1/128 second, so late in the day times a few milliseconds apart can
    // give the same seed.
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

std::uint64_t ClockRandomSource::restore(const RandomPlace& place, const RandomState* from) {
    std::uint64_t drawn = 0;
    // Same seed and same reseed count mean the same sequence, and draws at or before the place
    // keep the skip count from going negative: from at 1000 draws, place at 1500, skips 500.
    if (from && from->place.seed == place.seed && from->place.reseeds == place.reseeds &&
        from->place.draws <= place.draws) {
        m_engine = from->engine;
        m_seed = place.seed;
        drawn = place.draws - from->place.draws;
    } else {
        reseed(place.seed);
        drawn = place.draws;
    }
    // Discarding advances the engine as if that many numbers were drawn, one engine output per
    // next().
    m_engine.discard(drawn);
    m_draws = place.draws;
    // Reseeds are set directly, so the listener is not told.
    m_reseeds = place.reseeds;
    return drawn;
}

}  // namespace ortix
