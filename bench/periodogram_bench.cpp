// The periodogram at size: one process of 10^5 uneven points on its default grid (about 5 * 10^5
// frequencies, from the non-uniform FFT), with the worst difference from the exact measure at 1000
// frequencies; ten processes of 10^4 points, the periodogram and its polished minima; and the whole
// default fit of those ten processes as `velmora-cli fit --whole --json FILE` runs it (reading,
// periodogram, floors, refinement, errors, alternatives and warnings), with its peak memory. Beside
// each, astropy's fast Lomb-Scargle on the same data and grid (for the whole fit: the ten
// periodograms alone), timed in the same run by bench/astropy_peer.py (when Debian's python3-astropy
// is installed), and the load average when it ran.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "fit/periodogram.h"
#include "fit/projected.h"

namespace {

using velmora::ProcessObservations;

// Times k + a jitter of up to 0.4 (median step near 1, some pairs 0.2 apart), a sine at a
// frequency shared by the processes, each with its own phase, and noise.
std::vector<ProcessObservations> unevenProcesses(int processes, int points, unsigned seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> jitter(-0.4, 0.4), noise(-1, 1);
    std::vector<ProcessObservations> data(static_cast<std::size_t>(processes));
    for (int p = 0; p < processes; ++p) {
        for (int k = 0; k < points; ++k) {
            const double t = k + jitter(random);
            data[static_cast<std::size_t>(p)].times.push_back(t);
            data[static_cast<std::size_t>(p)].values.push_back(5 + 2 * std::sin(0.7310 * t + p) + noise(random));
        }
    }
    return data;
}

double span(const std::vector<ProcessObservations>& data) {
    double low = INFINITY, high = -INFINITY;
    for (const auto& process : data) {
        for (const double t : process.times) low = std::min(low, t), high = std::max(high, t);
    }
    return high - low;
}

// pi / the median step between successive times, as the fit's default band.
double band(const std::vector<ProcessObservations>& data) {
    std::vector<double> steps;
    for (const auto& process : data) {
        std::vector<double> t = process.times;
        std::sort(t.begin(), t.end());
        for (std::size_t i = 1; i < t.size(); ++i) steps.push_back(t[i] - t[i - 1]);
    }
    std::nth_element(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2), steps.end());
    return std::numbers::pi / steps[steps.size() / 2];
}

// astropy's best time in seconds for every process's periodogram on the grid, or -1 without it.
double astropySeconds(const std::vector<ProcessObservations>& data, const velmora::Periodogram& grid) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("velmora-peer-" + std::to_string(::getpid()) + ".txt");
    {
        std::ofstream out(file);
        out.precision(17);
        for (std::size_t p = 0; p < data.size(); ++p) {
            for (std::size_t k = 0; k < data[p].times.size(); ++k) {
                out << p + 1 << ' ' << data[p].times[k] << ' ' << data[p].values[k] << '\n';
            }
        }
    }
    char command[1024];
    std::snprintf(command, sizeof command, "/usr/bin/python3 %s/astropy_peer.py %s %.17g %.17g %zu 3 2>/dev/null",
                  VELMORA_BENCH_DIR, file.c_str(), grid.frequencies.front(), grid.step, grid.frequencies.size());
    double seconds = -1;
    if (FILE* pipe = ::popen(command, "r")) {
        if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = -1;
        ::pclose(pipe);
    }
    std::filesystem::remove(file);
    return seconds;
}

// Our seconds per run, measured around the timed loop's body.
class Stopwatch {
public:
    void start() { begin_ = std::chrono::steady_clock::now(); }
    void stop() {
        total_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin_).count();
        ++runs_;
    }
    [[nodiscard]] double mean() const { return runs_ > 0 ? total_ / runs_ : 0; }

private:
    std::chrono::steady_clock::time_point begin_;
    double total_ = 0;
    int runs_ = 0;
};

void reportPeer(benchmark::State& state, const std::vector<ProcessObservations>& data, const velmora::Periodogram& grid,
                const Stopwatch& ours) {
    static std::map<std::size_t, double> peer;  // measured once per data size
    const std::size_t key = data.size() * 1000000 + data.front().times.size();
    if (!peer.contains(key)) peer[key] = astropySeconds(data, grid);
    const double seconds = peer[key];
    if (seconds > 0) {
        state.counters["astropy_ms"] = 1e3 * seconds;
        state.counters["astropy_over_ours"] = seconds / ours.mean();
    } else {
        state.SetLabel("astropy missing: no peer figure");
    }
}

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024;
}

double loadAverage() {
    std::ifstream in("/proc/loadavg");
    double load = -1;
    in >> load;
    return load;
}

// Runs the command-line tool with `arguments`, its output thrown away; its wall seconds and its own
// peak memory in MB (from wait4, so no other child counts), or negative seconds when it failed.
// Linux carries a process's peak over its exec, so the figure is the tool's only while this process
// is smaller: the whole fit is timed first, before the other benchmarks fill this one.
struct ChildRun {
    double seconds = -1;
    double peakMegabytes = 0;
};

