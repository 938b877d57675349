#!/usr/bin/env python3
"""Writes two_frequencies.txt: three processes sharing two frequencies, B1 = 1.3 and B2 = 0.47,
each with its own level, amplitudes and phases, at uneven times, with Gaussian noise (sigma 0.4).
Run from this directory; the seed makes the file the same every time."""

import math
import random

FREQUENCIES = (1.3, 0.47)
PROCESSES = (  # level, then (amplitude, phase) per frequency
    (10.0, ((3.0, 0.4), (1.2, 2.0))),
    (-2.0, ((2.0, 1.5), (0.8, 5.0))),
    (4.0, ((1.5, 3.0), (1.0, 0.7))),
)
POINTS, SPAN, NOISE = 60, 40.0, 0.4


def main():
    rng = random.Random(21)
    blocks = []
    for level, terms in PROCESSES:
        times = sorted(round(rng.uniform(0, SPAN), 2) for _ in range(POINTS))
        lines = ["time value"]
        for t in times:
            value = level + sum(a * math.sin(b * t + c) for b, (a, c) in zip(FREQUENCIES, terms))
            lines.append(f"{t:g} {value + rng.gauss(0, NOISE):.3f}")
        blocks.append("\n".join(lines))
    with open("two_frequencies.txt", "w", encoding="ascii", newline="\n") as out:
        out.write("\n\n".join(blocks) + "\n")


if __name__ == "__main__":
    main()
