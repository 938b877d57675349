#pragma once

// A canvas that draws nothing and logs every call, for exact checks of geometry and drawing order.
// Text measures as a fixed box so label geometry can be checked to the pixel.

#include <string>
#include <utility>
#include <vector>

#include "plot/canvas.h"

namespace velmora::testing {

enum class Op { Clear, FillBox, Box, Line, Point, Circle, Print };

struct Call {
    Op op;
    PointF a{};      // first corner, line start, point, circle centre, text top-left
    PointF b{};      // second corner, line end
    Rgb colour{};
    float radius = 0;
    std::string text;
};

class RecordingCanvas final : public Canvas {
public:
    float width = 30;
    float height = 13;
    std::vector<Call> calls;

    [[nodiscard]] float textWidth(const std::string&) const override { return width; }
    [[nodiscard]] float textHeight(const std::string&) const override { return height; }

    [[nodiscard]] std::vector<Call> only(Op op) const {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.op == op) out.push_back(c);
        return out;
    }
    [[nodiscard]] std::vector<std::string> printed() const {
        std::vector<std::string> out;
        for (const Call& c : only(Op::Print)) out.push_back(c.text);
        return out;
    }

protected:
    void doClear() override { record(Op::Clear, {}, {}, kBlack); }
    void doFillBox(PointF first, PointF second, Rgb colour) override { record(Op::FillBox, first, second, colour); }
    void doBox(PointF first, PointF second, Rgb colour) override { record(Op::Box, first, second, colour); }
    void doLine(PointF from, PointF to, Rgb colour) override { record(Op::Line, from, to, colour); }
    void doPoint(PointF at, Rgb colour) override { record(Op::Point, at, {}, colour); }
    void doCircle(PointF centre, float radius, Rgb colour) override {
        record(Op::Circle, centre, {}, colour, radius);
    }
    void doPrint(PointF topLeft, const std::string& text) override {
        record(Op::Print, topLeft, {}, kBlack, 0, text);
    }

private:
    void record(Op op, PointF a, PointF b, Rgb colour, float radius = 0, std::string text = {}) {
        calls.push_back(Call{op, a, b, colour, radius, std::move(text)});
    }
};

}  // namespace velmora::testing
