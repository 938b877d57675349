// The words for a model of several frequencies: labels, and where they stand in the text.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "report/frequencies_text.h"

namespace velmora {
namespace {

using Kind = TermLabel::Kind;
using ::testing::HasSubstr;

// Each case checks the label alone, and then inside a full two-frequency text in both languages.
TEST(FrequenciesText, LabelsNameHarmonicsAndCombinationsInBothLanguages) {
    struct Case {
        TermLabel label;
        std::string text, russian, english;
    };
    // The first case, an empty label, has empty text and adds nothing after the probability.
    const Case cases[] = {
        {{}, "", "", ""},
        {{.kind = Kind::Harmonic, .order = 2, .of = 1}, "2*f1", " (гармоника 2*f1)", " (harmonic 2*f1)"},
        {{.kind = Kind::Combination, .first = 1, .second = 2, .sign = +1}, "f1+f2", " (комбинация f1+f2)",
         " (combination f1+f2)"},
        {{.kind = Kind::Combination, .first = 2, .second = 3, .sign = -1}, "f2-f3", " (комбинация f2-f3)",
         " (combination f2-f3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(termLabelText(c.label), c.text);
        // Two frequencies, with only the second carrying the label under test; each period is
        // 2π/B.
        MultiFrequencyFit fit;
        fit.frequencies = {{.B = 0.5, .period = 12.566370614359172, .sigmaB = 0.001, .fap = 0.002, .label = {}},
                           {.B = 1, .period = 6.283185307179586, .sigmaB = 0.002, .fap = 0.003, .label = c.label}};
        fit.processes = {{.M = 1, .sigmaM = 0.1, .terms = {{.A = 2, .C = 0.5}, {.A = 0.5, .C = 1}}}};
        fit.deviation = 0.25;
        const std::string russian = frequenciesText(fit);
        const std::string english = frequenciesText(fit, Language::English);
        // The period keeps 15 significant digits, and the label's words follow the false-alarm
        // probability just before the line ends.
        EXPECT_THAT(russian, HasSubstr("f2: частота B = 1 ± 0.002, период 6.28318530717959, вероятность ложной "
                                       "тревоги 0.003" + c.russian + "\r\n"));
        EXPECT_THAT(english, HasSubstr("f2: frequency B = 1 ± 0.002, period 6.28318530717959, false-alarm "
                                       "probability 0.003" + c.english + "\r\n"));
        // The terms are given no errors here, and the text is expected to show each one as a dash;
        // the first term belongs to f1.
        EXPECT_THAT(russian, HasSubstr("Процесс 1: уровень M = 1 ± 0.1\r\n    f1: амплитуда A = 2 ± —; фаза C = 0.5 ± —\r\n"));
        EXPECT_THAT(english, HasSubstr("Mean relative deviation of the whole model = 0.25\r\n\r\n"));
    }
}

}  // namespace
}  // namespace velmora
