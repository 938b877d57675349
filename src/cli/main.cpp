#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <regex>
#include <string>

#include "cli/commands.h"

using namespace velmora::cli;

namespace {

// A seed is a plain decimal 0 to 2^64 - 1: no sign, no spaces, nothing that wraps around.
std::optional<std::uint64_t> parseSeed(const std::string& text) {
    std::uint64_t seed = 0;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, seed);
    if (text.empty() || error != std::errc{} || stop != end) return std::nullopt;
    return seed;
}

// A frequency limit is a positive, finite decimal ("." as the point, whatever the locale).
std::optional<double> parseFrequency(const std::string& text) {
    double value = 0;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end || !(value > 0) || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

void addMaxFrequency(CLI::App* sub, double& target) {
    sub->add_option_function<std::string>(
           "--max-frequency",
           [&target](const std::string& text) {
               const std::optional<double> value = parseFrequency(text);
               if (!value) throw CLI::ValidationError("--max-frequency", "must be a positive number, not '" + text + "'");
               target = *value;
           },
           "highest frequency the periodogram looks at (default: pi / the median time step)")
        ->type_name("B");
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"velmora-cli: read, fit, draw and batch-fit observation files without the window (see velmora-cli(1))"};
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("velmora-cli ") + VELMORA_VERSION, "print the version and exit");

    CommonOptions common;
    FitOptions fit;
    RenderOptions render;
    std::string size = "751x541";

    const auto addSeed = [](CLI::App* sub, std::optional<std::uint64_t>& seed) {
        sub->add_option_function<std::string>(
               "--seed",
               [&seed](const std::string& text) {
                   seed = parseSeed(text);
                   if (!seed) {
                       throw CLI::ValidationError(
                           "--seed", "must be a whole number from 0 to 18446744073709551615, not '" + text + "'");
                   }
               },
               "seed of the random draws, 0 to 18446744073709551615 (default: the clock)")
            ->type_name("N");
    };
    const auto addCommon = [&common, &addSeed](CLI::App* sub) {
        sub->add_option("FILE", common.file, "observation file (none: the demonstration set)");
        addSeed(sub, common.seed);
    };

    auto* read = app.add_subcommand("read", "print the loaded observations as JSON");
    addCommon(read);

    auto* fitCommand = app.add_subcommand("fit", "fit and print the result text");
    addCommon(fitCommand);
    fitCommand->add_flag("!--no-refine", fit.refine, "run the search alone, without the refinement");
    auto* fitJson = fitCommand->add_flag("--json", fit.json, "print the result as JSON");
    fitCommand->add_flag("--csv", fit.csv, "print every point as CSV: process,time,observed,fitted,residual")
        ->excludes(fitJson);
    addMaxFrequency(fitCommand, fit.maxFrequency);

    PeriodogramOptions periodogram;
    auto* periodogramCommand =
        app.add_subcommand("periodogram", "print the periodogram of the measure and its lowest minima");
    addCommon(periodogramCommand);
    addMaxFrequency(periodogramCommand, periodogram.maxFrequency);
    auto* periodogramJson = periodogramCommand->add_flag("--json", periodogram.json, "print it as JSON");
    periodogramCommand->add_flag("--csv", periodogram.csv, "print it as CSV: frequency,period,deviation")
        ->excludes(periodogramJson);
    periodogramCommand->add_option("-o,--output", periodogram.output,
                                   "also draw it to a picture: SVG when the name ends in .svg, else PNG");

    auto* renderCommand = app.add_subcommand("render", "draw the plot as the window does, to a PNG or SVG file");
    addCommon(renderCommand);
    renderCommand->add_option("-o,--output", render.output, "picture to write: SVG when the name ends in .svg, else PNG")
        ->required();
    renderCommand->add_option("--size", size, "client area WxH in pixels")->capture_default_str();
    renderCommand->add_flag("--fit", render.fit, "draw after a press of the fit button");
    renderCommand->add_flag("--phase", render.phase, "fit, then draw the observations folded on the fitted period");

    BatchOptions batch;
    auto* batchCommand = app.add_subcommand(
        "batch", "fit many files, one JSON line each, in input order; PATH - reads paths from standard input");
    batchCommand->add_option("PATH", batch.paths, "file, directory (its *.txt files) or - (paths on standard input)")
        ->required();
    batchCommand->add_option("--jobs", batch.jobs, "files fitted side by side (default: one per core)")
        ->type_name("N")
        ->check(CLI::Range(1u, 1024u));
    batchCommand->add_flag("--recursive", batch.recursive, "also the *.txt files of sub-directories");
    addSeed(batchCommand, batch.seed);
    batchCommand->add_flag("!--no-refine", batch.refine, "run the search alone, without the refinement");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int status = app.exit(e);
        return status == 0 ? kDone : kUsage;
    }

    if (*read) return runRead(common);
    if (*fitCommand) return runFit(common, fit);
    if (*periodogramCommand) return runPeriodogram(common, periodogram);
    if (*batchCommand) return runBatch(batch);

    std::smatch m;
    static const std::regex sizePattern{R"(^([0-9]{1,5})x([0-9]{1,5})$)"};
    if (!std::regex_match(size, m, sizePattern) || std::stoi(m[1]) < 1 || std::stoi(m[2]) < 1) {
        std::fprintf(stderr, "velmora-cli: --size must be WxH in pixels, for instance 751x541\n");
        return kUsage;
    }
    render.width = std::stoi(m[1]);
    render.height = std::stoi(m[2]);
    return runRender(common, render);
}
