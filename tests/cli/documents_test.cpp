// What velmora-cli saves besides the text: the CSV of every point, SVG pictures and the phase plot.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>
#include <QXmlStreamReader>

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "data/temp_dir.h"

namespace {

using velmora::testing::CliRun;
using velmora::testing::quoted;
using velmora::testing::runCli;
using velmora::testing::TempDir;

// The example path is quoted once so that each test can append it to a command line; the directory
// comes from the VELMORA_EXAMPLES_DIR macro.
const std::string kThreeProcesses = quoted(std::string(VELMORA_EXAMPLES_DIR) + "/three_processes.txt");

// std::from_chars parses without regard to locale. When a field has no leading number, value keeps
// NaN, so any EXPECT_EQ against it fails.
double number(const std::string& text) {
    double value = NAN;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Three runs with the same seed are cross-checked. The CSV rows are compared with the points that
// read reports and with the parameters that fit --json reports, so all three commands must load
// the same data and reach the same fit.
TEST(CliFitCsv, EveryPointWithTheFittedValueOfThePrintedParameters) {
    const CliRun csv = runCli("fit --seed 7 --csv " + kThreeProcesses);
    const CliRun json = runCli("fit --seed 7 --json " + kThreeProcesses);
    const CliRun read = runCli("read --seed 7 " + kThreeProcesses);
    ASSERT_EQ(csv.status, 0) << csv.err;
    const auto fit = nlohmann::json::parse(json.out);
    const auto points = nlohmann::json::parse(read.out)["processes"];
    const double b = fit["B"];

    std::istringstream in(csv.out);
    std::string line;
    // The first line is the header. Each row after it is one point, with processes numbered from 1
    // in file order.
    std::getline(in, line);
    EXPECT_EQ(line, "process,time,observed,fitted,residual");
    for (std::size_t p = 0; p < points.size(); ++p) {
        const auto& process = fit["processes"][p];
        for (std::size_t k = 0; k < points[p]["times"].size(); ++k) {
            ASSERT_TRUE(std::getline(in, line));
            std::vector<std::string> f;
            std::istringstream fields(line);
            for (std::string field; std::getline(fields, field, ',');) f.push_back(field);
            ASSERT_EQ(f.size(), 5u) << line;
            EXPECT_EQ(f[0], std::to_string(p + 1));
            const double t = number(f[1]);
            // Times and observed values are compared exactly, so the CSV must print them with
            // enough digits to read back the same double.
            EXPECT_EQ(t, points[p]["times"][k].get<double>());
            EXPECT_EQ(number(f[2]), points[p]["values"][k].get<double>());
            // The fitted value is recomputed from the JSON as M + A·sin(B·t + C) with the shared
            // B, and must agree to a relative 1e-12.
            const double formula = process["M"].get<double>() + process["A"].get<double>() * std::sin(b * t + process["C"].get<double>());
            EXPECT_NEAR(number(f[3]), formula, 1e-12 * std::fabs(formula));
            // Observed minus fitted, as residuals are reckoned.
            EXPECT_NEAR(number(f[4]), number(f[2]) - number(f[3]), 1e-12 * std::fabs(formula));
        }
    }
    // No line may follow the last point of the last process.
    EXPECT_FALSE(std::getline(in, line)) << line;

    // --csv together with --json is a usage error. A constant file is refused with status 4 and
    // gets no CSV, not even the header.
    EXPECT_EQ(runCli("fit --csv --json " + kThreeProcesses).status, 1);
    const TempDir dir;
    const CliRun refused = runCli("fit --csv " + quoted(dir.write("flat.txt", "1 5\n2 5\n").string()));
    EXPECT_EQ(refused.status, 4);
    EXPECT_EQ(refused.out, "");
}

struct SvgSummary {
    bool wellFormed = false;
    QString viewBox;
    QString width;
    QString height;
    int polylines = 0;
    int circles = 0;
};

// The SVG is streamed with QXmlStreamReader. The size attributes come from the svg element, and
// polyline and circle start elements are counted at any depth. A file that cannot be opened yields
// the default summary, with wellFormed false.
SvgSummary svgAt(const std::filesystem::path& path) {
    QFile file(QString::fromStdString(path.string()));
    SvgSummary summary;
    if (!file.open(QIODevice::ReadOnly)) return summary;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == u"svg") {
            summary.viewBox = xml.attributes().value("viewBox").toString();
            summary.width = xml.attributes().value("width").toString();
            summary.height = xml.attributes().value("height").toString();
        }
        summary.polylines += xml.name() == u"polyline";
        summary.circles += xml.name() == u"circle";
    }
    // hasError is read only after the loop, so a parse error anywhere in the file marks it as
    // malformed.
    summary.wellFormed = !xml.hasError();
    return summary;
}

