#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "app/form1.h"
#include "app/window_language.h"

namespace {
bool displayAvailable() {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}
}  // namespace

int main(int argc, char** argv) {
    if (!displayAvailable()) {
        std::fprintf(stderr,
                     "velmora: no display to open the window on; run it on a desktop, or under a "
                     "virtual display: xvfb-run -a make run\n");
        return 2;
    }
    QApplication app(argc, argv);
    const velmora::WindowLanguage language;
    velmora::Form1 form;
    form.show();
    return QApplication::exec();
}
