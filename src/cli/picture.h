#pragma once

// Pictures from the command-line tool: a headless Qt platform, and saving that reports a failure.

#include <QImage>

#include <string>

namespace velmora::cli {

// Fonts need a GUI application, and a headless run needs no display.
void useOffscreenUnlessChosen();

// Writes the image as PNG to path. Encoded in memory first: a file that takes the picture only in
// part (a full disk) is then reported instead of passing for written. Says on standard error what
// failed and returns false.
bool savePicture(const QImage& image, const std::string& path);

}  // namespace velmora::cli