// Counts pixels exactly equal to opaque pure blue. pixel() includes alpha, so a blended or partly
// transparent blue is not counted.
int bluePixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == qRgb(0, 0, 255);
    return n;
}

TEST(CliPictures, SvgByTheExtensionForRenderAndPeriodogram) {
    const TempDir dir;
    // The upper-case extension requires the format to be chosen from the extension regardless of
    // its case.
    const auto plot = dir.path() / "plot.SVG";
    const CliRun render = runCli("render --seed 7 --fit " + kThreeProcesses + " -o " + quoted(plot.string()));
    ASSERT_EQ(render.status, 0) << render.err;
    const SvgSummary picture = svgAt(plot);
    EXPECT_TRUE(picture.wellFormed);
    // No --size is given, so this is the size render uses by default.
    EXPECT_EQ(picture.viewBox, "0 0 751 541");
    // One picture pixel is one CSS pixel.
    EXPECT_EQ(picture.width, "751px");
    EXPECT_EQ(picture.height, "541px");
    EXPECT_EQ(picture.polylines, 3);  // one fitted curve per process
    EXPECT_EQ(picture.circles, 16 + 1);  // every observation (6 + 5 + 5), the one under a label again in grey

    const auto periodogram = dir.path() / "periodogram.svg";
    const CliRun drawn = runCli("periodogram --seed 7 " + kThreeProcesses + " -o " + quoted(periodogram.string()));
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    EXPECT_TRUE(svgAt(periodogram).wellFormed);
    // Only a lower bound is checked, since the number of periodogram polylines is not fixed here.
    EXPECT_GE(svgAt(periodogram).polylines, 1);

    // Writing into a directory that does not exist must fail with status 1, and the message must
    // name the path and the system's reason.
    const CliRun unwritable = runCli("render --seed 7 -o " + quoted((dir.path() / "no/such/dir.svg").string()));
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.err.find("Cannot write " + (dir.path() / "no/such/dir.svg").string() + ": No such file"),
              std::string::npos)
        << unwritable.err;
}

TEST(CliPictures, PhaseFoldsAfterTheFitAndARefusedFitDrawsNoCurve) {
    const TempDir dir;
    const auto phase = dir.path() / "phase.png";
    const auto fit = dir.path() / "fit.png";
    ASSERT_EQ(runCli("render --seed 7 --phase " + kThreeProcesses + " -o " + quoted(phase.string())).status, 0);
    ASSERT_EQ(runCli("render --seed 7 --fit " + kThreeProcesses + " -o " + quoted(fit.string())).status, 0);
    const QImage folded(QString::fromStdString(phase.string()));
    const QImage plain(QString::fromStdString(fit.string()));
    // Both pictures come from the same file and seed. Equal sizes with different pixels show that
    // --phase changes the drawing, not the frame. More than 500 pure-blue pixels show that
    // something was drawn in that colour.
    ASSERT_EQ(folded.size(), plain.size());
    EXPECT_GT(bluePixels(folded), 500);
    EXPECT_NE(folded, plain);

    const auto flat = dir.write("flat.txt", "1 5\n2 5\n3 5\n");
    const auto refused = dir.path() / "refused.png";
    // A constant file cannot be fitted, so render --phase exits 4 and must leave no picture file
    // behind.
    const CliRun run = runCli("render --phase " + quoted(flat.string()) + " -o " + quoted(refused.string()));
    EXPECT_EQ(run.status, 4);
    EXPECT_FALSE(std::filesystem::exists(refused));
}

}  // namespace
