#include "fit/search.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <thread>

#include "fit/measures.h"
#include "fit/refine.h"

// How the search is made fast without changing one bit of its result.
//
// The search is a chain of decisions "reference - trial > 1e-7" and of parameter arithmetic
// (q + s, q - s) that needs no sine. The bits of a measure matter only where it becomes the result
// (a restart's final deviation) or where a decision is too close to call. So each restart runs on
// approximate measures that carry a proven error bound: a decision whose margin exceeds the bound
// is the literal decision; one that does not is settled by evaluating both sides with exactly the
// literal arithmetic (the reference is re-evaluated at a copy of the parameters it was taken at).
// A restart's final deviation is always evaluated exactly. The approximate sines come from
// sin/cos tables taken at a nearby argument, shifted by a short Taylor series.
//
// The restarts only share the observations once their draws are taken in order, so they run in
// parallel; the best one is chosen afterwards with the sequential rule.

namespace velmora {

namespace {

constexpr double kFirstStep = 2e-7;
constexpr double kSmallestStep = 1e-7;
constexpr double kMinGain = 1e-7;
constexpr double kStartDeviation = 8888888888.0;
constexpr int kRestarts = 100;

// Largest argument shift served from a table; beyond it the table is retaken at the new argument.
// The Taylor terms left out are below 1e-18 for shifts up to this size.
constexpr double kMaxShift = 0.1;

// Error bounds (see approxProcess): an approximate sine is within 2e-15 of the library's sine of
// the same argument; the bound below assumes 1e-14 and at most 100 points, with a factor 2 spare.
constexpr double kScaleErrorFactor = 1e-13;
constexpr double kRelativeErrorFactor = 1e-14;

struct ProcessData {
    int n = 0;
    double dispersion = 0;
    double mean = 0;                  // initial level, as every restart computes it
    double meanAbsoluteDeviation = 0; // initial amplitude
    double sumAbsValue = 0;
    double sumSquaredValue = 0;
    std::array<double, kMaxPoints> t{};
    std::array<double, kMaxPoints> y{};
};

struct Problem {
    int processCount = 0;
    std::array<ProcessData, kMaxProcesses> process{};
};

struct Params {
    double B = 0;
    std::array<double, kMaxProcesses> M{}, A{}, C{};
};

// A value known to lie within `margin` of the measure evaluated literally at `at`.
struct Reference {
    double value = 0;
    double margin = 0;
    bool exact = false;
    Params at;
};

// Literal arithmetic: these reproduce OtnOtkl and GeneralOtnOtkl bit for bit.
double exactProcess(const ProcessData& d, double m, double a, double b, double c) {
    double sum = 0;
    for (int k = 0; k < d.n; ++k) {
        const double f = m + a * std::sin(b * d.t[k] + c);
        const double residual = f - d.y[k];
        sum = sum + residual * residual;
    }
    sum = sum / d.n;
    return sum / d.dispersion;
}

double exactGeneral(const Problem& problem, const Params& x) {
    double sum = 0;
    for (int p = 0; p < problem.processCount; ++p) {
        sum = sum + exactProcess(problem.process[p], x.M[p], x.A[p], x.B, x.C[p]);
    }
    return sum / problem.processCount;
}

enum class Verdict { Accept, Reject, Unsure };

Verdict decide(double reference, double referenceMargin, double trial, double trialMargin) {
    const double gain = reference - trial - kMinGain;
    const double slack = referenceMargin + trialMargin +
                         1e-15 * (std::fabs(reference) + std::fabs(trial)) + 1e-21;
    if (!std::isfinite(gain) || !std::isfinite(slack)) return Verdict::Unsure;
    if (gain > slack) return Verdict::Accept;
    if (gain < -slack) return Verdict::Reject;
    return Verdict::Unsure;
}

// Sines of one process's arguments b*t + c: a table of sin and cos at base arguments, the
// approximate sines for the current (b, c), and a table taken at a trial too far from the base,
// kept aside until the trial is accepted (a rejected far trial must not move the base away from
// where the search continues).
struct SineBase {
    std::array<double, kMaxPoints> x{}, sin{}, cos{};
};

struct SineTable {
    SineBase base;
    bool hasBase = false;
    SineBase farTrial;
    bool hasFarTrial = false;
    std::array<double, kMaxPoints> current{};
    double currentB = 0, currentC = 0;
    bool hasCurrent = false;

