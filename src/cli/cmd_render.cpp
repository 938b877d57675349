#include <QGuiApplication>
#include <QString>

#include <cstdio>
#include <string>

#include "core/layout.h"
#include "cli/commands.h"
#include "cli/picture.h"
#include "cli/session.h"
#include "report/load_text.h"
#include "fit/search.h"
#include "plot/curve.h"
#include "plot/diagram.h"
#include "plot/frame.h"
#include "plot/grid.h"
#include "plot/phase_plot.h"

namespace velmora::cli {

namespace {

constexpr const char* kNoUsableData = "no usable data: no block of the file gives a point";
constexpr long long kMaxPixels = 100'000'000;

// Command1 and Drive1 as the window creates them.
constexpr int kCommandSize = 65;
constexpr int kDriveHeight = 21;
constexpr double kTwipsPerPixel = 15;

LayoutInput layoutInputFor(QSize client) {
    LayoutInput in;
    in.clientWidth = client.width();
    in.clientHeight = client.height();
    in.outerWidthTwips = client.width() * kTwipsPerPixel;
    in.outerHeightTwips = client.height() * kTwipsPerPixel;
    in.twipsPerPixel = kTwipsPerPixel;
    in.commandWidth = kCommandSize;
    in.commandHeight = kCommandSize;
    in.driveHeight = kDriveHeight;
    return in;
}

// The picture has no window decoration around it, so its outer size is its client size; below the
// window's minimum it grows the way the window does.
QSize correctedToMinimum(QSize client) {
    AnalysisState scratch;
    const WindowLayout layout = MyInit(scratch, layoutInputFor(client));
    if (layout.outerWidth) client.setWidth(layout.outerWidth->pixels);
    if (layout.outerHeight) client.setHeight(layout.outerHeight->pixels);
    return client;
}

// The frame for the client size, as the window's layout computes it.
void layOut(AnalysisState& s, QSize client) { MyInit(s, layoutInputFor(client)); }

// What the window shows once a load has been drawn: frame, observations, then the grid on top.
void drawAfterLoad(AnalysisState& s, Canvas& canvas) {
    MyFrame(s, canvas);
    MyDiagram(s, canvas);
    MyGrid(s, canvas);
}

// A press of the fit button after that: clear, fit, then frame, grid, observations and curves (or
// the observations folded on the fitted period). A refused fit changes neither the state nor the
// picture.
bool drawAfterFit(AnalysisState& s, RandomSource& random, Canvas& canvas, bool phase) {
    canvas.clear();
    const FitOutcome fit = MyBrain(s, random);
    if (fit.status == FitStatus::Refused) {
        drawAfterLoad(s, canvas);
        std::fprintf(stderr, "velmora-cli: the fit was refused: %s\n", refusalReason(s, fit).c_str());
        return false;
    }
    if (phase) {
        MyPhasePlot(s, canvas);
        return true;
    }
    MyFrame(s, canvas);
    MyGrid(s, canvas);
    MyDiagram(s, canvas);
    MyGraph(s, canvas);
    // As the window does: no marker or curve may cover a label's digits.
    redrawGridLabels(s, canvas);
    return true;
}

void reportLoad(const CommonOptions& common, const ReadOutcome& outcome, int status) {
    if (status == kUnreadable) {
        std::fprintf(stderr, "velmora-cli: %s: %s\n", common.file.c_str(),
                     reasonText(outcome.problem, Language::English).c_str());
    } else if (status == kNoData) {
        std::fprintf(stderr, "velmora-cli: %s: %s\n", common.file.c_str(), kNoUsableData);
    }
}

}  // namespace

int runRender(const CommonOptions& common, const RenderOptions& options) {
    const QSize client = correctedToMinimum(QSize(options.width, options.height));
    if (static_cast<long long>(client.width()) * client.height() > kMaxPixels) {
        std::fprintf(stderr, "velmora-cli: --size is too large (at most %lld pixels)\n", kMaxPixels);
        return kUsage;
    }

    useOffscreenUnlessChosen();
    int argc = 1;
    char name[] = "velmora-cli";
    char* argv[] = {name, nullptr};
    const QGuiApplication application(argc, argv);

    const auto random = makeRandom(common);
    AnalysisState s;
    // An unusable file is drawn as the window draws it (the error pattern); the status says why.
    const ReadOutcome outcome = loadSession(s, *random, common.file);
    int status = exitStatusOf(outcome);
    reportLoad(common, outcome, status);

    layOut(s, client);
    Picture picture(options.output, client);
    if (!picture.usable()) return kUsage;
    Canvas& canvas = picture.canvas();
    drawAfterLoad(s, canvas);
    // The window's fit button refuses the error pattern and leaves the picture as it is.
    const bool fittable = outcome.source != DataSource::Error;
    const bool fit = options.fit || options.phase;
    if (fit && fittable && !drawAfterFit(s, *random, canvas, options.phase) && status == kDone) status = kFitRefused;

    if (!picture.save()) return kOutputFailed;
    return status;
}

}  // namespace velmora::cli
