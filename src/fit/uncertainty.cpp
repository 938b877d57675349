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

// Parameters: B, then M, A and the centred phase of every process. The centred phase
// C + B * centre keeps the frequency's column apart from the phases' when times lie far from 0.
// A process's rows touch only B and its own three parameters, so H = J' W J is an arrow: a scalar
// for B, a column coupling B to every process, and a 3 x 3 block per process. It is inverted
// through the Schur complement of B, in time and memory linear in the number of processes.
using Vector4 = Eigen::Vector4d;

// One process's part of the model, scaled to the unit diagonal of H.
struct Block {
    Eigen::Vector3d scale = Eigen::Vector3d::Zero();     // 1 / sqrt of H's diagonal at the process's parameters
    Eigen::Vector3d coupling = Eigen::Vector3d::Zero();  // scaled H between B and the process's parameters
    Eigen::Matrix3d inverse = Eigen::Matrix3d::Zero();   // of the scaled 3 x 3 block
    Eigen::Vector3d solved = Eigen::Vector3d::Zero();    // inverse * coupling
    Eigen::Matrix4d meat = Eigen::Matrix4d::Zero();      // J' W S W J over B and the process's parameters
    double degreesOfFreedom = 0;
    bool noise = false;        // whether the process's noise is known
};

struct Model {
    double frequencyScale = 0;  // 1 / sqrt of H's diagonal at B
    double schur = 0;           // 1 - sum coupling' inverse coupling, scaled
    std::vector<Block> blocks;  // by process, from 0
};

struct Estimate {
    std::optional<double> sigma;
    double degreesOfFreedom = 0;
};

// Whether a scaled 3 x 3 block can be inverted with trust; its inverse when so.
bool invertBlock(const Eigen::Matrix3d& scaled, Eigen::Matrix3d& inverse) {
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> eigen(scaled);
    if (eigen.info() != Eigen::Success) return false;
    const Eigen::Vector3d values = eigen.eigenvalues();
    if (!(values.minCoeff() > 1e-13 * values.maxCoeff())) return false;
    inverse = eigen.eigenvectors() * values.cwiseInverse().asDiagonal() * eigen.eigenvectors().transpose();
    return true;
}

// The error of the linear combination g of the parameters (weight onB on B, own on process q's
// three), from H^-1 and the processes' noise: each process adds v_p = h' M_p h with h = H^-1 g, and
// the sum's degrees of freedom are Satterthwaite's, (sum v_p)^2 / sum (v_p^2 / dof_p).
Estimate estimateOf(const Model& model, double onB, int q, const Eigen::Vector3d& own) {
    const Block& mine = model.blocks[static_cast<std::size_t>(q - 1)];
    const Eigen::Vector3d y = mine.inverse * mine.scale.cwiseProduct(own);
    const double z = (model.frequencyScale * onB - mine.coupling.dot(y)) / model.schur;
    const double hB = model.frequencyScale * z;
    double variance = 0, spread = 0;
    for (std::size_t p = 0; p < model.blocks.size(); ++p) {
        const Block& block = model.blocks[p];
        if (!block.noise) continue;
        const Eigen::Vector3d scaledH = (&block == &mine ? y : Eigen::Vector3d::Zero()) - block.solved * z;
        Vector4 h;
        h << hB, block.scale.cwiseProduct(scaledH);
        const double v = h.dot(block.meat * h);
        variance += v;
        spread += v * v / block.degreesOfFreedom;
    }
    Estimate estimate;
    if (!std::isfinite(variance) || variance < 0) return estimate;
    estimate.sigma = std::sqrt(variance);
    estimate.degreesOfFreedom = spread > 0 ? variance * variance / spread : std::numeric_limits<double>::infinity();
    return estimate;
}

}  // namespace

