#include "fit/multi_frequency.h"

#include <Eigen/Dense>
#include <unsupported/Eigen/LevenbergMarquardt>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "core/turns.h"
#include "fit/measures.h"
#include "fit/projected.h"
#include "fit/significance.h"
#include "fit/uncertainty.h"

namespace velmora {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kLabelSigmas = 3;
constexpr double kCloseLobes = 1.5;        // pairs closer than this many lobes (2 pi / span) are not resolved
constexpr std::size_t kNewTermStarts = 3;  // the residuals' deepest minima refitted as a new term

// One process's observations, times and values centred (times on their mean, values on their
// weighted mean), every point's weight, and the factor that makes sum w r^2 its share of the measure.
struct Series {
    std::vector<double> tau, y, w;
    double timeCentre = 0, valueCentre = 0;
    double scale = 0;  // 1 / (process count * the measure's denominator)
    double spread = 0;  // the measure's denominator
    [[nodiscard]] int n() const { return static_cast<int>(tau.size()); }
};

struct Data {
    std::vector<Series> series;
    double span = 0;
};

Data dataOf(const AnalysisState& s) {
    Data data;
    const int count = s.ProcessCount;
    for (int p = 1; p <= count; ++p) {
        Series d;
        const int n = s.PointCount(p);
        const std::vector<double> weights = pointWeights(s, p);
        double times = 0, values = 0, weightSum = 0;
        for (int k = 1; k <= n; ++k) {
            const double w = weights.empty() ? 1.0 : weights[static_cast<std::size_t>(k - 1)];
            d.w.push_back(w);
            times += s.ObsTime(p, k);
            values += w * s.ObsValue(p, k);
            weightSum += w;
        }
        d.timeCentre = times / n;
        d.valueCentre = values / weightSum;
        for (int k = 1; k <= n; ++k) {
            d.tau.push_back(s.ObsTime(p, k) - d.timeCentre);
            d.y.push_back(s.ObsValue(p, k) - d.valueCentre);
        }
        d.spread = s.Weighted ? weightedSpread(s, p) : n * s.Dispersion(p);
        d.scale = 1.0 / (count * d.spread);
        data.series.push_back(std::move(d));
    }
    data.span = timeSpan(s);
    return data;
}

// The model in centred form: per process m + sum_k a_k sin(B_k tau) + c_k cos(B_k tau), the values
// of every process held as [m, a_1, c_1, ..., a_K, c_K].
struct Model {
    std::vector<double> B;
    std::vector<std::vector<double>> linear;
    [[nodiscard]] int count() const { return static_cast<int>(B.size()); }
};

double centredValue(const Model& model, std::size_t p, double tau) {
    const std::vector<double>& v = model.linear[p];
    double f = v[0];
    for (std::size_t k = 0; k < model.B.size(); ++k) {
        double sine = 0, cosine = 0;
        ::sincos(model.B[k] * tau, &sine, &cosine);
        f += v[1 + 2 * k] * sine + v[2 + 2 * k] * cosine;
    }
    return f;
}

double processSquares(const Data& data, const Model& model, std::size_t p) {
    const Series& d = data.series[p];
    double squares = 0;
    for (std::size_t i = 0; i < d.tau.size(); ++i) {
        const double r = d.y[i] - centredValue(model, p, d.tau[i]);
        squares += d.w[i] * r * r;
    }
    return squares;
}

double measureOf(const Data& data, const Model& model) {
    double sum = 0;
    for (std::size_t p = 0; p < data.series.size(); ++p) sum += processSquares(data, model, p) * data.series[p].scale;
    return sum;
}

// A process's design for the frequencies B, rows scaled by the root of their weight (least squares
// then minimises sum w r^2): columns 1, then sin(B_k tau) and cos(B_k tau) for every k.
void designOf(const Series& d, const std::vector<double>& B, Eigen::MatrixXd& design, Eigen::VectorXd& y) {
    const auto n = static_cast<Eigen::Index>(d.n());
    design.resize(n, static_cast<Eigen::Index>(1 + 2 * B.size()));
    y.resize(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const double root = std::sqrt(d.w[at]);
        design(i, 0) = root;
        for (std::size_t k = 0; k < B.size(); ++k) {
            double sine = 0, cosine = 0;
            ::sincos(B[k] * d.tau[at], &sine, &cosine);
            design(i, static_cast<Eigen::Index>(1 + 2 * k)) = root * sine;
            design(i, static_cast<Eigen::Index>(2 + 2 * k)) = root * cosine;
        }
        y(i) = root * d.y[at];
    }
}

// The linear least-squares solver of a design: rank-revealing, so that a process with fewer points
// than values fits them exactly.
using LinearSolver = Eigen::ColPivHouseholderQR<Eigen::MatrixXd>;
constexpr double kRankThreshold = 1e-10;

// Every process's design for the frequencies B, its solver and its best linear values, handed to
// each(series, first row, design, y, solver, values) in turn.
template <typename Each>
void solveEachProcess(const Data& data, const std::vector<double>& B, const Each& each) {
    Eigen::MatrixXd design;
    Eigen::VectorXd y;
    Eigen::Index row = 0;
    for (const Series& d : data.series) {
        designOf(d, B, design, y);
        LinearSolver qr(design);
        qr.setThreshold(kRankThreshold);
        Eigen::VectorXd beta = qr.solve(y);
        if (!beta.allFinite()) beta.setZero();
        each(d, row, design, y, qr, beta);
        row += d.n();
    }
}

// Every process's best level, amplitudes and phases for the frequencies B.
Model linearAt(const Data& data, const std::vector<double>& B) {
    Model model;
    model.B = B;
    solveEachProcess(data, B, [&model](const Series&, Eigen::Index, const Eigen::MatrixXd&, const Eigen::VectorXd&,
                                       const LinearSolver&, const Eigen::VectorXd& beta) {
        model.linear.emplace_back(beta.data(), beta.data() + beta.size());
    });
    return model;
}

// The frequencies alone (variable projection): at every B each process's linear values are solved
// exactly, and the residuals scaled so that their squares sum to the measure. The Jacobian is
// Kaufman's, the derivative of the model at those values projected off the design's columns: its
// J' r is the exact gradient, so the minimum reached is exact.
struct ProjectedResiduals : Eigen::DenseFunctor<double> {
    const Data& data;
    ProjectedResiduals(const Data& d, int inputs, int values) : DenseFunctor(inputs, values), data(d) {}

