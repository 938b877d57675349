#pragma once

// Pictures from the command-line tool: a headless, quiet Qt application, a canvas chosen by the
// output's extension (.svg for SVG, anything else PNG), and saving in full or not at all that
// reports a failure.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QSize>

#include <memory>
#include <string>

#include "plot/canvas.h"

class QGuiApplication;

namespace velmora {
class ImageCanvas;
class SvgCanvas;
class WholeFileWriter;
}  // namespace velmora

namespace velmora::cli {

// The GUI application that fonts need, on the offscreen platform unless another is chosen, so a
// headless run needs no display. Qt's own messages (such as a missing XDG_RUNTIME_DIR under cron)
// are kept off standard error while it lives: the tool's standard error carries its messages alone.
class PictureApplication {
public:
    PictureApplication();
    ~PictureApplication();
    PictureApplication(const PictureApplication&) = delete;
    PictureApplication& operator=(const PictureApplication&) = delete;

private:
    std::unique_ptr<QGuiApplication> application_;
};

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
    // Writes the picture beside the path it was made for; commit() puts it in place. Each says on
    // standard error what failed. Without a commit the path stays as it was.
    [[nodiscard]] bool stage();
    [[nodiscard]] bool commit();
    // Both at once.
    [[nodiscard]] bool save();
    // After stage(): whether the output is a device or a pipe, so that only the commit writes it.
    [[nodiscard]] bool streams() const;

private:
    std::string path_;
    QSize size_;
    std::unique_ptr<ImageCanvas> image_;
    std::unique_ptr<SvgCanvas> svg_;
    std::unique_ptr<WholeFileWriter> writer_;
};

}  // namespace velmora::cli
