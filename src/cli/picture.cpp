#include "cli/picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdio>

namespace velmora::cli {

void useOffscreenUnlessChosen() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

bool savePicture(const QImage& image, const std::string& path) {
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        std::fprintf(stderr, "velmora-cli: cannot encode the picture as PNG\n");
        return false;
    }
    QFile file(QString::fromStdString(path));
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                         file.write(png) == png.size() && file.flush();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        std::fprintf(stderr, "velmora-cli: cannot write %s: %s\n", path.c_str(),
                     file.errorString().toLocal8Bit().constData());
        return false;
    }
    return true;
}

}  // namespace velmora::cli
