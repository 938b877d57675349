// How far the default fit can be trusted, on generated problems of nine sampling families, several
// time units and origins, some with values far from 0. Against a dense exact periodogram of the
// searched band it counts: the answer is the band's global optimum; seeds 1 and 2 give the same B;
// times multiplied by k give B / k; every alternative is the exact minimum of its valley, scored at
// its own B, and not below the answer unless an exact alias; exact aliases on evenly spaced times
// are marked; and the spread of the time of a 10 x 100 fit.
//
// trust_bench [problems] [--list]   (--list prints every problem that misses a count)
// trust_bench --case N [k]          (problem N in detail, its times multiplied by k)
// trust_bench [problems] --cost     (what the periodogram's grid and minima cost)

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/turns.h"
#include "data/dispersions.h"
#include "fit/brent.h"
#include "fit/periodogram.h"
#include "fit/projected.h"
#include "fit/search.h"

namespace {

using velmora::AnalysisState;

constexpr double kTwoPi = 6.283185307179586;
const char* const kFamilies[] = {"uniform", "seasonal", "nights", "burst", "even",
                                 "even-gaps", "jittered", "poisson", "noise"};
constexpr int kFamilyCount = 9;
const char* const kUnits[] = {"days", "seconds", "years"};
constexpr double kUnitScale[] = {1.0, 86400.0, 1.0 / 365.25};
constexpr int kUnitDecimals[] = {6, 2, 9};  // as a file would print them
constexpr double kOrigins[] = {0.0, 2451545.0, 1.7e9, 2000.0};  // the last: decimal years

struct Case {
    AnalysisState s;
    int family = 0, unit = 0, origin = 0;
    bool offset = false;
    double step = 0;  // the lattice step of the even families, in the file's unit
};

double printed(double t, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, t);
    return std::strtod(text, nullptr);
}

// Times in days from 0, by family.
std::vector<double> daysOf(int family, int n, double span, double step, std::mt19937_64& e) {
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<double> t;
    switch (family) {
    case 1:  // seasons: 200 days of each year seen
        for (int k = 0; k < n; ++k) t.push_back(365.25 * std::floor(u(e) * std::max(1.0, span / 365.25)) + 200 * u(e));
        break;
    case 2: {  // nights: a few hours on some nights
        const int nights = std::max(1, n / 8);
        for (int k = 0; k < n; ++k) t.push_back(std::floor(u(e) * nights) * span / nights + 0.3 * u(e));
        break;
    }
    case 3:  // a dense burst and sparse points
        for (int k = 0; k < n; ++k) t.push_back(k < 0.7 * n ? 0.03 * span * u(e) : span * u(e));
        break;
    case 4:
        for (int k = 0; k < n; ++k) t.push_back(k * step);
        break;
    case 5: {
        int k = 0;
        while (static_cast<int>(t.size()) < n) {
            if (u(e) < 0.6) t.push_back(k * step);
            ++k;
        }
        break;
    }
    case 6:
        for (int k = 0; k < n; ++k) t.push_back((k + 0.2 * (u(e) - 0.5)) * step);
        break;
    case 7: {
        double at = 0;
        for (int k = 0; k < n; ++k) at += -std::log(1 - u(e)) * span / n, t.push_back(at);
        break;
    }
    default:
        for (int k = 0; k < n; ++k) t.push_back(span * u(e));
    }
    return t;
}

Case makeCase(int index) {
    std::mt19937_64 e(1000 + index);
    std::uniform_real_distribution<double> u(0, 1);
    Case c;
    c.family = index % kFamilyCount;
    c.unit = static_cast<int>(u(e) * 3);
    c.origin = static_cast<int>(u(e) * 3);
    if (c.unit == 2 && c.origin > 0 && u(e) < 0.5) c.origin = 3;
    c.offset = u(e) < 0.15;
    AnalysisState& s = c.s;
    s.ProcessCount = 1 + static_cast<int>(u(e) * 10);
    const double span = 10 * std::pow(80.0, u(e));  // 10 to 800 days
    const double step = std::pow(2.0, std::floor(u(e) * 5)) / 8;  // 1/8 to 2 days
    const double period = std::exp(std::log(0.7) + u(e) * std::log(span / 0.7));  // in days
    const double b = kTwoPi / period;
    const double noise = 0.05 + 0.9 * u(e);
    const double scale = kUnitScale[c.unit];
    const double origin = kOrigins[c.origin];
    c.step = step * scale;
    for (int p = 1; p <= s.ProcessCount; ++p) {
        const int n = std::min(100, 3 + static_cast<int>(std::exp(u(e) * std::log(98.0))));
        const double evenSpan = (c.family >= 4 && c.family <= 6) ? 0 : span;
        std::vector<double> days = daysOf(c.family, n, evenSpan > 0 ? evenSpan : span, step, e);
        s.PointCount(p) = n;
        const double m = 10 * u(e) - 5 + (c.offset ? 1e6 : 0), a = 0.5 + 5 * u(e), phase = kTwoPi * u(e);
        for (int k = 1; k <= n; ++k) {
            const double d = days[k - 1];
            s.ObsTime(p, k) = printed(origin + d * scale, kUnitDecimals[c.unit]);
            const double signal = c.family == 8 ? 0 : a * std::sin(b * d + phase);
            s.ObsValue(p, k) = printed(m + signal + a * noise * std::sqrt(12.0) * (u(e) - 0.5), 6);
        }
    }
    velmora::Dispersions(s);
    return c;
}

