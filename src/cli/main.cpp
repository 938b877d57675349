/*
 * Entry point of velmora-cli. It builds a CLI11 application with five subcommands. Most options
 * are taken as strings and checked by callbacks that throw CLI::ValidationError and then fill
 * CommonOptions, FitOptions, PeriodogramOptions, RenderOptions or BatchOptions. The first word is
 * checked before parsing, and any parse error goes through finishParse. After parsing, checks that
 * span several options run, and control passes to the matching run function, whose return value
 * becomes the exit status. All option structs live in main, because the callbacks hold references
 * to them until dispatch.
 */
#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "cli/commands.h"
#include "cli/output.h"
#include "fit/multi_frequency.h"
#include "fit/significance.h"

using namespace velmora::cli;

namespace {

// Must list the same names as the subcommands added in main: a name missing here is rejected as an
// unknown command before CLI11 ever sees it.
constexpr std::string_view kCommands[] = {"read", "fit", "render", "periodogram", "batch"};
constexpr unsigned kMostJobs = 1024;
// The raster engine draws up to 32767 pixels a side; the area bounds the memory of a PNG.
constexpr long long kMostPixelsASide = 32767;
// Bounds width times height: 10000x10000 is exactly 100000000 and passes, while 10001x10000 is
// refused.
constexpr long long kMostPixels = 100'000'000;

// Empty text gives false. Signs, spaces, points and exponents all fail, so only plain ASCII digits
// pass.
bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A plain decimal 0 to 2^64 - 1: no sign, no spaces, nothing that wraps around.
std::optional<std::uint64_t> parseWhole(std::string_view text) {
    std::uint64_t value = 0;
    const char* const end = text.data() + text.size();
    // Text beyond 18446744073709551615 makes from_chars report result_out_of_range instead of
    // wrapping; trailing text such as "12x" leaves stop short of end.
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end) return std::nullopt;
    return value;
}

