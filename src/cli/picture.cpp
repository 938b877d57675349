/*
 * PictureApplication starts a quiet Qt application, offscreen unless QT_QPA_PLATFORM is set, and
 * Picture draws on an SVG or image canvas chosen by the path's suffix. stage() encodes the canvas
 * as SVG or PNG and hands the bytes to a WholeFileWriter, commit() puts them in place, and save()
 * does both. writer_ exists only from a successful stage until the commit, and each failure is
 * reported on standard error.
 */
#include "cli/picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cctype>
#include <string>

#include "cli/output.h"
#include "platform/image_canvas.h"
#include "platform/svg_canvas.h"
#include "platform/whole_file.h"

namespace velmora::cli {

namespace {

void dropQtMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

char applicationName[] = "velmora-cli";

}  // namespace

PictureApplication::PictureApplication() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(dropQtMessages);
    // Static because QGuiApplication keeps references to argc and argv for its whole life, so they
    // must outlive this constructor.
    static int argc = 1;
    static char* argv[] = {applicationName, nullptr};
    application_ = std::make_unique<QGuiApplication>(argc, argv);
}

PictureApplication::~PictureApplication() {
    // The application is destroyed before the handler is removed, so messages during its shutdown
    // are still dropped.
    application_.reset();
    qInstallMessageHandler(nullptr);
}

bool isSvgPath(const std::string& path) {
    constexpr std::string_view kSuffix = ".svg";
    if (path.size() < kSuffix.size()) return false;
    // Compares the last four characters, lowered, with .svg: photo.SVG matches, a.svgz does not.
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
    // An SVG canvas is always taken as usable; only a null image counts as a failed allocation.
    if (svg_ || !image_->image().isNull()) return true;
    complain("Not enough memory for a picture of " + std::to_string(size_.width()) + "x" +
             std::to_string(size_.height()) + " pixels.");
    return false;
}

Canvas& Picture::canvas() {
    if (svg_) return *svg_;
    return *image_;
}

bool Picture::stage() {
    QByteArray bytes;
    if (svg_) {
        bytes = svg_->svg();
    } else {
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::WriteOnly) || !image_->image().save(&buffer, "PNG")) {
            complain("Cannot encode the picture for " + path_ + " as PNG.");
            return false;
        }
    }
    writer_ = std::make_unique<WholeFileWriter>(QFile::decodeName(path_.c_str()));
    if (writer_->stage(bytes)) return true;
    complain("Cannot write " + path_ + ": " + writer_->error().toStdString() + ".");
    // Dropped on failure so that a later commit() and streams() both return false.
    writer_.reset();
    return false;
}

bool Picture::commit() {
    if (!writer_) return false;
    const bool committed = writer_->commit();
    if (!committed) complain("Cannot write " + path_ + ": " + writer_->error().toStdString() + ".");
    writer_.reset();
    return committed;
}

bool Picture::save() { return stage() && commit(); }

bool Picture::streams() const { return writer_ && writer_->streams(); }

}  // namespace velmora::cli
