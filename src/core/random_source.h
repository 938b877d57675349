#pragma once

// Uniform draws 0 <= r < 1 with 24-bit resolution, the precision of a single-precision number.
// The program reseeds from the clock where it wants fresh randomness; a seeded source ignores
// those reseeds so that a run with a fixed seed is repeatable from start to end.

#include <cstdint>
#include <random>

namespace velmora {

class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual void reseedFromClock() = 0;
    virtual float next() = 0;  // never 1
};

class Mt24RandomSource : public RandomSource {
public:
    // Seeded from the clock.
    Mt24RandomSource();
    // Fixed seed: reseedFromClock() then keeps the stream going unchanged.
    explicit Mt24RandomSource(std::uint64_t seed);

    void reseedFromClock() override;
    float next() override;

private:
    std::mt19937_64 engine_;
    bool fixed_ = false;
};

}  // namespace velmora
