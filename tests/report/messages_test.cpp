// The message catalogue and every text the core builds from it: each in one language, Russian by
// default and unchanged, English when asked for.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "plot/periodogram_plot.h"
#include "plot/recording_canvas.h"
#include "report/formula.h"
#include "report/load_text.h"
#include "report/messages.h"
#include "report/one_language.h"
#include "report/result_text.h"
#include "core/turns.h"

namespace velmora {
namespace {

using testing::foreignWords;
using testing::hasCyrillic;
using ::testing::HasSubstr;

// Collects each '{' with the two characters after it, so it expects three-character placeholders
// such as "{0}"; a placeholder used twice counts once. Example: "{0} of {1}, {0}" gives {"{0}",
// "{1}"}.
std::set<std::string> placeholdersOf(std::string_view pattern) {
    std::set<std::string> found;
    for (std::size_t at = pattern.find('{'); at != std::string_view::npos; at = pattern.find('{', at + 1))
        found.emplace(pattern.substr(at, 3));
    return found;
}

// For each entry: both patterns use the same placeholders, and once filled with three sample
// values the Russian text is Russian, the English one is English, and no brace is left over.
TEST(MessageCatalogue, EveryEntryHasBothLanguagesWithTheSameValues) {
    for (const CatalogueEntry& entry : messageCatalogue()) {
        SCOPED_TRACE(entry.english);
        EXPECT_EQ(placeholdersOf(entry.russian), placeholdersOf(entry.english));
        const std::string russian = message(entry.id, Language::Russian, {"12.5", "3", "0.25"});
        const std::string english = message(entry.id, Language::English, {"12.5", "3", "0.25"});
        EXPECT_TRUE(hasCyrillic(russian)) << russian;
        EXPECT_THAT(foreignWords(russian), ::testing::IsEmpty()) << russian;
        EXPECT_TRUE(testing::isEnglishText(english)) << english;
        EXPECT_EQ(russian.find('{'), std::string::npos) << russian;
    }
}

TEST(MessageCatalogue, TheLanguageCheckSeesAForeignWord) {
    // Traced: Velmora, sin and single letters such as F, M, B, t and the e of 1e-5 are shared; PNG
    // is all capitals; txt follows a dot; max-frequency follows a hyphen and is read as one word
    // through its inner hyphen. Only Warning and the remain.
    EXPECT_THAT(foreignWords("Внимание: Warning F=M+A*sin(B*t+C) Velmora PNG *.txt --max-frequency 1e-5 the"),
                ::testing::ElementsAre("Warning", "the"));
    EXPECT_TRUE(hasCyrillic("Frequency ё"));
    // ±, — and ∞ have lead bytes outside 0xD0 to 0xD3, so they do not count as Cyrillic; ё does.
    EXPECT_FALSE(hasCyrillic("Frequency ± — ∞ 0.5"));
}

// Only en, in either case, selects English; the empty name, other codes and even the full word
// english fall back to Russian.
TEST(MessageCatalogue, LanguageNamedOnlyEnIsEnglish) {
    EXPECT_EQ(languageNamed("en"), Language::English);
    EXPECT_EQ(languageNamed("EN"), Language::English);
    for (const char* other : {"", "ru", "english", "e", "de"}) EXPECT_EQ(languageNamed(other), Language::Russian) << other;
}

// The second process's point count is the parameter and the other fields stay fixed; the deviation
// 0.95 matches the poor-fit warning's value.
AnalysisState fittedState(int pointsOfTheSecond) {
    AnalysisState s;
    s.ProcessCount = 2;
    s.PointCount(1) = 20;
    s.PointCount(2) = pointsOfTheSecond;
    s.FitB = 0.5;
    s.FitM(1) = 5.25, s.FitA(1) = 3, s.FitC(1) = 1.5;
    s.FitM(2) = -0.4, s.FitA(2) = 0.75, s.FitC(2) = 0.25;
    s.FitDeviation = 0.95;
    return s;
}

// One warning per code, with numeric values first and whole numbers second; data-cut appears
// twice, once with all three counts set and once with only the points, and the expected texts
// below show the zero counts left out.
std::vector<FitWarning> everyWarning() {
    return {{"alias", {12.5, 0.5}, {}},           {"close-alternative", {3.25, 1.9, 0.97}, {}},
            {"period-exceeds-span", {10}, {}},    {"poor-fit", {0.95}, {}},
            {"few-points", {}, {2, 3}},          {"data-cut", {2, 5, 12}, {}},
            {"data-cut", {0, 7, 0}, {}},         {"beyond-band", {40.5, 0.155}, {}},
            {"not-significant", {0.34}, {}},     {"weak-process", {0.0312}, {2}}};
}

// Every text the core can give a front end, in one language.
std::vector<std::string> everyCoreText(Language language) {
    std::vector<std::string> texts = {descriptionText(language)};
    for (const LoadProblemKind kind : {LoadProblemKind::NoPoint, LoadProblemKind::NumberTooLarge}) {
        texts.push_back(reasonText({.kind = kind, .line = 7}, language));
    }
    // Casts every integer from 0 to ReadCause::System, so it covers each cause as long as the
    // enumerators run from 0 without gaps; EXDEV gives the system cause a real error number.
    for (int cause = 0; cause <= static_cast<int>(ReadCause::System); ++cause) {
        const LoadProblem problem{.kind = LoadProblemKind::CannotRead, .cause = static_cast<ReadCause>(cause), .systemError = EXDEV};
        ReadOutcome outcome;
        outcome.problem = problem;
        texts.push_back(loadText(outcome, language));
        texts.push_back(errorPatternRefusalText(problem, language));
    }
    FitOutcome refused;
    // First one constant process beside two too-wide ones, then two constant ones, so both counts
    // of constant processes are worded.
    refused.constantProcesses = {2};
    refused.tooWideProcesses = {1, 3};
    texts.push_back(refusalText(refused, language));
    refused.constantProcesses = {2, 4};
    texts.push_back(refusalText(refused, language));

    // 3, 4 and 30 points for the second process: its noise is known only at 30, 4 uses the
    // bootstrap wording, and the false-alarm probability is small only at 30.
    for (const int points : {3, 4, 30}) {
        FitAssessment assessment;
        assessment.sigma.B = 0.01;
        assessment.sigma.period = 0.2;
        assessment.sigma.noiseKnown[1] = true;
        assessment.sigma.M[1] = 0.1;
        assessment.sigma.noiseKnown[2] = points == 30;
        assessment.warnings = everyWarning();
        // Significant, and not: both verdicts' words.
        assessment.significance.fap = points == 30 ? 3.2e-5 : 0.34;
        // A NaN p-value is included so that the words for it are checked as well.
        assessment.significance.amplitudeP = {1e-7, std::numeric_limits<double>::quiet_NaN()};
        if (points == 4) assessment.significance.method = "bootstrap", assessment.significance.resamplings = 1000;
        texts.push_back(resultText(fittedState(points), assessment, language));
    }
    AnalysisState overflowed = fittedState(5);
    // An infinite frequency puts a non-finite number into the formula text, whose words are
    // checked too.
    overflowed.FitB = std::numeric_limits<double>::infinity();
    texts.push_back(MyFormula(overflowed, language));
    return texts;
}

// Every text must be in exactly one language: Russian ones have Cyrillic and no stray Latin word,
// English ones have Latin letters and no Cyrillic.
TEST(CoreTexts, EachLanguageShowsNoneOfTheOther) {
    for (const std::string& text : everyCoreText(Language::Russian)) {
        EXPECT_TRUE(hasCyrillic(text)) << text;
        EXPECT_THAT(foreignWords(text), ::testing::IsEmpty()) << text;
    }
    for (const std::string& text : everyCoreText(Language::English)) EXPECT_TRUE(testing::isEnglishText(text)) << text;
}

TEST(CoreTexts, TheEnglishResultTextKeepsTheLayoutAndTheNumbers) {
    const AnalysisState s = fittedState(30);
    FitAssessment assessment;
    assessment.warnings = everyWarning();
    const std::string russian = resultText(s, assessment);
    const std::string english = resultText(s, assessment, Language::English);
    // The first lines follow the Russian formula layout with English words, down to the spaces
    // before positive numbers and the CRLF ends.
    EXPECT_THAT(english, ::testing::StartsWith("Frequency of the common oscillation = 0.5\r\n"
                                               "Period of the common oscillation =  12.566370614\r\n"
                                               " 1)  5.25+ 3*sin(0.5*t+ 1.5)\r\n"
                                               " 2) -0.4+0.75*sin(0.5*t+0.25)\r\n"
                                               "Mean relative deviation = 0.95\r\n"
                                               "\r\n"
                                               "Standard errors:\r\n"));
    // The same lines, each with the same numbers in the same order.
    const auto numbersOf = [](const std::string& text) {
        // Keeps only the digits and dots of each line, split at \n; a last part without a newline
        // is dropped. Example: "Период = 12.5.\r\n" gives "12.5.", so sentence-ending dots must
        // match too, and both texts need the same number of lines.
        std::vector<std::string> lines;
        std::string line;
        for (const char c : text) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else if ((c >= '0' && c <= '9') || c == '.') {
                line += c;
            }
        }
        return lines;
    };
    EXPECT_EQ(numbersOf(english), numbersOf(russian));
}

// The Russian warnings as the program has always written them; English ones only when asked for.
TEST(CoreTexts, WarningsAreRussianByDefault) {
    // Each pair is the Russian and the English text of the warning at the same place in
    // everyWarning.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Внимание: частота 12.5 (период 0.5) даёт то же отклонение; показана наименьшая из таких частот.",
         "Warning: frequency 12.5 (period 0.5) gives the same deviation; the lowest of such frequencies is shown."},
        {"Внимание: частота 3.25 (период 1.9) даёт почти такое же отклонение 0.97; ответ не однозначен.",
         "Warning: frequency 3.25 (period 1.9) gives almost the same deviation 0.97; the answer is ambiguous."},
        {"Внимание: период длиннее промежутка наблюдений (10); он определён ненадёжно.",
         "Warning: the period is longer than the span of the observations (10); it is poorly determined."},
        {"Внимание: отклонение 0.95 — синусоида почти ничего не объясняет в данных.",
         "Warning: deviation 0.95 — the sinusoid explains almost nothing in the data."},
        {"Внимание: в процессе (процессах) 2, 3 не больше 3 точек; уровень шума по ним не оценить.",
         "Warning: process(es) 2, 3 have no more than 3 points; their noise level cannot be estimated."},
        {"Внимание: использованы не все данные файла (не больше 10 процессов по 100 точек, 3000 чисел): "
         "отброшено процессов: 2; отброшено точек: 5; не прочитано чисел: 12.",
         "Warning: not all the data of the file were used (at most 10 processes of 100 points, 3000 numbers): "
         "processes left out: 2; points left out: 5; numbers not read: 12."},
        {"Внимание: использованы не все данные файла (не больше 10 процессов по 100 точек, 3000 чисел): "
         "отброшено точек: 7.",
         "Warning: not all the data of the file were used (at most 10 processes of 100 points, 3000 numbers): "
         "points left out: 7."},
        {"Внимание: более глубокий минимум отклонения лежит за просмотренной полосой частот, при частоте 40.5 "
         "(период 0.155); чтобы его учесть, задайте --max-frequency.",
         "Warning: a deeper minimum of the deviation lies beyond the searched band of frequencies, at frequency "
         "40.5 (period 0.155); give --max-frequency to include it."},
        {"Внимание: вероятность ложной тревоги 0.34 — такой же глубокий минимум отклонения где-либо в просмотренной "
         "полосе частот с этой вероятностью даёт и чистый шум; частота не доказана.",
         "Warning: false-alarm probability 0.34 — pure noise gives a minimum of the deviation as deep somewhere in "
         "the searched band of frequencies with this probability; the frequency is not established."},
        {"Внимание: у процесса 2 амплитуда не значима (p = 0.031): его колебание с общей частотой не отличить от "
         "шума.",
         "Warning: the amplitude of process 2 is not significant (p = 0.031): its oscillation at the common "
         "frequency cannot be told from noise."},
    };
    const std::vector<FitWarning> warnings = everyWarning();
    ASSERT_EQ(warnings.size(), expected.size());
    for (std::size_t i = 0; i < warnings.size(); ++i) {
        EXPECT_EQ(warningText(warnings[i]), expected[i].first);
        EXPECT_EQ(warningText(warnings[i], Language::English), expected[i].second);
    }
    // For every known code, a text that still contains the code itself fails, which catches a code
    // with no wording of its own.
    for (const std::string& code : knownWarningCodes()) {
        EXPECT_THAT(warningText({code, {1, 2, 3}, {1}}), ::testing::Not(HasSubstr(code))) << "no words for " << code;
    }
}

