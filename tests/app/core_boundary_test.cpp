#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The core (state, reader, statistics, fit, scales and drawing, text) must build and run without
// the window toolkit: no file of it may include a Qt header.
TEST(CoreBoundary, NoCoreFileIncludesQt) {
    const fs::path src = fs::path(VELMORA_SOURCE_DIR) / "src";
    std::vector<fs::path> files;
    for (const char* folder : {"data", "fit", "plot", "report"}) {
        for (const auto& entry : fs::directory_iterator(src / folder)) files.push_back(entry.path());
    }
    for (const char* file : {"app/analysis_state.h", "app/fixed_array.h", "app/layout.h", "app/layout.cpp",
                             "app/turns.h", "platform/random_source.h", "platform/random_source.cpp"}) {
        files.push_back(src / file);
    }
    ASSERT_GT(files.size(), 20u);
    for (const fs::path& file : files) {
        std::ifstream in(file);
        ASSERT_TRUE(in) << file;
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            const bool qtInclude = line.rfind("#include <Q", 0) == 0 || line.rfind("#include \"Q", 0) == 0 ||
                                   line.find("<QtCore") != std::string::npos;
            EXPECT_FALSE(qtInclude) << file.string() << ":" << number << ": " << line;
        }
    }
}

}  // namespace
