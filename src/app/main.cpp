/*
 * Starts the Qt window program. Arguments are checked twice: --help, -h and --version are answered
 * on standard output before any display is needed, and the rest only after QApplication has
 * removed its own options. A stray option or a second file exits with status 1, and a missing
 * display exits with status 2. The language object is made before the form and so outlives it. The
 * form is shown before an optional file is opened, and a file that fails to open leaves the window
 * running behind a warning.
 */
#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QMessageBox>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/form1.h"
#include "app/window_language.h"

namespace {

constexpr const char* kUsage =
    "Usage: velmora [FILE]\n"
    "       velmora --help | --version\n"
    "\n"
    "Fits F = M + A*sin(B*t + C) to observations of one or more processes, in a window.\n"
    "FILE, a *.txt observation file or a *.csv / *.tsv table, is loaded as a double-click in\n"
    "the file list loads it; without it a random demonstration set is shown. VELMORA_LANG=en\n"
    "shows the window, its results and its messages in English. See velmora(1) and\n"
    "velmora-cli(1).\n";

bool displayAvailable() {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    // A variable counts only when it is set and non-empty. QT_QPA_PLATFORM counts too, so a run
    // with QT_QPA_PLATFORM=offscreen passes without an X or Wayland server.
    return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

// In the build tree `make run` is the way in; an installed program is run as it was called.
std::string virtualDisplayCommand(const char* calledAs) {
    std::error_code error;
    // The error_code overload does not throw. When either path cannot be examined it returns
    // false, and the command for an installed program is suggested.
    if (std::filesystem::equivalent("/proc/self/exe", VELMORA_BUILD_TREE_PROGRAM, error)) return "xvfb-run -a make run";
    return std::string("xvfb-run -a ") + (calledAs != nullptr && *calledAs != '\0' ? calledAs : "velmora");
}

// --help and --version answer without a display; 0 when neither was asked for.
bool answeredAlone(int argc, char** argv) {
    // Arguments are read in order and the first match answers: with "--version --help" only the
    // version is printed.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("velmora %s\n", VELMORA_VERSION);
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (answeredAlone(argc, argv)) {
        // Cleared so that a non-zero errno afterwards comes from the flush; otherwise the message
        // falls back to a generic write error.
        errno = 0;
        // Output stays in stdio's buffer until the flush, so a closed or full standard output
        // shows up only here or in the stream's error flag.
        if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
        std::fprintf(stderr, "velmora: Cannot write standard output: %s.\n",
                     errno != 0 ? std::strerror(errno) : "write error");
        return 1;
    }
    if (!displayAvailable()) {
        std::fprintf(stderr,
                     "velmora: no display to open the window on; run it on a desktop, or under a "
                     "virtual display: %s\n",
                     virtualDisplayCommand(argv[0]).c_str());
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/velmora-256.png")));
    // Qt has taken its own options (-platform, -style...) out of the arguments by now.
    const QStringList arguments = QApplication::arguments().mid(1);
    for (const QString& argument : arguments) {
        if (argument.startsWith(QLatin1Char('-'))) {
            std::fprintf(stderr, "velmora: unknown option %s\n%s", argument.toLocal8Bit().constData(), kUsage);
            return 1;
        }
    }
    if (arguments.size() > 1) {
        std::fprintf(stderr, "velmora: one file at a time\n%s", kUsage);
        return 1;
    }

    const velmora::WindowLanguage language;
    velmora::Form1 form;
    form.show();
    if (!arguments.isEmpty()) {
        // The name as the file system spells it: argv's own bytes, which need not be valid text.
        const std::filesystem::path file(argv[argc - 1]);
        if (!form.openFile(file)) {
            QMessageBox::warning(&form, QStringLiteral("Velmora"),
                                 QApplication::translate("velmora::Form1", "Не удалось открыть файл %1: нужен существующий файл *.txt, *.csv или *.tsv.")
                                     .arg(QFile::decodeName(argv[argc - 1])));
        }
    }
    return QApplication::exec();
}
