// Extreme observations through the whole pipeline: read, dispersions, the fit with and without the
// refinement, the result text, and every drawing step on a canvas that objects to any non-finite
// coordinate. Each case must end (the time it took is printed), draw only finite coordinates, and
// never show "nan" or "inf" in any spelling.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/layout.h"
#include "data/dispersions.h"
#include "data/reader.h"
#include "data/temp_dir.h"
#include "fit/multi_frequency.h"
#include "fit/search.h"
#include "plot/canvas.h"
#include "plot/curve.h"
#include "plot/diagram.h"
#include "plot/frame.h"
#include "plot/grid.h"
#include "report/formula.h"
#include "report/result_text.h"

namespace velmora {
namespace {

// Set on every loaded state before MyRead is called; the hostile-file test sets the same value.
constexpr double kBlockMark = 31415.9267578125;

// Counts what is drawn and fails the test on any call refused for a non-finite coordinate.
class StrictCanvas final : public Canvas {
public:
    // Counts every primitive that reaches a do* override; each case only requires it to be
    // positive after all drawing steps, so a pipeline that silently draws nothing fails.
    int drawn = 0;
    // Every string measures 30 by 13, so layout does not depend on the text each case produces.
    [[nodiscard]] float textWidth(const std::string&) const override { return 30; }
    [[nodiscard]] float textHeight(const std::string&) const override { return 13; }

protected:
    void doClear() override {}
    void doFillBox(PointF, PointF, Rgb) override { ++drawn; }
    void doBox(PointF, PointF, Rgb) override { ++drawn; }
    void doLine(PointF, PointF, Rgb) override { ++drawn; }
    void doPoint(PointF, Rgb) override { ++drawn; }
    void doCircle(PointF, float, Rgb) override { ++drawn; }
    void doPrint(PointF, const std::string&) override { ++drawn; }
    // ADD_FAILURE is non-fatal: every refused call is reported, and drawing carries on to the end.
    void refusedNonFinite() override { ADD_FAILURE() << "a non-finite coordinate reached the canvas"; }
};

// Plain decimals, as a file holds them (the reader has no exponent notation), reading back exactly.
std::string plain(double v) {
    // With no precision given, to_chars writes the shortest fixed form that reads back to the same
    // double. 1e300 takes 301 digits, and the smallest subnormal takes about 326 characters with
    // its sign, so 400 always fits.
    char buffer[400];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed).ptr;
    return std::string(buffer, end);
}

// Generators indexed by k = 0..points-1. One Series becomes one process in the file.
struct Series {
    std::function<double(int)> time;
    std::function<double(int)> value;
    int points;
};

// Writes one "time value" line per point and a blank line after each series, which separates
// processes. For example, a series of 2 points with time k and value 2k gives "0 0\n1 2\n\n".
std::string fileOf(const std::vector<Series>& processes) {
    std::string text;
    for (const Series& series : processes) {
        for (int k = 0; k < series.points; ++k) text += plain(series.time(k)) + " " + plain(series.value(k)) + "\n";
        text += "\n";
    }
    return text;
}

// status is what MyBrain must report, both with and without the refinement.
struct ExtremeCase {
    const char* name;
    std::string file;
    FitStatus status;
};

// gtest prints the case by its name rather than dumping the file bytes.
void PrintTo(const ExtremeCase& c, std::ostream* out) { *out << c.name; }

// Deterministic values in [-1, 1] that change from point to point; wave(0) = sin 0.3 ≈ 0.296.
double wave(int k) { return std::sin(0.7 * k + 0.3); }

// Ten copies of the point (2.5, -1.25), repeated 100 times each: no spread in time or in value.
std::vector<Series> tenIdenticalProcesses() {
    return std::vector<Series>(10, Series{[](int) { return 2.5; }, [](int) { return -1.25; }, 100});
}

// The files are built once, at static initialisation. The hand-written two-point case needs no
// generator.
const ExtremeCase kExtremeCases[] = {
    // The squares of their differences overflow: the spread cannot be scored.
    {"ValuesNear1e300", fileOf({{[](int k) { return k; }, [](int k) { return 1e300 * (1.5 + wave(k)); }, 30}}),
     FitStatus::Refused},
    {"ValuesNearTheSquareRootOfTheLargestDouble",
     fileOf({{[](int k) { return k; }, [](int k) { return 2e153 * wave(k); }, 40},
             {[](int k) { return k; }, [](int k) { return -1e153 * wave(k + 5); }, 40}}),
     FitStatus::Fitted},
    {"ValuesDifferingInThe15thDigit",
     fileOf({{[](int k) { return 0.5 * k; },
              [](int k) { return 1234.56789012345 + 1e-11 * std::round(4 * wave(k)); }, 50}}),
     FitStatus::Fitted},
    {"TimesNear1e9",
     fileOf({{[](int k) { return 1e9 + 0.37 * k; }, [](int k) { return 3 + 2 * std::sin(0.8 * (1e9 + 0.37 * k)); }, 60},
             {[](int k) { return 1e9 - 1.1 * k; }, [](int k) { return 5 * wave(k); }, 25}}),
     FitStatus::Fitted},
    // A pixel column's time step is far below the times' resolution: sampling must still end.
    {"TimesNear1e9ADozenUlpsApart",
     fileOf({{[](int k) { return 1e9 + 1.1920928955078125e-07 * k; }, [](int k) { return wave(k); }, 12}}),
     FitStatus::Fitted},
    {"AllTimesEqual", fileOf({{[](int) { return 5.0; }, [](int k) { return 10 + wave(k); }, 30}}),
     FitStatus::Fitted},
    {"TenProcessesOfAHundredIdenticalPoints", fileOf(tenIdenticalProcesses()), FitStatus::Refused},
    {"OneProcessOfTwoPoints", "0 1\n1 2\n", FitStatus::Fitted},
    {"ValuesNearOneOver1e160",
     fileOf({{[](int k) { return k; }, [](int k) { return 1e-160 * (2 + wave(k)); }, 20}}), FitStatus::Fitted},
};

// Takes the text by value so it can lower-case its own copy. That way "NaN", "-Inf" and "INFINITY"
// are all caught by the two lowercase searches.
bool showsNanOrInf(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text.find("nan") != std::string::npos || text.find("inf") != std::string::npos;
}

// The same client area (751 by 541, outer size at 15 twips per pixel) for every case, so drawing
// differs only with the data.
void layOut(AnalysisState& s) {
    LayoutInput in;
    in.clientWidth = 751;
    in.clientHeight = 541;
    in.outerWidthTwips = 751 * 15.0;
    in.outerHeightTwips = 541 * 15.0;
    MyInit(s, in);
}

class ExtremeData : public ::testing::TestWithParam<ExtremeCase> {
protected:
    // A fit that never ends fails this test instead of stalling the suite.
    void SetUp() override { ::alarm(300); }
    // Cancels the pending alarm so that it cannot fire during a later test.
    void TearDown() override { ::alarm(0); }
};

TEST_P(ExtremeData, ReadFitReportAndDrawStayFiniteAndEnd) {
    const ExtremeCase& c = GetParam();
    // The file written here is what MyRead loads through DataDir and DataFile.
    const testing::TempDir dir;
    AnalysisState loaded;
    loaded.BlockMark = kBlockMark;
    loaded.DataDir = dir.path().string();
    loaded.DataFile = "x.txt";
    dir.write("x.txt", c.file);
    // Seed 11 fixes the sequence. The one source is shared by both fits, so the refined fit draws
    // where the first fit stopped.
    Mt24RandomSource random(11);
    // If the read fell back to another source, the rest would test other data, so the case stops
    // here.
    ASSERT_EQ(MyRead(loaded, random).source, DataSource::File);
    // Runs once on the loaded state. Each fit works on a copy, so both refine settings start from
    // the same data.
    Dispersions(loaded);

    for (const bool refine : {false, true}) {
        SCOPED_TRACE(refine ? "with refinement" : "without refinement");
        AnalysisState s = loaded;
        const auto start = std::chrono::steady_clock::now();
        const FitOutcome outcome = MyBrain(s, random, {.refine = refine});
        // The time is printed, not asserted; a fit that never ends is caught by the alarm.
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::printf("[   time   ] %s, %s: fit %.3f s\n", c.name, refine ? "refined" : "search only", took.count());

        // Built before the status check so that a wrong status prints its reason.
        const std::string refusal = refusalText(outcome);
        ASSERT_EQ(outcome.status, c.status) << refusal;
        // A fitted outcome is judged by MyFormula's result text and a refused one by its refusal
        // text.
        const std::string text = outcome.status == FitStatus::Fitted ? MyFormula(s) : refusal;
        EXPECT_FALSE(showsNanOrInf(text)) << text;
        if (outcome.status == FitStatus::Fitted) {
            EXPECT_LT(s.FitDeviation, 8888888888.0) << "no restart was scored, yet the fit stands";
            // Further frequencies on the same data end too, and never fit worse than the single one.
            for (const int count : {0, 3}) {
                // From the bound checked next: count 0 allows up to kMaxFrequencies frequencies,
                // and count 3 allows at most three.
                const MultiFrequencyFit several = fitFrequencies(s, {.count = count});
                ASSERT_GE(several.count(), 1);
                ASSERT_LE(several.count(), count == 0 ? kMaxFrequencies : count);
                // The deviation is compared only when more than one frequency was fitted.
                if (several.count() > 1) {
                    EXPECT_LE(several.deviation, s.FitDeviation);
                }
                for (int p = 1; p <= s.ProcessCount; ++p) {
                    // Processes and observations are numbered from 1; only each process's first
                    // observation time is evaluated.
                    EXPECT_TRUE(std::isfinite(modelValue(several, p, s.ObsTime(p, 1)))) << count << " frequencies, process " << p;
                }
            }
        }

        StrictCanvas canvas;
        // Layout runs on the fitted copy before any drawing. A refused fit gets frame, grid and
        // diagram, but no MyGraph curves.
        layOut(s);
        MyFrame(s, canvas);
        MyGrid(s, canvas);
        MyDiagram(s, canvas);
        if (outcome.status == FitStatus::Fitted) MyGraph(s, canvas);
        EXPECT_GT(canvas.drawn, 0);
    }
}

// Each case name becomes the test's suffix, so names must be plain identifiers.
INSTANTIATE_TEST_SUITE_P(Pipeline, ExtremeData, ::testing::ValuesIn(kExtremeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Fit values that are not finite, whatever produced them, never reach the text as numbers.
TEST(ResultText, NonFiniteFitSaysItCouldNotBeComputed) {
    const double nan = std::nan("");
    // HUGE_VAL is positive infinity on IEEE doubles.
    const double inf = HUGE_VAL;
    struct Broken {
        const char* what;
        std::function<void(AnalysisState&)> breakIt;
    };
    // Each case breaks one field of an otherwise ordinary two-process state. Whichever field it
    // is, the text must be the same fixed refusal.
    const Broken cases[] = {
        {"frequency nan", [&](AnalysisState& s) { s.FitB = nan; }},
        {"frequency inf", [&](AnalysisState& s) { s.FitB = inf; }},
        {"level of process 2 -inf", [&](AnalysisState& s) { s.FitM(2) = -inf; }},
        {"amplitude nan", [&](AnalysisState& s) { s.FitA(1) = nan; }},
        {"phase inf", [&](AnalysisState& s) { s.FitC(2) = inf; }},
        {"deviation nan", [&](AnalysisState& s) { s.FitDeviation = nan; }},
    };
    for (const Broken& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh state per case, so exactly one value is non-finite.
        AnalysisState s;
        s.ProcessCount = 2;
        s.FitB = 0.5;
        s.FitDeviation = 0.25;
        c.breakIt(s);
        const std::string text = MyFormula(s);
        EXPECT_FALSE(showsNanOrInf(text)) << text;
        EXPECT_EQ(text, "Подбор не выполнен: параметры приближающих функций не удалось вычислить, "
                        "значения данных выходят за пределы вычислений.\r\n\r\n");
    }
}

TEST(ResultText, PeriodBeyondTheLargestNumberIsInfinite) {
    AnalysisState s;
    s.ProcessCount = 1;
    s.FitB = 1e-310;  // 6.283185307 / FitB overflows
    const std::string text = MyFormula(s);
    EXPECT_FALSE(showsNanOrInf(text)) << text;
    // The period is shown with the ∞ sign, which showsNanOrInf does not match.
    EXPECT_NE(text.find("Период общего колебания = ∞\r\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace velmora
