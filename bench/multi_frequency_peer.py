#!/usr/bin/python3
"""The reference for the several-frequencies fit: scipy's least_squares, started at the truth.

Reads the problems the benchmark writes, one block each:
    problem INDEX PROCESSES K
    B b_1 .. b_K
    process N
    start m a_1 c_1 .. a_K c_K        (the true model m + sum a_k sin(b_k t) + c_k cos(b_k t))
    t x w                              (N lines; w the point's weight)
and prints "INDEX MEASURE" for each: the measure (mean over processes of sum w r^2 / sum w (x - weighted
mean)^2) at the local least-squares optimum reached from the truth.
"""

import sys

import numpy as np
from scipy.optimize import least_squares


def read(path):
    problems = []
    with open(path) as f:
        lines = iter(f.read().splitlines())
        for line in lines:
            words = line.split()
            if not words or words[0] != "problem":
                continue
            index, processes, k = int(words[1]), int(words[2]), int(words[3])
            b = np.array([float(v) for v in next(lines).split()[1:]])
            data = []
            for _ in range(processes):
                n = int(next(lines).split()[1])
                start = np.array([float(v) for v in next(lines).split()[1:]])
                rows = np.array([[float(v) for v in next(lines).split()] for _ in range(n)])
                data.append((rows[:, 0], rows[:, 1], rows[:, 2], start))
            problems.append((index, k, b, data))
    return problems


def fit(k, b, data):
    count = len(data)
    scales = []
    for t, x, w, _ in data:
        mean = np.sum(w * x) / np.sum(w)
        scales.append(np.sqrt(w / (count * np.sum(w * (x - mean) ** 2))))
    per = 1 + 2 * k

    def residuals(p):
        out = []
        for j, (t, x, w, _) in enumerate(data):
            v = p[k + j * per:k + (j + 1) * per]
            model = v[0] + sum(v[1 + 2 * i] * np.sin(p[i] * t) + v[2 + 2 * i] * np.cos(p[i] * t) for i in range(k))
            out.append(scales[j] * (x - model))
        return np.concatenate(out)

    def jacobian(p):
        rows = sum(len(d[0]) for d in data)
        jac = np.zeros((rows, len(p)))
        r = 0
        for j, (t, x, w, _) in enumerate(data):
            v = p[k + j * per:k + (j + 1) * per]
            n = len(t)
            first = k + j * per
            jac[r:r + n, first] = -scales[j]
            for i in range(k):
                s, c = np.sin(p[i] * t), np.cos(p[i] * t)
                jac[r:r + n, i] = -scales[j] * t * (v[1 + 2 * i] * c - v[2 + 2 * i] * s)
                jac[r:r + n, first + 1 + 2 * i] = -scales[j] * s
                jac[r:r + n, first + 2 + 2 * i] = -scales[j] * c
            r += n
        return jac

    start = np.concatenate([b] + [d[3] for d in data])
    method = "lm" if sum(len(d[0]) for d in data) >= len(start) else "trf"
    result = least_squares(residuals, start, jac=jacobian, method=method, xtol=1e-15, ftol=1e-15, gtol=1e-15,
                           max_nfev=20000)
    return float(np.sum(result.fun ** 2))


def main():
    for index, k, b, data in read(sys.argv[1]):
        print(index, repr(fit(k, b, data)))


if __name__ == "__main__":
    main()
