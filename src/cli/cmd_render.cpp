#include <QGuiApplication>
#include <QImage>
#include <QString>

#include <cstdio>
#include <string>

#include "core/layout.h"
#include "cli/commands.h"
#include "cli/session.h"
#include "fit/search.h"
#include "platform/image_canvas.h"
#include "plot/curve.h"
#include "plot/diagram.h"
#include "plot/frame.h"
#include "plot/grid.h"

namespace velmora::cli {

namespace {

constexpr const char* kNoUsableData = "no usable data: no block of the file gives a point";
constexpr long long kMaxPixels = 100'000'000;

// Command1 and Drive1 as the window creates them.
constexpr int kCommandSize = 65;
constexpr int kDriveHeight = 21;
constexpr double kTwipsPerPixel = 15;

// Fonts need a GUI application, and a headless run needs no display.
void useOffscreenUnlessChosen() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The frame for the client size, as the window's layout computes it.
void layOut(AnalysisState& s, const RenderOptions& options) {
    LayoutInput in;
    in.clientWidth = options.width;
    in.clientHeight = options.height;
    in.outerWidthTwips = options.width * kTwipsPerPixel;
    in.outerHeightTwips = options.height * kTwipsPerPixel;
    in.twipsPerPixel = kTwipsPerPixel;
    in.commandWidth = kCommandSize;
    in.commandHeight = kCommandSize;
    in.driveHeight = kDriveHeight;
    MyInit(s, in);
}

// What the window shows once a load has been drawn: frame, observations, then the grid on top.
void drawAfterLoad(AnalysisState& s, Canvas& canvas) {
    MyFrame(s, canvas);
    MyDiagram(s, canvas);
    MyGrid(s, canvas);
}

// A press of the fit button after that: clear, fit, then frame, grid, observations and curves. A
// refused fit changes neither the state nor the picture.
bool drawAfterFit(AnalysisState& s, RandomSource& random, Canvas& canvas) {
    canvas.clear();
    const FitOutcome fit = MyBrain(s, random);
    if (fit.status == FitStatus::Refused) {
        drawAfterLoad(s, canvas);
        std::string which;
        for (const int p : fit.constantProcesses) which += (which.empty() ? " " : ", ") + std::to_string(p);
        if (which.empty()) {
            std::fprintf(stderr, "velmora-cli: the fit was refused: the data cannot be scored\n");
        } else {
            std::fprintf(stderr, "velmora-cli: the fit was refused: all values are equal in process%s%s\n",
                         fit.constantProcesses.size() > 1 ? "es" : "", which.c_str());
        }
        return false;
    }
    MyFrame(s, canvas);
    MyGrid(s, canvas);
    MyDiagram(s, canvas);
    MyGraph(s, canvas);
    return true;
}

void reportLoad(const CommonOptions& common, const ReadOutcome& outcome, int status) {
    if (status == kUnreadable) {
        std::fprintf(stderr, "velmora-cli: %s: %s\n", common.file.c_str(), outcome.reason.c_str());
    } else if (status == kNoData) {
        std::fprintf(stderr, "velmora-cli: %s: %s\n", common.file.c_str(), kNoUsableData);
    }
}

}  // namespace

int runRender(const CommonOptions& common, const RenderOptions& options) {
    if (static_cast<long long>(options.width) * options.height > kMaxPixels) {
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

    layOut(s, options);
    ImageCanvas canvas(QSize(options.width, options.height));
    if (canvas.image().isNull()) {
        std::fprintf(stderr, "velmora-cli: not enough memory for a picture of %dx%d\n", options.width,
                     options.height);
        return kUsage;
    }
    drawAfterLoad(s, canvas);
    if (options.fit && !drawAfterFit(s, *random, canvas) && status == kDone) status = kFitRefused;

    if (!canvas.image().save(QString::fromStdString(options.output), "PNG")) {
        std::fprintf(stderr, "velmora-cli: cannot write %s\n", options.output.c_str());
        return kUsage;
    }
    return status;
}

}  // namespace velmora::cli
