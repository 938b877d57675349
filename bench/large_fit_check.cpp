// Whether the default fit of large processes reaches the global optimum of its measure in the band:
// random problems of 1 to 10 processes of 200 to 5000 uneven points (sines of 3% to 3 times the
// noise, some pure noise, some strong sines above the band, which must be named there), each fit
// against a dense reference: the measure on a grid 80 points a lobe up to the band, its 60 lowest
// valleys polished by Brent on the exact measure. Prints one line a problem and the count; exits 1
// when a fit missed.
// Usage: large_fit_check [CASES] [SEED]

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <vector>

#include "core/random_source.h"
#include "data/dispersions.h"
#include "fit/brent.h"
#include "fit/periodogram.h"
#include "fit/projected.h"
#include "fit/search.h"

namespace {

using velmora::AnalysisState;

struct Case {
    AnalysisState s;
    bool noise = false;
    double beyond = 0;  // a strong sine's frequency above the band, or 0
};

Case randomCase(std::mt19937_64& engine) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> gauss(0.0, 1.0);
    Case c;
    AnalysisState& s = c.s;
    c.noise = unit(engine) < 0.15;
    s.ProcessCount = 1 + static_cast<int>(unit(engine) * 10);
    s.sizeForProcesses(s.ProcessCount);
    const double span = 10 + 990 * unit(engine);
    const int basePoints = 200 + static_cast<int>(unit(engine) * 4801);
    // Up to 0.9 of pi / the mean step; some strong sines 2.5 to 7 times that, above the band.
    const bool beyond = !c.noise && unit(engine) < 0.2;
    const double b = (beyond ? 2.5 + 4.5 * unit(engine) : 0.02 + 0.88 * unit(engine)) * std::numbers::pi * basePoints / span;
    if (beyond) c.beyond = b;
    const double sigma = 0.3 + 2.5 * unit(engine);
    for (int p = 1; p <= s.ProcessCount; ++p) {
        const int n = std::clamp(basePoints + static_cast<int>((unit(engine) - 0.5) * 0.2 * basePoints), 200, 5000);
        // Amplitudes from 3% of the noise to three times it: weak signals leave many valleys of nearly one depth.
        const double m = 10 * unit(engine);
        const double a = c.noise ? 0 : sigma * (beyond ? 0.5 + 2 * unit(engine) : std::pow(10.0, -1.5 + 2 * unit(engine)));
        const double phase = 6.28 * unit(engine);
        std::vector<double> times(static_cast<std::size_t>(n)), values(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k) times[k] = span * unit(engine);
        std::sort(times.begin(), times.end());
        for (int k = 0; k < n; ++k) values[k] = m + a * std::sin(b * times[k] + phase) + sigma * gauss(engine);
        s.PointCount(p) = n;
        s.ObsTime.adoptRow(p, std::move(times));
        s.ObsValue.adoptRow(p, std::move(values));
    }
    velmora::Dispersions(s);
    return c;
}

struct Reference {
    double B = 0, deviation = INFINITY;
};

Reference denseReference(const AnalysisState& s) {
    const velmora::ProjectedObjective g(s);
    const double band = velmora::defaultMaxFrequency(s);
    const double step = 2 * std::numbers::pi / velmora::timeSpan(s) / 80;
    const int n = static_cast<int>(std::ceil(band / step));
    const std::vector<double> d = g.onGrid(step, step, n);
    std::vector<int> valleys;
    for (int i = 0; i < n; ++i) {
        const bool left = i == 0 || d[i] <= d[i - 1];
        const bool right = i + 1 == n || d[i] < d[i + 1];
        if (left && right) valleys.push_back(i);
    }
    std::sort(valleys.begin(), valleys.end(), [&d](int a, int b) { return d[a] < d[b]; });
    valleys.resize(std::min<std::size_t>(valleys.size(), 60));
    Reference best;
    const auto exact = [&g](double b) { return g.precise(b); };
    for (const int i : valleys) {
        const double middle = step * (i + 1);
        const double low = std::max(middle - step, 1e-3 * step), high = std::min(middle + step, band);
        const double b = velmora::brentMinimum(exact, low, high, 1e-12);
        for (const double x : {b, middle}) {
            const double value = g.precise(x);
            if (value < best.deviation) best = {x, value};
        }
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const int cases = argc > 1 ? std::atoi(argv[1]) : 30;
    std::mt19937_64 engine(argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 2026);
    int reached = 0;
    double fitSeconds = 0;
    for (int i = 0; i < cases; ++i) {
        Case c = randomCase(engine);
        const Reference reference = denseReference(c.s);
        AnalysisState s = c.s;
        velmora::Mt24RandomSource random(1);
        const auto start = std::chrono::steady_clock::now();
        const velmora::FitOutcome outcome = velmora::MyBrain(s, random);
        fitSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double found = velmora::ProjectedObjective(c.s).precise(s.FitB);
        const double band = velmora::defaultMaxFrequency(c.s);
        // The reference's Brent stops at 1e-12 of B: its floor may lie a hair above the true one.
        bool ok = s.FitB <= band * (1 + 1e-12) && found <= reference.deviation * (1 + 1e-9);
        // A strong sine above the band is named there, within a lobe.
        if (c.beyond > 0) {
            const double lobe = 2 * std::numbers::pi / velmora::timeSpan(c.s);
            const auto named = std::find_if(outcome.assessment.warnings.begin(), outcome.assessment.warnings.end(),
                                            [](const velmora::FitWarning& w) { return w.code == "beyond-band"; });
            const bool seen = named != outcome.assessment.warnings.end() && std::fabs(named->values[0] - c.beyond) < lobe;
            std::printf("   sine at %.12g above the band %.6g: %s\n", c.beyond, band, seen ? "named" : "NOT NAMED");
            ok = ok && seen;
        }
        reached += ok;
        int points = 0;
        for (int p = 1; p <= c.s.ProcessCount; ++p) points += c.s.PointCount(p);
        std::printf("%2d %2d processes %6d points%s: fit B %.12g dev %.15g, reference B %.12g dev %.15g %s\n", i + 1,
                    c.s.ProcessCount, points, c.noise ? " (noise)" : "", s.FitB, found, reference.B,
                    reference.deviation, ok ? "ok" : "MISSED");
    }
    std::printf("global in-band optimum reached in %d of %d; fits took %.2f s\n", reached, cases, fitSeconds);
    return reached == cases ? 0 : 1;
}
