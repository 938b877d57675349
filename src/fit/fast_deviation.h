#pragma once

// Relative deviations of one process evaluated from a handful of sums instead of a sine per point,
// each with a proven bound on its distance from the literal per-point arithmetic of OtnOtkl.
//
// With s_k = sin(theta_k), theta_k = B*t_k + C, and z_k = y_k - mean, the squared residual sum is
//   S = N m^2 + A^2 sum(s^2) + sum(z^2) + 2 m A sum(s) - 2 m sum(z) - 2 A sum(z s),   m = M - mean,
// and sum(s^2) = (N - sum(cos 2 theta)) / 2. So a level or an amplitude costs O(1). A phase moves
// every theta by the same angle, which rotates the pairs (sum(s), sum(c)), (sum(z s), sum(z c)) and
// (sum(sin 2 theta), sum(cos 2 theta)). A frequency B0 + d moves theta_k by d*tbar + d*(t_k - tbar):
// a rotation again, after a Taylor series in d whose coefficients are moments
// sum((t - tbar)^j / j! * f(theta_k)) taken once at a base (B0, C0). The base is retaken when d
// grows too large for the series.

#include <array>
#include <cmath>
#include <memory>

#include "core/analysis_state.h"

namespace velmora::fast {

inline constexpr int kMaxOrder = 30;

// Largest |d| * max|t - tbar| served by a base; the double-angle sums see twice that. The series
// left out beyond order kMaxOrder is then below 1e-22 of the sums' weight.
inline constexpr double kReach = 1.2;

// The observations of one process and what every evaluation needs of them. The arrays by point are
// filled up to n only and left uncleared beyond (a problem is built for every search).
struct ProcessData {
    int n = 0;
    double dispersion = 0;
    double mean = 0;                   // initial level, as every restart computes it
    double meanAbsoluteDeviation = 0;  // initial amplitude
    std::array<double, kMaxPoints> t;
    std::array<double, kMaxPoints> y;

    // For the sums.
    double tbar = 0;        // centre of the times of all processes
    double reachT = 0;      // max |t - tbar|
    double maxAbsT = 0;
    double maxAbsY = 0;
    std::array<double, kMaxPoints> z;  // y - mean
    double sumZ = 0, sumAbsZ = 0, sumZZ = 0;
    double errorSumZ = 0, errorSumZZ = 0;
    double inverseScale = 0;  // 1 / (n * dispersion)
    double rootN = 0, rootSumZZ = 0;
    // sqrt(n sum z^2) (1 if 0) and n over it: the scale of sqrt(n sum r^2) for a fit near the data.
    double rootScale = 1, nOverRootScale = 0;
    double levelAndValues = 0;  // 2 |mean| + max |y|
    // Rounding factors of a sum over the n points, taken once: 1 + (n + 6) u, 1 + 1.01 n u, 2.02 n u.
    double roundingRoot = 1, roundingSpread = 1, roundingSum = 0;
    // powers[j][k] = (t_k - tbar)^j / j!
    std::array<std::array<double, kMaxPoints>, kMaxOrder + 1> powers;
};

struct Problem {
    int processCount = 0;
    bool exactOnly = false;  // data too large or not finite for the sums: every value is literal
    std::array<ProcessData, kMaxProcesses> process;
};

// A shift of the data: every process's values less its own centre, every time less one shared
// origin. A search on shifted data needs no large level and no large angle, so its scoring keeps
// its error bounds tight however far from 0 the data lie; its answer differs only in the level
// (by the centre) and the phase (by B times the origin).
struct Centring {
    std::array<double, kMaxProcesses> value{};
    double time = 0;
    // Shifted times in coarse units are also scaled by 2^-timeExponent, which is exact, so that their
    // median step is near 1: the restarts' frequency draws then fall in the band and the times stay
    // small enough for the fast scoring. B on the scaled times is 2^timeExponent B.
    int timeExponent = 0;
};

// The mean of every process's values and the middle of all times.
Centring centringOf(const AnalysisState& s);

// The frequency found on the shifted (scaled) times, as that of the data.
double uncentredFrequency(const Centring& centring, double b);

// The level m and phase c found on the shifted data, as those of the data at the data's frequency b:
// the phase within one true turn, to the last bit that b and the origin determine.
void uncentre(const Centring& centring, int p, double b, double& m, double& c);

// The data of s, shifted by `centring` (none by default: the data as they are).
std::unique_ptr<Problem> problemOf(const AnalysisState& s, const Centring& centring = {});

// The literal arithmetic of OtnOtkl, bit for bit.
double exactProcess(const ProcessData& d, double m, double a, double b, double c);

// A value and a bound on its distance from the literal value.
struct Estimate {
    double value = 0;
    double margin = 0;
    bool exact = false;  // the literal value itself
};

// The six sums of one process at some (B, C), each within eps * weight of the exact sum over the
// true angles (weight N for the plain and double-angle sums, sum|z| for the z-weighted ones).
struct Sums {
    double s = 0, c = 0, zs = 0, zc = 0, s2 = 0, c2 = 0;
    double eps = 0;
};

// Cosine and sine of b*tbar for the frequency b last asked for: shared by the processes of a
// restart (they share tbar).
struct FrequencyTurn {
    double b = 0;
    bool valid = false;
    double cos = 1, sin = 0;
    double size = 0;  // |b*tbar|

