#include "report/result_text.h"

#include <cmath>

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

}  // namespace

const std::vector<std::string>& knownWarningCodes() {
    static const std::vector<std::string> codes = {"alias",    "close-alternative", "period-exceeds-span", "poor-fit",
                                                   "few-points", "data-cut",        "beyond-band"};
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
    return message(Message::WarningOther, language, {w.code});
}

std::string assessmentText(const AnalysisState& s, const FitAssessment& a, Language language) {
    std::string text = message(Message::StandardErrors, language) + kLineEnd;
    text += message(Message::SigmaFrequency, language, {plusMinus(a.sigma.B)}) + kLineEnd;
    text += message(Message::SigmaPeriod, language, {plusMinus(a.sigma.period)}) + kLineEnd;
    for (int p = 1; p <= s.ProcessCount; ++p) {
        text += MyStr(static_cast<double>(p)) + ") ";
        if (!a.sigma.noiseKnown[p]) {
            text += message(a.sigma.withheld[p] == SigmaWithheld::FewPoints ? Message::NoiseFewPoints
                                                                             : Message::NoiseFewDegreesOfFreedom,
                            language);
        } else {
            text += "M " + plusMinus(a.sigma.M[p]) + "; A " + plusMinus(a.sigma.A[p]) + "; C " + plusMinus(a.sigma.C[p]);
        }
        text += kLineEnd;
    }
    for (const FitWarning& warning : a.warnings) text += warningText(warning, language) + kLineEnd;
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

}  // namespace velmora
