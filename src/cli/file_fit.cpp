/*
 * Loads one file and fits it the way the `fit` command does. fitFile runs everything in one pass:
 * load, decide whether a fit may run, fit, then an optional bootstrap FAP and several frequencies,
 * and the text. It ends with judge, which reads the finished load, state and fit to set the exit
 * status and its reason. fileFitJson and fileFitCsv only format a FileFit that fitFile has
 * returned, reading its state.
 */
#include "cli/file_fit.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <random>

#include "cli/output.h"
#include "cli/session.h"
#include "fit/significance.h"
#include "report/frequencies_text.h"
#include "report/load_text.h"
#include "report/result_document.h"
#include "report/result_text.h"

namespace velmora::cli {

namespace {

// --no-refine asks for the restarts alone, which minimise the unweighted measure: they cannot give
// the weighted fit that measurement errors call for.
constexpr const char* kSearchAloneUnweighted =
    "--no-refine runs the unweighted search alone, but this table's measurement errors make the fit weighted, "
    "which needs the refinement; leave out --no-refine (or the error column).";

// The first check that applies wins: a load without usable data, then a weighted fit without
// refinement, then a refused fit. The weighted case must come before the refused one because
// fitFile marks that fit Refused too; in the other order it would exit 4 with a refusal message
// instead of 1 with the usage hint.
void judge(FileFit& result, const FitOptions& options) {
    result.status = exitStatusOf(result.load);
    if (result.status != kDone) {
        result.problem = reasonText(result.load.problem, Language::English);
    } else if (result.state->Weighted && !options.refine) {
        result.status = kUsage;
        result.problem = kSearchAloneUnweighted;
    } else if (result.fit.status == FitStatus::Refused) {
        result.status = kFitRefused;
        result.problem = refusedMessage("fit", *result.state, result.fit);
    }
}

}  // namespace

Language outputLanguage() {
    const char* name = std::getenv("VELMORA_LANG");
    // An unset variable is passed on as empty text, so languageNamed never receives a null
    // pointer.
    return languageNamed(name != nullptr ? name : "");
}

FileFit fitFile(const CommonOptions& common, const FitOptions& options, unsigned threads) {
    FileFit result;
    // The state is on the heap and moves out with the FileFit, so fileFitJson and fileFitCsv can
    // still read it afterwards.
    result.state = std::make_unique<AnalysisState>();
    AnalysisState& s = *result.state;
    const auto random = makeRandom(common);
    result.load = loadSession(s, *random, common.file, common.load);
    result.language = outputLanguage();

    // As the window's fit button: the error pattern is not fitted, the text says why.
    if (result.load.source == DataSource::Error) {
        result.fit.status = FitStatus::Refused;
        result.text = errorPatternRefusalText(result.load.problem, result.language);
    } else if (s.Weighted && !options.refine) {
        // No fit is run and the text stays empty; judge turns this case into a usage error.
        result.fit.status = FitStatus::Refused;
    } else {
        result.fit = MyBrain(s, *random,
                             {.method = options.method,
                              .refine = options.refine,
                              .threads = threads,
                              .maxFrequency = options.maxFrequency});
        if (options.bootstrap > 0 && result.fit.status == FitStatus::Fitted) {
            // With --seed the permutations repeat from run to run; without it each run draws a
            // fresh seed.
            const std::uint64_t seed = common.seed ? *common.seed : std::random_device{}();
            const double fap = bootstrapFap(s, bandLimit(s, options.maxFrequency), options.bootstrap, seed);
            useBootstrap(result.fit.assessment, fap, options.bootstrap);
        }
        // The warnings join the assessment before the text is made from it.
        addDataCutWarning(result.fit.assessment, result.load);
        addTableWarnings(result.fit.assessment, result.load);
        result.text = result.fit.status == FitStatus::Refused ? refusalText(result.fit, result.language)
                                                              : resultText(s, result.fit.assessment, result.language);
        // Several frequencies are fitted only on top of a fitted single model; otherwise
        // frequencies stays empty and the JSON and CSV fall back to the single fit.
        if (options.frequencies && result.fit.status == FitStatus::Fitted) {
            const int asked = *options.frequencies;
            result.frequencies = fitFrequencies(
                s, {.count = asked, .maxFrequency = options.maxFrequency, .threads = threads});
            result.text += frequenciesText(*result.frequencies, result.language);
        }
    }
    result.text = withLineFeeds(result.text);
    // Runs last because it reads the finished load, state and fit.
    judge(result, options);
    return result;
}

nlohmann::ordered_json fileFitJson(const FileFit& result) {
    nlohmann::ordered_json json = resultJson(*result.state, result.load, result.fit, result.text, result.language);
    if (result.frequencies) addFrequencies(json, *result.state, *result.frequencies, result.language);
    return json;
}

std::string fileFitCsv(const FileFit& result) {
    return result.frequencies ? resultCsvText(*result.state, *result.frequencies) : resultCsvText(*result.state);
}

}  // namespace velmora::cli
