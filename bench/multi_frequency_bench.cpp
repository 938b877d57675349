// How well the several-frequencies fit does on random problems with known answers. Prints:
// - how often `auto` finds the true number of frequencies, overall and by how strong the weakest
//   true frequency is (its pooled non-centrality, sum over processes of its amplitude^2 / 2 over the
//   noise variance of the mean, i.e. sum n A^2 / (2 sigma^2));
// - the share of true frequencies found (within half a lobe) that lie within 3 standard errors;
// - the fit of exactly the true number against scipy's least_squares started at the truth
//   (bench/multi_frequency_peer.py): the share where ours is at or below it within 1e-9 relative;
// - pooling: on problems whose second mode is weak in every process (its own amplitude S/N, amplitude
//   over the mean noise amplitude sigma sqrt(pi / n), below 4), how often prewhitening all processes
//   together finds it against prewhitening each process alone;
// - false alarms: how often `auto` adds a frequency to problems of one mode and noise;
// - the cost of `auto` on 10 processes of 100 points with 4 frequencies.
// The generator: 2 to 4 frequencies in [0.1, 1.6] at least two lobes apart, times uniform over a span
// of 100, 1 to 10 processes of 40 to 100 points, Gaussian noise of sigma 1 (a quarter of the problems
// weighted, with errors from 0.5 to 1.5 per point), amplitudes uniform in [0, 3] sigma, each absent
// from a process with probability 1/4 (but present in one process at least).
// Usage: multi_frequency_bench [PROBLEMS] [POOLING_PROBLEMS] [COST_PROBLEMS] [FALSE_ALARM_PROBLEMS] [SEED]
// (SEED, 0 by default, is added to every part's seed: other problems of the same kinds)
// With VELMORA_BENCH_DETAIL set it prints every problem's truth and fit, and where ours is above scipy's.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/random_source.h"
#include "data/dispersions.h"
#include "fit/measures.h"
#include "fit/multi_frequency.h"
#include "fit/search.h"

namespace {

using velmora::AnalysisState;
using velmora::MultiFrequencyFit;

constexpr double kSpan = 100;
constexpr double kLobe = 2 * std::numbers::pi / kSpan;

std::uint64_t gSeed = 0;  // added to every part's own seed: other problems of the same kinds

struct Truth {
    std::vector<double> B;
    std::vector<double> M;
    std::vector<std::vector<double>> A, C;  // [process][frequency]
};

struct Problem {
    AnalysisState s;
    Truth truth;
    double weakest = 0;  // the weakest frequency's pooled non-centrality
};

double uniform(std::mt19937_64& engine, double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(engine);
}

int uniformInt(std::mt19937_64& engine, int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine); }

std::vector<double> frequencies(std::mt19937_64& engine, int count) {
    for (;;) {
        std::vector<double> B;
        for (int k = 0; k < count; ++k) B.push_back(uniform(engine, 0.1, 1.6));
        bool apart = true;
        for (std::size_t i = 0; i < B.size(); ++i) {
            for (std::size_t j = i + 1; j < B.size(); ++j) apart = apart && std::fabs(B[i] - B[j]) >= 2 * kLobe;
        }
        if (apart) return B;
    }
}