    void adoptFarTrial() {
        if (hasFarTrial) std::swap(base, farTrial);
        hasFarTrial = false;
        hasBase = true;
    }
};

void takeBase(const ProcessData& d, SineBase& base, double b, double c) {
    for (int k = 0; k < d.n; ++k) {
        const double x = b * d.t[k] + c;
        base.x[k] = x;
        base.sin[k] = std::sin(x);
        base.cos[k] = std::cos(x);
    }
}

// Approximate sines of the literal arguments b*t + c into `out`, each within 2e-15 of the library
// sine: the table's sin and cos are within an ulp, the shift is exact (or within an ulp of
// itself), the series leave out less than 1e-18, and the operations that combine them add a few
// units in the last place. An argument too far from its base gets a table of its own (farTrial).
void approxSines(const ProcessData& d, SineTable& table, double b, double c, double* out) {
    bool near = table.hasBase;
    for (int k = 0; near && k < d.n; ++k) {
        near = std::fabs((b * d.t[k] + c) - table.base.x[k]) <= kMaxShift;
    }
    if (!near) {
        takeBase(d, table.farTrial, b, c);
        table.hasFarTrial = true;
        std::copy_n(table.farTrial.sin.begin(), d.n, out);
        return;
    }
    table.hasFarTrial = false;
    for (int k = 0; k < d.n; ++k) {
        const double h = (b * d.t[k] + c) - table.base.x[k];
        const double h2 = h * h;
        const double sinH = h * (1 - h2 / 6 * (1 - h2 / 20 * (1 - h2 / 42 * (1 - h2 / 72))));
        const double cosHMinus1 = -h2 / 2 * (1 - h2 / 12 * (1 - h2 / 30 * (1 - h2 / 56 * (1 - h2 / 90))));
        out[k] = table.base.sin[k] + (table.base.sin[k] * cosHMinus1 + table.base.cos[k] * sinH);
    }
}

struct Estimate {
    double value = 0;
    double margin = 0;
};

// The measure of one process with the given (approximate) sines, and a bound on its distance from
// the literal value. With sines within e of the library's, each residual is within
// |a|*e + 6u*W_k of the literal one (W_k = |m| + |a| + |y_k|, u = 2^-53), each square within
// about 2.2e-14*W_k^2, and each of the two sums of at most 100 terms within 1.1e-14*sum(W_k^2).
Estimate approxProcess(const ProcessData& d, double m, double a, const double* sines) {
    double sum = 0;
    for (int k = 0; k < d.n; ++k) {
        const double residual = (m + a * sines[k]) - d.y[k];
        sum += residual * residual;
    }
    const double value = sum / d.n / d.dispersion;
    const double w = std::fabs(m) + std::fabs(a);
    const double sumW2 = d.n * w * w + 2 * w * d.sumAbsValue + d.sumSquaredValue;
    const double margin = kScaleErrorFactor * sumW2 / d.n / d.dispersion + kRelativeErrorFactor * value;
    return {value, margin};
}

class Restart {
public:
    explicit Restart(const Problem& problem) : problem_(problem) {}

