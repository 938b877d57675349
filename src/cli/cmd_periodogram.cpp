#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/output.h"
#include "cli/picture.h"
#include "cli/file_fit.h"
#include "cli/session.h"
#include "report/load_text.h"
#include "core/turns.h"
#include "fit/multi_frequency.h"
#include "fit/periodogram.h"
#include "fit/search.h"
#include "fit/significance.h"
#include "plot/periodogram_plot.h"

namespace velmora::cli {

namespace {

constexpr int kPictureWidth = 800;
constexpr int kPictureHeight = 450;

// The shortest text that reads back to the same double, "." whatever the locale.
std::string exactNumber(double value) {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc{} ? std::string(buffer, end) : std::string("nan");
}

std::string csvOf(const Periodogram& periodogram) {
    std::string out = "frequency,period,deviation\n";
    for (std::size_t i = 0; i < periodogram.frequencies.size(); ++i) {
        const double b = periodogram.frequencies[i];
        out += exactNumber(b) + "," + exactNumber(kFullTurn / b) + "," + exactNumber(periodogram.deviations[i]) + "\n";
    }
    return out;
}

// The periodogram on show: of the observations, or of the residuals of a model of several
// frequencies, which are then marked.
struct Shown {
    Periodogram periodogram;
    std::vector<PeriodogramMinimum> minima;
    std::vector<double> removed;  // the model's frequencies whose residuals these are
};

std::string jsonOf(const Shown& shown, const AnalysisState& s, const std::vector<FapLevel>& levels) {
    const Periodogram& periodogram = shown.periodogram;
    const std::vector<PeriodogramMinimum>& minima = shown.minima;
    nlohmann::ordered_json json;
    json["frequencies"] = periodogram.frequencies;
    json["deviations"] = periodogram.deviations;
    auto list = nlohmann::ordered_json::array();
    for (const PeriodogramMinimum& m : minima) {
        list.push_back({{"B", m.B}, {"period", kFullTurn / m.B}, {"deviation", m.deviation}});
    }
    json["minima"] = std::move(list);
    json["B"] = s.FitB;
    if (!shown.removed.empty()) json["residuals_after"] = shown.removed;
    auto depths = nlohmann::ordered_json::array();
    for (const FapLevel& level : levels) depths.push_back({{"fap", level.fap}, {"deviation", level.deviation}});
    json["fap_levels"] = std::move(depths);
    return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

// The minima as lines of text, when neither JSON nor CSV is asked for.
std::string textOf(const Shown& shown, const AnalysisState& s) {
    std::string out = "fitted B " + exactNumber(s.FitB) + "\n";
    if (!shown.removed.empty()) {
        out += "residuals after the frequencies (B):";
        for (const double b : shown.removed) out += " " + exactNumber(b);
        out += "\n";
    }
    out += "minima (B, period, deviation):\n";
    for (const PeriodogramMinimum& m : shown.minima) {
        out += exactNumber(m.B) + " " + exactNumber(kFullTurn / m.B) + " " + exactNumber(m.deviation) + "\n";
    }
    return out;
}

// Draws the periodogram and stages it beside its path; the caller commits it.
bool stagePicture(Picture& picture, const Shown& shown, const AnalysisState& s, const std::vector<FapLevel>& levels) {
    if (!picture.usable()) return false;
    std::vector<double> depths;
    for (const FapLevel& level : levels) depths.push_back(level.deviation);
    const double fittedB = shown.removed.empty() ? s.FitB : 0;
    drawPeriodogram(picture.canvas(), kPictureWidth, kPictureHeight, shown.periodogram, shown.minima, fittedB,
                    outputLanguage(), depths, shown.removed);
    return picture.stage();
}

}  // namespace

// The fit's global stage computes the periodogram; it is printed (and drawn) as computed there. A
// failed run prints and draws nothing.
int runPeriodogram(const CommonOptions& common, const PeriodogramOptions& options) {
    const auto random = makeRandom(common);
    AnalysisState s;
    const ReadOutcome load = loadSession(s, *random, common.file, common.load);
    const int loadStatus = exitStatusOf(load);
    if (loadStatus != kDone) {
        complainAbout(common.file, reasonText(load.problem, Language::English));
        return loadStatus;
    }
    const FitOutcome fit = MyBrain(s, *random, {.maxFrequency = options.maxFrequency, .finePeriodogram = true});
    if (fit.status == FitStatus::Refused) {
        complainAbout(common.file.empty() ? std::string("the demonstration set") : common.file,
                      refusedMessage("periodogram", s, fit));
        return kFitRefused;
    }
    Shown shown;
    if (options.residualsAfter > 0) {
        const MultiFrequencyFit model =
            fitFrequencies(s, {.count = options.residualsAfter, .maxFrequency = options.maxFrequency});
        shown.periodogram = residualPeriodogram(s, model, options.maxFrequency);
        // The data's own measure at other frequencies says nothing of the residuals: the minima
        // stay where the residuals' grid puts them.
        shown.minima = periodogramMinima(s, shown.periodogram, MinimumPlace::Grid);
        for (const SharedFrequency& f : model.frequencies) shown.removed.push_back(f.B);
    } else {
        shown.periodogram = fit.periodogram;
        shown.minima = periodogramMinima(s, shown.periodogram);
    }
    const std::vector<FapLevel> levels = fapLevels(s, bandLimit(s, options.maxFrequency));

    const std::string text = options.json ? jsonOf(shown, s, levels)
                             : options.csv ? csvOf(shown.periodogram)
                                           : textOf(shown, s);
    // The picture is staged first and put in place only after standard output took the text, so a
    // failure of either leaves neither the picture nor any text behind. A device or a pipe takes the
    // picture only at its commit: that goes first, so its failure leaves standard output empty.
    std::optional<PictureApplication> application;
    std::optional<Picture> picture;
    if (!options.output.empty()) {
        application.emplace();
        picture.emplace(options.output, QSize(kPictureWidth, kPictureHeight), QColor(Qt::white), QImage(), QFont());
        if (!stagePicture(*picture, shown, s, levels)) return kOutputFailed;
    }
    const bool streamed = picture && picture->streams();
    if (streamed && !picture->commit()) return kOutputFailed;
    if (!writeStandardOutput(text)) return kOutputFailed;
    if (picture && !streamed && !picture->commit()) return kOutputFailed;
    return kDone;
}

}  // namespace velmora::cli
