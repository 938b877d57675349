#include "cli/picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/image_canvas.h"
#include "platform/svg_canvas.h"

namespace velmora::cli {

namespace {

// The whole document in one go, so that a file that takes it only in part (a full disk) is
// reported instead of passing for written.
bool writeFile(const QByteArray& bytes, const std::string& path) {
    QFile file(QString::fromStdString(path));
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                         file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        std::fprintf(stderr, "velmora-cli: cannot write %s: %s\n", path.c_str(),
                     file.errorString().toLocal8Bit().constData());
        return false;
    }
    return true;
}

}  // namespace

void useOffscreenUnlessChosen() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

bool isSvgPath(const std::string& path) {
    constexpr std::string_view kSuffix = ".svg";
    if (path.size() < kSuffix.size()) return false;
    return std::equal(kSuffix.begin(), kSuffix.end(), path.end() - static_cast<std::ptrdiff_t>(kSuffix.size()),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

Picture::Picture(const std::string& path, QSize size) : path_(path), size_(size) {
    if (isSvgPath(path)) svg_ = std::make_unique<SvgCanvas>(size);
    else image_ = std::make_unique<ImageCanvas>(size);
}

Picture::Picture(const std::string& path, QSize size, QColor background, QImage backgroundPicture, QFont font)
    : path_(path), size_(size) {
    if (isSvgPath(path)) svg_ = std::make_unique<SvgCanvas>(size, background, backgroundPicture, font);
    else image_ = std::make_unique<ImageCanvas>(size, background, backgroundPicture, font);
}

Picture::~Picture() = default;

bool Picture::usable() const {
    if (svg_ || !image_->image().isNull()) return true;
    std::fprintf(stderr, "velmora-cli: not enough memory for a picture of %dx%d\n", size_.width(), size_.height());
    return false;
}

Canvas& Picture::canvas() {
    if (svg_) return *svg_;
    return *image_;
}

bool Picture::save() const {
    if (svg_) return writeFile(svg_->svg(), path_);
    return savePicture(image_->image(), path_);
}

bool savePicture(const QImage& image, const std::string& path) {
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        std::fprintf(stderr, "velmora-cli: cannot encode the picture as PNG\n");
        return false;
    }
    return writeFile(png, path);
}

}  // namespace velmora::cli
