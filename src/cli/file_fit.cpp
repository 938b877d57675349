#include "cli/file_fit.h"

#include "cli/output.h"
#include "cli/session.h"
#include "report/result_text.h"

namespace velmora::cli {

namespace {

void judge(FileFit& result) {
    result.status = exitStatusOf(result.load);
    if (result.status != kDone) {
        result.problem = result.load.reason;
    } else if (result.fit.status == FitStatus::Refused) {
        result.status = kFitRefused;
        result.problem = refusedMessage("fit", *result.state, result.fit);
    }
}

}  // namespace

FileFit fitFile(const CommonOptions& common, const FitOptions& options, unsigned threads) {
    FileFit result;
    result.state = std::make_unique<AnalysisState>();
    AnalysisState& s = *result.state;
    const auto random = makeRandom(common);
    result.load = loadSession(s, *random, common.file);

    // As the window's fit button: the error pattern is not fitted, the text says why.
    if (result.load.source == DataSource::Error) {
        result.fit.status = FitStatus::Refused;
        result.fit.message = errorPatternRefusalText(result.load.reason);
    } else {
        result.fit = MyBrain(s, *random,
                             {.refine = options.refine, .threads = threads, .maxFrequency = options.maxFrequency});
        addDataCutWarning(result.fit.assessment, result.load);
    }
    result.text = withLineFeeds(result.fit.status == FitStatus::Refused ? result.fit.message
                                                                        : resultText(s, result.fit.assessment));
    judge(result);
    return result;
}

}  // namespace velmora::cli
