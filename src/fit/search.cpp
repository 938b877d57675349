#include "fit/search.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "fit/fast_deviation.h"
#include "fit/measures.h"
#include "fit/point_deviation.h"
#include "fit/periodogram.h"
#include "fit/normalise.h"
#include "fit/projected.h"
#include "fit/refine.h"

// How the search is made fast without changing one bit of its result.
//
// The search is a chain of decisions "reference - trial > 1e-7" and of parameter arithmetic
// (q + s, q - s) that needs no sine. The bits of a measure matter only where it becomes the result
// (a restart's final deviation) or where a decision is too close to call. So each restart runs on
// approximate measures that carry a proven error bound (fast_deviation.h: a few sums per process,
// so a trial costs no sine per point): a decision whose margin exceeds the bound is the literal
// decision; one that does not is settled by evaluating both sides with exactly the literal
// arithmetic (the reference is re-evaluated at a copy of the parameters it was taken at). A
// restart's final deviation is always evaluated exactly.
//
// The restarts only share the observations once their draws are taken in order, so they run in
// parallel; the best one is chosen afterwards with the sequential rule.

namespace velmora {

namespace {

using fast::Estimate;
using fast::Problem;
using fast::ProcessData;

constexpr double kFirstStep = 2e-7;
constexpr double kSmallestStep = 1e-7;
constexpr double kMinGain = 1e-7;
constexpr double kStartDeviation = 8888888888.0;
constexpr int kRestarts = 100;
constexpr int kPeriodogramStarts = 10; // the periodogram's lowest minima refined beside the restarts

struct Params {
    double B = 0;
    std::array<double, kMaxProcesses> M{}, A{}, C{};
};

// A value known to lie within `margin` of the measure evaluated literally at `at`.
template <typename At>
struct Reference {
    double value = 0;
    double margin = 0;
    bool exact = false;
    At at;
};

// Where a process's reference was taken: its own parameters and the frequency (a copy of all of
// them at every acceptance would cost more than the trial).
struct ProcessPoint {
    double m = 0, a = 0, b = 0, c = 0;
};

using ProcessReference = Reference<ProcessPoint>;
using GeneralReference = Reference<Params>;

double exactGeneral(const Problem& problem, const Params& x) {
    double sum = 0;
    for (int p = 0; p < problem.processCount; ++p) {
        sum = sum + fast::exactProcess(problem.process[p], x.M[p], x.A[p], x.B, x.C[p]);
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

// Built with VELMORA_SEARCH_CHECK_BOUNDS, every estimate is compared with the literal value and the
// worst error (as a share of its margin) is printed per worker: the bounds carry a factor 4 of
// spare, so a share above 1/4 means a bound is wrong.
#ifdef VELMORA_SEARCH_CHECK_BOUNDS
thread_local struct {
    double worst = 0;  // largest error seen, as a share of the margin
    long violations = 0;
} boundCheck;
#endif

// Scores by the sums of each process (fast_deviation.h): a trial costs the same however many points.
class SumsScorer {
public:
    explicit SumsScorer(const Problem& problem) : problem_(problem) {}

    void start(const Params&) {
        for (int p = 0; p < problem_.processCount; ++p) sums_[p].invalidate();
    }
    Estimate process(int p, const Params& x, double /*phaseStep*/) { return processAt(p, x, x.B); }
    void frequencies(const Params& x, double standingB, double /*step*/, Estimate* out) {
        for (int p = 0; p < problem_.processCount; ++p) out[p] = processAt(p, x, standingB);
    }
    void commit() {}

private:
    // The relative deviation of process p at x. Far from the process's base: at the standing
    // frequency the base is retaken; at a frequency trial too far from it too, the literal value
    // is used.
    Estimate processAt(int p, const Params& x, double standingB) {
        const ProcessData& d = problem_.process[p];
        const double b = x.B, c = x.C[p];
        if (problem_.exactOnly) return {fast::exactProcess(d, x.M[p], x.A[p], b, c), 0, true};
        fast::ProcessSums& sums = sums_[p];
        if (!sums.reaches(d, b)) {
            if (std::fabs(b - standingB) * d.reachT > fast::kReach / 2) {
                return {fast::exactProcess(d, x.M[p], x.A[p], b, c), 0, true};
            }
            sums.rebase(d, standingB, c);
        }
        fast::Sums at;
        sums.sumsAt(d, b, c, turn_, at);
        return fast::estimateProcess(d, at, x.M[p], x.A[p], b, c);
    }

    const Problem& problem_;
    std::array<fast::ProcessSums, kMaxProcesses> sums_{};
    fast::FrequencyTurn turn_;
};

// Scores small processes by rotating their sines (point_deviation.h).
class PointScorer {
public:
    PointScorer(const Problem& problem, const fast::StepTables& tables) : scorer_(problem, tables) {}

    void start(const Params& x) { scorer_.start(x.B, x.C.data()); }
    Estimate process(int p, const Params& x, double phaseStep) {
        return scorer_.process(p, x.M[p], x.A[p], x.B, x.C[p], phaseStep);
    }
    void frequencies(const Params& x, double /*standingB*/, double step, Estimate* out) {
        scorer_.frequencies(x.M.data(), x.A.data(), x.B, x.C.data(), step, out);
    }
    void commit() { scorer_.commit(); }

private:
    fast::PointScorer scorer_;
};

template <typename Scorer>
class Restart {
public:
    Restart(const Problem& problem, Scorer scorer) : problem_(problem), scorer_(std::move(scorer)) {}

    // Runs one restart from its draws; returns its final parameters and exact deviation.
    double run(const float* phaseDraws, float frequencyDraw, Params& result) {
        const int count = problem_.processCount;
        for (int p = 0; p < count; ++p) {
            x_.M[p] = problem_.process[p].mean;
            x_.A[p] = problem_.process[p].meanAbsoluteDeviation;
            x_.C[p] = static_cast<double>(2.0f * phaseDraws[p]) * kHalfTurn;
        }
        // 1 - U is exact in single precision for a draw of 24 bits.
        x_.B = -std::log(static_cast<double>(1.0f - frequencyDraw));
        scorer_.start(x_);

        fitDeviation_ = generalReference();
        bool settled = true;
        do {
            settled = true;
            for (int p = 0; p < count; ++p) {
                ProcessReference d = processReference(p);
                processSearch(p, x_.M[p], +kFirstStep, d, settled, false);
                processSearch(p, x_.M[p], -kFirstStep, d, settled, false);
                processSearch(p, x_.A[p], +kFirstStep, d, settled, false);
                processSearch(p, x_.A[p], -kFirstStep, d, settled, false);
                processSearch(p, x_.C[p], +kFirstStep, d, settled, true);
                processSearch(p, x_.C[p], -kFirstStep, d, settled, true);
            }
            frequencySearch(+kFirstStep, settled);
            frequencySearch(-kFirstStep, settled);
        } while (!settled);

        result = x_;
        return fitDeviation_.exact ? fitDeviation_.value : exactGeneral(problem_, fitDeviation_.at);
    }

private:
    Estimate processEstimate(int p, double phaseStep = 0) {
#ifdef VELMORA_SEARCH_CHECK_BOUNDS
        return checked(p, scorer_.process(p, x_, phaseStep));
#else
        return scorer_.process(p, x_, phaseStep);
#endif
    }

#ifdef VELMORA_SEARCH_CHECK_BOUNDS
    Estimate checked(int p, const Estimate& e) {
        if (e.exact) return e;
        const double error = std::fabs(e.value - exactProcessAt(p, x_));
        boundCheck.worst = std::max(boundCheck.worst, error / e.margin);
        if (error > e.margin / 4) ++boundCheck.violations;
        return e;
    }
#endif

    template <typename ProcessValue>
    Estimate generalOf(ProcessValue processValue) {
        double sum = 0;
        double margins = 0;
        double absSum = 0;
        bool exact = true;
        for (int p = 0; p < problem_.processCount; ++p) {
            const Estimate e = processValue(p);
            sum += e.value;
            absSum += std::fabs(e.value);
            margins += e.margin;
            exact = exact && e.exact;
        }
        const double count = problem_.processCount;
        // The literal mean rounds count additions and a division; exact process values summed in
        // process order are the literal mean itself.
        if (exact) return {sum / count, 0, true};
        return {sum / count, margins / count + 4 * (count + 1) * 0x1p-53 * (absSum + margins) / count, false};
    }

    ProcessPoint processPoint(int p) const { return {x_.M[p], x_.A[p], x_.B, x_.C[p]}; }

    ProcessReference processReference(int p) {
        const Estimate e = processEstimate(p);
        return {e.value, e.margin, e.exact, processPoint(p)};
    }

    GeneralReference generalReference() {
        const Estimate e = generalOf([&](int p) { return processEstimate(p); });
        return {e.value, e.margin, e.exact, x_};
    }

    double exactProcessAt(int p, const Params& at) const {
        return fast::exactProcess(problem_.process[p], at.M[p], at.A[p], at.B, at.C[p]);
    }

    double exactProcessAt(int p, const ProcessPoint& at) const {
        return fast::exactProcess(problem_.process[p], at.m, at.a, at.b, at.c);
    }

    // Accepts or rejects the trial at the current parameters, as the literal comparison would.
    template <typename At, typename Capture, typename ExactTrial, typename ExactReference>
    bool accepted(Reference<At>& reference, const Estimate& trial, Capture capture,
                  ExactTrial exactTrial, ExactReference exactReference) {
        switch (decide(reference.value, reference.margin, trial.value, trial.margin)) {
        case Verdict::Accept:
            reference = {trial.value, trial.margin, trial.exact, capture()};
            return true;
        case Verdict::Reject:
            return false;
        case Verdict::Unsure:
            break;
        }
        if (!reference.exact) reference = {exactReference(reference.at), 0, true, reference.at};
        const double exact = trial.exact ? trial.value : exactTrial();
        if (reference.value - exact > kMinGain) {
            reference = {exact, 0, true, capture()};
            return true;
        }
        return false;
    }

    template <typename At, typename Capture, typename Trial, typename ExactTrial, typename ExactReference>
    void lineSearch(double& q, double firstStep, Reference<At>& reference, bool& settled, Capture capture,
                    Trial trial, ExactTrial exactTrial, ExactReference exactReference) {
        double step = firstStep;
        do {
            const double before = q;
            q = q + step;
            if (accepted(reference, trial(before, step), capture, exactTrial, exactReference)) {
                scorer_.commit();
                step = 2 * step;
                settled = false;
            } else {
                q = q - step;
                step = step / 2;
            }
            // After a thousand acceptances in a row the step has doubled past the largest double;
            // every further trial would be rejected and the step would stay infinite, so the loop
            // as written would never end. Stopping there changes no search that ends.
        } while (std::isfinite(step) && std::fabs(step) >= kSmallestStep);
    }

    // A line search on a level, amplitude or phase of process p, against the process reference D.
    void processSearch(int p, double& q, double firstStep, ProcessReference& d, bool& settled, bool phase) {
        lineSearch(q, firstStep, d, settled, [&] { return processPoint(p); },
                   [&](double, double step) { return processEstimate(p, phase ? step : 0); },
                   [&] { return exactProcessAt(p, x_); },
                   [&](const ProcessPoint& at) { return exactProcessAt(p, at); });
    }

    void frequencySearch(double firstStep, bool& settled) {
        // A base is retaken only at the frequency the search stands at, not at a trial.
        lineSearch(x_.B, firstStep, fitDeviation_, settled, [&] { return x_; },
                   [&](double standingB, double step) {
                       scorer_.frequencies(x_, standingB, step, frequencyValues_.data());
#ifdef VELMORA_SEARCH_CHECK_BOUNDS
                       for (int p = 0; p < problem_.processCount; ++p) checked(p, frequencyValues_[p]);
#endif
                       return generalOf([&](int p) { return frequencyValues_[p]; });
                   },
                   [&] { return exactGeneral(problem_, x_); },
                   [&](const Params& at) { return exactGeneral(problem_, at); });
    }

    const Problem& problem_;
    Scorer scorer_;
    Params x_;
    GeneralReference fitDeviation_;
    std::array<Estimate, kMaxProcesses> frequencyValues_{};  // of the last frequency trial
};

struct RestartResult {
    Params x;
    double deviation = 0;
};

// Threads kept from search to search: starting and ending one costs a tenth of a small search.
class Helpers {
public:
    // Runs job on `count` kept threads and on the caller, and returns when all have finished;
    // false, having run nothing, when the threads serve another search.
    bool run(unsigned count, const std::function<void()>& job) {
        const std::unique_lock busy(busy_, std::try_to_lock);
        if (!busy.owns_lock()) return false;
        {
            const std::lock_guard lock(mutex_);
            while (threads_.size() < count) {
                threads_.emplace_back([this, index = threads_.size()](std::stop_token stop) { serve(index, stop); });
            }
            job_ = &job;
            wanted_ = count;
            running_ = count;
            ++round_;
        }
        wake_.notify_all();
        job();
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return running_ == 0; });
        job_ = nullptr;
        return true;
    }

    ~Helpers() {
        {
            // Under the lock, so that no thread misses the stop between its check and its wait.
            const std::lock_guard lock(mutex_);
            for (std::jthread& thread : threads_) thread.request_stop();
        }
        wake_.notify_all();
    }

private:
    void serve(std::size_t index, const std::stop_token& stop) {
        unsigned long seen = 0;
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [&] { return stop.stop_requested() || (round_ != seen && index < wanted_); });
            if (stop.stop_requested()) return;
            seen = round_;
            const std::function<void()>* job = job_;
            lock.unlock();
            (*job)();
            lock.lock();
            if (--running_ == 0) done_.notify_one();
        }
    }