    template <typename Each>
    void eachProcess(const Eigen::VectorXd& x, const Each& each) const {
        solveEachProcess(data, std::vector<double>(x.data(), x.data() + x.size()), each);
    }

    int operator()(const Eigen::VectorXd& x, Eigen::VectorXd& residuals) const {
        residuals.setZero();
        eachProcess(x, [&](const Series& d, Eigen::Index row, const Eigen::MatrixXd& design, const Eigen::VectorXd& y,
                           const LinearSolver&, const Eigen::VectorXd& beta) {
            residuals.segment(row, d.n()) = std::sqrt(d.scale) * (y - design * beta);
        });
        return 0;
    }

    int df(const Eigen::VectorXd& x, Eigen::MatrixXd& jacobian) const {
        jacobian.setZero();
        const auto K = x.size();
        eachProcess(x, [&](const Series& d, Eigen::Index row, const Eigen::MatrixXd& design, const Eigen::VectorXd&,
                           const LinearSolver& qr, const Eigen::VectorXd& beta) {
            Eigen::VectorXd slope(d.n());
            for (Eigen::Index k = 0; k < K; ++k) {
                // d(model)/dB_k, rows scaled as the design's: tau (a_k cos(B_k tau) - c_k sin(B_k tau)).
                for (Eigen::Index i = 0; i < d.n(); ++i) {
                    const auto at = static_cast<std::size_t>(i);
                    slope(i) = d.tau[at] * (beta(1 + 2 * k) * design(i, 2 + 2 * k) - beta(2 + 2 * k) * design(i, 1 + 2 * k));
                }
                const Eigen::VectorXd projected = slope - design * qr.solve(slope);
                jacobian.block(row, k, d.n(), 1) = -std::sqrt(d.scale) * projected;
            }
        });
        return 0;
    }
};

// Levenberg-Marquardt over the frequencies from `start`, every process's linear values solved at each
// step; the result only where it scores lower than the start.
Model jointRefit(const Data& data, const Model& start) {
    const int K = start.count();
    int rows = 0;
    for (const Series& d : data.series) rows += d.n();
    Eigen::VectorXd x = Eigen::Map<const Eigen::VectorXd>(start.B.data(), K);
    // MINPACK wants at least as many residuals as parameters: rows of zero beyond the points change nothing.
    ProjectedResiduals functor(data, K, std::max(rows, K));
    Eigen::LevenbergMarquardt<ProjectedResiduals> lm(functor);
    lm.setXtol(1e-14);
    lm.setFtol(1e-15);
    lm.setGtol(0);
    lm.setMaxfev(100 * (K + 1));
    lm.minimize(x);

    Model best = start;
    double bestMeasure = measureOf(data, start);
    const auto consider = [&](const Model& candidate) {
        const double m = measureOf(data, candidate);
        if (std::isfinite(m) && m < bestMeasure) best = candidate, bestMeasure = m;
    };
    if (x.allFinite()) {
        // A frequency through 0 fits as its mirror: sin(-b t) = -sin(b t).
        std::vector<double> B(x.data(), x.data() + K);
        for (double& b : B) b = std::fabs(b);
        if (std::all_of(B.begin(), B.end(), [](double b) { return b > 0; })) consider(linearAt(data, B));
    }
    return best;
}

// The state's single fit in centred form.
Model modelOfState(const AnalysisState& s, const Data& data) {
    Model model;
    model.B = {s.FitB};
    for (std::size_t p = 0; p < data.series.size(); ++p) {
        const int q = static_cast<int>(p) + 1;
        const double phase = phaseWithinTurn(s.FitC(q), -s.FitB, data.series[p].timeCentre);
        model.linear.push_back({s.FitM(q) - data.series[p].valueCentre, s.FitA(q) * std::cos(phase),
                                s.FitA(q) * std::sin(phase)});
    }
    return model;
}

Model modelOfFit(const MultiFrequencyFit& fit, const Data& data) {
    Model model;
    for (const SharedFrequency& f : fit.frequencies) model.B.push_back(f.B);
    for (std::size_t p = 0; p < data.series.size() && p < fit.processes.size(); ++p) {
        const ProcessModel& pm = fit.processes[p];
        std::vector<double> v{pm.M - data.series[p].valueCentre};
        for (std::size_t k = 0; k < model.B.size() && k < pm.terms.size(); ++k) {
            const double phase = phaseWithinTurn(pm.terms[k].C, -model.B[k], data.series[p].timeCentre);
            v.push_back(pm.terms[k].A * std::cos(phase));
            v.push_back(pm.terms[k].A * std::sin(phase));
        }
        v.resize(1 + 2 * model.B.size(), 0.0);
        model.linear.push_back(std::move(v));
    }
    // A fit of fewer processes than the data have (one made before a load) leaves the rest at their level.
    model.linear.resize(data.series.size(), std::vector<double>(1 + 2 * model.B.size(), 0.0));
    return model;
}

// Values as the fit reports them: levels, amplitudes >= 0, phases at the time origin.
void publish(const Data& data, const Model& model, MultiFrequencyFit& fit) {
    fit.frequencies.resize(model.B.size());
    for (std::size_t k = 0; k < model.B.size(); ++k) {
        fit.frequencies[k].B = model.B[k];
        fit.frequencies[k].period = kFullTurn / model.B[k];
    }
    fit.processes.assign(data.series.size(), {});
    for (std::size_t p = 0; p < data.series.size(); ++p) {
        const std::vector<double>& v = model.linear[p];
        ProcessModel& pm = fit.processes[p];
        pm.M = v[0] + data.series[p].valueCentre;
        for (std::size_t k = 0; k < model.B.size(); ++k) {
            const double a = v[1 + 2 * k], c = v[2 + 2 * k];
            ProcessTermValues term;
            term.A = std::hypot(a, c);
            term.C = phaseWithinTurn(std::atan2(c, a), model.B[k], data.series[p].timeCentre);
            pm.terms.push_back(term);
        }
    }
}

// The sandwich covariance H^-1 (J' W S W J) H^-1 over every frequency and every process's level and
// sine and cosine coefficients, each process's noise variance from its residuals over its own
// degrees of freedom (points less its 1 + 2K values and its share of the K frequencies). Amplitudes
// and phases take their errors from the coefficients' by the delta method. A process with no
// freedom left has no errors and adds nothing to the frequencies'.
void attachUncertainties(const Data& data, const Model& model, MultiFrequencyFit& fit) {
    const int K = model.count();
    const int perProcess = 1 + 2 * K;
    const auto P = static_cast<int>(data.series.size());
    std::vector<int> own(static_cast<std::size_t>(P), -1);  // first parameter of each process kept
    int size = K;
    std::vector<double> freedom(static_cast<std::size_t>(P));
    for (int p = 0; p < P; ++p) {
        const Series& d = data.series[static_cast<std::size_t>(p)];
        freedom[static_cast<std::size_t>(p)] = d.n() - perProcess - static_cast<double>(K) / P;
        if (d.n() > 3 && freedom[static_cast<std::size_t>(p)] > 0) own[static_cast<std::size_t>(p)] = size, size += perProcess;
    }
    if (size == K) return;
    Eigen::MatrixXd H = Eigen::MatrixXd::Zero(size, size), meat = Eigen::MatrixXd::Zero(size, size);
    for (int p = 0; p < P; ++p) {
        const int first = own[static_cast<std::size_t>(p)];
        if (first < 0) continue;
        const Series& d = data.series[static_cast<std::size_t>(p)];
        const std::vector<double>& v = model.linear[static_cast<std::size_t>(p)];
        Eigen::MatrixXd gram = Eigen::MatrixXd::Zero(size, size);
        Eigen::VectorXd row = Eigen::VectorXd::Zero(size);
        double squares = 0;
        for (std::size_t i = 0; i < d.tau.size(); ++i) {
            row.setZero();
            row(first) = 1;
            for (int k = 0; k < K; ++k) {
                double sine = 0, cosine = 0;
                ::sincos(model.B[static_cast<std::size_t>(k)] * d.tau[i], &sine, &cosine);
                const double a = v[static_cast<std::size_t>(1 + 2 * k)], c = v[static_cast<std::size_t>(2 + 2 * k)];
                row(k) = d.tau[i] * (a * cosine - c * sine);
                row(first + 1 + 2 * k) = sine;
                row(first + 2 + 2 * k) = cosine;
            }
            gram.selfadjointView<Eigen::Lower>().rankUpdate(row, d.w[i]);
            const double r = d.y[i] - centredValue(model, static_cast<std::size_t>(p), d.tau[i]);
            squares += d.w[i] * r * r;
        }
        gram = gram.selfadjointView<Eigen::Lower>();
        H += d.scale * gram;
        meat += d.scale * d.scale * (squares / freedom[static_cast<std::size_t>(p)]) * gram;
    }
    // Scaled to unit diagonal, so that units far apart (a frequency against levels of 1e6) do not decide the rank.
    const Eigen::VectorXd diagonal = H.diagonal();
    if (!(diagonal.array() > 0).all() || !diagonal.allFinite()) return;
    const Eigen::VectorXd scale = diagonal.cwiseSqrt().cwiseInverse();
    const Eigen::MatrixXd scaled = scale.asDiagonal() * H * scale.asDiagonal();
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(scaled);
    if (eigen.info() != Eigen::Success) return;
    const Eigen::VectorXd values = eigen.eigenvalues();
    if (!(values.minCoeff() > 1e-13 * values.maxCoeff())) return;
    const Eigen::MatrixXd inverse = scale.asDiagonal() * eigen.eigenvectors() * values.cwiseInverse().asDiagonal() *
                                    eigen.eigenvectors().transpose() * scale.asDiagonal();
    const Eigen::MatrixXd covariance = inverse * meat * inverse;
    const auto sigmaOf = [&](const Eigen::VectorXd& g) {
        const double variance = g.dot(covariance * g);
        return std::isfinite(variance) && variance >= 0 ? std::sqrt(variance) : kNaN;
    };
    for (int k = 0; k < K; ++k) {
        fit.frequencies[static_cast<std::size_t>(k)].sigmaB = std::sqrt(std::max(covariance(k, k), 0.0));
    }
    for (int p = 0; p < P; ++p) {
        const int first = own[static_cast<std::size_t>(p)];
        if (first < 0) continue;
        ProcessModel& pm = fit.processes[static_cast<std::size_t>(p)];
        pm.sigmaM = std::sqrt(std::max(covariance(first, first), 0.0));
        const std::vector<double>& v = model.linear[static_cast<std::size_t>(p)];
        for (int k = 0; k < K; ++k) {
            const double a = v[static_cast<std::size_t>(1 + 2 * k)], c = v[static_cast<std::size_t>(2 + 2 * k)];
            const double A = std::hypot(a, c);
            if (!(A > 0)) continue;
            Eigen::VectorXd g = Eigen::VectorXd::Zero(size);
            g(first + 1 + 2 * k) = a / A, g(first + 2 + 2 * k) = c / A;
            ProcessTermValues& term = pm.terms[static_cast<std::size_t>(k)];
            term.sigmaA = sigmaOf(g);
            // C = atan2(c, a) - B * centre.
            g.setZero();
            g(first + 1 + 2 * k) = -c / (A * A), g(first + 2 + 2 * k) = a / (A * A);
            g(k) = -data.series[static_cast<std::size_t>(p)].timeCentre;
            term.sigmaC = sigmaOf(g);
        }
    }
}

// Whether x lies within 3 sigma of the target, sigma the root of the summed variances.
bool within(double x, double target, double variance) {
    return std::isfinite(variance) && std::fabs(x - target) <= kLabelSigmas * std::sqrt(variance);
}

void attachLabels(MultiFrequencyFit& fit) {
    auto& f = fit.frequencies;
    for (std::size_t k = 0; k < f.size(); ++k) {
        f[k].label = {};
        const double vk = f[k].sigmaB * f[k].sigmaB;
        bool labelled = false;
        for (std::size_t j = 0; j < k && !labelled; ++j) {
            if (!(f[j].B > 0)) continue;
            const double order = std::nearbyint(f[k].B / f[j].B);
            if (order < 2) continue;
            if (within(f[k].B, order * f[j].B, vk + order * order * f[j].sigmaB * f[j].sigmaB)) {
                f[k].label = {TermLabel::Kind::Harmonic, static_cast<int>(order), static_cast<int>(j) + 1, 0, 0, +1};
                labelled = true;
            }
        }
        for (std::size_t i = 0; i < k && !labelled; ++i) {
            for (std::size_t j = 0; j < k && !labelled; ++j) {
                if (i == j) continue;
                const double variance = vk + f[i].sigmaB * f[i].sigmaB + f[j].sigmaB * f[j].sigmaB;
                if (i < j && within(f[k].B, f[i].B + f[j].B, variance)) {
                    f[k].label = {TermLabel::Kind::Combination, 0, 0, static_cast<int>(i) + 1, static_cast<int>(j) + 1, +1};
                    labelled = true;
                } else if (f[i].B > f[j].B && within(f[k].B, f[i].B - f[j].B, variance)) {
                    f[k].label = {TermLabel::Kind::Combination, 0, 0, static_cast<int>(i) + 1, static_cast<int>(j) + 1, -1};
                    labelled = true;
                }
            }
        }
    }
}

void attachCloseWarnings(const Data& data, MultiFrequencyFit& fit) {
    std::erase_if(fit.warnings, [](const FitWarning& w) { return w.code == "close-frequencies"; });
    if (!(data.span > 0)) return;
    const double resolvable = kCloseLobes * kTrueFullTurn / data.span;
    for (std::size_t i = 0; i < fit.frequencies.size(); ++i) {
        for (std::size_t j = i + 1; j < fit.frequencies.size(); ++j) {
            if (std::fabs(fit.frequencies[i].B - fit.frequencies[j].B) < resolvable) {
                fit.warnings.push_back({"close-frequencies", {fit.frequencies[i].B, fit.frequencies[j].B}, {}});
            }
        }
    }
}

// The residuals of the processes that still have something to show: more points than the model's
// values with a further term's and one to spare (as the FAP counts them), and residuals above the
// rounding of an exact fit.
struct Residuals {
    std::vector<ProcessObservations> observations;
    std::vector<int> processes;  // the state's process number of each
};

Residuals residualsOf(const AnalysisState& s, const Data& data, const Model& model) {
    Residuals result;
    const std::size_t values = 1 + 2 * (model.B.size() + 1);
    for (std::size_t p = 0; p < data.series.size(); ++p) {
        const Series& d = data.series[p];
        if (d.tau.size() <= values) continue;
        ProcessObservations o;
        double weightSum = 0, mean = 0;
        for (std::size_t i = 0; i < d.tau.size(); ++i) {
            o.times.push_back(d.tau[i] + d.timeCentre);
            o.values.push_back(d.y[i] - centredValue(model, p, d.tau[i]));
            weightSum += d.w[i], mean += d.w[i] * o.values.back();
        }
        mean /= weightSum;
        double spread = 0;
        for (std::size_t i = 0; i < d.tau.size(); ++i) spread += d.w[i] * (o.values[i] - mean) * (o.values[i] - mean);
        if (!(spread > 1e-24 * d.spread) || !std::isfinite(spread)) continue;
        if (s.Weighted) o.weights = d.w;
        result.observations.push_back(std::move(o));
        result.processes.push_back(static_cast<int>(p) + 1);
    }
    return result;
}

Periodogram periodogramOfResiduals(const AnalysisState& s, const Residuals& residuals, double maxFrequency) {
    if (residuals.observations.empty()) return {};
    const ProjectedObjective g(residuals.observations);
    bool small = true;
    for (int p = 1; p <= s.ProcessCount; ++p) small = small && s.PointCount(p) <= kDirectPoints;
    return periodogramOf(g, timeSpan(s), bandLimit(s, maxFrequency),
                         small ? kPeriodogramSmallDataMaxPoints : kPeriodogramMaxPoints);
}

// The FAP of a further term that leaves each process's residual squares at `deviations` of what they
// were: each process's Beta shape counts the points the earlier terms have not taken (two per term).
// Pooled by the likelihood ratio, so that a mode strong in a few processes and absent from the rest
// is not diluted by them.
double furtherTermFap(const AnalysisState& s, const Residuals& residuals, const std::vector<double>& deviations,
                      int earlier, double band) {
    std::vector<ProcessSample> samples;
    for (std::size_t i = 0; i < residuals.processes.size(); ++i) {
        const int p = residuals.processes[i];
        const double d = deviations[i];
        samples.push_back({s.PointCount(p) - 2 * earlier, std::isfinite(d) ? std::clamp(d, 0.0, 1.0) : 1.0, timeVariance(s, p)});
    }
    return pooledLikelihoodFap(samples, band);
}

// Each process's residual squares under `next` over those under `current`, for the processes the
// residuals keep.
std::vector<double> remainingShares(const Data& data, const Residuals& residuals, const Model& current, const Model& next) {
    std::vector<double> shares;
    for (const int p : residuals.processes) {
        const auto q = static_cast<std::size_t>(p - 1);
        shares.push_back(processSquares(data, next, q) / processSquares(data, current, q));
    }
    return shares;
}

MultiFrequencyFit singleFit(const AnalysisState& s, const Data& data, double band) {
    MultiFrequencyFit fit;
    publish(data, modelOfState(s, data), fit);
    // The single fit's own values, not their round trip through the centred form.
    fit.frequencies[0].B = s.FitB;
    fit.frequencies[0].period = kFullTurn / s.FitB;
    const FitUncertainty u = fitUncertainty(s);
    fit.frequencies[0].sigmaB = u.B.value_or(kNaN);
    fit.frequencies[0].fap = significanceOf(s, band).fap;
    for (int p = 1; p <= s.ProcessCount; ++p) {
        ProcessModel& pm = fit.processes[static_cast<std::size_t>(p - 1)];
        pm.M = s.FitM(p), pm.sigmaM = u.M[p].value_or(kNaN);
        pm.terms[0] = {s.FitA(p), s.FitC(p), u.A[p].value_or(kNaN), u.C[p].value_or(kNaN)};
    }
    fit.deviation = s.FitDeviation;
    fit.stepDeviations = {s.FitDeviation};
    return fit;
}

// The fit's public form of `model`, with errors, labels and warnings; the frequencies' FAPs kept from `faps`.
MultiFrequencyFit finished(const Data& data, const Model& model, const std::vector<double>& faps,
                           std::vector<double> steps, std::vector<FitWarning> warnings) {
    MultiFrequencyFit fit;
    publish(data, model, fit);
    for (std::size_t k = 0; k < faps.size() && k < fit.frequencies.size(); ++k) fit.frequencies[k].fap = faps[k];
    attachUncertainties(data, model, fit);
    attachLabels(fit);
    fit.deviation = measureOf(data, model);
    if (steps.empty()) steps.push_back(0);
    steps.back() = fit.deviation;
    fit.stepDeviations = std::move(steps);
    fit.warnings = std::move(warnings);
    attachCloseWarnings(data, fit);
    return fit;
}

std::vector<double> fapsOf(const MultiFrequencyFit& fit) {
    std::vector<double> faps;
    for (const SharedFrequency& f : fit.frequencies) faps.push_back(f.fap);
    return faps;
}

}  // namespace