// The band's lowest measure: a grid of 20 points a lobe, its ten lowest valleys polished.
double bandOptimum(const AnalysisState& s, double maxFrequency, double* where = nullptr) {
    const double span = velmora::timeSpan(s);
    const velmora::ProjectedObjective g(s);
    const double step = kTwoPi / span / 20;
    // The grid stops at the band's edge: a point beyond it is no answer the band allows.
    const int count = std::max(2, static_cast<int>(std::floor(maxFrequency / step)));
    const std::vector<double> d = g.onGrid(step, step, count);
    std::vector<int> valleys;
    for (int i = 0; i < count; ++i) {
        if ((i == 0 || d[i] <= d[i - 1]) && (i + 1 == count || d[i] <= d[i + 1])) valleys.push_back(i);
    }
    std::sort(valleys.begin(), valleys.end(), [&](int a, int b) { return d[a] < d[b]; });
    double best = d.empty() ? INFINITY : *std::min_element(d.begin(), d.end());
    if (where && !d.empty()) *where = step * static_cast<double>(std::min_element(d.begin(), d.end()) - d.begin() + 1);
    if (g.precise(maxFrequency) < best) best = g.precise(maxFrequency), where ? *where = maxFrequency : 0;
    const auto keep = [&](double b, double value) {
        if (value < best) best = value, where ? *where = b : 0;
    };
    for (std::size_t v = 0; v < std::min<std::size_t>(10, valleys.size()); ++v) {
        const int i = valleys[v];
        const double low = i == 0 ? step * 1e-3 : step * i, high = std::min(maxFrequency, step * (i + 2));
        const auto precise = [&](double b) { return g.precise(b); };
        const double b = velmora::brentMinimum(precise, low, high, 1e-12);
        keep(b, g.precise(b));
        keep(high, g.precise(high));
    }
    return best;
}

// The exact floor of the valley around b: where the measure's slope changes sign, by bisection
// in a bracket widened until the slope falls on its left and rises on its right; b when none is
// found.
double floorNear(const AnalysisState& s, double b) {
    const velmora::ProjectedObjective g(s);
    double width = kTwoPi / velmora::timeSpan(s) / 40;
    double low = std::max(b - width, b / 2), high = b + width;
    for (int i = 0; i < 20 && !(g.preciseWithSlope(low).slope < 0 && g.preciseWithSlope(high).slope > 0); ++i) {
        width *= 2;
        low = std::max(b - width, b / 2), high = b + width;
    }
    if (!(g.preciseWithSlope(low).slope < 0 && g.preciseWithSlope(high).slope > 0)) return b;
    for (int i = 0; i < 200 && low < high; ++i) {
        const double middle = 0.5 * (low + high);
        if (middle <= low || middle >= high) break;
        (g.preciseWithSlope(middle).slope < 0 ? low : high) = middle;
    }
    return 0.5 * (low + high);
}

struct Fit {
    AnalysisState s;
    velmora::FitOutcome outcome;
    double ms = 0;
};

Fit fitOf(const AnalysisState& data, std::uint64_t seed) {
    Fit f{data, {}, 0};
    velmora::Mt24RandomSource random(seed);
    const auto start = std::chrono::steady_clock::now();
    f.outcome = velmora::MyBrain(f.s, random);
    f.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return f;
}

bool hasWarning(const velmora::FitOutcome& o, const char* code) {
    return std::any_of(o.assessment.warnings.begin(), o.assessment.warnings.end(),
                       [&](const velmora::FitWarning& w) { return w.code == code; });
}

