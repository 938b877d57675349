#include "report/formula.h"

#include "report/number_text.h"

namespace velmora {

namespace {
constexpr double kFullTurn = 6.283185307;
constexpr const char* kLineEnd = "\r\n";
}  // namespace

std::string MyFormula(const AnalysisState& s) {
    std::string text;
    text += "Частота общего колебания = " + MyStr(s.FitB) + kLineEnd;
    const std::string period = s.FitB == 0 ? "∞" : MyStr(kFullTurn / s.FitB);
    text += "Период общего колебания = " + period + kLineEnd;
    for (int i = 1; i <= s.ProcessCount; ++i) {
        text += MyStr(static_cast<double>(i)) + ") " + MyStr(s.FitM(i)) + "+" + MyStr(s.FitA(i)) +
                "*sin(" + MyStr(s.FitB) + "*t" + "+" + MyStr(s.FitC(i)) + ")" + kLineEnd;
    }
    text += "Среднее относительное отклонение = " + MyStr(s.FitDeviation) + kLineEnd;
    text += kLineEnd;
    return text;
}

}  // namespace velmora
