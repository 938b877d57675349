#include "fit/uncertainty.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/turns.h"
#include "fit/measures.h"
#include "fit/projected.h"
#include "fit/student.h"

namespace velmora {

namespace {

// Parameter order: B first, then M, A and the centred phase of every process. The centred phase
// C + B * centre keeps the frequency's column apart from the phases' when times lie far from 0.
int columnOf(int p, int which) { return 1 + 3 * (p - 1) + which; }

// One process's noise in the covariance: its part of J' W S W J and its degrees of freedom.
struct NoisePart {
    Eigen::MatrixXd meat;
    double degreesOfFreedom = 0;
};

struct Model {
    Eigen::MatrixXd bread;  // J' W J
    std::vector<NoisePart> noise;
};

struct Estimate {
    std::optional<double> sigma;
    double degreesOfFreedom = 0;
};

// The error of the linear combination g of the parameters, from H^-1 and the processes' noise:
// each process adds v_p = g' H^-1 M_p H^-1 g, and the sum's degrees of freedom are Satterthwaite's,
// (sum v_p)^2 / sum (v_p^2 / dof_p).
Estimate estimateOf(const Eigen::VectorXd& g, const Eigen::MatrixXd& inverse, const std::vector<NoisePart>& noise) {
    const Eigen::VectorXd h = inverse * g;
    double variance = 0, spread = 0;
    for (const NoisePart& part : noise) {
        const double v = h.dot(part.meat * h);
        variance += v;
        spread += v * v / part.degreesOfFreedom;
    }
    Estimate estimate;
    if (!std::isfinite(variance) || variance < 0) return estimate;
    estimate.sigma = std::sqrt(variance);
    estimate.degreesOfFreedom = spread > 0 ? variance * variance / spread : std::numeric_limits<double>::infinity();
    return estimate;
}

Eigen::VectorXd unit(int size, int index) { return Eigen::VectorXd::Unit(size, index); }

}  // namespace

FitUncertainty fitUncertainty(const AnalysisState& s) {
    FitUncertainty result;
    const int count = s.ProcessCount;
    const int size = 1 + 3 * count;
    const ProjectedObjective centres(s);
    Model model{Eigen::MatrixXd::Zero(size, size), {}};
    for (int p = 1; p <= count; ++p) {
        const int n = s.PointCount(p);
        const double weight = s.Weighted ? 1.0 / (count * weightedSpread(s, p)) : 1.0 / (count * n * s.Dispersion(p));
        // Rows scaled by the root of their point's weight: the gram is then J' w J and the squares
        // sum w r^2, the noise of a point being the process's scale over its weight.
        const std::vector<double> pointWeight = pointWeights(s, p);
        const double centredPhase = phaseWithinTurn(s.FitC(p), -s.FitB, centres.timeCentre(p));
        Eigen::MatrixXd rows = Eigen::MatrixXd::Zero(n, size);
        double squares = 0;
        for (int k = 1; k <= n; ++k) {
            const double t = centres.centredTime(p, k);
            const double u = s.FitB * t + centredPhase;
            const double sine = std::sin(u), cosine = std::cos(u);
            const double residual = s.ObsValue(p, k) - (s.FitM(p) + s.FitA(p) * sine);
            if (pointWeight.empty()) {
                squares += residual * residual;
                rows(k - 1, 0) = s.FitA(p) * t * cosine;
                rows(k - 1, columnOf(p, 0)) = 1;
                rows(k - 1, columnOf(p, 1)) = sine;
                rows(k - 1, columnOf(p, 2)) = s.FitA(p) * cosine;
                continue;
            }
            const double w = pointWeight[static_cast<std::size_t>(k - 1)];
            const double root = std::sqrt(w);
            squares += w * residual * residual;
            rows(k - 1, 0) = root * s.FitA(p) * t * cosine;
            rows(k - 1, columnOf(p, 0)) = root;
            rows(k - 1, columnOf(p, 1)) = root * sine;
            rows(k - 1, columnOf(p, 2)) = root * s.FitA(p) * cosine;
        }
        const Eigen::MatrixXd gram = rows.transpose() * rows;
        model.bread += weight * gram;
        const double freedom = n - 3 - 1.0 / count;
        result.noiseKnown[p] = n > 3 && freedom > 0;
        result.degreesOfFreedom[p] = freedom;
        result.withheld[p] = n <= 3            ? SigmaWithheld::FewPoints
                             : !(freedom > 0) ? SigmaWithheld::FewDegreesOfFreedom
                                              : SigmaWithheld::None;
        if (result.noiseKnown[p]) model.noise.push_back({weight * weight * (squares / freedom) * gram, freedom});
        result.centreTime[p] = reportedCentreTime(s, p);
        result.centrePhase[p] = phaseWithinTurn(s.FitC(p), -s.FitB, result.centreTime[p]);
    }
    if (model.noise.empty()) return result;

    // Scaled to unit diagonal before the inversion, so that parameters of very different units
    // (a frequency against levels of 1e6) do not decide the rank.
    const Eigen::VectorXd diagonal = model.bread.diagonal();
    if (!(diagonal.array() > 0).all() || !diagonal.allFinite()) return result;
    const Eigen::VectorXd scale = diagonal.cwiseSqrt().cwiseInverse();
    const Eigen::MatrixXd scaled = scale.asDiagonal() * model.bread * scale.asDiagonal();
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(scaled);
    if (eigen.info() != Eigen::Success) return result;
    const Eigen::VectorXd values = eigen.eigenvalues();
    if (!(values.minCoeff() > 1e-13 * values.maxCoeff())) return result;
    const Eigen::MatrixXd scaledInverse =
        eigen.eigenvectors() * values.cwiseInverse().asDiagonal() * eigen.eigenvectors().transpose();
    const Eigen::MatrixXd inverse = scale.asDiagonal() * scaledInverse * scale.asDiagonal();

    const Estimate b = estimateOf(unit(size, 0), inverse, model.noise);
    result.B = b.sigma;
    result.frequencyDegreesOfFreedom = b.degreesOfFreedom;
    if (result.B && s.FitB > 0) result.period = kFullTurn / (s.FitB * s.FitB) * *result.B;
    for (int p = 1; p <= count; ++p) {
        if (!result.noiseKnown[p]) continue;
        const Estimate m = estimateOf(unit(size, columnOf(p, 0)), inverse, model.noise);
        const Estimate a = estimateOf(unit(size, columnOf(p, 1)), inverse, model.noise);
        result.M[p] = m.sigma, result.freedomM[p] = m.degreesOfFreedom;
        result.A[p] = a.sigma, result.freedomA[p] = a.degreesOfFreedom;
        // The phase at time tau is the centred phase + B * (tau - centre).
        const auto phaseAt = [&](double tau) {
            Eigen::VectorXd g = unit(size, columnOf(p, 2));
            g(0) = tau - centres.timeCentre(p);
            return estimateOf(g, inverse, model.noise);
        };
        const Estimate origin = phaseAt(0), centre = phaseAt(result.centreTime[p]);
        result.C[p] = origin.sigma, result.freedomC[p] = origin.degreesOfFreedom;
        result.CCentre[p] = centre.sigma, result.freedomCCentre[p] = centre.degreesOfFreedom;
    }
    return result;
}

double reportedCentreTime(const AnalysisState& s, int p) {
    const int n = s.PointCount(p);
    if (n < 1) return 0;
    double sum = 0, low = s.ObsTime(p, 1), high = low;
    for (int k = 1; k <= n; ++k) {
        const double t = s.ObsTime(p, k);
        sum += t;
        low = std::min(low, t);
        high = std::max(high, t);
    }
    const double mean = sum / n;
    const double span = high - low;
    if (!(span > 0) || !std::isfinite(span) || !std::isfinite(mean)) return mean;
    const double step = std::pow(10.0, std::floor(std::log10(span)) - 2);
    const double rounded = std::round(mean / step) * step;
    return std::isfinite(rounded) ? rounded : mean;
}

std::optional<Interval95> interval95(double value, const std::optional<double>& sigma, double degreesOfFreedom) {
    if (!sigma || !std::isfinite(*sigma) || !std::isfinite(value)) return std::nullopt;
    const double half = studentFactor95(degreesOfFreedom) * *sigma;
    if (!std::isfinite(half)) return std::nullopt;
    return Interval95{value - half, value + half};
}

std::optional<Interval95> periodInterval95(double b, const FitUncertainty& u) {
    const std::optional<Interval95> frequency = interval95(b, u.B, u.frequencyDegreesOfFreedom);
    if (!frequency || !(b > 0)) return std::nullopt;
    const double high = frequency->low > 0 ? kFullTurn / frequency->low : std::numeric_limits<double>::infinity();
    return Interval95{kFullTurn / frequency->high, high};
}

}  // namespace velmora