// Samples the truth; sigma(engine) gives each point's error where the problem is weighted.
void sample(Problem& problem, const std::vector<int>& points, bool weighted, std::mt19937_64& engine) {
    AnalysisState& s = problem.s;
    const Truth& truth = problem.truth;
    std::normal_distribution<double> gauss;
    s.Weighted = weighted;
    s.ProcessCount = static_cast<int>(points.size());
    s.sizeForProcesses(s.ProcessCount);
    std::vector<double> strength(truth.B.size(), 0.0);
    for (int p = 1; p <= s.ProcessCount; ++p) {
        const auto q = static_cast<std::size_t>(p - 1);
        std::vector<double> t, x, e;
        double precision = 0;
        for (int k = 0; k < points[q]; ++k) {
            const double sigma = weighted ? uniform(engine, 0.5, 1.5) : 1.0;
            const double time = uniform(engine, 0, kSpan);
            double value = truth.M[q] + sigma * gauss(engine);
            for (std::size_t j = 0; j < truth.B.size(); ++j) value += truth.A[q][j] * std::sin(truth.B[j] * time + truth.C[q][j]);
            t.push_back(time), x.push_back(value), e.push_back(sigma);
            precision += 1 / (sigma * sigma);
        }
        for (std::size_t j = 0; j < truth.B.size(); ++j) strength[j] += precision * truth.A[q][j] * truth.A[q][j] / 2;
        s.PointCount(p) = points[q];
        s.ObsTime.adoptRow(p, std::move(t));
        s.ObsValue.adoptRow(p, std::move(x));
        if (weighted) s.ObsSigma.adoptRow(p, std::move(e));
    }
    velmora::Dispersions(s);
    problem.weakest = *std::min_element(strength.begin(), strength.end());
}

Problem randomProblem(std::mt19937_64& engine) {
    Problem problem;
    const int K = uniformInt(engine, 2, 4);
    const int P = uniformInt(engine, 1, 10);
    problem.truth.B = frequencies(engine, K);
    std::vector<int> points;
    for (int p = 0; p < P; ++p) {
        points.push_back(uniformInt(engine, 40, 100));
        problem.truth.M.push_back(uniform(engine, -5, 5));
        std::vector<double> A, C;
        for (int k = 0; k < K; ++k) {
            A.push_back(uniform(engine, 0, 1) < 0.25 ? 0.0 : uniform(engine, 0, 3));
            C.push_back(uniform(engine, 0, 2 * std::numbers::pi));
        }
        problem.truth.A.push_back(A), problem.truth.C.push_back(C);
    }
    // Every frequency somewhere: else it is no true frequency of the problem.
    for (int k = 0; k < K; ++k) {
        bool present = false;
        for (int p = 0; p < P; ++p) present = present || problem.truth.A[p][k] > 0;
        if (!present) problem.truth.A[static_cast<std::size_t>(uniformInt(engine, 0, P - 1))][k] = uniform(engine, 0, 3);
    }
    sample(problem, points, uniform(engine, 0, 1) < 0.25, engine);
    return problem;
}

void singleFit(AnalysisState& s, std::uint64_t seed) {
    velmora::Mt24RandomSource random(seed);
    velmora::SearchOptions options;
    options.method = velmora::FitMethod::Periodogram;
    options.assess = false;
    velmora::MyBrain(s, random, options);
}

velmora::MultiFrequencyOptions countOf(int count) {
    velmora::MultiFrequencyOptions options;
    options.count = count;
    return options;
}

// The fitted frequency within half a lobe of b, or -1.
int matching(const MultiFrequencyFit& fit, double b) {
    int best = -1;
    for (int k = 0; k < fit.count(); ++k) {
        const double gap = std::fabs(fit.frequencies[k].B - b);
        if (gap <= kLobe / 2 && (best < 0 || gap < std::fabs(fit.frequencies[best].B - b))) best = k;
    }
    return best;
}

void writeProblem(std::ofstream& out, int index, const Problem& problem) {
    const AnalysisState& s = problem.s;
    const Truth& truth = problem.truth;
    const std::size_t K = truth.B.size();
    out << "problem " << index << ' ' << s.ProcessCount << ' ' << K << "\nB";
    for (const double b : truth.B) out << ' ' << b;
    out << '\n';
    for (int p = 1; p <= s.ProcessCount; ++p) {
        const auto q = static_cast<std::size_t>(p - 1);
        out << "process " << s.PointCount(p) << "\nstart " << truth.M[q];
        for (std::size_t k = 0; k < K; ++k) {
            out << ' ' << truth.A[q][k] * std::cos(truth.C[q][k]) << ' ' << truth.A[q][k] * std::sin(truth.C[q][k]);
        }
        out << '\n';
        const std::vector<double> w = velmora::pointWeights(s, p);
        for (int k = 1; k <= s.PointCount(p); ++k) {
            out << s.ObsTime(p, k) << ' ' << s.ObsValue(p, k) << ' ' << (w.empty() ? 1.0 : w[static_cast<std::size_t>(k - 1)])
                << '\n';
        }
    }
}

