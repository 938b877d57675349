/*
 * Checks, character for character, the text MyFormula builds from a fitted state: the common
 * frequency and its period, one line per process with its level, amplitude and phase, the mean
 * relative deviation, and a closing blank line, each line ending in CRLF. It also checks the
 * infinity sign for a zero frequency and how ten processes are numbered.
 */
#include <gtest/gtest.h>

#include "report/formula.h"

namespace velmora {
namespace {

AnalysisState exampleFit() {
    AnalysisState s;
    s.ProcessCount = 2;
    s.FitB = 0.5;
    s.FitM(1) = 5.25, s.FitM(2) = -0.4;
    s.FitA(1) = 3, s.FitA(2) = 0.75;
    s.FitC(1) = 1.5, s.FitC(2) = 0.25;
    s.FitDeviation = 0.0123;
    return s;
}

// 12.566370614 is 2π/0.5; positive numbers of 1 or more get a leading space, as in " 3", smaller
// ones do not, as in "0.75".
TEST(MyFormula, WorkedExampleCharacterForCharacter) {
    EXPECT_EQ(MyFormula(exampleFit()),
              "Частота общего колебания = 0.5\r\n"
              "Период общего колебания =  12.566370614\r\n"
              " 1)  5.25+ 3*sin(0.5*t+ 1.5)\r\n"
              " 2) -0.4+0.75*sin(0.5*t+0.25)\r\n"
              "Среднее относительное отклонение = 0.0123\r\n"
              "\r\n");
}

// With ProcessCount 1 only the first process is listed, although the second still holds values.
TEST(MyFormula, ZeroFrequencyShowsAnInfinitePeriod) {
    AnalysisState s = exampleFit();
    s.FitB = 0;
    s.ProcessCount = 1;
    EXPECT_EQ(MyFormula(s),
              "Частота общего колебания = 0\r\n"
              "Период общего колебания = ∞\r\n"
              " 1)  5.25+ 3*sin(0*t+ 1.5)\r\n"
              "Среднее относительное отклонение = 0.0123\r\n"
              "\r\n");
}

TEST(MyFormula, TenProcessesAreNumberedWithTheStandardForm) {
    AnalysisState s = exampleFit();
    s.ProcessCount = 10;
    s.FitB = 2;
    for (int p = 1; p <= 10; ++p) s.FitM(p) = 12, s.FitA(p) = 1, s.FitC(p) = 0;
    const std::string text = MyFormula(s);
    EXPECT_NE(text.find("Период общего колебания =  3.1415926535\r\n"), std::string::npos);
    // The leading CRLF anchors each match at the start of a line; with FitB 2 the term is written
    // " 2*t".
    EXPECT_NE(text.find("\r\n 1)  12+ 1*sin( 2*t+0)\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\n 10)  12+ 1*sin( 2*t+0)\r\n"), std::string::npos);
}

}  // namespace
}  // namespace velmora