TEST(CoreTexts, WithheldNoiseSaysWhy) {
    FitAssessment assessment;
    // FewPoints is tried with 3 points and FewDegreesOfFreedom with 4, each naming its own reason
    // on process 2's line.
    assessment.sigma.withheld[2] = SigmaWithheld::FewPoints;
    EXPECT_THAT(assessmentText(fittedState(3), assessment),
                HasSubstr(" 2) шум не оценить: в процессе не больше 3 точек\r\n"));
    assessment.sigma.withheld[2] = SigmaWithheld::FewDegreesOfFreedom;
    EXPECT_THAT(assessmentText(fittedState(4), assessment),
                HasSubstr(" 2) шум не оценить: слишком мало степеней свободы\r\n"));
    EXPECT_THAT(assessmentText(fittedState(4), assessment, Language::English),
                HasSubstr(" 2) noise cannot be estimated: too few degrees of freedom\r\n"));
}

// Errors resting on few degrees of freedom get Student's 95% interval beside "± sigma", and a note
// says what the brackets are; errors on many do not.
TEST(CoreTexts, FewDegreesOfFreedomAddIntervals) {
    const AnalysisState s = fittedState(30);
    FitAssessment a;
    FitUncertainty& u = a.sigma;
    // The period's error is kFullTurn / B² · σB, the error of B carried through the period; with B
    // 0.5 and σB 0.01 it prints as 0.25.
    u.B = 0.01, u.period = kFullTurn / (0.5 * 0.5) * 0.01;
    for (const int p : {1, 2}) {
        u.noiseKnown[p] = true;
        u.M[p] = 0.1, u.A[p] = 0.2, u.C[p] = 2.5, u.CCentre[p] = 0.05;
        u.centreTime[p] = 2451560.5, u.centrePhase[p] = 1.23456;
    }
    // Sets the degrees of freedom for the frequency and for all four errors of each process, then
    // builds the Russian text; a is captured by reference, so earlier changes to u apply.
    const auto withDegrees = [&](double b, double first, double second) {
        u.frequencyDegreesOfFreedom = b;
        u.freedomM[1] = u.freedomA[1] = u.freedomC[1] = u.freedomCCentre[1] = first;
        u.freedomM[2] = u.freedomA[2] = u.freedomC[2] = u.freedomCCentre[2] = second;
        return assessmentText(s, a);
    };
    const std::string many = withDegrees(60, 40, 30);
    // With 60, 40 and 30 degrees of freedom no bracket appears anywhere.
    EXPECT_THAT(many, ::testing::Not(HasSubstr("[")));
    EXPECT_THAT(many, HasSubstr(" 1) M ± 0.1; A ± 0.2; C ± 2.5\r\n"
                                "    фаза в середине данных, при t0 = 2451560.5: C + B*t0 = 1.235 ± 0.05\r\n"));
    // Where C is about as sure as the centre's phase, the centre's line would say nothing new.
    u.C[2] = 0.06;
    // With C close to the centre's 0.05, process 2's line is followed at once by the blank line.
    EXPECT_THAT(withDegrees(60, 40, 30), HasSubstr(" 2) M ± 0.1; A ± 0.2; C ± 0.06\r\n\r\n"));
    // Restores C so the later texts show the centre line again.
    u.C[2] = 2.5;

    // t(0.975, 8) = 2.306, t(0.975, 4) = 2.776.
    const std::string few = withDegrees(8, 4, 40);
    // Traced: 0.5 ± 2.306 × 0.01 gives [0.477, 0.523]; the period's interval is the full turn over
    // those ends, 6.283/0.523 ≈ 12.01 and 6.283/0.477 ≈ 13.17, not period ± t·σ.
    EXPECT_THAT(few, HasSubstr("Частота ± 0.01 [0.477, 0.523]\r\n"));
    EXPECT_THAT(few, HasSubstr("Период ± 0.25 [12.01, 13.17]\r\n"));
    // Process 1 with 4 degrees: M 5.25 ± 2.776 × 0.1 gives [4.97, 5.53], A 3 ± 0.555 gives [2.44,
    // 3.56], and the centre phase 1.235 ± 0.139 gives [1.10, 1.37]; C's half-width 2.776 × 2.5 ≈
    // 6.94 exceeds a full turn and is written as любая.
    EXPECT_THAT(few, HasSubstr(" 1) M ± 0.1 [4.97, 5.53]; A ± 0.2 [2.44, 3.56]; C ± 2.5 [любая]\r\n"
                               "    фаза в середине данных, при t0 = 2451560.5: C + B*t0 = 1.235 ± 0.05 [1.10, 1.37]\r\n"));
    // Process 2 has 40 degrees, so its line keeps no brackets even in this text.
    EXPECT_THAT(few, HasSubstr(" 2) M ± 0.1; A ± 0.2; C ± 2.5\r\n"));
    EXPECT_THAT(few, HasSubstr("В квадратных скобках — интервалы"));
    EXPECT_THAT(withDegrees(8, 4, 40), ::testing::Not(HasSubstr("In square brackets")));
    EXPECT_THAT(assessmentText(s, a, Language::English), HasSubstr("In square brackets: intervals"));

    // A frequency whose interval reaches 0 leaves the period open above.
    u.B = 0.3, u.period = kFullTurn / (0.5 * 0.5) * 0.3;
    // σB 0.3 × 2.306 ≈ 0.69 puts the frequency's lower end below 0, so the period's upper end is
    // ∞.
    EXPECT_THAT(assessmentText(s, a), HasSubstr("Период ± 7.5 [5, ∞]\r\n"));
}

// The axis word is looked up among the printed strings of a recording canvas, once per language.
TEST(CoreTexts, ThePeriodogramNamesItsAxisInTheLanguage) {
    Periodogram periodogram;
    periodogram.frequencies = {0.5, 1, 1.5};
    periodogram.deviations = {0.9, 0.2, 0.8};
    for (const auto& [language, word] : {std::pair{Language::Russian, "Отклонение"}, std::pair{Language::English, "Deviation"}}) {
        testing::RecordingCanvas canvas;
        drawPeriodogram(canvas, 640, 360, periodogram, {}, 1, language);
        EXPECT_THAT(canvas.printed(), ::testing::Contains(std::string(word)));
    }
}

}  // namespace
}  // namespace velmora