// A frequency limit is a positive, finite decimal ("." as the point, whatever the locale).
std::optional<double> parseFrequency(const std::string& text) {
    double value = 0;
    const char* const end = text.data() + text.size();
    // from_chars ignores the locale, so "2.5" reads the same everywhere. Exponent forms such as
    // "1e3" read as 1000.
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // "inf" and "nan" both parse. The negated comparison rejects zero, negatives and NaN, since
    // NaN > 0 is false; isfinite then rejects infinity.
    if (text.empty() || error != std::errc{} || stop != end || !(value > 0) || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

void addMaxFrequency(CLI::App* sub, double& target) {
    // The option is taken as a string so the message on bad input is the tool's own. target is
    // captured by reference and must outlive the parse.
    sub->add_option_function<std::string>(
           "--max-frequency",
           [&target](const std::string& text) {
               const std::optional<double> value = parseFrequency(text);
               if (!value) throw CLI::ValidationError("--max-frequency " + text + " is not a positive number.");
               target = *value;
           },
           "highest frequency the periodogram looks at (default: pi / the median time step)")
        ->type_name("B");
}

// --frequencies K|auto: K from 1 to the most a model holds, auto as 0.
void addFrequencies(CLI::App* sub, std::optional<int>& target) {
    sub->add_option_function<std::string>(
           "--frequencies",
           [&target](const std::string& text) {
               if (text == "auto") {
                   // auto is stored as 0, which FitOptions reads as "as many as are significant".
                   target = 0;
                   return;
               }
               // allDigits rejects "+3", " 3" and the empty string before parsing. "0" parses but
               // fails the lower bound.
               const std::optional<std::uint64_t> count = allDigits(text) ? parseWhole(text) : std::nullopt;
               // The upper bound is checked in 64 bits before the narrowing cast, so a huge count
               // cannot wrap into a valid int.
               if (!count || *count < 1 || *count > static_cast<std::uint64_t>(velmora::kMaxFrequencies)) {
                   throw CLI::ValidationError("--frequencies " + text + " is neither auto nor a whole number from 1 to " +
                                              std::to_string(velmora::kMaxFrequencies) + ".");
               }
               target = static_cast<int>(*count);
           },
           "after the single fit, fit K shared frequencies (1 to 10) by prewhitening and a joint refit, or auto: "
           "add them while the next one's false-alarm probability is at most 0.01")
        ->type_name("K|auto");
}

// A column by its 1-based number (digits only) or else by its header's name.
velmora::ColumnChoice columnChoice(const std::string& option, const std::string& text) {
    if (text.empty()) throw CLI::ValidationError(option + " needs a column name or a 1-based number.");
    // Any all-digit text is taken as a number: "3" selects the third column even if a header is
    // named "3", while "3a" is taken as a name. "03" reads as column 3.
    if (allDigits(text)) {
        const std::optional<std::uint64_t> number = parseWhole(text);
        // INT32_MAX keeps the cast to int exact.
        if (!number || *number < 1 || *number > static_cast<std::uint64_t>(INT32_MAX)) {
            throw CLI::ValidationError(option + " " + text + " is not a column number from 1.");
        }
        return {.name = {}, .number = static_cast<int>(*number)};
    }
    return {.name = text, .number = 0};
}

// The options of every command that loads: how the file is read.
void addLoadOptions(CLI::App* sub, velmora::LoadOptions& load) {
    sub->add_flag("--whole", load.whole, "read a block file whole, without the 10 x 100 and 3000-number cuts");
    sub->add_option_function<std::string>(
           "--format",
           [&load](const std::string& text) {
               if (text == "table") {
                   load.format = velmora::FileFormat::Table;
               } else if (text == "blocks") {
                   load.format = velmora::FileFormat::Blocks;
               } else {
                   throw CLI::ValidationError("--format " + text + " is neither table nor blocks.");
               }
           },
           "read the file as a table or as blocks (default: *.csv and *.tsv are tables, anything else blocks)")
        ->type_name("table|blocks");
    // option is copied into each callback because the parameter dies when column returns. target
    // refers into load, which lives in main until dispatch.
    const auto column = [sub](const std::string& option, std::optional<velmora::ColumnChoice>& target,
                              const std::string& help) {
        sub->add_option_function<std::string>(
               option, [option, &target](const std::string& text) { target = columnChoice(option, text); }, help)
            ->type_name("NAME|N");
    };
    column("--time-column", load.table.time, "the table's column of times, by header name or 1-based number");
    column("--value-column", load.table.value, "the table's column of values (long layout)");
    column("--group-column", load.table.group, "the table's column naming the process of each row (long layout)");
    column("--error-column", load.table.error, "the table's column of measurement errors (sigma)");
}

// W and H whole numbers of pixels, each at least 1; a picture too large to draw is refused.
bool parseSize(const std::string& text, RenderOptions& render) {
    // Only a lower-case x separates the sides. Without one, height is empty and fails allDigits,
    // so "751" gets the format message, as does "751x541x2", whose height part holds an x.
    const std::size_t x = text.find('x');
    const std::string_view all(text);
    const std::string_view width = all.substr(0, x);
    const std::string_view height = x == std::string::npos ? std::string_view() : all.substr(x + 1);
    if (!allDigits(width) || !allDigits(height)) {
        complain("--size " + text + " is not WxH in pixels, for instance 751x541.");
        return false;
    }
    // Digits beyond any size still read as a number, only too large.
    const auto side = [](std::string_view digits) {
        const std::optional<std::uint64_t> value = parseWhole(digits);
        // A side that parses above the limit, or does not fit in 64 bits, becomes 32768. It then
        // gets the "too large" message, not the format message.
        return value && *value <= kMostPixelsASide ? static_cast<long long>(*value) : kMostPixelsASide + 1;
    };
    const long long w = side(width);
    const long long h = side(height);
    // For example, "0x541" gets this message rather than the size limits.
    if (w < 1 || h < 1) {
        complain("--size " + text + " has a side of 0 pixels: each side must be at least 1.");
        return false;
    }
    // Each side is at most 32768 here, so w * h stays below 2^31 and cannot overflow a long long.
    // For example, 20000x20000 is 400000000 pixels and is refused.
    if (w > kMostPixelsASide || h > kMostPixelsASide || w * h > kMostPixels) {
        complain("--size " + text + " is too large: at most " + std::to_string(kMostPixelsASide) + " pixels a side and " +
                 std::to_string(kMostPixels) + " pixels in all.");
        return false;
    }
    render.width = static_cast<int>(w);
    render.height = static_cast<int>(h);
    return true;
}

// CLI11 would report an unknown first word as a missing subcommand: name it instead. Nothing is
// wrong when the first word is a command, --help or --version.
std::optional<std::string> unknownFirstWord(int argc, char** argv) {
    if (argc < 2) {
        return std::string("A command is required: read, fit, render, periodogram or batch (see velmora-cli --help).");
    }
    const std::string_view first = argv[1];
    // A command name is left for CLI11 to parse, even when nothing follows it.
    if (std::find(std::begin(kCommands), std::end(kCommands), first) != std::end(kCommands)) return std::nullopt;
    if (first == "--help" || first == "-h" || first == "--version") return std::nullopt;
    // A leading option such as --seed before the command gets a message naming it, instead of
    // CLI11's report of a missing subcommand.
    if (first.starts_with('-')) {
        return "Unknown option " + std::string(first) + ": a command comes first (see velmora-cli --help).";
    }
    return "Unknown command " + std::string(first) + ": the commands are read, fit, render, periodogram and batch.";
}

// What CLI11 says, as one message of the tool.
std::string messageOf(const CLI::ParseError& e) {
    // Trailing newlines and spaces are cut, a period is added, and a lower-case ASCII first letter
    // is raised: "abc\n" becomes "Abc.".
    std::string text = e.what();
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    if (!text.empty() && text.back() != '.') text += '.';
    if (!text.empty() && text.front() >= 'a' && text.front() <= 'z') text.front() = static_cast<char>(text.front() - 'a' + 'A');
    return text;
}

// --help and --version print on standard output, which may fail like any other output.
int finishParse(CLI::App& app, const CLI::ParseError& e) {
    std::ostringstream out;
    std::ostringstream err;
    // app.exit writes help or version text to out and returns 0 for them. Any other error returns
    // non-zero; its text in err is dropped, and the error is reported through messageOf instead.
    if (app.exit(e, out, err) == 0) return writeStandardOutput(out.str()) ? kDone : kOutputFailed;
    complain(messageOf(e));
    return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"velmora-cli: read, fit, draw and batch-fit observation files without the window (see velmora-cli(1))"};
    // A positive count in CLI11 sets both the least and the most, so exactly one subcommand is
    // required.
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("velmora-cli ") + VELMORA_VERSION, "print the version and exit");

    CommonOptions common;
    FitOptions fit;
    RenderOptions render;
    // Kept as text and parsed only after the parse, and only for render; its value is the same
    // default as RenderOptions.
    std::string size = "751x541";

    const auto addSeed = [](CLI::App* sub, std::optional<std::uint64_t>& seed) {
        sub->add_option_function<std::string>(
               "--seed",
               [&seed](const std::string& text) {
                   // Unlike --frequencies, there is no allDigits check; parseWhole still rejects
                   // signs, spaces and values past 2^64 - 1.
                   seed = parseWhole(text);
                   if (!seed) {
                       throw CLI::ValidationError("--seed " + text +
                                                  " is not a whole number from 0 to 18446744073709551615.");
                   }
               },
               "seed of the random draws, 0 to 18446744073709551615 (default: the clock)")
            ->type_name("N");
    };
    // When --method is absent, method stays FitMethod::Automatic.
    const auto addMethod = [](CLI::App* sub, velmora::FitMethod& method) {
        sub->add_option_function<std::string>(
               "--method",
               [&method](const std::string& text) {
                   if (text == "search") method = velmora::FitMethod::Search;
                   else if (text == "periodogram") method = velmora::FitMethod::Periodogram;
                   else throw CLI::ValidationError("--method " + text + " is neither search nor periodogram.");
               },
               "search: random restarts, then the refinement (default for unweighted data up to 10 processes of "
               "100 points); periodogram: the periodogram's lowest minima, polished and refined, without random "
               "draws (default beyond, and for tables with an error column)")
            ->type_name("search|periodogram");
    };
    // All four commands that load share one CommonOptions. Only one subcommand runs, so their
    // values never mix.
    const auto addCommon = [&common, &addSeed](CLI::App* sub) {
        sub->add_option("FILE", common.file,
                        "observation file or table (*.csv, *.tsv), - for standard input (none: the demonstration set)");
        addSeed(sub, common.seed);
        addLoadOptions(sub, common.load);
    };

    auto* read = app.add_subcommand("read", "print the loaded observations as JSON");
    addCommon(read);

    auto* fitCommand = app.add_subcommand("fit", "fit and print the result text");
    addCommon(fitCommand);
    // Stored as a separate flag and inverted into fit.refine after the parse, because refine
    // defaults to true.
    bool fitNoRefine = false;
    fitCommand->add_flag("--no-refine", fitNoRefine, "run the search alone, without the refinement");
    auto* fitJson = fitCommand->add_flag("--json", fit.json, "print the result as JSON");
    // CLI11 turns --json given with --csv into a parse error, which exits with status 1.
    fitCommand->add_flag("--csv", fit.csv, "print every point as CSV: process,time,observed,fitted,residual")
        ->excludes(fitJson);
    addMaxFrequency(fitCommand, fit.maxFrequency);
    addMethod(fitCommand, fit.method);
    fitCommand->add_option_function<std::string>(
               "--fap",
               [&fit](const std::string& text) {
                   constexpr std::string_view kBootstrap = "bootstrap";
                   if (text == "baluev") {
                       fit.bootstrap = 0;
                       return;
                   }
                   if (text == kBootstrap) {
                       fit.bootstrap = velmora::kBootstrapResamplings;
                       return;
                   }
                   const std::string_view view(text);
                   const std::optional<std::uint64_t> count =
                       view.starts_with("bootstrap=") ? parseWhole(view.substr(kBootstrap.size() + 1)) : std::nullopt;
                   // The bound of 1000000 keeps the cast to int exact and rejects 0 permutations.
                   if (!count || *count < 1 || *count > 1000000) {
                       throw CLI::ValidationError("--fap " + text +
                                                  " is neither baluev, bootstrap nor bootstrap=N with N from 1 to 1000000.");
                   }
                   fit.bootstrap = static_cast<int>(*count);
               },
               "false-alarm probability: baluev (analytic, the default) or bootstrap[=N], N permutations of the "
               "values within each process (default 1000, repeatable with --seed)")
        ->type_name("baluev|bootstrap[=N]");
    addFrequencies(fitCommand, fit.frequencies);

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
    periodogramCommand
        ->add_option_function<std::string>(
            "--residuals-after",
            [&periodogram](const std::string& text) {
                // Same range as --frequencies, but "auto" is not accepted here.
                const std::optional<std::uint64_t> count = allDigits(text) ? parseWhole(text) : std::nullopt;
                if (!count || *count < 1 || *count > static_cast<std::uint64_t>(velmora::kMaxFrequencies)) {
                    throw CLI::ValidationError("--residuals-after " + text + " is not a whole number from 1 to " +
                                               std::to_string(velmora::kMaxFrequencies) + ".");
                }
                periodogram.residualsAfter = static_cast<int>(*count);
            },
            "the periodogram of the residuals after a fit of K shared frequencies (1 to 10), with those "
            "frequencies marked")
        ->type_name("K");

    auto* renderCommand = app.add_subcommand("render", "draw the plot as the window does, to a PNG or SVG file");
    addCommon(renderCommand);
    renderCommand->add_option("-o,--output", render.output, "picture to write: SVG when the name ends in .svg, else PNG")
        ->required();
    renderCommand->add_option("--size", size, "client area WxH in pixels")->capture_default_str();
    renderCommand->add_flag("--fit", render.fit, "draw after a press of the fit button");
    renderCommand->add_flag("--phase", render.phase, "fit, then draw the observations folded on the fitted period");
    // A separate optional, because addFrequencies also takes auto, which render refuses only after
    // the parse.
    std::optional<int> renderFrequencies;
    addFrequencies(renderCommand, renderFrequencies);

    BatchOptions batch;
    auto* batchCommand = app.add_subcommand(
        "batch", "fit many files, one JSON line each, in input order; PATH - reads paths from standard input");
    batchCommand->add_option("PATH", batch.paths, "file, directory (its *.txt, *.csv, *.tsv files) or - (paths on standard input)")
        ->required();
    batchCommand
        ->add_option_function<std::string>(
            "--jobs",
            [&batch](const std::string& text) {
                // 0 is refused, so batch.jobs stays 0, meaning one per hardware thread, only when
                // --jobs is absent.
                const std::optional<std::uint64_t> jobs = parseWhole(text);
                if (!jobs) throw CLI::ValidationError("--jobs " + text + " is not a whole number.");
                if (*jobs < 1 || *jobs > kMostJobs) {
                    throw CLI::ValidationError("--jobs " + text + " is out of range: from 1 to " +
                                               std::to_string(kMostJobs) + ".");
                }
                batch.jobs = static_cast<unsigned>(*jobs);
            },
            "files fitted side by side, 1 to 1024 (default: one per core)")
        ->type_name("N");
    batchCommand->add_flag("--recursive", batch.recursive, "also the *.txt, *.csv, *.tsv files of sub-directories");
    addSeed(batchCommand, batch.seed);
    bool batchNoRefine = false;
    batchCommand->add_flag("--no-refine", batchNoRefine, "run the search alone, without the refinement");
    addLoadOptions(batchCommand, batch.load);
    addMethod(batchCommand, batch.method);
    addFrequencies(batchCommand, batch.frequencies);

    // Runs before the parse so that an unknown first word gets a message naming it.
    if (const std::optional<std::string> unknown = unknownFirstWord(argc, argv)) {
        complain(*unknown);
        return kUsage;
    }
    try {
        // Validation errors thrown by the callbacks above surface here as ParseError and get the
        // same treatment as CLI11's own errors.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return finishParse(app, e);
    }
    fit.refine = !fitNoRefine;
    batch.refine = !batchNoRefine;
    // The periodogram always refines: the search alone is the search's.
    if ((fitNoRefine && fit.method == velmora::FitMethod::Periodogram) || (batchNoRefine && batch.method == velmora::FitMethod::Periodogram)) {
        complain("--no-refine runs the search alone and does not combine with --method periodogram.");
        return kUsage;
    }

    // A subcommand converts to true only when it was parsed. Render comes last because it needs
    // further checks first.
    if (*read) return runRead(common);
    if (*fitCommand) return runFit(common, fit);
    if (*periodogramCommand) return runPeriodogram(common, periodogram);
    if (*batchCommand) return runBatch(batch);

    if (renderFrequencies) {
        // Drawn as fitted: a count the model holds, after a press of the fit button.
        if (*renderFrequencies == 0 || !render.fit || render.phase) {
            complain("render --frequencies takes a count from 1 to 10 and goes with --fit (not --phase).");
            return kUsage;
        }
        render.frequencies = *renderFrequencies;
    }
    // parseSize writes its own message, so only the status is returned here.
    if (!parseSize(size, render)) return kUsage;
    return runRender(common, render);
}