    // Runs one restart from its draws; returns its final parameters and exact deviation.
    double run(const float* phaseDraws, float frequencyDraw, Params& result) {
        const int count = problem_.processCount;
        for (int p = 0; p < count; ++p) {
            x_.M[p] = problem_.process[p].mean;
            x_.A[p] = problem_.process[p].meanAbsoluteDeviation;
            x_.C[p] = static_cast<double>(2.0f * phaseDraws[p]) * kHalfTurn;
            tables_[p].hasCurrent = false;
        }
        // 1 - U is exact in single precision for a draw of 24 bits.
        x_.B = -std::log(static_cast<double>(1.0f - frequencyDraw));

        fitDeviation_ = generalReference();
        bool settled = true;
        do {
            settled = true;
            for (int p = 0; p < count; ++p) {
                Reference d = processReference(p);
                levelOrAmplitudeSearch(p, x_.M[p], +kFirstStep, d, settled);
                levelOrAmplitudeSearch(p, x_.M[p], -kFirstStep, d, settled);
                levelOrAmplitudeSearch(p, x_.A[p], +kFirstStep, d, settled);
                levelOrAmplitudeSearch(p, x_.A[p], -kFirstStep, d, settled);
                phaseSearch(p, +kFirstStep, d, settled);
                phaseSearch(p, -kFirstStep, d, settled);
            }
            frequencySearch(+kFirstStep, settled);
            frequencySearch(-kFirstStep, settled);
        } while (!settled);

        result = x_;
        return fitDeviation_.exact ? fitDeviation_.value : exactGeneral(problem_, fitDeviation_.at);
    }

private:
    const double* currentSines(int p) {
        SineTable& table = tables_[p];
        if (!table.hasCurrent || table.currentB != x_.B || table.currentC != x_.C[p]) {
            approxSines(problem_.process[p], table, x_.B, x_.C[p], table.current.data());
            table.adoptFarTrial();
            table.currentB = x_.B;
            table.currentC = x_.C[p];
            table.hasCurrent = true;
        }
        return table.current.data();
    }

    Estimate processEstimate(int p, const double* sines) const {
        return approxProcess(problem_.process[p], x_.M[p], x_.A[p], sines);
    }

    Reference processReference(int p) {
        const Estimate e = processEstimate(p, currentSines(p));
        return {e.value, e.margin, false, x_};
    }

    Reference generalReference() {
        const Estimate e = generalEstimate([this](int p) { return currentSines(p); });
        return {e.value, e.margin, false, x_};
    }

    template <typename SinesOf>
    Estimate generalEstimate(SinesOf sinesOf) {
        double sum = 0;
        double margins = 0;
        for (int p = 0; p < problem_.processCount; ++p) {
            const Estimate e = processEstimate(p, sinesOf(p));
            sum += e.value;
            margins += e.margin;
        }
        const double count = problem_.processCount;
        return {sum / count, margins / count + kRelativeErrorFactor * (sum + margins) / count};
    }

    double exactProcessAt(int p, const Params& at) const {
        return exactProcess(problem_.process[p], at.M[p], at.A[p], at.B, at.C[p]);
    }

    // Accepts or rejects the trial at the current parameters, as the literal comparison would.
    template <typename ExactTrial, typename ExactReference>
    bool accepted(Reference& reference, const Estimate& trial, ExactTrial exactTrial,
                  ExactReference exactReference) {
        switch (decide(reference.value, reference.margin, trial.value, trial.margin)) {
        case Verdict::Accept:
            reference = {trial.value, trial.margin, false, x_};
            return true;
        case Verdict::Reject:
            return false;
        case Verdict::Unsure:
            break;
        }
        if (!reference.exact) reference = {exactReference(reference.at), 0, true, reference.at};
        const double exact = exactTrial();
        if (reference.value - exact > kMinGain) {
            reference = {exact, 0, true, x_};
            return true;
        }
        return false;
    }

    void levelOrAmplitudeSearch(int p, double& q, double firstStep, Reference& d, bool& settled) {
        double step = firstStep;
        do {
            q = q + step;
            const Estimate trial = processEstimate(p, currentSines(p));
            if (accepted(d, trial, [&] { return exactProcessAt(p, x_); },
                         [&](const Params& at) { return exactProcessAt(p, at); })) {
                step = 2 * step;
                settled = false;
            } else {
                q = q - step;
                step = step / 2;
            }
        } while (std::fabs(step) >= kSmallestStep);
    }

