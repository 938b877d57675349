#pragma once

// Brent's minimisation (golden sections with parabolic steps) on [low, high], which should hold a
// single valley; bounded in steps, and never misled by a flat floor into leaving the interval.

#include <cmath>

namespace velmora {

template <typename Objective>
double brentMinimum(const Objective& g, double low, double high, double relativeTolerance) {
    constexpr int kMaxBrentSteps = 60;
    constexpr double kGolden = 0.3819660112501051;
    double x = low + kGolden * (high - low), w = x, v = x;
    double fx = g(x), fw = fx, fv = fx;
    double d = 0, e = 0;
    for (int i = 0; i < kMaxBrentSteps; ++i) {
        const double middle = 0.5 * (low + high);
        const double tol = relativeTolerance * std::fabs(x) + 1e-16;
        if (std::fabs(x - middle) <= 2 * tol - 0.5 * (high - low)) break;
        bool golden = true;
        if (std::fabs(e) > tol) {
            const double r = (x - w) * (fx - fv);
            double q = (x - v) * (fx - fw);
            double p = (x - v) * q - (x - w) * r;
            q = 2 * (q - r);
            if (q > 0) p = -p;
            q = std::fabs(q);
            if (std::fabs(p) < std::fabs(0.5 * q * e) && p > q * (low - x) && p < q * (high - x)) {
                e = d;
                d = p / q;
                const double u = x + d;
                if (u - low < 2 * tol || high - u < 2 * tol) d = x < middle ? tol : -tol;
                golden = false;
            }
        }
        if (golden) {
            e = (x >= middle ? low : high) - x;
            d = kGolden * e;
        }
        const double u = std::fabs(d) >= tol ? x + d : x + (d > 0 ? tol : -tol);
        const double fu = g(u);
        if (fu <= fx) {
            (u >= x ? low : high) = x;
            v = w, fv = fw, w = x, fw = fx, x = u, fx = fu;
        } else {
            (u < x ? low : high) = u;
            if (fu <= fw || w == x) {
                v = w, fv = fw, w = u, fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u, fv = fu;
            }
        }
    }
    return x;
}

}  // namespace velmora
