#include <string>

#include "core/layout.h"
#include "cli/commands.h"
#include "cli/output.h"
#include "cli/picture.h"
#include "cli/session.h"
#include "report/load_text.h"
#include "fit/multi_frequency.h"
#include "fit/search.h"
#include "plot/curve.h"
#include "plot/diagram.h"
#include "plot/frame.h"
#include "plot/grid.h"
#include "plot/phase_plot.h"

namespace velmora::cli {

namespace {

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
    redrawGridLabels(s, canvas);  // as the window: observations show through the label boxes
}

// A press of the fit button after that: clear, fit, then frame, grid, observations and curves (or
// the observations folded on the fitted period); with frequencies, the curves of the whole model of
// that many, as the window shows them after its frequencies were added. False when the fit is refused.
bool drawAfterFit(AnalysisState& s, RandomSource& random, Canvas& canvas, bool phase, int frequencies,
                  const std::string& file) {
    canvas.clear();
    const FitOutcome fit = MyBrain(s, random);
    if (fit.status == FitStatus::Refused) {
        complainAbout(file, refusedMessage("fit", s, fit));
        return false;
    }
    if (phase) {
        MyPhasePlot(s, canvas);
        return true;
    }
    MyFrame(s, canvas);
    MyGrid(s, canvas);
    MyDiagram(s, canvas);
    if (frequencies > 0) {
        const MultiFrequencyFit model = fitFrequencies(s, {.count = frequencies});
        MyGraph(s, canvas, [&model](int p, double t) { return modelValue(model, p, t); });
    } else {
        MyGraph(s, canvas);
    }
    // As the window does: no marker or curve may cover a label's digits.
    redrawGridLabels(s, canvas);
    return true;
}

}  // namespace

// A file that cannot be used, or a fit that is refused, writes no picture: the one at the output's
// path, if any, stays as it was, and standard error says why.
int runRender(const CommonOptions& common, const RenderOptions& options) {
    const QSize client = correctedToMinimum(QSize(options.width, options.height));
    const PictureApplication application;

    const auto random = makeRandom(common);
    AnalysisState s;
    const ReadOutcome outcome = loadSession(s, *random, common.file, common.load);
    if (const int status = exitStatusOf(outcome); status != kDone) {
        complainAbout(common.file, reasonText(outcome.problem, Language::English));
        return status;
    }

    layOut(s, client);
    Picture picture(options.output, client);
    if (!picture.usable()) return kOutputFailed;
    Canvas& canvas = picture.canvas();
    drawAfterLoad(s, canvas);
    if ((options.fit || options.phase) &&
        !drawAfterFit(s, *random, canvas, options.phase, options.frequencies, common.file.empty() ? "the demonstration set" : common.file)) {
        return kFitRefused;
    }
    return picture.save() ? kDone : kOutputFailed;
}

}  // namespace velmora::cli