namespace {

enum class StepEnd { Added, NothingLeft, NotSignificant };

// The next frequency and the joint refit; nothing when the residuals offer no further minimum (or
// none significant, when automatic), with the reason.
std::optional<MultiFrequencyFit> nextStep(const AnalysisState& s, const MultiFrequencyFit& fit,
                                          const MultiFrequencyOptions& options, StepEnd& end) {
    end = StepEnd::NothingLeft;
    if (fit.count() < 1 || fit.count() >= kMaxFrequencies || s.ProcessCount < 1) return std::nullopt;
    const Data data = dataOf(s);
    const Model current = modelOfFit(fit, data);
    const Residuals residuals = residualsOf(s, data, current);
    const Periodogram periodogram = periodogramOfResiduals(s, residuals, options.maxFrequency);
    if (periodogram.frequencies.empty()) return std::nullopt;
    const ProjectedObjective g(residuals.observations);
    const std::vector<PeriodogramMinimum> minima = periodogramMinima(g, periodogram);
    // A minimum on a frequency already fitted is that term's leftover, not a new one. The residuals'
    // deepest minima are each refitted with the model, and the best refit counts: a term the
    // residuals hide (leaking into the others) shows only once the others move.
    std::vector<double> starts;
    for (const PeriodogramMinimum& m : minima) {
        const auto near = [&](double b) { return std::fabs(m.B - b) <= periodogram.step; };
        if (!(m.B > 0) || !std::isfinite(m.deviation) || !(m.deviation < 1)) continue;
        if (std::any_of(current.B.begin(), current.B.end(), near) || std::any_of(starts.begin(), starts.end(), near)) continue;
        starts.push_back(m.B);
        if (starts.size() == kNewTermStarts) break;
    }
    if (starts.empty()) return std::nullopt;
    std::optional<Model> best;
    double bestMeasure = std::numeric_limits<double>::infinity();
    for (const double start : starts) {
        std::vector<double> B = current.B;
        B.push_back(start);
        Model candidate = jointRefit(data, linearAt(data, B));
        const double measure = measureOf(data, candidate);
        if (!best || measure < bestMeasure) best = std::move(candidate), bestMeasure = measure;
    }
    const Model& refitted = *best;
    // Judged by what the whole refitted model leaves of the residuals: the earlier terms' share of the
    // new one's signal, which the residuals' periodogram still counted as noise, is taken out.
    const double fap = furtherTermFap(s, residuals, remainingShares(data, residuals, current, refitted), fit.count(),
                                      bandLimit(s, options.maxFrequency));
    if (options.count <= 0 && !(fap <= options.fapLevel)) {
        end = StepEnd::NotSignificant;
        return std::nullopt;
    }
    std::vector<double> faps = fapsOf(fit);
    faps.push_back(fap);
    std::vector<double> steps = fit.stepDeviations;
    steps.push_back(0);
    std::vector<FitWarning> warnings = fit.warnings;
    std::erase_if(warnings, [](const FitWarning& w) { return w.code == "fewer-frequencies"; });
    end = StepEnd::Added;
    return finished(data, refitted, faps, std::move(steps), std::move(warnings));
}

}  // namespace

