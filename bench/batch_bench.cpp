// velmora-cli batch on 200 generated files of 10 processes x 100 points: the speed-up of two
// workers over one, and the cost per file against starting `velmora-cli fit` once per file, for the
// default search and for `--method periodogram` (batch and fit alike). A timed run of the built tool
// (best of a few), printing figures; nothing is asserted.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "data/temp_dir.h"

namespace {

constexpr int kFiles = 200;
constexpr int kProcesses = 10;
constexpr int kPoints = 100;
constexpr int kRepeats = 3;

// Noisy sinusoids sharing one frequency per file, times slightly uneven.
void writeFiles(const std::filesystem::path& dir) {
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> unit(0, 1);
    std::normal_distribution<double> noise(0, 0.3);
    for (int i = 0; i < kFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%03d.txt", i);
        std::ofstream out(dir / name);
        out.precision(17);
        const double b = 0.3 + 0.5 * unit(random);
        for (int p = 0; p < kProcesses; ++p) {
            if (p > 0) out << '\n';
            for (int k = 0; k < kPoints; ++k) {
                const double t = 0.37 * k + 0.1 * unit(random);
                out << t << ' ' << p + 2 * std::sin(b * t + p) + noise(random) << '\n';
            }
        }
    }
}

std::string quoted(const std::string& text) {
    std::string result = "'";
    for (const char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

// Best wall time of kRepeats runs of a shell command, in seconds; negative when it failed.
double bestSeconds(const std::string& command) {
    double best = -1;
    for (int i = 0; i < kRepeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const int status = std::system(command.c_str());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // batch exits 0 when every file was fitted
        if (status != 0) return -1;
        if (best < 0 || seconds < best) best = seconds;
    }
    return best;
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string first;
    in >> first;
    return first.empty() ? "?" : first;
}

}  // namespace

int main() {
    const velmora::testing::TempDir dir;
    writeFiles(dir.path());
    const std::string cli = quoted(VELMORA_CLI);
    const std::string folder = quoted(dir.path().string());

    const std::string loadBefore = loadAverage();
    const double one = bestSeconds(cli + " batch --seed 1 --jobs 1 " + folder + " >/dev/null");
    const double two = bestSeconds(cli + " batch --seed 1 --jobs 2 " + folder + " >/dev/null");
    const double all = bestSeconds(cli + " batch --seed 1 " + folder + " >/dev/null");
    // The same files, one process start each (each fit on all cores, as `fit` runs).
    const double each = bestSeconds("for f in " + folder + "/*.txt; do " + cli +
                                    " fit --json --seed 1 \"$f\" >/dev/null || exit 1; done");
    const double periodogramBatch = bestSeconds(cli + " batch --method periodogram " + folder + " >/dev/null");
    const double periodogramEach = bestSeconds("for f in " + folder + "/*.txt; do " + cli +
                                               " fit --json --method periodogram \"$f\" >/dev/null || exit 1; done");
    if (one < 0 || two < 0 || all < 0 || each < 0 || periodogramBatch < 0 || periodogramEach < 0) {
        std::fprintf(stderr, "batch_bench: a run of velmora-cli failed\n");
        return 1;
    }

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::printf("batch of %d files, %d processes x %d points; %u cores, load average %s before the runs\n", kFiles,
                kProcesses, kPoints, cores, loadBefore.c_str());
    std::printf("  batch --jobs 1       %8.3f s  %7.2f ms per file\n", one, 1000 * one / kFiles);
    std::printf("  batch --jobs 2       %8.3f s  %7.2f ms per file\n", two, 1000 * two / kFiles);
    std::printf("  batch (all cores)    %8.3f s  %7.2f ms per file\n", all, 1000 * all / kFiles);
    std::printf("  fit once per file    %8.3f s  %7.2f ms per file\n", each, 1000 * each / kFiles);
    std::printf("  speed-up of --jobs 2 over --jobs 1:            %.2fx (target >= 1.8x)\n", one / two);
    std::printf("  batch (all cores) per file vs fit per file:    %.2fx (target >= 5x)\n", each / all);
    std::printf("  batch --jobs 1 per file vs fit per file:       %.2fx\n", each / one);
    std::printf("  batch --method periodogram (all cores) %8.3f s  %7.2f ms per file\n", periodogramBatch,
                1000 * periodogramBatch / kFiles);
    std::printf("  fit --method periodogram once per file %8.3f s  %7.2f ms per file\n", periodogramEach,
                1000 * periodogramEach / kFiles);
    std::printf("  periodogram: batch per file vs fit per file:   %.2fx (target >= 5x)\n",
                periodogramEach / periodogramBatch);
    std::printf("load average %s after the runs\n", loadAverage().c_str());
    return 0;
}
