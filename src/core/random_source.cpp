#include "core/random_source.h"

#include <atomic>
#include <chrono>

namespace velmora {

namespace {
std::uint64_t clockSeed() {
    // Two reseeds in the same clock tick must still differ, so a counter is mixed in; sources on
    // different threads (a batch of fits) share it.
    static std::atomic<std::uint64_t> calls{0};
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    return static_cast<std::uint64_t>(ticks) ^ (++calls * 0x9E3779B97F4A7C15ULL);
}
}  // namespace

Mt24RandomSource::Mt24RandomSource() : engine_(clockSeed()) {}

Mt24RandomSource::Mt24RandomSource(std::uint64_t seed) : engine_(seed), fixed_(true) {}

void Mt24RandomSource::reseedFromClock() {
    if (!fixed_) engine_.seed(clockSeed());
}

float Mt24RandomSource::next() {
    // The top 24 bits give every float multiple of 2^-24 in [0, 1) exactly, and never 1.
    const auto bits = static_cast<std::uint32_t>(engine_() >> 40);
    return static_cast<float>(bits) * 0x1p-24f;
}

}  // namespace velmora
