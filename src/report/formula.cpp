#include "report/formula.h"

#include <cmath>

#include "core/turns.h"
#include "report/number_text.h"

namespace velmora {

namespace {
constexpr const char* kLineEnd = "\r\n";
}  // namespace

// Data at the edge of the double range can leave a fit value that is not a number; it is never
// shown as one.
bool fitIsFinite(const AnalysisState& s) {
    if (!std::isfinite(s.FitB) || !std::isfinite(s.FitDeviation)) return false;
    for (int i = 1; i <= s.ProcessCount; ++i) {
        if (!std::isfinite(s.FitM(i)) || !std::isfinite(s.FitA(i)) || !std::isfinite(s.FitC(i))) return false;
    }
    return true;
}

std::string MyFormula(const AnalysisState& s, Language language) {
    if (!fitIsFinite(s)) return message(Message::RefusedNotComputable, language) + kLineEnd + kLineEnd;
    std::string text;
    text += message(Message::FormulaFrequency, language, {MyStr(s.FitB)}) + kLineEnd;
    // A frequency so small that the period overflows has no finite period either.
    const double period = kFullTurn / s.FitB;
    text += message(Message::FormulaPeriod, language, {std::isfinite(period) ? MyStr(period) : std::string("∞")}) +
            kLineEnd;
    for (int i = 1; i <= s.ProcessCount; ++i) {
        text += MyStr(static_cast<double>(i)) + ") " + MyStr(s.FitM(i)) + "+" + MyStr(s.FitA(i)) +
                "*sin(" + MyStr(s.FitB) + "*t" + "+" + MyStr(s.FitC(i)) + ")" + kLineEnd;
    }
    text += message(Message::FormulaDeviation, language, {MyStr(s.FitDeviation)}) + kLineEnd;
    text += kLineEnd;
    return text;
}

}  // namespace velmora
