#pragma once

// The drawing surface the plot code draws on: client-area pixels, origin top-left, x right, y down.
// Coordinates are single precision, as the window's drawing operations take them.
//
// The public operations keep the current drawing point exactly as the plot code relies on it and
// refuse non-finite coordinates (the call then draws nothing and leaves the current point alone);
// a concrete canvas implements only the pixels.

#include <cmath>
#include <cstdint>
#include <string>

namespace velmora {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend constexpr bool operator==(Rgb, Rgb) = default;
};

inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kGrey{127, 127, 127};
inline constexpr Rgb kBlue{0, 0, 255};

struct PointF {
    float x = 0;
    float y = 0;
    friend constexpr bool operator==(PointF, PointF) = default;
};

class Canvas {
public:
    virtual ~Canvas() = default;

    // Clears all drawing and text; the background picture shows again; current point (0, 0).
    void clear() {
        doClear();
        current_ = {};
    }
    // Filled box between two corners; the current point ends at the second corner.
    void fillBox(PointF first, PointF second, Rgb colour) {
        if (!finite(first) || !finite(second)) return refusedNonFinite();
        doFillBox(first, second, colour);
        current_ = second;
    }
    // One-pixel box outline between two corners; the current point ends at the second corner.
    void box(PointF first, PointF second, Rgb colour) {
        if (!finite(first) || !finite(second)) return refusedNonFinite();
        doBox(first, second, colour);
        current_ = second;
    }
    // Line from the current point to `to`, which becomes the current point.
    void lineTo(PointF to, Rgb colour) {
        if (!finite(to)) return refusedNonFinite();
        doLine(current_, to, colour);
        current_ = to;
    }
    // A single pixel; it becomes the current point.
    void point(PointF at, Rgb colour) {
        if (!finite(at)) return refusedNonFinite();
        doPoint(at, colour);
        current_ = at;
    }
    // Circle outline; the current point ends at its centre.
    void circle(PointF centre, float radius, Rgb colour) {
        if (!finite(centre) || !std::isfinite(radius)) return refusedNonFinite();
        doCircle(centre, radius, colour);
        current_ = centre;
    }
    // Moves the current point without drawing.
    void moveTo(PointF to) {
        if (!finite(to)) return refusedNonFinite();
        current_ = to;
    }
    // Text in the canvas's font, black, without background; its top-left corner at the current point.
    void print(const std::string& text) { doPrint(current_, text); }

    [[nodiscard]] virtual float textWidth(const std::string& text) const = 0;
    [[nodiscard]] virtual float textHeight(const std::string& text) const = 0;

    [[nodiscard]] PointF currentPoint() const { return current_; }

protected:
    virtual void doClear() = 0;
    virtual void doFillBox(PointF first, PointF second, Rgb colour) = 0;
    virtual void doBox(PointF first, PointF second, Rgb colour) = 0;
    virtual void doLine(PointF from, PointF to, Rgb colour) = 0;
    virtual void doPoint(PointF at, Rgb colour) = 0;
    virtual void doCircle(PointF centre, float radius, Rgb colour) = 0;
    virtual void doPrint(PointF topLeft, const std::string& text) = 0;
    // Told about every call refused for a non-finite coordinate; a test canvas can object to it.
    virtual void refusedNonFinite() {}

private:
    static bool finite(PointF p) { return std::isfinite(p.x) && std::isfinite(p.y); }

    PointF current_{};
};

}  // namespace velmora