MultiFrequencyFit fitFrequencies(const AnalysisState& s, const MultiFrequencyOptions& options) {
    if (s.ProcessCount < 1) return {};
    const Data data = dataOf(s);
    MultiFrequencyFit fit = singleFit(s, data, bandLimit(s, options.maxFrequency));
    const bool automatic = options.count <= 0;
    const int target = automatic ? std::min(options.maxCount, kMaxFrequencies) : std::min(options.count, kMaxFrequencies);
    while (fit.count() < target) {
        StepEnd end = StepEnd::Added;
        std::optional<MultiFrequencyFit> next = nextStep(s, fit, options, end);
        if (!next) {
            fit.stoppedBySignificance = end == StepEnd::NotSignificant;
            break;
        }
        fit = std::move(*next);
    }
    if (!automatic && fit.count() < options.count) {
        fit.warnings.push_back(
            {"fewer-frequencies", {static_cast<double>(options.count), static_cast<double>(fit.count())}, {}});
    }
    return fit;
}

std::optional<MultiFrequencyFit> addFrequency(const AnalysisState& s, const MultiFrequencyFit& fit,
                                              const MultiFrequencyOptions& options) {
    StepEnd end = StepEnd::Added;
    return nextStep(s, fit, options, end);
}

MultiFrequencyFit removeLastFrequency(const AnalysisState& s, const MultiFrequencyFit& fit) {
    if (s.ProcessCount < 1) return {};
    const Data data = dataOf(s);
    if (fit.count() <= 2) return singleFit(s, data, bandLimit(s, 0));
    Model model = modelOfFit(fit, data);
    model.B.pop_back();
    for (std::vector<double>& v : model.linear) v.resize(v.size() - 2);
    const Model refitted = jointRefit(data, linearAt(data, model.B));
    std::vector<double> faps = fapsOf(fit);
    faps.pop_back();
    std::vector<double> steps = fit.stepDeviations;
    if (!steps.empty()) steps.pop_back();
    std::vector<FitWarning> warnings = fit.warnings;
    std::erase_if(warnings, [](const FitWarning& w) { return w.code == "fewer-frequencies"; });
    return finished(data, refitted, faps, std::move(steps), std::move(warnings));
}

double modelValue(const MultiFrequencyFit& fit, int p, double t) {
    if (p < 1 || p > static_cast<int>(fit.processes.size())) return kNaN;
    const ProcessModel& pm = fit.processes[static_cast<std::size_t>(p - 1)];
    double f = pm.M;
    for (std::size_t k = 0; k < fit.frequencies.size() && k < pm.terms.size(); ++k) {
        // B t + C within one turn, exactly, so that far time origins keep the phase.
        f += pm.terms[k].A * std::sin(phaseWithinTurn(pm.terms[k].C, -fit.frequencies[k].B, t));
    }
    return f;
}

Periodogram residualPeriodogram(const AnalysisState& s, const MultiFrequencyFit& fit, double maxFrequency) {
    if (s.ProcessCount < 1) return {};
    const Data data = dataOf(s);
    return periodogramOfResiduals(s, residualsOf(s, data, modelOfFit(fit, data)), maxFrequency);
}

}  // namespace velmora