// How far the measure at b can move when every time moves by its rounding (half the written
// quantum and half a unit in the last place): to first order 2 |r| A b dt per point, plus the
// square of the shift, over n times the dispersion, averaged over the processes.
double roundingReach(const AnalysisState& s, double b, double quantum) {
    const velmora::ProjectedObjective g(s);
    double sum = 0;
    for (int p = 1; p <= s.ProcessCount; ++p) {
        const velmora::LinearFit fit = g.fitProcess(p, b);
        const double amplitude = std::hypot(fit.a, fit.c);
        double share = 0;
        for (int k = 1; k <= s.PointCount(p); ++k) {
            const double x = b * g.centredTime(p, k);
            const double r = g.centredValue(p, k) - fit.m - fit.a * std::sin(x) - fit.c * std::cos(x);
            const double dt = 0.5 * quantum + std::fabs(s.ObsTime(p, k)) * 0x1p-53;
            const double shift = amplitude * b * dt;
            share += 2 * std::fabs(r) * shift + shift * shift;
        }
        sum += share / s.PointCount(p) / s.Dispersion(p);
    }
    return sum / s.ProcessCount;
}

// Every alternative is scored at its own B, is a minimum of the exact measure, and lies not
// below the answer unless it is an exact alias.
std::string alternativesFault(const Fit& f, double quantum) {
    const velmora::ProjectedObjective g(f.s);
    const double lobe = kTwoPi / velmora::timeSpan(f.s);
    const double answer = g.precise(f.s.FitB);
    for (const velmora::Alternative& alt : f.outcome.assessment.alternatives) {
        const double at = g.precise(alt.B);
        const double tolerance = 1e-6 * std::fabs(at) + 1e-14;
        if (!(std::fabs(alt.deviation - at) <= tolerance)) return "deviation not the measure at B";
        const double h = 1e-3 * std::min(lobe, alt.B);
        const double floorTolerance = 1e-9 * at + 1e-15;
        if (g.precise(alt.B - h) < at - floorTolerance || g.precise(alt.B + h) < at - floorTolerance) {
            return "not the floor of its valley";
        }
        // A deeper floor above the searched band is named as such.
        const bool beyondBand = alt.B > velmora::defaultMaxFrequency(f.s) && hasWarning(f.outcome, "beyond-band");
        if (!alt.alias && !beyondBand && alt.deviation < answer * (1 - 1e-9)) return "below the answer, not an alias";
        // Written times lie on their lattice only to their rounding, which the higher frequency
        // feels the more.
        const double reach = roundingReach(f.s, std::max(alt.B, f.s.FitB), quantum);
        if (alt.alias && std::fabs(alt.deviation - answer) > 1e-9 * answer + 2 * reach + 1e-15) {
            return "alias that does not fit alike";
        }
    }
    return {};
}

double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(q * (v.size() - 1) + 0.5)];
}

// One problem in detail: its fit, alternatives and warnings for seed 1.
int showCase(int index, double stretch) {
    Case c = makeCase(index);
    for (int p = 1; p <= c.s.ProcessCount; ++p) {
        for (int n = 1; n <= c.s.PointCount(p); ++n) c.s.ObsTime(p, n) *= stretch;
    }
    const Fit f = fitOf(c.s, 1);
    const velmora::ProjectedObjective g(f.s);
    const double band = velmora::defaultMaxFrequency(c.s), lobe = kTwoPi / velmora::timeSpan(c.s);
    std::printf("#%d %s %s origin %.0f P %d offset %d step %.9g\n", index, kFamilies[c.family], kUnits[c.unit],
                kOrigins[c.origin], c.s.ProcessCount, c.offset, c.step);
    for (int p = 1; p <= c.s.ProcessCount; ++p) std::printf(" %d", c.s.PointCount(p));
    double at = 0;
    const double reference = bandOptimum(c.s, band, &at);
    std::printf(" points\nband %.9g lobe %.9g lattice %.9g reference %.12g at %.12g\n", band, lobe,
                velmora::latticeStep(c.s), reference, at);
    for (const velmora::PeriodogramMinimum& m : velmora::periodogramMinima(c.s, f.outcome.periodogram)) {
        std::printf("  periodogram floor B %.12g dev %.12g\n", m.B, m.deviation);
    }
    const auto& pg = f.outcome.periodogram;
    std::printf("grid step %.6g points %zu\n", pg.step, pg.frequencies.size());
    std::printf("B %.12g measure %.12g refined %d\n", f.s.FitB, g.precise(f.s.FitB), f.outcome.refined);
    for (const velmora::Alternative& a : f.outcome.assessment.alternatives) {
        const double h = 1e-3 * std::min(lobe, a.B);
        std::printf("  alt B %.12g dev %.12g measure %.12g (-h %.12g +h %.12g) alias %d\n", a.B, a.deviation,
                    g.precise(a.B), g.precise(a.B - h), g.precise(a.B + h), a.alias);
    }
    for (const velmora::FitWarning& w : f.outcome.assessment.warnings) {
        std::printf("  warning %s", w.code.c_str());
        for (const double v : w.values) std::printf(" %.9g", v);
        std::printf("\n");
    }
    return 0;
}