std::map<int, double> peerMeasures(const std::filesystem::path& file) {
    std::map<int, double> measures;
    const std::string command = std::string("/usr/bin/python3 ") + VELMORA_BENCH_DIR + "/multi_frequency_peer.py " +
                                file.string() + " 2>/dev/null";
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        int index = 0;
        double measure = 0;
        while (std::fscanf(pipe, "%d %lf", &index, &measure) == 2) measures[index] = measure;
        ::pclose(pipe);
    }
    return measures;
}

struct Tally {
    int hits = 0, total = 0;
    void add(bool hit) { hits += hit ? 1 : 0, ++total; }
    [[nodiscard]] double percent() const { return total > 0 ? 100.0 * hits / total : 0; }
};

void accuracy(int count) {
    std::mt19937_64 engine(20261213 + gSeed);
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("velmora-multi-peer-" + std::to_string(::getpid()) + ".txt");
    std::ofstream out(file);
    out.precision(17);
    Tally number, within3, problemWithin3;
    double squaredErrors = 0;
    int errors = 0;
    std::map<std::string, Tally> numberByStrength;
    std::vector<double> ours(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Problem problem = randomProblem(engine);
        singleFit(problem.s, static_cast<std::uint64_t>(i) + 1);
        const int K = static_cast<int>(problem.truth.B.size());
        const MultiFrequencyFit automatic = velmora::fitFrequencies(problem.s, countOf(0));
        number.add(automatic.count() == K);
        const char* bin = problem.weakest < 25 ? "a  < 25" : problem.weakest < 50 ? "b 25-50" : problem.weakest < 100 ? "c 50-100" : "d >= 100";
        numberByStrength[bin].add(automatic.count() == K);
        bool all = true, any = false;
        for (const double b : problem.truth.B) {
            const int k = matching(automatic, b);
            if (k < 0) continue;
            const auto& f = automatic.frequencies[static_cast<std::size_t>(k)];
            const bool inside = std::fabs(f.B - b) <= 3 * f.sigmaB;
            if (std::isfinite(f.sigmaB)) squaredErrors += std::pow((f.B - b) / f.sigmaB, 2), ++errors;
            within3.add(inside);
            all = all && inside, any = true;
        }
        if (any) problemWithin3.add(all);
        const MultiFrequencyFit exact = velmora::fitFrequencies(problem.s, countOf(K));
        ours[static_cast<std::size_t>(i)] = exact.deviation;
        if (std::getenv("VELMORA_BENCH_DETAIL")) {
            std::printf("problem %d: P %d weakest %.3g auto %d", i, problem.s.ProcessCount, problem.weakest, automatic.count());
            for (const auto& f : automatic.frequencies) std::printf(" %.5f (fap %.2g)", f.B, f.fap);
            std::printf("; true");
            for (const double b : problem.truth.B) std::printf(" %.5f", b);
            std::printf("; exact");
            for (const auto& f : exact.frequencies) std::printf(" %.5f (fap %.2g)", f.B, f.fap);
            std::printf("; deviation %.9g\n", exact.deviation);
        }
        writeProblem(out, i, problem);
    }
    out.close();
    std::printf("Several frequencies on %d random problems (2-4 frequencies, 1-10 processes of 40-100 points)\n", count);
    std::printf("  auto finds the true number:              %5.1f%% (%d of %d)\n", number.percent(), number.hits, number.total);
    for (const auto& [bin, tally] : numberByStrength) {
        std::printf("    weakest frequency's non-centrality %-9s %5.1f%% (%d of %d)\n", bin.substr(2).c_str(), tally.percent(),
                    tally.hits, tally.total);
    }
    std::printf("  true frequencies found within 3 sigma:   %5.1f%% (%d of %d); problems with all of them: %5.1f%%\n",
                within3.percent(), within3.hits, within3.total, problemWithin3.percent());
    std::printf("  their errors in standard errors: root mean square %.3f (1 where the errors are right)\n",
                errors > 0 ? std::sqrt(squaredErrors / errors) : 0.0);
    const std::map<int, double> peer = peerMeasures(file);
    std::filesystem::remove(file);
    if (peer.empty()) {
        std::printf("  scipy reference: missing (needs /usr/bin/python3 with python3-scipy)\n");
        return;
    }
    Tally atOrBelow;
    double worst = 0;
    for (const auto& [index, measure] : peer) {
        const double mine = ours[static_cast<std::size_t>(index)];
        atOrBelow.add(mine <= measure * (1 + 1e-9));
        if (std::getenv("VELMORA_BENCH_DETAIL") && !(mine <= measure * (1 + 1e-9))) {
            std::printf("    problem %d: ours %.9g, scipy's %.9g\n", index, mine, measure);
        }
        worst = std::max(worst, (mine - measure) / measure);
    }
    std::printf("  measure at or below scipy's from the truth (1e-9 relative): %5.1f%% (%d of %d); worst excess %.3g\n",
                atOrBelow.percent(), atOrBelow.hits, atOrBelow.total, worst);
}

