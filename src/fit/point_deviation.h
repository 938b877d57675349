#pragma once

// Relative deviations of small processes from the sine and cosine of every point, carried from trial
// to trial by rotations instead of a sine per point, each with a proven bound on its distance from
// the literal per-point arithmetic of OtnOtkl.
//
// Every step a line search takes is +-2e-7 * 2^j exactly (steps only double and halve), and the
// times never change. So the cosine and sine of a phase step and of a frequency step times every
// time are tabled once per search (StepTables, shared by all threads), and a trial's sines follow
// from the standing ones by one rotation per point: sin(theta + s t) = sin(theta) cos(s t) +
// cos(theta) sin(s t). A level or amplitude trial reuses the standing sines. For a handful of points
// this costs a few operations per point where the moments' series (fast_deviation.h) cost a fixed
// order of thirty per trial. The rounding of the rotations adds up over accepted trials; the
// sines are retaken from the library when their bound grows.

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "fit/fast_deviation.h"

namespace velmora::fast {

// Cosine and sine of the steps +-2e-7 * 2^j, as phase steps and times every time of every process.
class StepTables {
public:
    struct Table {
        double cosStep = 1, sinStep = 0;  // of the step itself
        std::vector<double> cos, sin;     // of the step times each time, by point of all processes
    };

    explicit StepTables(const Problem& problem);

    // The table of |step|, built on first use (safe from any thread); null when the step is not one
    // the line searches take or is too large to be tabled.
    const Table* find(double step) const {
        const int index = indexOf(step);
        if (index < 0) return nullptr;
        if (const Table* ready = ready_[index].load(std::memory_order_acquire)) return ready;
        return build(index, step);
    }

    int offset(int p) const { return offset_[p]; }

private:
    static constexpr int kLowest = -3;  // a step of 2e-7 / 8 ends every line search before it
    static constexpr int kCount = 68;
    static constexpr double kFirstStep = 2e-7;

    // The table's place for a step, or -1.
    static int indexOf(double step) {
        // A step of the line searches has the significand of 2e-7 and differs only in its exponent.
        constexpr std::uint64_t kSignificand = (std::uint64_t{1} << 52) - 1;
        constexpr std::uint64_t kFirst = std::bit_cast<std::uint64_t>(kFirstStep);
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(step) & ~(std::uint64_t{1} << 63);
        if ((bits & kSignificand) != (kFirst & kSignificand)) return -1;
        const int index = static_cast<int>(bits >> 52) - static_cast<int>(kFirst >> 52) - kLowest;
        return index >= 0 && index < kCount ? index : -1;
    }
    const Table* build(int index, double step) const;

    const Problem& problem_;
    std::array<int, kMaxProcesses> offset_{};
    int points_ = 0;
    mutable std::array<std::once_flag, kCount> once_;
    mutable std::array<std::unique_ptr<Table>, kCount> tables_;
    mutable std::array<std::atomic<const Table*>, kCount> ready_{};
};

// The sines of one restart's processes at their standing frequency and phases, and the trials.
class PointScorer {
public:
    PointScorer(const Problem& problem, const StepTables& tables) : problem_(problem), tables_(tables) {}

    // Takes the sines afresh at frequency b and the phases c[p].
    void start(double b, const double* c);

    // Process p at level m, amplitude a, frequency b and phase c, where c is the standing phase
    // plus phaseStep (0: the standing phase, a level or amplitude trial or a reference).
    Estimate process(int p, double m, double a, double b, double c, double phaseStep);

    // Every process at the standing frequency plus step, in one pass (out[p] for process p).
    void frequencies(const double* m, const double* a, double b, const double* c, double step, Estimate* out);

    // The last trial was accepted: its sines become the standing ones.
    void commit();

    // Which of the two ways of scoring costs less for these data.
    static bool suits(const Problem& problem);

private:
    using Values = std::array<double, kMaxPoints>;
    struct State {
        std::array<Values, 2> sin, cos;
        int standing = 0;
        // The standing sines and cosines lie within `error` (as a vector) of those of b*t + c,
        // with b and c the floating values, the angle exact.
        double b = 0, c = 0, error = 0;
        double trialB = 0, trialC = 0, trialError = 0;
    };

    Estimate frequencyWith(int p, const StepTables::Table* table, double m, double a, double b, double c,
                           double step);
    void fresh(int p, double b, double c, int slot);
    double freshError(const ProcessData& d, double b, double c) const;
    // The relative deviation from the sum of squared residuals over sines within `error` of
    // those of the exact angles, with its margin.
    Estimate estimate(const ProcessData& d, double sum, double error, double m, double a, double b,
                      double c) const;

    const Problem& problem_;
    const StepTables& tables_;
    std::array<State, kMaxProcesses> state_{};
    double lastStep_ = 0;  // the table of the last step asked for
    const StepTables::Table* lastTable_ = nullptr;
    int pendingProcess_ = -1;
    bool pendingFrequency_ = false;
};

}  // namespace velmora::fast
