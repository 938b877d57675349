// Reading large tables: 10^6 rows of 3 numeric columns (about 40 MB) as a wide CSV, as a long CSV
// of ISO date-times and as a semicolon file with decimal commas, each read whole from a file.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <variant>

#include "data/table_reader.h"
#include "data/temp_dir.h"

namespace {

constexpr int kRows = 1'000'000;

enum class Shape { Wide, LongDated, SemicolonComma };

// Writes a header and kRows rows to table.csv in the temporary directory; seed 7 makes the file
// identical on every run.
std::string writeTable(const velmora::testing::TempDir& dir, Shape shape) {
    const auto path = dir.path() / "table.csv";
    std::ofstream out(path, std::ios::binary);
    std::mt19937_64 random(7);
    std::normal_distribution<double> noise(0, 0.05);
    out << (shape == Shape::Wide ? "time,flux,err\n" : shape == Shape::LongDated ? "band,when,mag\n" : "t;x;y\n");
    char line[128];
    for (int i = 0; i < kRows; ++i) {
        const double t = 2460000.5 + 0.0123456 * i;
        const double x = 12.3 + 0.4 * std::sin(0.7 * t) + noise(random);
        if (shape == Shape::Wide) {
            std::snprintf(line, sizeof line, "%.7f,%.9g,%.4e\n", t, x, 0.01 + 0.001 * (i % 7));
        } else if (shape == Shape::LongDated) {
            // second is 13 i, so row 999999 is day 150 of 28-day months, month 6; the month and
            // day fields therefore always form valid dates. R marks every third row, V the others.
            const int second = i * 13;
            std::snprintf(line, sizeof line, "%s,2024-%02d-%02dT%02d:%02d:%02dZ,%.6f\n", i % 3 ? "V" : "R",
                          1 + second / (28 * 86400), 1 + second / 86400 % 28, second / 3600 % 24, second / 60 % 60,
                          second % 60, x);
        } else {
            std::snprintf(line, sizeof line, "%.7f;%.9g;%.6f\n", t, x, -x);
            // Each '.' becomes ',', so every field gets a decimal comma and ';' stays the only
            // separator.
            for (char* c = line; *c; ++c)
                if (*c == '.') *c = ',';
        }
        out << line;
    }
    return path.string();
}

void readLargeTable(benchmark::State& state, Shape shape) {
    const velmora::testing::TempDir dir;
    // The file is written once, before the timed loop; each iteration reads it whole.
    const std::string path = writeTable(dir, shape);
    const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(path));
    for (auto _ : state) {
        const velmora::TableResult result = velmora::readTable(path);
        if (!std::holds_alternative<velmora::TableData>(result)) {
            state.SkipWithError("the table was refused");
            return;
        }
        benchmark::DoNotOptimize(std::get<velmora::TableData>(result).series.data());
    }
    // Bytes and rows are multiplied by the iteration count so the library reports rates per
    // second.
    state.SetBytesProcessed(state.iterations() * bytes);
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

}  // namespace

// Each case runs for at least two seconds.
BENCHMARK_CAPTURE(readLargeTable, wide_csv, Shape::Wide)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(readLargeTable, long_iso_dates, Shape::LongDated)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(readLargeTable, semicolon_decimal_comma, Shape::SemicolonComma)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

BENCHMARK_MAIN();
