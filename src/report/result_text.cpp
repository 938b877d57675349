#include "report/result_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/turns.h"
#include "fit/student.h"
#include "report/formula.h"
#include "report/load_text.h"
#include "report/number_text.h"

namespace velmora {

namespace {

constexpr const char* kLineEnd = "\r\n";

// "± x" to two significant digits; a dash where there is no estimate.
std::string plusMinus(const std::optional<double>& sigma) {
    if (!sigma || !std::isfinite(*sigma)) return "± —";
    return "± " + roundedText(*sigma, 2);
}

// A number inside a sentence: MyStr without its leading space.
std::string numberText(double value) {
    std::string text = MyStr(value);
    return !text.empty() && text.front() == ' ' ? text.substr(1) : text;
}

// Below this many degrees of freedom the noise estimate is itself so uncertain that "± sigma"
// undersells the error; the text then adds Student's t interval.
constexpr double kFewDegreesOfFreedom = 30;

// value rounded to the place of the second significant digit of spread, trailing zeros kept so
// that the ends of an interval read alike ("[1.10, 1.37]").
std::string toPlaceOf(double value, double spread) {
    if (!std::isfinite(value)) return value > 0 ? "∞" : "-∞";
    if (!(spread > 0) || !std::isfinite(spread)) return numberText(value);
    const int exponent = static_cast<int>(std::floor(std::log10(spread))) - 1;
    const int decimals = std::max(0, -exponent);
    const double place = std::pow(10.0, exponent);
    const double rounded = std::round(value / place) * place;
    if (!std::isfinite(rounded) || std::fabs(rounded) >= 1e15 || decimals > 15) return roundedText(value, 15);
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, rounded == 0 ? 0.0 : rounded,
                                            std::chars_format::fixed, decimals);
    return error == std::errc{} ? std::string(buffer, end) : numberText(rounded);
}

// "[low, high]" to the place the interval's half-width leaves meaningful.
std::string bracketed(const Interval95& interval, double halfWidth) {
    return " [" + toPlaceOf(interval.low, halfWidth) + ", " + toPlaceOf(interval.high, halfWidth) + "]";
}

// "± sigma", followed by the 95% interval where the degrees of freedom are few; `shown` notes
// that an interval was given.
struct ErrorWriter {
    Language language;
    bool shown = false;

    static bool few(double degrees) { return degrees > 0 && degrees < kFewDegreesOfFreedom; }

    std::string operator()(double value, const std::optional<double>& sigma, double degrees) {
        const std::optional<Interval95> interval = interval95(value, sigma, degrees);
        if (!interval || !few(degrees) || !(*sigma > 0)) return plusMinus(sigma);
        shown = true;
        return plusMinus(sigma) + bracketed(*interval, (interval->high - interval->low) / 2);
    }

    // A phase's interval that spans a whole turn says nothing about the phase.
    std::string phase(double value, const std::optional<double>& sigma, double degrees) {
        const std::optional<Interval95> interval = interval95(value, sigma, degrees);
        if (!interval || !few(degrees) || interval->high - interval->low < kTrueFullTurn) return (*this)(value, sigma, degrees);
        shown = true;
        return plusMinus(sigma) + " [" + message(Message::IntervalAnyPhase, language) + "]";
    }

