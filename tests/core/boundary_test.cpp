#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool startsWith(const std::string& line, const char* prefix) { return line.rfind(prefix, 0) == 0; }

// The core (state, reader, statistics, fit, scales and drawing, text) builds and runs without the
// window toolkit, and its dependencies point downwards only: no Qt header, and nothing from the
// window, the Qt canvas or the command-line tool.
TEST(CoreBoundary, CoreFilesIncludeNeitherQtNorTheFrontEnds) {
    const fs::path src = fs::path(VELMORA_SOURCE_DIR) / "src";
    std::vector<fs::path> files;
    for (const char* folder : {"core", "data", "fit", "plot", "report"}) {
        for (const auto& entry : fs::directory_iterator(src / folder)) files.push_back(entry.path());
    }
    ASSERT_GT(files.size(), 30u);
    for (const fs::path& file : files) {
        std::ifstream in(file);
        ASSERT_TRUE(in) << file;
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            const bool qtInclude = startsWith(line, "#include <Q") || startsWith(line, "#include \"Q") ||
                                   line.find("<QtCore") != std::string::npos;
            const bool upwardInclude = startsWith(line, "#include \"app/") ||
                                       startsWith(line, "#include \"platform/") ||
                                       startsWith(line, "#include \"cli/");
            EXPECT_FALSE(qtInclude) << file.string() << ":" << number << ": " << line;
            EXPECT_FALSE(upwardInclude) << file.string() << ":" << number << ": " << line;
        }
    }
}

}  // namespace