    std::mutex busy_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void()>* job_ = nullptr;
    unsigned long round_ = 0;
    std::size_t wanted_ = 0;
    unsigned running_ = 0;
    std::vector<std::jthread> threads_;  // last: stopped and joined before the rest goes
};

void runOnThreads(unsigned helpers, const std::function<void()>& job) {
    if (helpers == 0) return job();
    static Helpers kept;
    if (kept.run(helpers, job)) return;
    std::vector<std::jthread> fresh;
    for (unsigned i = 0; i < helpers; ++i) fresh.emplace_back(job);
    job();
}

template <typename MakeScorer>
std::vector<RestartResult> runRestarts(const Problem& problem, RandomSource& random, unsigned threads,
                                       MakeScorer makeScorer) {
    const int count = problem.processCount;
    // Draws in the order a sequential search takes them: the phases in process order, then the
    // frequency, restart after restart.
    std::vector<float> draws(static_cast<std::size_t>(kRestarts) * (count + 1));
    for (float& draw : draws) draw = random.next();

    std::vector<RestartResult> results(kRestarts);
    std::atomic<int> nextRestart{0};
    const auto worker = [&] {
        using Scorer = decltype(makeScorer());
        const auto restart = std::make_unique<Restart<Scorer>>(problem, makeScorer());
        for (int r = nextRestart++; r < kRestarts; r = nextRestart++) {
            const float* own = draws.data() + static_cast<std::size_t>(r) * (count + 1);
            results[r].deviation = restart->run(own, own[count], results[r].x);
        }
#ifdef VELMORA_SEARCH_CHECK_BOUNDS
        std::fprintf(stderr, "worst error/margin %.3g violations %ld\n", boundCheck.worst, boundCheck.violations);
#endif
    };
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    threads = std::min<unsigned>(threads, kRestarts);
    runOnThreads(threads - 1, worker);
    return results;
}

