// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>
#include <random>

namespace ortix {

// The program's one pseudo-random source: numbers uniform in [0, 1).
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual float next() = 0;
    // Reseeds from the time of day (seconds since midnight).
    virtual void reseedFromTimeOfDay() = 0;
};

// The production source: a Mersenne twister, reseeded from the wall clock.
class ClockRandomSource : public RandomSource {
public:
    explicit ClockRandomSource(std::uint32_t seed = 0x0A7F1Cu) : m_engine(seed) {}
    float next() override;
    void reseedFromTimeOfDay() override;
    // The seed reseedFromTimeOfDay takes at this moment, and reseeding with a given one.
    static std::uint32_t timeOfDaySeed();
    void reseed(std::uint32_t seed) { m_engine.seed(seed); }

protected:
    std::mt19937 m_engine;
};

// A reproducible source: reseeding from the clock is ignored, so a seed fixes every figure.
class SeededRandomSource final : public ClockRandomSource {
public:
    explicit SeededRandomSource(std::uint32_t seed) : ClockRandomSource(seed) {}
    void reseedFromTimeOfDay() override {}
};

}  // namespace ortix
