#include "fit/uncertainty.h"

#include <Eigen/Dense>

#include <cmath>

#include "core/turns.h"
#include "fit/projected.h"

namespace velmora {

namespace {

// Parameter order: B first, then M, A and the centred phase of every process. The centred phase
// C + B * centre keeps the frequency's column apart from the phases' when times lie far from 0.
int columnOf(int p, int which) { return 1 + 3 * (p - 1) + which; }

struct Model {
    Eigen::MatrixXd bread;  // J' W J
    Eigen::MatrixXd meat;   // J' W S W J
};

std::optional<double> standardError(double variance) {
    if (!std::isfinite(variance) || variance < 0) return std::nullopt;
    return std::sqrt(variance);
}

}  // namespace

FitUncertainty fitUncertainty(const AnalysisState& s) {
    FitUncertainty result;
    const int count = s.ProcessCount;
    const int size = 1 + 3 * count;
    const ProjectedObjective centres(s);
    Model model{Eigen::MatrixXd::Zero(size, size), Eigen::MatrixXd::Zero(size, size)};
    bool anyNoise = false;
    for (int p = 1; p <= count; ++p) {
        const int n = s.PointCount(p);
        const double weight = 1.0 / (count * n * s.Dispersion(p));
        const double centredPhase = phaseWithinTurn(s.FitC(p), -s.FitB, centres.timeCentre(p));
        Eigen::MatrixXd rows = Eigen::MatrixXd::Zero(n, size);
        double squares = 0;
        for (int k = 1; k <= n; ++k) {
            const double t = centres.centredTime(p, k);
            const double u = s.FitB * t + centredPhase;
            const double sine = std::sin(u), cosine = std::cos(u);
            const double residual = s.ObsValue(p, k) - (s.FitM(p) + s.FitA(p) * sine);
            squares += residual * residual;
            rows(k - 1, 0) = s.FitA(p) * t * cosine;
            rows(k - 1, columnOf(p, 0)) = 1;
            rows(k - 1, columnOf(p, 1)) = sine;
            rows(k - 1, columnOf(p, 2)) = s.FitA(p) * cosine;
        }
        const Eigen::MatrixXd gram = rows.transpose() * rows;
        model.bread += weight * gram;
        const double freedom = n - 3 - 1.0 / count;
        result.noiseKnown[p] = n > 3 && freedom > 0;
        result.degreesOfFreedom[p] = freedom;
        result.withheld[p] = n <= 3            ? SigmaWithheld::FewPoints
                             : !(freedom > 0) ? SigmaWithheld::FewDegreesOfFreedom
                                              : SigmaWithheld::None;
        if (result.noiseKnown[p]) {
            model.meat += weight * weight * (squares / freedom) * gram;
            anyNoise = true;
        }
    }
    if (!anyNoise) return result;

    // Scaled to unit diagonal before the inversion, so that parameters of very different units
    // (a frequency against levels of 1e6) do not decide the rank.
    const Eigen::VectorXd diagonal = model.bread.diagonal();
    if (!(diagonal.minCoeff() > 0) || !diagonal.allFinite()) return result;
    const Eigen::VectorXd scale = diagonal.cwiseSqrt().cwiseInverse();
    const Eigen::MatrixXd scaled = scale.asDiagonal() * model.bread * scale.asDiagonal();
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(scaled);
    if (eigen.info() != Eigen::Success) return result;
    const Eigen::VectorXd values = eigen.eigenvalues();
    if (!(values.minCoeff() > 1e-13 * values.maxCoeff())) return result;
    const Eigen::MatrixXd scaledInverse =
        eigen.eigenvectors() * values.cwiseInverse().asDiagonal() * eigen.eigenvectors().transpose();
    const Eigen::MatrixXd inverse = scale.asDiagonal() * scaledInverse * scale.asDiagonal();
    const Eigen::MatrixXd covariance = inverse * model.meat * inverse;

    result.B = standardError(covariance(0, 0));
    if (result.B && s.FitB > 0) result.period = kFullTurn / (s.FitB * s.FitB) * *result.B;
    for (int p = 1; p <= count; ++p) {
        if (!result.noiseKnown[p]) continue;
        const int m = columnOf(p, 0), a = columnOf(p, 1), c = columnOf(p, 2);
        result.M[p] = standardError(covariance(m, m));
        result.A[p] = standardError(covariance(a, a));
        // C = centred phase - B * centre.
        const double centre = centres.timeCentre(p);
        result.C[p] = standardError(covariance(c, c) + centre * centre * covariance(0, 0) -
                                    2 * centre * covariance(c, 0));
    }
    return result;
}

}  // namespace velmora