    std::string period(double b, const FitUncertainty& u) {
        const std::optional<Interval95> interval = periodInterval95(b, u);
        if (!interval || !few(u.frequencyDegreesOfFreedom) || !u.period || !(*u.period > 0)) return plusMinus(u.period);
        shown = true;
        const double halfWidth = studentFactor95(u.frequencyDegreesOfFreedom) * *u.period;
        return plusMinus(u.period) + bracketed(*interval, halfWidth);
    }
};

std::string countText(double count) { return std::to_string(static_cast<unsigned long long>(count)); }

std::string listText(const std::vector<int>& processes) {
    std::string list;
    for (const int p : processes) list += (list.empty() ? "" : ", ") + std::to_string(p);
    return list;
}

// The value the message names at index, or 0 when the warning does not carry it.
double valueAt(const FitWarning& warning, std::size_t index) {
    return index < warning.values.size() ? warning.values[index] : 0.0;
}

// "...: отброшено процессов: 2; отброшено точек: 5." : only the parts that left something out.
std::string dataCutText(const FitWarning& warning, Language language) {
    std::string text = message(Message::WarningDataCut, language);
    const Message parts[] = {Message::DataCutProcesses, Message::DataCutPoints, Message::DataCutNumbers};
    for (std::size_t i = 0; i < std::size(parts); ++i) {
        if (valueAt(warning, i) > 0) text += " " + message(parts[i], language, {countText(valueAt(warning, i))}) + ";";
    }
    text.back() = '.';
    return text;
}

// The centre's phase is worth a line where C's error is at least twice it.
bool centrePhaseTellsMore(const std::optional<double>& sigmaC, const std::optional<double>& sigmaCentre) {
    return sigmaC && sigmaCentre && *sigmaC >= 2 * *sigmaCentre;
}

// The lines on the fit's significance: its false-alarm probability and every process's amplitude
// p-value; nothing where they were not assessed.
std::string significanceText(const FitSignificance& significance, Language language) {
    if (!std::isfinite(significance.fap)) return {};
    const Message verdict = significance.significant() ? Message::FalseAlarmSignificant : Message::FalseAlarmNotSignificant;
    const bool resampled = significance.method == "bootstrap";
    std::string text = message(resampled ? Message::FalseAlarmResampled : Message::FalseAlarm, language,
                               {probabilityText(significance.fap), message(verdict, language),
                                std::to_string(significance.resamplings)}) +
                       kLineEnd;
    std::string list;
    for (std::size_t i = 0; i < significance.amplitudeP.size(); ++i) {
        const double p = significance.amplitudeP[i];
        list += (list.empty() ? "" : "; ") + std::to_string(i + 1) + ") " + (std::isfinite(p) ? probabilityText(p) : "—");
    }
    if (!list.empty()) text += message(Message::AmplitudePValues, language, {list}) + kLineEnd;
    return text;
}

}  // namespace

std::string probabilityText(double probability) {
    if (!std::isfinite(probability)) return "—";
    if (probability >= 0.001) return roundedText(probability, 2);
    // Below double precision's resolution of 1 - p nothing finer means anything.
    if (probability < 1e-16) return "< 1e-16";
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, probability, std::chars_format::scientific, 1);
    return error == std::errc{} ? std::string(buffer, end) : roundedText(probability, 2);
}

const std::vector<std::string>& knownWarningCodes() {
    static const std::vector<std::string> codes = {"alias",    "close-alternative", "period-exceeds-span", "poor-fit",
                                                   "few-points", "data-cut",        "beyond-band", "skipped-points",
                                                   "not-significant", "weak-process",
                                                   "close-frequencies", "fewer-frequencies"};
    return codes;
}

std::string warningText(const FitWarning& w, Language language) {
    const auto b = [&] { return numberText(valueAt(w, 0)); };
    const auto period = [&] { return numberText(valueAt(w, 1)); };
    if (w.code == "alias") return message(Message::WarningAlias, language, {b(), period()});
    if (w.code == "close-alternative") {
        return message(Message::WarningCloseAlternative, language, {b(), period(), numberText(valueAt(w, 2))});
    }
    if (w.code == "period-exceeds-span") return message(Message::WarningPeriodExceedsSpan, language, {numberText(valueAt(w, 0))});
    if (w.code == "poor-fit") return message(Message::WarningPoorFit, language, {numberText(valueAt(w, 0))});
    if (w.code == "few-points") return message(Message::WarningFewPoints, language, {listText(w.processes)});
    if (w.code == "data-cut") return dataCutText(w, language);
    if (w.code == "beyond-band") return message(Message::WarningBeyondBand, language, {b(), period()});
    if (w.code == "not-significant") return message(Message::WarningNotSignificant, language, {probabilityText(valueAt(w, 0))});
    if (w.code == "weak-process") {
        return message(Message::WarningWeakProcess, language, {listText(w.processes), probabilityText(valueAt(w, 0))});
    }
    if (w.code == "close-frequencies") {
        return message(Message::WarningCloseFrequencies, language, {numberText(valueAt(w, 0)), numberText(valueAt(w, 1))});
    }
    if (w.code == "fewer-frequencies") {
        return message(Message::WarningFewerFrequencies, language, {countText(valueAt(w, 0)), countText(valueAt(w, 1))});
    }
    if (w.code == "skipped-points") return message(Message::WarningSkippedPoints, language, {countText(valueAt(w, 0))});
    return message(Message::WarningOther, language, {w.code});
}