    void phaseSearch(int p, double firstStep, Reference& d, bool& settled) {
        SineTable& table = tables_[p];
        double step = firstStep;
        do {
            x_.C[p] = x_.C[p] + step;
            approxSines(problem_.process[p], table, x_.B, x_.C[p], trialSines_[p].data());
            const Estimate trial = processEstimate(p, trialSines_[p].data());
            if (accepted(d, trial, [&] { return exactProcessAt(p, x_); },
                         [&](const Params& at) { return exactProcessAt(p, at); })) {
                table.current = trialSines_[p];
                table.adoptFarTrial();
                table.currentB = x_.B;
                table.currentC = x_.C[p];
                table.hasCurrent = true;
                step = 2 * step;
                settled = false;
            } else {
                x_.C[p] = x_.C[p] - step;
                step = step / 2;
            }
        } while (std::fabs(step) >= kSmallestStep);
    }

    void frequencySearch(double firstStep, bool& settled) {
        const int count = problem_.processCount;
        double step = firstStep;
        do {
            x_.B = x_.B + step;
            for (int p = 0; p < count; ++p) {
                approxSines(problem_.process[p], tables_[p], x_.B, x_.C[p], trialSines_[p].data());
            }
            const Estimate trial = generalEstimate([this](int p) { return trialSines_[p].data(); });
            if (accepted(fitDeviation_, trial, [&] { return exactGeneral(problem_, x_); },
                         [&](const Params& at) { return exactGeneral(problem_, at); })) {
                for (int p = 0; p < count; ++p) {
                    tables_[p].current = trialSines_[p];
                    tables_[p].adoptFarTrial();
                    tables_[p].currentB = x_.B;
                    tables_[p].currentC = x_.C[p];
                    tables_[p].hasCurrent = true;
                }
                step = 2 * step;
                settled = false;
            } else {
                x_.B = x_.B - step;
                step = step / 2;
            }
        } while (std::fabs(step) >= kSmallestStep);
    }