FitUncertainty fitUncertainty(const AnalysisState& s) {
    FitUncertainty result;
    const int count = s.ProcessCount;
    const ProjectedObjective centres(s);
    double frequencyDiagonal = 0;
    std::vector<Eigen::Matrix4d> breads;
    Model model;
    bool anyNoise = false;
    for (int p = 1; p <= count; ++p) {
        const int n = s.PointCount(p);
        const double weight = s.Weighted ? 1.0 / (count * weightedSpread(s, p)) : 1.0 / (count * n * s.Dispersion(p));
        // A point's row weighs w: the gram is J' w J and the squares sum w r^2, the noise of a point
        // being the process's scale over its weight.
        const std::vector<double> pointWeight = pointWeights(s, p);
        const double centredPhase = phaseWithinTurn(s.FitC(p), -s.FitB, centres.timeCentre(p));
        Eigen::Matrix4d gram = Eigen::Matrix4d::Zero();
        double squares = 0;
        for (int k = 1; k <= n; ++k) {
            const double t = centres.centredTime(p, k);
            const double u = s.FitB * t + centredPhase;
            const double sine = std::sin(u), cosine = std::cos(u);
            const double residual = s.ObsValue(p, k) - (s.FitM(p) + s.FitA(p) * sine);
            const double w = pointWeight.empty() ? 1.0 : pointWeight[static_cast<std::size_t>(k - 1)];
            const Vector4 row(s.FitA(p) * t * cosine, 1, sine, s.FitA(p) * cosine);
            gram.noalias() += w * row * row.transpose();
            squares += w * residual * residual;
        }
        const double freedom = n - 3 - 1.0 / count;
        result.noiseKnown[p] = n > 3 && freedom > 0;
        result.degreesOfFreedom[p] = freedom;
        result.withheld[p] = n <= 3            ? SigmaWithheld::FewPoints
                             : !(freedom > 0) ? SigmaWithheld::FewDegreesOfFreedom
                                              : SigmaWithheld::None;
        Block block;
        block.noise = result.noiseKnown[p];
        block.degreesOfFreedom = freedom;
        if (block.noise) block.meat = weight * weight * (squares / freedom) * gram;
        anyNoise = anyNoise || block.noise;
        frequencyDiagonal += weight * gram(0, 0);
        breads.push_back(weight * gram);
        model.blocks.push_back(block);
        result.centreTime[p] = reportedCentreTime(s, p);
        result.centrePhase[p] = phaseWithinTurn(s.FitC(p), -s.FitB, result.centreTime[p]);
    }
    if (!anyNoise) return result;

    // Scaled to unit diagonal before the inversion, so that parameters of very different units
    // (a frequency against levels of 1e6) do not decide the rank.
    if (!(frequencyDiagonal > 0) || !std::isfinite(frequencyDiagonal)) return result;
    model.frequencyScale = 1 / std::sqrt(frequencyDiagonal);
    double schur = 1;
    for (std::size_t p = 0; p < breads.size(); ++p) {
        const Eigen::Matrix4d& bread = breads[p];
        Block& block = model.blocks[p];
        const Eigen::Vector3d diagonal = bread.diagonal().tail<3>();
        if (!(diagonal.array() > 0).all() || !diagonal.allFinite()) return result;
        block.scale = diagonal.cwiseSqrt().cwiseInverse();
        const Eigen::Matrix3d scaled = block.scale.asDiagonal() * bread.bottomRightCorner<3, 3>() * block.scale.asDiagonal();
        if (!invertBlock(scaled, block.inverse)) return result;
        block.coupling = model.frequencyScale * block.scale.cwiseProduct(bread.col(0).tail<3>());
        block.solved = block.inverse * block.coupling;
        schur -= block.coupling.dot(block.solved);
    }
    // Below this the frequency is not told apart from the levels, amplitudes and phases.
    if (!(schur > 1e-13) || !std::isfinite(schur)) return result;
    model.schur = schur;

    const Estimate b = estimateOf(model, 1, 1, Eigen::Vector3d::Zero());
    result.B = b.sigma;
    result.frequencyDegreesOfFreedom = b.degreesOfFreedom;
    if (result.B && s.FitB > 0) result.period = kFullTurn / (s.FitB * s.FitB) * *result.B;
    for (int p = 1; p <= count; ++p) {
        if (!result.noiseKnown[p]) continue;
        const Estimate m = estimateOf(model, 0, p, Eigen::Vector3d::UnitX());
        const Estimate a = estimateOf(model, 0, p, Eigen::Vector3d::UnitY());
        result.M[p] = m.sigma, result.freedomM[p] = m.degreesOfFreedom;
        result.A[p] = a.sigma, result.freedomA[p] = a.degreesOfFreedom;
        // The phase at time tau is the centred phase + B * (tau - centre).
        const auto phaseAt = [&](double tau) {
            return estimateOf(model, tau - centres.timeCentre(p), p, Eigen::Vector3d::UnitZ());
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
