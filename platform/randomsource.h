// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <random>

namespace ortix {

// Where a source stands: enough to draw the same numbers again from here on.
struct RandomPlace {
    std::uint32_t seed = 0;     // the last seed taken
    std::uint64_t draws = 0;    // numbers drawn since
    std::uint64_t reseeds = 0;  // reseeds from the clock so far
    bool followsClock = true;   // false: reseeding from the clock is ignored
};

// A source's engine as it stood at a place: a source put back near the place starts from it, so
// that it draws again only the numbers in between.
struct RandomState {
    RandomPlace place;
    std::mt19937 engine;
};

// The program's one pseudo-random source: numbers uniform in [0, 1).
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual float next() = 0;
    // Reseeds from the time of day (seconds since midnight).
    virtual void reseedFromTimeOfDay() = 0;
    // Where the source stands, for a source that can draw its numbers again; none by default.
    virtual std::optional<RandomPlace> place() const { return std::nullopt; }
};

// The production source: a Mersenne twister, reseeded from the wall clock.
class ClockRandomSource : public RandomSource {
public:
    explicit ClockRandomSource(std::uint32_t seed = 0x0A7F1Cu) : m_engine(seed), m_seed(seed) {}
    float next() override;
    void reseedFromTimeOfDay() override;
    std::optional<RandomPlace> place() const override {
        return RandomPlace{m_seed, m_draws, m_reseeds, followsClock()};
    }
    // The seed reseedFromTimeOfDay takes at this moment, and reseeding with a given one.
    static std::uint32_t timeOfDaySeed();
    void reseed(std::uint32_t seed) {
        m_engine.seed(seed);
        m_seed = seed;
        m_draws = 0;
    }
    RandomState state() const { return {*place(), m_engine}; }
    // Puts the source where `place` says, the clock's seeds left out. From `from`, when given,
    // a state of the same seed and reseeds at or before the place, only the numbers between
    // the two are drawn again; otherwise all since the seed. Gives the numbers drawn again.
    std::uint64_t restore(const RandomPlace& place, const RandomState* from = nullptr);
    // Told of every reseed from the clock: how many there have been, with this one, and its seed.
    void setReseedListener(std::function<void(std::uint64_t, std::uint32_t)> listener) {
        m_reseedListener = std::move(listener);
    }

protected:
    virtual bool followsClock() const { return true; }
    // A reseed from the clock with the seed it gave: counted and told to the listener.
    void reseedFromClock(std::uint32_t seed);

    std::mt19937 m_engine;
    std::uint32_t m_seed;
    std::uint64_t m_draws = 0;
    std::uint64_t m_reseeds = 0;
    std::function<void(std::uint64_t, std::uint32_t)> m_reseedListener;
};

// A reproducible source: reseeding from the clock is ignored, so a seed fixes every figure.
class SeededRandomSource final : public ClockRandomSource {
public:
    explicit SeededRandomSource(std::uint32_t seed) : ClockRandomSource(seed) {}
    void reseedFromTimeOfDay() override {}

protected:
    bool followsClock() const override { return false; }
};

}  // namespace ortix