    void at(double frequency, double tbar);
};

// The sums of one process at a base and the moments taken from them, lazily by order.
class ProcessSums {
public:
    // Sums at (b, c), taken from the current base. Returns false when b is out of the base's reach.
    bool sumsAt(const ProcessData& d, double b, double c, FrequencyTurn& turn, Sums& out);

    // Takes a new base at (b, c) from the sines of every point.
    void rebase(const ProcessData& d, double b, double c);

    bool reaches(const ProcessData& d, double b) const {
        return valid_ && std::fabs(b - b0_) * d.reachT <= kReach;
    }
    void invalidate() { valid_ = false; }

private:
    struct Series {
        double b = 0;
        bool valid = false;
        double s = 0, c = 0, zs = 0, zc = 0, s2 = 0, c2 = 0;  // unrotated, at angles + d*(t - tbar)
        double eps = 0;
    };

    // Cosine and sine of c - c0 - b0*tbar for the phase c last asked for.
    struct PhaseTurn {
        double c = 0;
        bool valid = false;
        double cos = 1, sin = 0;
        double size = 0;  // |c| + |c0| + 2|b0*tbar|, for the angle's rounding
    };
    PhaseTurn phase_;

    void ensureOrder(const ProcessData& d, int order);
    void storeCoefficients(int j, int pair, double sine, double cosine);
    const Series& seriesAt(const ProcessData& d, double b);

    bool valid_ = false;
    double b0_ = 0, c0_ = 0, alpha0_ = 0;
    // Per point: sin, cos, z sin, z cos, sin 2theta, cos 2theta at the base.
    std::array<std::array<double, 6>, kMaxPoints> values_{};
    // Series coefficients per function: the moments of the derivatives, signs included.
    std::array<std::array<double, kMaxOrder + 1>, 6> coefficients_{};
    int order_ = -1;  // moments known up to this order
    std::array<Series, 2> series_{};
    int nextSeries_ = 0;

    // The last sums handed out: a level or amplitude trial, or a rejected phase, asks again.
    struct Rotated {
        double b = 0, c = 0;
        bool valid = false;
        Sums sums;
    };
    std::array<Rotated, 2> rotated_{};
    int nextRotated_ = 0;
};

// Relative deviation of a process from its sums at level m and amplitude a, with its margin;
// b and c are the parameters the sums were taken at (they enter the literal rounding).
Estimate estimateProcess(const ProcessData& d, const Sums& sums, double m, double a, double b, double c);

}  // namespace velmora::fast
