#!/usr/bin/python3
"""Times astropy's fast Lomb-Scargle on the periodogram bench's data and grid.

Usage: astropy_peer.py DATA B0 STEP COUNT [REPEATS]
DATA holds one line per point: process time value (process numbers from 1). The grid is the
angular frequencies B0 + j * STEP, j = 0 .. COUNT - 1 (astropy takes cycles: B / 2 pi). Prints the
best time of the repeats in seconds for all processes' periodograms together, or nothing (and exit
status 2) when astropy is missing.
"""
import sys
import time

try:
    import numpy as np
    from astropy.timeseries import LombScargle
except ImportError:
    sys.exit(2)


def main():
    data = np.loadtxt(sys.argv[1], ndmin=2)
    b0, step, count = float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
    repeats = int(sys.argv[5]) if len(sys.argv) > 5 else 3
    frequency = (b0 + step * np.arange(count)) / (2 * np.pi)
    processes = [data[data[:, 0] == p] for p in np.unique(data[:, 0])]
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        for rows in processes:
            LombScargle(rows[:, 1], rows[:, 2]).power(frequency, method="fast")
        best = min(best, time.perf_counter() - start)
    print(f"{best:.6f}")


if __name__ == "__main__":
    main()