ChildRun runTool(const std::vector<std::string>& arguments) {
    std::vector<std::string> words{VELMORA_CLI};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ChildRun run;
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, argv.front(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        if (::wait4(child, &status, 0, &usage) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            run.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

// The whole default fit of ten processes of 10^4 uneven points, read from a block file: what
// `velmora-cli fit --whole --json FILE` does, timed around the process. Beside it astropy's ten
// periodograms on the fit's own grid (pi / the median step, a twentieth of a lobe apart).
void BM_WholeFitTenProcesses10k(benchmark::State& state) {
    const auto data = unevenProcesses(10, 10000, 2);
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("velmora-whole-fit-" + std::to_string(::getpid()) + ".txt");
    {
        std::ofstream out(file);
        out.precision(17);
        for (std::size_t p = 0; p < data.size(); ++p) {
            if (p > 0) out << '\n';
            for (std::size_t k = 0; k < data[p].times.size(); ++k) out << data[p].times[k] << ' ' << data[p].values[k] << '\n';
        }
    }
    const double load = loadAverage();
    const double ownPeak = peakMegabytes();
    double best = INFINITY, peak = 0;
    for (auto _ : state) {
        const ChildRun run = runTool({"fit", "--whole", "--json", file.string()});
        if (run.seconds < 0) {
            state.SkipWithError("velmora-cli fit failed");
            break;
        }
        state.SetIterationTime(run.seconds);
        best = std::min(best, run.seconds);
        peak = std::max(peak, run.peakMegabytes);
    }
    std::filesystem::remove(file);
    // The grid the fit's periodogram takes: the same step and count, without computing it here.
    const double lobe = 2 * std::numbers::pi / span(data);
    velmora::Periodogram grid;
    grid.step = lobe / velmora::kPeriodogramOversampling;
    const auto count = static_cast<std::size_t>(std::ceil(band(data) / grid.step));
    for (std::size_t i = 0; i < count; ++i) grid.frequencies.push_back(grid.step * static_cast<double>(i + 1));
    state.counters["best_ms"] = 1e3 * best;
    state.counters["peak_MB"] = peak;
    if (peak <= ownPeak) state.SetLabel("peak_MB is this process's own: the tool's is not known");
    state.counters["load"] = load;
    state.counters["frequencies"] = static_cast<double>(count);
    const double peer = astropySeconds(data, grid);
    if (peer > 0) {
        state.counters["astropy_ms"] = 1e3 * peer;
        state.counters["astropy_over_ours"] = peer / best;
    } else {
        state.SetLabel("astropy missing: no peer figure");
    }
}
BENCHMARK(BM_WholeFitTenProcesses10k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_PeriodogramOneProcess100k(benchmark::State& state) {
    const auto data = unevenProcesses(1, 100000, 1);
    const velmora::ProjectedObjective g(data);
    velmora::Periodogram grid;
    Stopwatch ours;
    for (auto _ : state) {
        ours.start();
        grid = velmora::periodogramOf(g, span(data), band(data));
        benchmark::DoNotOptimize(grid.deviations.data());
        ours.stop();
    }
    // The worst difference from the exact measure at 1000 frequencies spread over the grid.
    double worst = 0;
    const std::size_t count = grid.frequencies.size();
    for (std::size_t i = 0; i < 1000; ++i) {
        const std::size_t at = i * (count - 1) / 999;
        worst = std::max(worst, std::fabs(grid.deviations[at] - g.precise(grid.frequencies[at])));
    }
    state.counters["frequencies"] = static_cast<double>(count);
    state.counters["worst_error"] = worst;
    reportPeer(state, data, grid, ours);
}
BENCHMARK(BM_PeriodogramOneProcess100k)->Unit(benchmark::kMillisecond)->MinTime(2);

// The periodogram-first fit's global stage on ten processes of 10^4 points: the grid and its lowest
// minima polished to their exact floors.
void BM_PeriodogramAndMinimaTenProcesses10k(benchmark::State& state) {
    const auto data = unevenProcesses(10, 10000, 2);
    const velmora::ProjectedObjective g(data);
    velmora::Periodogram grid;
    std::vector<velmora::PeriodogramMinimum> minima;
    Stopwatch ours;
    for (auto _ : state) {
        ours.start();
        grid = velmora::periodogramOf(g, span(data), band(data));
        minima = velmora::periodogramMinima(g, grid);
        benchmark::DoNotOptimize(minima.data());
        ours.stop();
    }
    state.counters["frequencies"] = static_cast<double>(grid.frequencies.size());
    state.counters["best_B"] = minima.empty() ? 0 : minima.front().B;
    state.counters["peak_MB"] = peakMegabytes();
    reportPeer(state, data, grid, ours);
}
BENCHMARK(BM_PeriodogramAndMinimaTenProcesses10k)->Unit(benchmark::kMillisecond)->MinTime(2);


}  // namespace

BENCHMARK_MAIN();
