#include "randomsource.h"

#include <QTime>

#include <bit>

namespace ortix {

float ClockRandomSource::next() {
    // 24 random bits give every float in [0, 1) on a 2^-24 grid, never 1.
    return float(m_engine() >> 8) * (1.0f / 16777216.0f);
}

void ClockRandomSource::reseedFromTimeOfDay() {
    const float seconds = float(QTime::currentTime().msecsSinceStartOfDay()) / 1000.0f;
    m_engine.seed(std::bit_cast<std::uint32_t>(seconds));
}

}  // namespace ortix
