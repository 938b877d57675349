#pragma once

// Quantiles of Student's t distribution, for intervals from standard errors whose noise estimate
// rests on few degrees of freedom. Degrees of freedom need not be whole: an error that combines
// several processes' noise has an effective, fractional number of them.

namespace velmora {

// The t with P(T <= t) = probability for `degrees` degrees of freedom; NaN unless 0 < probability < 1
// and degrees > 0. Infinite degrees give the normal quantile.
double studentQuantile(double probability, double degrees);

// Half-width factor of a two-sided 95% interval: the 0.975 quantile.
double studentFactor95(double degrees);

}  // namespace velmora