std::vector<RestartResult> runRestarts(const Problem& problem, RandomSource& random, unsigned threads) {
    if (fast::PointScorer::suits(problem)) {
        const fast::StepTables tables(problem);
        return runRestarts(problem, random, threads, [&] { return PointScorer(problem, tables); });
    }
    return runRestarts(problem, random, threads, [&] { return SumsScorer(problem); });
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

FitOutcome refusal(const AnalysisState& s) {
    FitOutcome outcome;
    for (int p = 1; p <= s.ProcessCount; ++p) {
        // Weights far apart can leave a single value carrying all the weight: no spread to score by.
        if (s.Dispersion(p) == 0 || (s.Weighted && weightedSpread(s, p) == 0)) outcome.constantProcesses.push_back(p);
        else if (!std::isfinite(s.Dispersion(p))) outcome.tooWideProcesses.push_back(p);
    }
    if (!outcome.constantProcesses.empty() || !outcome.tooWideProcesses.empty()) outcome.status = FitStatus::Refused;
    return outcome;
}

// The periodogram's lowest floors, and the band's edge where the measure still falls there: the
// starts of the refinement besides the restarts.
std::vector<double> periodogramStarts(const std::vector<PeriodogramMinimum>& minima, const Periodogram& periodogram,
                                      double band) {
    std::vector<double> starts;
    for (const PeriodogramMinimum& m : minima) {
        if (static_cast<int>(starts.size()) == kPeriodogramStarts) break;
        starts.push_back(m.B);
    }
    const auto& d = periodogram.deviations;
    if (d.size() >= 2 && d.back() < d[d.size() - 2]) starts.push_back(band);
    return starts;
}

// Periodogram first: the fit at the periodogram's deepest floor, then the refinement from its
// lowest floors. Uses no random draw.
void periodogramFirst(AnalysisState& s, const SearchOptions& options, FitOutcome& outcome) {
    const double band = bandLimit(s, options.maxFrequency);
    std::optional<CoarseGrids> coarse;
    if (!options.finePeriodogram) coarse = coarseGrids(s, band);
    // No restart follows these grids' last bits: small processes are summed side by side. The
    // band's floors are found where the measure's slope changes sign, a handful of evaluations
    // each where Brent's search takes dozens; the refinement takes the answer to its last bits.
    outcome.periodogram = coarse ? std::move(coarse->band) : computePeriodogram(s, options.maxFrequency, GridSums::Packed);
    const std::vector<PeriodogramMinimum> minima =
        periodogramMinima(s, outcome.periodogram, MinimumPlace::SlopeFloor, GridSums::Packed);
    {
        const ProjectedObjective g(s);
        s.FitB = minima.empty() ? 0 : minima.front().B;
        for (int p = 1; p <= s.ProcessCount; ++p) g.parametersAt(p, s.FitB, s.FitM(p), s.FitA(p), s.FitC(p));
    }
    normaliseFit(s);
    // The refinement scores the fit first.
    s.BestB = s.FitB;
    for (int p = 1; p <= s.ProcessCount; ++p) s.BestM(p) = s.FitM(p), s.BestA(p) = s.FitA(p), s.BestC(p) = s.FitC(p);
    refineFit(s, {}, periodogramStarts(minima, outcome.periodogram, band), options.threads, band, minima,
              FloorSlopes::Turned);
    // Every value shown is a least-squares fit at a polished frequency.
    outcome.refined = true;
    if (options.assess) {
        // Above the band a floor only counts if deeper than the answer's: found where its slope
        // changes sign, in a handful of evaluations rather than Brent's dozens.
        outcome.assessment = assessFit(
            s, minima,
            deepestBeyondBand(s, band, {}, s.FitDeviation, coarse ? &coarse->above : nullptr, MinimumPlace::SlopeFloor,
                              GridSums::Packed),
            band);
    }
}

}  // namespace

