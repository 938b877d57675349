#include "report/result_text.h"

#include <cmath>

#include "report/formula.h"
#include "report/number_text.h"

namespace velmora {

namespace {

constexpr const char* kLineEnd = "\r\n";

// "± x" to two significant digits; a dash where there is no estimate.
std::string plusMinus(const std::optional<double>& sigma) {
    if (!sigma || !std::isfinite(*sigma)) return "± —";
    return "± " + roundedText(*sigma, 2);
}

}  // namespace

std::string assessmentText(const AnalysisState& s, const FitAssessment& a) {
    std::string text = "Стандартные ошибки:";
    text += kLineEnd;
    text += "Частота " + plusMinus(a.sigma.B) + kLineEnd;
    text += "Период " + plusMinus(a.sigma.period) + kLineEnd;
    for (int p = 1; p <= s.ProcessCount; ++p) {
        text += MyStr(static_cast<double>(p)) + ") ";
        if (!a.sigma.noiseKnown[p]) {
            text += sigmaWithheldText(a.sigma.withheld[p]);
        } else {
            text += "M " + plusMinus(a.sigma.M[p]) + "; A " + plusMinus(a.sigma.A[p]) + "; C " + plusMinus(a.sigma.C[p]);
        }
        text += kLineEnd;
    }
    for (const FitWarning& warning : a.warnings) text += warning.message + kLineEnd;
    return text + kLineEnd;
}

std::string errorPatternRefusalText(const std::string& reason) {
    return "Подбор не выполнен: данные не загружены, на графике образец ошибки.\r\n" + reason + "\r\n";
}

std::string resultText(const AnalysisState& s, const FitAssessment& a) {
    const std::string formulas = MyFormula(s);
    // A fit that could not be computed has no errors to show either.
    if (formulas.rfind("Частота общего колебания", 0) != 0) return formulas;
    return formulas + assessmentText(s, a);
}

}  // namespace velmora