// What the periodogram costs: its grid at the old density (a tenth of a lobe, at most 100,000
// points) against the grid as it is and the ranking and polishing of its minima.
int showCost(int problems) {
    double oldGrid = 0, newGrid = 0, minima = 0, fits = 0;
    std::size_t oldPoints = 0, newPoints = 0;
    const auto since = [](std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    for (int i = 0; i < problems; ++i) {
        const Case c = makeCase(i);
        const double band = velmora::defaultMaxFrequency(c.s), lobe = kTwoPi / velmora::timeSpan(c.s);
        const velmora::ProjectedObjective g(c.s);
        double step = lobe / 10, count = std::ceil(band / step);
        if (count > 100000) count = 100000, step = band / count;
        auto start = std::chrono::steady_clock::now();
        oldPoints += g.onGrid(step, step, static_cast<int>(count)).size();
        oldGrid += since(start);
        start = std::chrono::steady_clock::now();
        const velmora::Periodogram pg = velmora::computePeriodogram(c.s);
        newGrid += since(start);
        newPoints += pg.frequencies.size();
        start = std::chrono::steady_clock::now();
        velmora::periodogramMinima(c.s, pg);
        minima += since(start);
        fits += fitOf(c.s, 1).ms;
    }
    std::printf("over %d problems: grid at a tenth of a lobe (capped) %.0f ms, %zu points; grid now %.0f ms, %zu points;\n"
                "minima ranked and polished %.0f ms; whole fits %.0f ms\n",
                problems, oldGrid, oldPoints, newGrid, newPoints, minima, fits);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int problems = 180;
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--list") == 0) list = true;
        else if (std::strcmp(argv[i], "--cost") == 0) return showCost(problems);
        else if (std::strcmp(argv[i], "--case") == 0 && i + 1 < argc) return showCase(std::atoi(argv[i + 1]), i + 2 < argc ? std::atof(argv[i + 2]) : 1.0);
        else if (std::atoi(argv[i]) > 0) problems = std::atoi(argv[i]);
    }
    int optimal = 0, sameSeed = 0, scaled = 0, altTrue = 0, lattice = 0, aliasMarked = 0, beyond = 0;
    int altCount = 0;
    std::vector<double> times;
    for (int i = 0; i < problems; ++i) {
        const Case c = makeCase(i);
        const Fit one = fitOf(c.s, 1), two = fitOf(c.s, 2);
        times.push_back(one.ms);
        const double band = velmora::defaultMaxFrequency(c.s);
        const double reference = bandOptimum(c.s, band);
        // Far from the time origin the literal measure rounds B * t; the answer is judged by the
        // measure on centred times, as the reference is.
        const double b = one.s.FitB, dev = velmora::ProjectedObjective(one.s).precise(b);
        const bool inBand = b > 0 && b <= band * (1 + 1e-12);
        const bool isOptimal = inBand && dev <= reference * (1 + 1e-7) + 1e-14;
        const bool same = std::fabs(two.s.FitB - b) <= 1e-8 * b;
        AnalysisState stretched = c.s;
        const double k = 3.7;
        for (int p = 1; p <= stretched.ProcessCount; ++p) {
            for (int n = 1; n <= stretched.PointCount(p); ++n) stretched.ObsTime(p, n) *= k;
        }
        const Fit three = fitOf(stretched, 1);
        // Multiplied times are rounded again, so the stretched data are not exactly the data
        // stretched: with times far from their origin their optimum itself moves. The answers
        // agree when they lie in one valley and differ by no more than the two data's floors of
        // that valley do.
        const double floorStretched = floorNear(stretched, three.s.FitB) * k;
        const double floorOriginal = floorNear(c.s, b);
        const bool oneValley = std::fabs(floorNear(c.s, floorStretched) - floorOriginal) <= 1e-8 * b;
        const double apart = std::fabs(three.s.FitB * k - b);
        const bool scales = apart <= 1e-8 * b || (oneValley && apart <= 1e-8 * b + std::fabs(floorStretched - floorOriginal));
        const std::string fault = alternativesFault(one, std::pow(10.0, -kUnitDecimals[c.unit]));
        altCount += static_cast<int>(one.outcome.assessment.alternatives.size());
        beyond += hasWarning(one.outcome, "beyond-band");
        bool marked = true;
        const bool onLattice = c.family == 4 || c.family == 5;
        const double limit = kTwoPi / c.step;  // the lattice's alias interval
        const double lobe = kTwoPi / velmora::timeSpan(c.s);
        if (onLattice && b > lobe && b < limit / 2 - lobe) {
            ++lattice;
            const auto& alts = one.outcome.assessment.alternatives;
            marked = b <= limit / 2 * (1 + 1e-9) && hasWarning(one.outcome, "alias") &&
                     std::any_of(alts.begin(), alts.end(), [&](const velmora::Alternative& a) {
                         return a.alias && std::fabs(a.B - (limit - b)) < lobe / 2;
                     });
            aliasMarked += marked;
        }
        optimal += isOptimal, sameSeed += same, scaled += scales, altTrue += fault.empty();
        if (list && (!isOptimal || !same || !scales || !fault.empty() || !marked)) {
            std::printf("#%d %s %s origin %.0f P %d offset %d: B %.9g dev %.9g band %.6g ref %.9g%s%s%s%s%s%s\n", i,
                        kFamilies[c.family], kUnits[c.unit], kOrigins[c.origin], c.s.ProcessCount, c.offset, b, dev,
                        band, reference, isOptimal ? "" : " NOT-OPTIMAL", same ? "" : " SEED",
                        scales ? "" : " SCALE", fault.empty() ? "" : " ALT: ", fault.c_str(), marked ? "" : " ALIAS");
            if (!same) std::printf("    seed 2: B %.9g dev %.9g\n", two.s.FitB, two.s.FitDeviation);
            if (!scales) std::printf("    x k: B*k %.9g dev %.9g\n", three.s.FitB * k, three.s.FitDeviation);
        }
    }

    // The time of a full-size fit, offsets and far origins included.
    std::vector<double> large;
    for (int i = 0; i < 20; ++i) {
        Case c = makeCase(5000 + i);
        std::mt19937_64 e(77 + i);
        std::uniform_real_distribution<double> u(0, 1);
        AnalysisState& s = c.s;
        s.ProcessCount = 10;
        const double b = 0.3 + u(e);
        for (int p = 1; p <= 10; ++p) {
            s.PointCount(p) = 100;
            const double offset = i % 3 == 0 ? 1e6 : 0, origin = i % 4 == 1 ? 2451545.0 : 0;
            for (int n = 1; n <= 100; ++n) {
                const double t = 100 * u(e);
                s.ObsTime(p, n) = printed(origin + t, 6);
                s.ObsValue(p, n) = printed(offset + 3 * std::sin(b * t + p) + u(e) - 0.5, 6);
            }
        }
        velmora::Dispersions(s);
        large.push_back(fitOf(s, 1).ms);
    }

    const auto share = [&](int n, int of) { return of > 0 ? 100.0 * n / of : 100.0; };
    std::printf("trust over %d generated problems (%d families, days/seconds/years, origins 0/2451545/1.7e9, decimal years)\n",
                problems, kFamilyCount);
    std::printf("  in-band global optimum      %6.1f%%\n", share(optimal, problems));
    std::printf("  same B for seeds 1 and 2    %6.1f%%\n", share(sameSeed, problems));
    std::printf("  times x k give B / k        %6.1f%%\n", share(scaled, problems));
    std::printf("  alternatives all true       %6.1f%%  (%d alternatives)\n", share(altTrue, problems), altCount);
    std::printf("  exact aliases marked        %6.1f%%  (of %d on a lattice)\n", share(aliasMarked, lattice), lattice);
    std::printf("  beyond-band warnings        %d\n", beyond);
    std::printf("  fit ms: median %.1f p90 %.1f; 10 x 100: median %.1f p90 %.1f (p90/median %.2f)\n",
                percentile(times, 0.5), percentile(times, 0.9), percentile(large, 0.5), percentile(large, 0.9),
                percentile(large, 0.9) / percentile(large, 0.5));
    return 0;
}