    const Problem& problem_;
    Params x_;
    Reference fitDeviation_;
    std::array<SineTable, kMaxProcesses> tables_{};
    std::array<std::array<double, kMaxPoints>, kMaxProcesses> trialSines_{};
};

Problem problemOf(const AnalysisState& s) {
    Problem problem;
    problem.processCount = s.ProcessCount;
    for (int p = 1; p <= s.ProcessCount; ++p) {
        ProcessData& d = problem.process[p - 1];
        d.n = s.PointCount(p);
        d.dispersion = s.Dispersion(p);
        double sum = 0;
        for (int k = 1; k <= d.n; ++k) {
            d.t[k - 1] = s.ObsTime(p, k);
            d.y[k - 1] = s.ObsValue(p, k);
            sum = sum + s.ObsValue(p, k);
            d.sumAbsValue += std::fabs(s.ObsValue(p, k));
            d.sumSquaredValue += s.ObsValue(p, k) * s.ObsValue(p, k);
        }
        d.mean = sum / d.n;
        sum = 0;
        for (int k = 1; k <= d.n; ++k) sum = sum + std::fabs(d.mean - s.ObsValue(p, k));
        d.meanAbsoluteDeviation = sum / d.n;
    }
    return problem;
}

struct RestartResult {
    Params x;
    double deviation = 0;
};

std::vector<RestartResult> runRestarts(const Problem& problem, RandomSource& random, unsigned threads) {
    const int count = problem.processCount;
    // Draws in the order a sequential search takes them: the phases in process order, then the
    // frequency, restart after restart.
    std::vector<float> draws(static_cast<std::size_t>(kRestarts) * (count + 1));
    for (float& draw : draws) draw = random.next();

    std::vector<RestartResult> results(kRestarts);
    std::atomic<int> nextRestart{0};
    const auto worker = [&] {
        Restart restart(problem);
        for (int r = nextRestart++; r < kRestarts; r = nextRestart++) {
            const float* own = draws.data() + static_cast<std::size_t>(r) * (count + 1);
            results[r].deviation = restart.run(own, own[count], results[r].x);
        }
    };
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    threads = std::min<unsigned>(threads, kRestarts);
    std::vector<std::jthread> pool;
    for (unsigned i = 1; i < threads; ++i) pool.emplace_back(worker);
    worker();
    return results;
}

void keepBest(AnalysisState& s, const std::vector<RestartResult>& results) {
    for (const RestartResult& result : results) {
        // Strictly smaller only: an equal later restart does not replace the first.
        if (result.deviation < s.BestDeviation) {
            s.BestDeviation = result.deviation;
            for (int p = 1; p <= s.ProcessCount; ++p) {
                s.BestM(p) = result.x.M[p - 1];
                s.BestA(p) = result.x.A[p - 1];
                s.BestC(p) = result.x.C[p - 1];
            }
            s.BestB = result.x.B;
        }
    }
}

void restoreBest(AnalysisState& s) {
    s.FitDeviation = s.BestDeviation;
    for (int p = 1; p <= s.ProcessCount; ++p) {
        s.FitM(p) = s.BestM(p);
        s.FitA(p) = s.BestA(p);
        s.FitC(p) = s.BestC(p);
    }
    s.FitB = s.BestB;
}

std::string processList(const std::vector<int>& processes) {
    std::string list;
    for (std::size_t i = 0; i < processes.size(); ++i) {
        if (i > 0) list += ", ";
        list += std::to_string(processes[i]);
    }
    return list;
}

FitOutcome refusal(const AnalysisState& s) {
    FitOutcome outcome;
    std::vector<int> tooWide;
    for (int p = 1; p <= s.ProcessCount; ++p) {
        if (s.Dispersion(p) == 0) outcome.constantProcesses.push_back(p);
        else if (!std::isfinite(s.Dispersion(p))) tooWide.push_back(p);
    }
    if (outcome.constantProcesses.empty() && tooWide.empty()) return outcome;
    outcome.status = FitStatus::Refused;
    const auto& constant = outcome.constantProcesses;
    if (!constant.empty()) {
        outcome.message += constant.size() == 1
            ? "Подбор не выполнен: все значения процесса " + processList(constant) + " одинаковы, "
              "его относительное отклонение не определено.\r\n"
            : "Подбор не выполнен: все значения каждого из процессов " + processList(constant) +
              " одинаковы, их относительные отклонения не определены.\r\n";
    }
    if (!tooWide.empty()) {
        outcome.message += "Подбор не выполнен: разброс значений процесса (процессов) " +
                           processList(tooWide) + " слишком велик для вычислений.\r\n";
    }
    outcome.message += "\r\n";
    return outcome;
}

}  // namespace

void normaliseFit(AnalysisState& s) {
    for (int p = 1; p <= s.ProcessCount; ++p) {
        if (s.FitA(p) < 0) {
            s.FitA(p) = std::fabs(s.FitA(p));
            s.FitC(p) = s.FitC(p) + kHalfTurn;
        }
    }
    if (s.FitB < 0) {
        s.FitB = std::fabs(s.FitB);
        for (int p = 1; p <= s.ProcessCount; ++p) s.FitC(p) = -s.FitC(p) + kHalfTurn;
    }
    for (int p = 1; p <= s.ProcessCount; ++p) {
        // A phase so large that adding a turn no longer changes it would never come into range;
        // the remainder is exact and leaves every reachable phase to the loops below.
        if (std::fabs(s.FitC(p)) > 1e9) s.FitC(p) = std::fmod(s.FitC(p), kFullTurn);
        while (s.FitC(p) < 0) s.FitC(p) = s.FitC(p) + kFullTurn;
        while (s.FitC(p) >= kFullTurn) s.FitC(p) = s.FitC(p) - kFullTurn;
    }
}

FitOutcome MyBrain(AnalysisState& s, RandomSource& random, const SearchOptions& options) {
    FitOutcome outcome = refusal(s);
    if (outcome.status == FitStatus::Refused) return outcome;

    random.reseedFromClock();
    s.BestDeviation = kStartDeviation;
    const Problem problem = problemOf(s);
    keepBest(s, runRestarts(problem, random, options.threads));
    restoreBest(s);
    if (options.refine) outcome.refined = refineFit(s);
    normaliseFit(s);
    return outcome;
}

}  // namespace velmora
