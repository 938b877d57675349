// Feeds arbitrary bytes to the table reader and checks what a table always guarantees: every series
// has as many times as values, errors for every point or for none (and then the table is weighted),
// every number finite and every error above zero; and the result does not depend on where the
// bytes are cut into chunks. The bytes are read once with the guessed layout and once with column
// choices taken from the first bytes, so the overrides are fuzzed too.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "data/table_reader.h"

namespace {

using velmora::TableData;
using velmora::TableOptions;
using velmora::TableResult;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "table guarantee broken: %s\n", what);
    std::abort();
}

void require(bool condition, const char* what) {
    if (!condition) fail(what);
}

bool allFinite(const std::vector<double>& values) {
    for (const double v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

void checkData(const TableData& data) {
    require(!data.series.empty(), "data without a series");
    require(data.skippedPoints >= 0, "skipped points below zero");
    require(data.datedTime == !data.timeUnit.empty(), "dated times without a unit, or a unit without dates");
    for (const velmora::TableSeries& series : data.series) {
        require(!series.t.empty(), "a series without a point");
        require(series.t.size() == series.x.size(), "times and values differ in number");
        require(series.sigma.size() == (data.weighted ? series.t.size() : 0), "errors not one per point");
        require(allFinite(series.t) && allFinite(series.x) && allFinite(series.sigma), "a number not finite");
        for (const double sigma : series.sigma) require(sigma > 0, "an error not above zero");
    }
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

bool sameData(const TableData& a, const TableData& b) {
    if (a.series.size() != b.series.size()) return false;
    for (std::size_t i = 0; i < a.series.size(); ++i) {
        const velmora::TableSeries& x = a.series[i];
        const velmora::TableSeries& y = b.series[i];
        if (x.name != y.name || !sameBits(x.t, y.t) || !sameBits(x.x, y.x) || !sameBits(x.sigma, y.sigma)) return false;
    }
    return a.datedTime == b.datedTime && a.timeOrigin == b.timeOrigin && a.timeUnit == b.timeUnit &&
           a.weighted == b.weighted && a.skippedPoints == b.skippedPoints && a.delimiter == b.delimiter &&
           a.decimalComma == b.decimalComma;
}

TableResult readInTwo(std::string_view bytes, std::size_t cut, const TableOptions& options) {
    velmora::TableReader reader(options);
    if (reader.feed(bytes.substr(0, cut))) reader.feed(bytes.substr(cut));
    return reader.finish();
}

void checkRead(std::string_view bytes, const TableOptions& options) {
    const TableResult whole = velmora::readTableText(bytes, options);
    if (const auto* data = std::get_if<TableData>(&whole)) checkData(*data);

    // The cut falls anywhere, line ends and quotes included.
    const std::size_t cut = bytes.empty() ? 0 : (bytes.size() * 7919 + static_cast<unsigned char>(bytes.back())) % (bytes.size() + 1);
    const TableResult parts = readInTwo(bytes, cut, options);
    require(whole.index() == parts.index(), "chunking changes whether the table gives data");
    if (const auto* data = std::get_if<TableData>(&whole)) {
        require(sameData(*data, std::get<TableData>(parts)), "chunking changes the data");
    } else {
        require(std::get<velmora::TableProblem>(whole) == std::get<velmora::TableProblem>(parts),
                "chunking changes the problem");
    }
}

// Column choices by number from the first two bytes: 0 leaves a choice to the guess.
TableOptions chosenColumns(std::string_view bytes) {
    TableOptions options;
    if (bytes.size() < 2) return options;
    const auto a = static_cast<unsigned char>(bytes[0]);
    const auto b = static_cast<unsigned char>(bytes[1]);
    const auto column = [](unsigned bits) -> std::optional<velmora::ColumnChoice> {
        if (bits % 5 == 0) return std::nullopt;
        return velmora::ColumnChoice{.name = {}, .number = static_cast<int>(bits % 5)};
    };
    options.time = column(a);
    options.value = column(a / 5);
    options.group = column(b);
    options.error = column(b / 5);
    return options;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    checkRead(bytes, {});
    checkRead(bytes, chosenColumns(bytes));
    return 0;
}
