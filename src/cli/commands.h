#pragma once

// The subcommands of velmora-cli. Each returns the process exit status:
// 0 done, 1 usage or a failed write of the output, 2 the file cannot be read, 3 no usable data,
// 4 the fit was refused, 5 (batch) some files were not fitted.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/reader.h"
#include "fit/search.h"

namespace velmora::cli {

enum ExitStatus : int {
    kDone = 0,
    kUsage = 1,
    kOutputFailed = 1,
    kUnreadable = 2,
    kNoData = 3,
    kFitRefused = 4,
    kSomeNotFitted = 5,
};

struct CommonOptions {
    std::string file;                    // empty: the demonstration set
    std::optional<std::uint64_t> seed;  // absent: seeded from the clock
    LoadOptions load{};                  // --format, --whole and the column choices
};

struct FitOptions {
    FitMethod method = FitMethod::Automatic;
    bool refine = true;
    bool json = false;
    bool csv = false;         // every point with its fitted value and residual
    double maxFrequency = 0;  // the periodogram's upper frequency; 0: pi / the median time step
    int bootstrap = 0;        // resamplings of the FAP by permutation; 0: the analytic FAP
    // Several shared frequencies after the single fit: absent, none; 0, as many as are significant;
    // else exactly that many.
    std::optional<int> frequencies;
};

struct PeriodogramOptions {
    double maxFrequency = 0;
    bool json = false;
    bool csv = false;
    std::string output;       // a picture to draw, when not empty
    int residualsAfter = 0;   // > 0: the periodogram of the residuals of a fit of that many frequencies
};

struct RenderOptions {
    std::string output;
    int width = 751;
    int height = 541;
    bool fit = false;
    bool phase = false;  // after the fit, the observations folded on the fitted period
    int frequencies = 0;  // > 0: with --fit, the curves of a model of that many shared frequencies
};

struct BatchOptions {
    std::vector<std::string> paths;     // files, directories, or "-" for paths on standard input
    unsigned jobs = 0;                   // files fitted side by side; 0: one per hardware thread
    bool recursive = false;
    std::optional<std::uint64_t> seed;  // each file's fit starts from it, as `fit --seed` does
    bool refine = true;
    LoadOptions load{};
    FitMethod method = FitMethod::Automatic;
    std::optional<int> frequencies;  // as FitOptions::frequencies
};

int runRead(const CommonOptions& common);
int runFit(const CommonOptions& common, const FitOptions& options);
int runRender(const CommonOptions& common, const RenderOptions& options);
int runPeriodogram(const CommonOptions& common, const PeriodogramOptions& options);
int runBatch(const BatchOptions& options);

}  // namespace velmora::cli
