#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "cli/output.h"
#include "cli/file_fit.h"
#include "report/result_document.h"

namespace velmora::cli {

namespace {

// The text box's CR LF as the platform's line end.
std::string withPlatformLineEnds(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

}  // namespace

// A file that cannot be used loads the error pattern, as in the window, whose fit button then
// refuses; the text says so and the exit status says why the file could not be used.
int runFit(const CommonOptions& common, const FitOptions& options) {
    const FileFit result = fitFile(common, options);
    const AnalysisState& s = *result.state;
    const bool fitted = result.fit.status == FitStatus::Fitted;
    const std::string output = options.json  ? resultJsonText(s, result.load, result.fit, result.text, result.language)
                               : options.csv ? (fitted ? resultCsvText(s) : resultCsvHeader())
                                             : withPlatformLineEnds(result.text);
    const bool written = writeStandardOutput(output);
    if (result.status == kFitRefused) {
        std::fprintf(stderr, "velmora-cli: %s\n", result.problem.c_str());
    } else if (result.status != kDone) {
        std::fprintf(stderr, "velmora-cli: %s: %s\n", common.file.c_str(), result.problem.c_str());
    }
    return written ? result.status : kOutputFailed;
}

}  // namespace velmora::cli
