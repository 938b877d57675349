#include "fit/refine.h"

#include <Eigen/Dense>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "fit/measures.h"

namespace velmora {

namespace {

constexpr int kGridHalfWidth = 16;   // grid points on each side of the search's frequency
constexpr int kMaxGoldenSteps = 80;
constexpr double kGolden = 0.3819660112501051;

struct LinearFit {
    double m = 0, a = 0, b = 0;  // m + a*sin(B t) + b*cos(B t)
    double rss = 0;
};

class ProjectedObjective {
public:
    explicit ProjectedObjective(const AnalysisState& s) : s_(s) {}

    // Least squares of one process at frequency b; rank-deficient designs (two points, b near 0,
    // equal times) take the minimum-norm solution instead of failing.
    LinearFit fitProcess(int p, double b) const {
        const int n = s_.PointCount(p);
        Eigen::MatrixXd design(n, 3);
        Eigen::VectorXd y(n);
        for (int k = 1; k <= n; ++k) {
            const double bt = b * s_.ObsTime(p, k);
            design(k - 1, 0) = 1;
            design(k - 1, 1) = std::sin(bt);
            design(k - 1, 2) = std::cos(bt);
            y(k - 1) = s_.ObsValue(p, k);
        }
        const Eigen::CompleteOrthogonalDecomposition<Eigen::MatrixXd> solver(design);
        const Eigen::Vector3d beta = solver.solve(y);
        return {beta(0), beta(1), beta(2), (y - design * beta).squaredNorm()};
    }

    // The general relative deviation of the best fit at frequency b.
    double operator()(double b) const {
        double sum = 0;
        for (int p = 1; p <= s_.ProcessCount; ++p) {
            sum += fitProcess(p, b).rss / s_.PointCount(p) / s_.Dispersion(p);
        }
        return sum / s_.ProcessCount;
    }

private:
    const AnalysisState& s_;
};

// Golden-section minimisation on [low, high], which holds a single valley: it cannot be misled by
// the flat floor of an exact fit, and the bounded steps keep its cost fixed.
double goldenMinimum(const ProjectedObjective& g, double low, double high) {
    double a = low + kGolden * (high - low), b = high - kGolden * (high - low);
    double ga = g(a), gb = g(b);
    for (int i = 0; i < kMaxGoldenSteps && high - low > 1e-15 * std::fabs(high); ++i) {
        if (ga < gb) {
            high = b, b = a, gb = ga;
            a = low + kGolden * (high - low);
            ga = g(a);
        } else {
            low = a, a = b, ga = gb;
            b = high - kGolden * (high - low);
            gb = g(b);
        }
    }
    return ga < gb ? a : b;
}

double timeSpan(const AnalysisState& s) {
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (int p = 1; p <= s.ProcessCount; ++p) {
        for (int k = 1; k <= s.PointCount(p); ++k) {
            low = std::min(low, s.ObsTime(p, k));
            high = std::max(high, s.ObsTime(p, k));
        }
    }
    return high - low;
}

// The frequency of least projected deviation within one lobe (2*pi over the time span) on each
// side of the search's frequency: a coarse grid finds the valley, golden sections its floor.
double refinedFrequency(const ProjectedObjective& g, double start, double span) {
    if (!(span > 0) || !std::isfinite(span)) return start;
    const double step = 2 * 3.1415926535 / span / kGridHalfWidth;
    std::array<double, 2 * kGridHalfWidth + 1> values{};
    for (int i = 0; i <= 2 * kGridHalfWidth; ++i) values[i] = g(start + (i - kGridHalfWidth) * step);
    // Ties go to the grid point nearest the search's frequency.
    int best = kGridHalfWidth;
    for (int i = 0; i <= 2 * kGridHalfWidth; ++i) {
        if (values[i] < values[best] ||
            (values[i] == values[best] && std::abs(i - kGridHalfWidth) < std::abs(best - kGridHalfWidth))) {
            best = i;
        }
    }
    const double low = start + (std::max(best - 1, 0) - kGridHalfWidth) * step;
    const double high = start + (std::min(best + 1, 2 * kGridHalfWidth) - kGridHalfWidth) * step;
    const double b = goldenMinimum(g, low, high);
    return g(b) < values[best] ? b : start + (best - kGridHalfWidth) * step;
}

}  // namespace

bool refineFit(AnalysisState& s) {
    if (!std::isfinite(s.FitB) || !std::isfinite(s.FitDeviation)) return false;
    const ProjectedObjective g(s);
    const double b = refinedFrequency(g, s.FitB, timeSpan(s));

    AnalysisState trial = s;
    trial.FitB = b;
    for (int p = 1; p <= s.ProcessCount; ++p) {
        const LinearFit f = g.fitProcess(p, b);
        // a*sin(bt) + c*cos(bt) = A*sin(bt + C) with A = hypot(a, c), C = atan2(c, a).
        trial.FitM(p) = f.m;
        trial.FitA(p) = std::hypot(f.a, f.b);
        trial.FitC(p) = std::atan2(f.b, f.a);
    }
    const double deviation = GeneralOtnOtkl(trial);
    if (!(deviation < s.FitDeviation)) return false;

    s.FitB = s.BestB = b;
    for (int p = 1; p <= s.ProcessCount; ++p) {
        s.FitM(p) = s.BestM(p) = trial.FitM(p);
        s.FitA(p) = s.BestA(p) = trial.FitA(p);
        s.FitC(p) = s.BestC(p) = trial.FitC(p);
    }
    s.FitDeviation = s.BestDeviation = deviation;
    return true;
}

}  // namespace velmora
