#include <string>

#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/file_fit.h"
#include "cli/output.h"
#include "report/result_document.h"

namespace velmora::cli {

// A file that cannot be used, or a fit that is refused, prints nothing: standard error says why
// and the exit status says what was wrong.
int runFit(const CommonOptions& common, const FitOptions& options) {
    const FileFit result = fitFile(common, options);
    if (result.status != kDone) {
        complainAbout(common.file.empty() ? std::string("the demonstration set") : common.file, result.problem);
        return result.status;
    }
    const std::string output = options.json  ? jsonLine(fileFitJson(result)) + '\n'
                               : options.csv ? fileFitCsv(result)
                                             : result.text;
    return writeStandardOutput(output) ? kDone : kOutputFailed;
}

}  // namespace velmora::cli