bool searchTakes(const AnalysisState& s) {
    if (s.ProcessCount > kMaxProcesses) return false;
    for (int p = 1; p <= s.ProcessCount; ++p) {
        if (s.PointCount(p) > kMaxPoints) return false;
    }
    return true;
}

FitMethod methodFor(const AnalysisState& s, const SearchOptions& options) {
    if (options.method == FitMethod::Periodogram || !searchTakes(s)) return FitMethod::Periodogram;
    // The restarts score the unweighted measure; weighted data are found by the periodogram unless
    // the search is asked for.
    if (options.method == FitMethod::Automatic && s.Weighted) return FitMethod::Periodogram;
    return FitMethod::Search;
}

FitOutcome MyBrain(AnalysisState& s, RandomSource& random, const SearchOptions& options) {
    FitOutcome outcome = refusal(s);
    if (outcome.status == FitStatus::Refused) return outcome;
    outcome.method = methodFor(s, options);
    if (outcome.method == FitMethod::Periodogram) {
        periodogramFirst(s, options, outcome);
        return outcome;
    }

    random.reseedFromClock();
    // The restarts minimise the unweighted measure: on weighted data they only point the weighted
    // refinement to valleys, so it always follows.
    const bool refine = options.refine || s.Weighted;
    s.BestDeviation = kStartDeviation;
    // Where the refinement follows, the restarts only point it to valleys: they run on centred data,
    // whose scoring stays fast and tight for far levels and time origins. Alone they are the search
    // as described, on the data as they are.
    const fast::Centring centring = refine ? fast::centringOf(s) : fast::Centring{};
    const auto problem = fast::problemOf(s, centring);
    std::vector<RestartResult> results = runRestarts(*problem, random, options.threads);
    if (refine) {
        for (RestartResult& result : results) {
            result.x.B = fast::uncentredFrequency(centring, result.x.B);
            for (int p = 1; p <= s.ProcessCount; ++p) {
                fast::uncentre(centring, p, result.x.B, result.x.M[p - 1], result.x.C[p - 1]);
            }
        }
    }
    keepBest(s, results);
    restoreBest(s);
    if (!refine && !options.assess) {
        normaliseFit(s);
        return outcome;
    }
    const double band = bandLimit(s, options.maxFrequency);
    outcome.periodogram = computePeriodogram(s, options.maxFrequency);
    const std::vector<PeriodogramMinimum> minima = periodogramMinima(s, outcome.periodogram, MinimumPlace::Floor);
    std::optional<PeriodogramMinimum> beyond;
    if (refine) {
        // The refinement also looks near where other restarts ended and at the periodogram's
        // lowest minima; it hands back normalised values scored afresh, in the band.
        std::vector<RestartEnd> ends;
        ends.reserve(results.size());
        std::vector<double> endFrequencies;
        for (const RestartResult& result : results) {
            ends.push_back({.B = result.x.B, .deviation = result.deviation});
            endFrequencies.push_back(result.x.B);
        }
        // The measure may still fall at the band's edge, where the periodogram names no floor.
        const std::vector<double> starts = periodogramStarts(minima, outcome.periodogram, band);
        outcome.refined = refineFit(s, ends, starts, options.threads, band, minima);
        // A deeper floor above the band, where restarts ended or a coarse look finds one, is named
        // beside the answer.
        if (options.assess) beyond = deepestBeyondBand(s, band, endFrequencies, s.FitDeviation);
    } else {
        normaliseFit(s);
    }
    if (options.assess) outcome.assessment = assessFit(s, minima, beyond, band);
    return outcome;
}

}  // namespace velmora
