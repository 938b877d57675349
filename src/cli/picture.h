#pragma once

// Pictures from the command-line tool: a headless Qt platform, a canvas chosen by the output's
// extension (.svg for SVG, anything else PNG), and saving that reports a failure.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QSize>

#include <memory>
#include <string>

#include "plot/canvas.h"

namespace velmora {
class ImageCanvas;
class SvgCanvas;
}  // namespace velmora

namespace velmora::cli {

// Fonts need a GUI application, and a headless run needs no display.
void useOffscreenUnlessChosen();

// Whether path names an SVG file (its extension is .svg, in any case).
bool isSvgPath(const std::string& path);

// The canvas a picture is drawn on, of the kind its output path asks for.
class Picture {
public:
    // The client area as the window draws it.
    Picture(const std::string& path, QSize size);
    Picture(const std::string& path, QSize size, QColor background, QImage backgroundPicture, QFont font);
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    // False when the pixels could not be allocated; says so on standard error.
    [[nodiscard]] bool usable() const;
    [[nodiscard]] Canvas& canvas();
    // Writes the picture to the path it was made for; says on standard error what failed.
    [[nodiscard]] bool save() const;

private:
    std::string path_;
    QSize size_;
    std::unique_ptr<ImageCanvas> image_;
    std::unique_ptr<SvgCanvas> svg_;
};

// Writes the image as PNG to path. Encoded in memory first: a file that takes the picture only in
// part (a full disk) is then reported instead of passing for written. Says on standard error what
// failed and returns false.
bool savePicture(const QImage& image, const std::string& path);

}  // namespace velmora::cli