// Two modes: the first plain in every process, the second of own S/N 2 to 4 in each.
Problem weakModeProblem(std::mt19937_64& engine) {
    Problem problem;
    const int P = uniformInt(engine, 3, 10);
    problem.truth.B = frequencies(engine, 2);
    std::vector<int> points;
    for (int p = 0; p < P; ++p) {
        const int n = uniformInt(engine, 40, 100);
        points.push_back(n);
        const double noiseAmplitude = std::sqrt(std::numbers::pi / n);  // the mean noise amplitude, sigma 1
        problem.truth.M.push_back(uniform(engine, -5, 5));
        problem.truth.A.push_back({uniform(engine, 8, 12) * noiseAmplitude, uniform(engine, 2, 4) * noiseAmplitude});
        problem.truth.C.push_back({uniform(engine, 0, 2 * std::numbers::pi), uniform(engine, 0, 2 * std::numbers::pi)});
    }
    sample(problem, points, false, engine);
    return problem;
}

void pooling(int count) {
    std::mt19937_64 engine(7 + gSeed);
    Tally shared, alone, anyAlone;
    for (int i = 0; i < count; ++i) {
        Problem problem = weakModeProblem(engine);
        singleFit(problem.s, static_cast<std::uint64_t>(i) + 1);
        const double weak = problem.truth.B[1];
        shared.add(matching(velmora::fitFrequencies(problem.s, countOf(0)), weak) >= 0);
        bool any = false;
        for (int p = 1; p <= problem.s.ProcessCount; ++p) {
            AnalysisState one;
            one.ProcessCount = 1;
            one.sizeForProcesses(1);
            std::vector<double> t, x;
            for (int k = 1; k <= problem.s.PointCount(p); ++k) t.push_back(problem.s.ObsTime(p, k)), x.push_back(problem.s.ObsValue(p, k));
            one.PointCount(1) = problem.s.PointCount(p);
            one.ObsTime.adoptRow(1, std::move(t));
            one.ObsValue.adoptRow(1, std::move(x));
            velmora::Dispersions(one);
            singleFit(one, static_cast<std::uint64_t>(i) + 1);
            const bool found = matching(velmora::fitFrequencies(one, countOf(0)), weak) >= 0;
            alone.add(found);
            any = any || found;
        }
        anyAlone.add(any);
    }
    std::printf("Pooling on %d problems of 3-10 processes whose second mode has an own S/N of 2-4 in each\n", count);
    std::printf("  shared prewhitening finds the weak mode:         %5.1f%% of problems\n", shared.percent());
    std::printf("  each process alone finds it:                     %5.1f%% of processes; in any process: %5.1f%% of problems\n",
                alone.percent(), anyAlone.percent());
}

