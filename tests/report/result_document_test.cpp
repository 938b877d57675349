// The fit as documents: the CSV table of every point and the one-line JSON object.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "locale_scope.h"
#include "report/result_document.h"

namespace velmora {
namespace {

// Two processes with awkward numbers: times and values whose shortest text is long, tiny and huge
// magnitudes, a phase that makes the sine's argument large.
AnalysisState fittedState() {
    AnalysisState s;
    s.ProcessCount = 2;
    s.PointCount(1) = 4;
    s.PointCount(2) = 3;
    const double times[] = {0.1, 1.0 / 3, 2e-300, 12345.678901234567};
    const double values[] = {-1.7976931348623157e308, 5.5, 0.30000000000000004, -2.5e-17};
    for (int k = 1; k <= 4; ++k) s.ObsTime(1, k) = times[k - 1], s.ObsValue(1, k) = values[k - 1];
    for (int k = 1; k <= 3; ++k) s.ObsTime(2, k) = 7.25 * k, s.ObsValue(2, k) = std::sqrt(2.0) * k;
    s.FitB = 0.6291513254628314;
    s.FitM(1) = 5.7306023606263, s.FitA(1) = 3.6749679445962666, s.FitC(1) = 4.1815436511263755;
    s.FitM(2) = -0.4, s.FitA(2) = 1e-9, s.FitC(2) = 1234.5;
    return s;
}

double parsed(const std::string& field) {
    double value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    EXPECT_TRUE(error == std::errc{} && end == field.data() + field.size()) << "not a number: '" << field << "'";
    return value;
}

std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    return fields;
}

// Walks the CSV in the same process-then-point order as the state, so row k of process p must
// carry exactly that point's data; 'rows' counts every row that was checked.
TEST(ResultCsv, EveryPointReadsBackWithTheFittedValueOfTheFormula) {
    const AnalysisState s = fittedState();
    std::stringstream csv(resultCsvText(s));
    std::string line;
    ASSERT_TRUE(std::getline(csv, line));
    EXPECT_EQ(line, "process,time,observed,fitted,residual");

    int rows = 0;
    for (int p = 1; p <= s.ProcessCount; ++p) {
        // The indices start at 1, matching how AnalysisState is indexed elsewhere in these tests.
        for (int k = 1; k <= s.PointCount(p); ++k, ++rows) {
            ASSERT_TRUE(std::getline(csv, line));
            const std::vector<std::string> f = fieldsOf(line);
            ASSERT_EQ(f.size(), 5u) << line;
            EXPECT_EQ(f[0], std::to_string(p));
            const double t = parsed(f[1]);
            // Exact equality means the time must be written with enough digits to read back to the
            // same double, including 2e-300 and 12345.678901234567.
            EXPECT_EQ(t, s.ObsTime(p, k));
            EXPECT_EQ(parsed(f[2]), s.ObsValue(p, k));
            const double formula = s.FitM(p) + s.FitA(p) * std::sin(s.FitB * t + s.FitC(p));
            // Tolerance is relative, 1e-12 of the formula's magnitude, so the check scales from
            // FitA(2) = 1e-9 up to values near 1234.5.
            EXPECT_NEAR(parsed(f[3]), formula, 1e-12 * std::fabs(formula));
            // The residual of an observed value near the largest double overflows: left empty.
            const double residual = s.ObsValue(p, k) - formula;
            // For the first point of process 1, -1.7976931348623157e308 minus a positive formula
            // value is not finite, so that row's residual field must be empty rather than a
            // number.
            if (std::isfinite(residual)) EXPECT_NEAR(parsed(f[4]), residual, 1e-12 * std::fabs(residual));
            else EXPECT_EQ(f[4], "");
        }
    }
    // 4 points of process 1 plus 3 of process 2.
    EXPECT_EQ(rows, 7);
    // The text must end right after the last data row.
    EXPECT_FALSE(std::getline(csv, line)) << "extra row: " << line;
}

TEST(ResultCsv, SameTextUnderACommaLocale) {
    const std::string plain = resultCsvText(fittedState());
    for (const char* locale : {"de_DE.UTF-8", "ru_RU.UTF-8"}) {
        const testing::LocaleScope scope(locale);
        // A locale that the machine lacks is skipped rather than failed, so the test only compares
        // where the locale could be set.
        if (!scope.active()) continue;
        // Output under each locale must match the default-locale text byte for byte.
        EXPECT_EQ(resultCsvText(fittedState()), plain) << locale;
    }
}

TEST(ResultJson, OneLineThatReadsBackToTheSameDoubles) {
    AnalysisState s = fittedState();
    // With a count of 3, the fourth point (-2.5e-17) is dropped from process 1.
    s.PointCount(1) = 3;  // leave the overflowing value out of the measure
    // Replaces the huge first value, so the remaining points stay finite.
    s.ObsValue(1, 1) = 1;
    s.Dispersion(1) = s.Dispersion(2) = 1;
    s.FitDeviation = 0.10452895824664843;
    ReadOutcome load;
    load.caption = "Velmora - /data/bad\xff name.txt";
    load.source = DataSource::File;
    FitOutcome fit;
    fit.refined = true;
    fit.assessment.warnings.push_back({"poor-fit", {0.95}, {}});

    // The last argument is the text box content with a CR LF ending, which is checked below to
    // become LF.
    const std::string text = resultJsonText(s, load, fit, "text\r\n");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    // The whole document is one line: the only newline is the final one.
    EXPECT_EQ(text.find('\n'), text.size() - 1);
    const auto json = nlohmann::json::parse(text);
    EXPECT_EQ(json["source"], "file");
    EXPECT_EQ(json["B"].get<double>(), s.FitB);
    // The period must equal exactly the constant divided by FitB, computed the same way here.
    EXPECT_EQ(json["period"].get<double>(), 6.283185307 / s.FitB);
    EXPECT_EQ(json["processes"][1]["C"].get<double>(), 1234.5);
    EXPECT_EQ(json["processes"][0]["points"], 3);
    // The test expects no standard error for B in this state, written as JSON null rather than
    // omitted or zero.
    EXPECT_TRUE(json["sigma"]["B"].is_null());
    EXPECT_EQ(json["warnings"][0]["code"], "poor-fit");
    EXPECT_EQ(json["warnings"][0]["message"], "Внимание: отклонение 0.95 — синусоида почти ничего не объясняет в данных.");
    const auto english = nlohmann::json::parse(resultJsonText(s, load, fit, "text\r\n", Language::English));
    EXPECT_EQ(english["warnings"][0]["message"], "Warning: deviation 0.95 — the sinusoid explains almost nothing in the data.");
    EXPECT_EQ(json["text"], "text\n");  // the text box's CR LF become LF in every document
    EXPECT_NE(json["caption"].get<std::string>().find("\xEF\xBF\xBD"), std::string::npos);

    // Reusing the same state, a refused fit must null the fitted figures and list no processes.
    fit.status = FitStatus::Refused;
    const auto refused = nlohmann::json::parse(resultJsonText(s, load, fit, "refused"));
    EXPECT_TRUE(refused["B"].is_null());
    EXPECT_TRUE(refused["deviation"].is_null());
    EXPECT_TRUE(refused["processes"].empty());
}

}  // namespace
}  // namespace velmora