std::string assessmentText(const AnalysisState& s, const FitAssessment& a, Language language) {
    const FitUncertainty& u = a.sigma;
    ErrorWriter errors{language};
    std::string text = message(Message::StandardErrors, language) + kLineEnd;
    text += message(Message::SigmaFrequency, language, {errors(s.FitB, u.B, u.frequencyDegreesOfFreedom)}) + kLineEnd;
    text += message(Message::SigmaPeriod, language, {errors.period(s.FitB, u)}) + kLineEnd;
    for (int p = 1; p <= s.ProcessCount; ++p) {
        text += MyStr(static_cast<double>(p)) + ") ";
        if (!u.noiseKnown[p]) {
            text += message(u.withheld[p] == SigmaWithheld::FewPoints ? Message::NoiseFewPoints
                                                                       : Message::NoiseFewDegreesOfFreedom,
                            language);
            text += kLineEnd;
            continue;
        }
        text += "M " + errors(s.FitM(p), u.M[p], u.freedomM[p]) + "; A " + errors(s.FitA(p), u.A[p], u.freedomA[p]) +
                "; C " + errors.phase(s.FitC(p), u.C[p], u.freedomC[p]) + kLineEnd;
        // C alone is as uncertain as the time origin is far from the data; where that makes its
        // error mostly the frequency's, the phase at the data's own centre says what the data determine.
        const std::optional<double>& centreSigma = u.CCentre[p];
        if (!centrePhaseTellsMore(u.C[p], centreSigma)) continue;
        text += "    " +
                message(Message::CentrePhase, language,
                        {numberText(u.centreTime[p]), toPlaceOf(u.centrePhase[p], *centreSigma),
                         errors.phase(u.centrePhase[p], centreSigma, u.freedomCCentre[p])}) +
                kLineEnd;
    }
    if (errors.shown) text += message(Message::IntervalsNote, language) + kLineEnd;
    if (s.Weighted) text += message(Message::FitWeighted, language) + kLineEnd;
    for (const FitWarning& warning : a.warnings) text += warningText(warning, language) + kLineEnd;
    text += significanceText(a.significance, language);
    return text + kLineEnd;
}

std::string errorPatternRefusalText(const LoadProblem& problem, Language language) {
    return message(Message::RefusedErrorPattern, language) + kLineEnd + reasonText(problem, language) + kLineEnd;
}

std::string refusalText(const FitOutcome& refused, Language language) {
    std::string text;
    const std::vector<int>& constant = refused.constantProcesses;
    if (!constant.empty()) {
        const Message said = constant.size() == 1 ? Message::RefusedOneConstant : Message::RefusedConstants;
        text += message(said, language, {listText(constant)}) + kLineEnd;
    }
    if (!refused.tooWideProcesses.empty()) {
        text += message(Message::RefusedTooWide, language, {listText(refused.tooWideProcesses)}) + kLineEnd;
    }
    return text + kLineEnd;
}

std::string resultText(const AnalysisState& s, const FitAssessment& a, Language language) {
    const std::string formulas = MyFormula(s, language);
    // A fit that could not be computed has no errors to show either.
    if (!fitIsFinite(s)) return formulas;
    return formulas + assessmentText(s, a, language);
}

void addTableWarnings(FitAssessment& assessment, const ReadOutcome& load) {
    if (load.skippedPoints > 0) {
        assessment.warnings.push_back({"skipped-points", {static_cast<double>(load.skippedPoints)}, {}});
    }
}

}  // namespace velmora