// One mode plainly present, nothing else: how often `auto` adds a frequency that is not there.
void falseAlarms(int count) {
    std::mt19937_64 engine(31 + gSeed);
    Tally extra;
    for (int i = 0; i < count; ++i) {
        Problem problem;
        problem.truth.B = frequencies(engine, 1);
        const int P = uniformInt(engine, 1, 10);
        std::vector<int> points;
        for (int p = 0; p < P; ++p) {
            points.push_back(uniformInt(engine, 40, 100));
            problem.truth.M.push_back(uniform(engine, -5, 5));
            problem.truth.A.push_back({uniform(engine, 1, 3)});
            problem.truth.C.push_back({uniform(engine, 0, 2 * std::numbers::pi)});
        }
        sample(problem, points, uniform(engine, 0, 1) < 0.25, engine);
        singleFit(problem.s, static_cast<std::uint64_t>(i) + 1);
        extra.add(velmora::fitFrequencies(problem.s, countOf(0)).count() > 1);
    }
    std::printf("False alarms on %d problems of one mode and noise (1-10 processes of 40-100 points)\n", count);
    std::printf("  auto adds a frequency that is not there: %5.1f%% (%d of %d; the level asked for is 1%%)\n",
                extra.percent(), extra.hits, extra.total);
}

void cost(int count) {
    std::mt19937_64 engine(99 + gSeed);
    double single = 0, several = 0, slowest = 0, most = 0, slowestMost = 0;
    int found = 0;
    for (int i = 0; i < count; ++i) {
        Problem problem;
        problem.truth.B = frequencies(engine, 4);
        for (int p = 0; p < 10; ++p) {
            problem.truth.M.push_back(uniform(engine, -5, 5));
            problem.truth.A.push_back({uniform(engine, 1, 3), uniform(engine, 1, 3), uniform(engine, 1, 3), uniform(engine, 1, 3)});
            problem.truth.C.push_back({uniform(engine, 0, 6.28), uniform(engine, 0, 6.28), uniform(engine, 0, 6.28), uniform(engine, 0, 6.28)});
        }
        sample(problem, std::vector<int>(10, 100), false, engine);
        const auto start = std::chrono::steady_clock::now();
        singleFit(problem.s, static_cast<std::uint64_t>(i) + 1);
        const auto middle = std::chrono::steady_clock::now();
        const MultiFrequencyFit fit = velmora::fitFrequencies(problem.s, countOf(0));
        const auto end = std::chrono::steady_clock::now();
        single += std::chrono::duration<double>(middle - start).count();
        const double seconds = std::chrono::duration<double>(end - middle).count();
        several += seconds;
        slowest = std::max(slowest, seconds);
        found += fit.count() == 4 ? 1 : 0;
        const auto ten = std::chrono::steady_clock::now();
        velmora::fitFrequencies(problem.s, countOf(velmora::kMaxFrequencies));
        const double tenSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - ten).count();
        most += tenSeconds;
        slowestMost = std::max(slowestMost, tenSeconds);
    }
    std::printf("Cost of auto on 10 processes x 100 points, 4 frequencies (%d problems, %d found all 4):\n", count, found);
    std::printf("  the single fit before it: %.1f ms mean; auto after it: %.1f ms mean, %.1f ms slowest\n",
                1e3 * single / count, 1e3 * several / count, 1e3 * slowest);
    std::printf("  exactly %d frequencies on the same data: %.1f ms mean, %.1f ms slowest\n", velmora::kMaxFrequencies,
                1e3 * most / count, 1e3 * slowestMost);
}

}  // namespace

int main(int argc, char** argv) {
    const int problems = argc > 1 ? std::atoi(argv[1]) : 300;
    const int poolingProblems = argc > 2 ? std::atoi(argv[2]) : 100;
    const int costProblems = argc > 3 ? std::atoi(argv[3]) : 20;
    const int falseAlarmProblems = argc > 4 ? std::atoi(argv[4]) : 300;
    gSeed = argc > 5 ? std::strtoull(argv[5], nullptr, 10) : 0;
    accuracy(std::max(problems, 1));
    pooling(std::max(poolingProblems, 1));
    falseAlarms(std::max(falseAlarmProblems, 1));
    cost(std::max(costProblems, 1));
    return 0;
}
