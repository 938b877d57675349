#!/usr/bin/python3
"""The one-process false-alarm probability beside astropy's Baluev bound on the same times and band.

significance_peer.py BENCH   (BENCH: the built significance_bench)

The bench prints cases (points, angular band, variance of the times, deviation d, its FAP, times);
astropy takes the power z = 1 - d with the standard normalisation and the cyclic band / 2 pi.
Also checks the amplitude p-value d^((N-3)/2) against scipy's f.sf of the F statistic.
"""
import subprocess
import sys

import numpy as np
from astropy.timeseries import LombScargle
from astropy.timeseries.periodograms.lombscargle import _statistics
from scipy.stats import f as fdist


def main():
    bench = sys.argv[1] if len(sys.argv) > 1 else "build/bench/significance_bench"
    lines = subprocess.run([bench, "--peer-cases"], check=True, capture_output=True, text=True).stdout.split("\n")
    # LombScargle.false_alarm_probability rounds the band up to its own frequency grid
    # (minimum + a whole number of steps); the statistics function takes the band as given.
    worst, count, worst_case = 0.0, 0, None
    worst_exact = 0.0
    for line in filter(lambda text: text.startswith("fap "), lines):
        fields = line.split()[1:]
        n, band, _variance, d, ours = int(fields[0]), *map(float, fields[1:5])
        t = np.array([float(x) for x in fields[5:]])
        assert len(t) == n
        y = np.random.default_rng(1).normal(size=n)
        theirs = LombScargle(t, y, normalization="standard").false_alarm_probability(
            1 - d, method="baluev", maximum_frequency=band / (2 * np.pi))
        exact = _statistics.false_alarm_probability(1 - d, band / (2 * np.pi), t, y, None,
                                                    normalization="standard", method="baluev")
        if 1e-6 <= theirs <= 0.5:
            worst_exact = max(worst_exact, abs(ours - exact) / exact)
            count += 1
            relative = abs(ours - theirs) / theirs
            if relative > worst:
                worst, worst_case = relative, (n, band, d, ours, theirs)
    print(f"FAP against astropy baluev: {count} cases with FAP in [1e-6, 0.5], largest relative difference "
          f"{worst:.2e} (N={worst_case[0]}, band={worst_case[1]:.3f}, FAP ours {worst_case[3]:.4g}, "
          f"astropy {worst_case[4]:.4g}); with the band exactly as given (astropy's statistics function): "
          f"{worst_exact:.1e}")

    worst_p, count_p = 0.0, 0
    for line in filter(lambda text: text.startswith("p "), lines):
        n, _d, F, ours = int(line.split()[1]), *map(float, line.split()[2:])
        theirs = fdist.sf(F, 2, n - 3)
        if theirs > 0:
            count_p += 1
            worst_p = max(worst_p, abs(ours - theirs) / theirs)
    print(f"amplitude p-value against scipy f.sf(F, 2, N-3): {count_p} cases, largest relative difference {worst_p:.1e}")

    # Detection at FAP <= 0.01 by astropy alone, on problems drawn as the bench's --power draws its
    # one-process ones: 30 points at uneven times over 100, B in [0.1, 0.8], the band pi / median step.
    random = np.random.default_rng(7)
    trials = 200
    print("astropy baluev, one process: detection rate at FAP <= 0.01,", trials, "trials each")
    for ratio in (0.5, 0.75, 1.0, 1.5, 2.0):
        found = 0
        for _ in range(trials):
            t = np.sort(random.uniform(0, 100, 30))
            b = 0.1 + 0.7 * random.uniform()
            y = ratio * np.sin(b * t + 6.28 * random.uniform()) + random.normal(size=30)
            band = np.pi / np.median(np.diff(t))
            model = LombScargle(t, y, normalization="standard")
            frequency, power = model.autopower(maximum_frequency=band / (2 * np.pi), samples_per_peak=20)
            found += model.false_alarm_probability(power.max(), method="baluev",
                                                   maximum_frequency=band / (2 * np.pi)) <= 0.01
        print(f"  amplitude/noise {ratio:4.2f}: {found / trials:.3f}")


if __name__ == "__main__":
    main()
