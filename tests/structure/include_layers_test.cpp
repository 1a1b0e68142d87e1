// The include lines under src/ follow the layer order of ARCHITECTURE.md: a file includes only
// headers of its own folder, of a folder in its own layer, or of a lower layer. quartets/ and
// usertrees/ share a layer but do not include each other.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Rank of each folder of src/, lowest first; main.cpp stands above all of them.
const std::map<std::string, int> layerrank = {
    {"util", 0},     {"data", 1},     {"model", 2},  {"likelihood", 3}, {"quartets", 4},
    {"usertrees", 4}, {"puzzling", 5}, {"report", 6}, {"run", 7},        {"cluster", 8}, {"", 9},
};

// The folder of a path relative to src/ ("" for a file directly in src/).
std::string folderof(const std::string& path) {
    const std::size_t slash = path.find('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

// The header named by a line #include "header" or #include <header> (blanks allowed around '#'),
// if the line is one; a header of src/ written in angle brackets is checked like any other.
std::optional<std::string> includedheader(const std::string& line) {
    std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') return std::nullopt;
    at = line.find_first_not_of(" \t", at + 1);
    const std::string keyword = "include";
    if (at == std::string::npos || line.compare(at, keyword.size(), keyword) != 0) return std::nullopt;
    at = line.find_first_not_of(" \t", at + keyword.size());
    if (at == std::string::npos || (line[at] != '"' && line[at] != '<')) return std::nullopt;
    const std::size_t end = line.find(line[at] == '"' ? '"' : '>', at + 1);
    if (end == std::string::npos) return std::nullopt;
    return line.substr(at + 1, end - at - 1);
}

// One line "file:line includes "header"" for every include of text (the contents of file, a path
// relative to src/) that points to a higher layer or to the other folder of the same layer, and
// for a file in a folder that has no place in the order.
std::vector<std::string> upwardincludes(const std::string& file, const std::string& text) {
    std::vector<std::string> found;
    const auto own = layerrank.find(folderof(file));
    if (own == layerrank.end()) {
        found.push_back(file + ": folder " + folderof(file) + " has no place in the layer order");
        return found;
    }
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); number++) {
        const std::optional<std::string> included = includedheader(line);
        if (!included) continue;
        const std::string& header = *included;
        const std::string folder = folderof(header);
        const auto target = layerrank.find(folder);
        if (folder.empty() || target == layerrank.end()) continue;  // not a header of src/
        const bool higher = target->second > own->second;
        const bool sibling = target->second == own->second && folder != own->first;
        if (higher || sibling)
            found.push_back(file + ":" + std::to_string(number) + " includes \"" + header + "\"");
    }
    return found;
}

struct includecase {
    const char* name;
    const char* file;
    const char* text;
    std::vector<std::string> expected;
};

class UpwardIncludes : public testing::TestWithParam<includecase> {};

TEST_P(UpwardIncludes, AreNamedWithFileLineAndHeader) {
    const includecase& c = GetParam();
    EXPECT_EQ(upwardincludes(c.file, c.text), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpwardIncludes,
    testing::Values(
        includecase{"LowerAndOwnLayer", "likelihood/tree.cpp",
                    "#include \"likelihood/tree.h\"\n#include <cmath>\n#include \"model/options.h\"\n"
                    "#include \"util/arrays.h\"\n",
                    {}},
        includecase{"HigherLayer", "data/coding.cpp",
                    "#include \"data/coding.h\"\n\n  #  include \"run/settings.h\"\n#include <run/x.h>\n",
                    {"data/coding.cpp:3 includes \"run/settings.h\"", "data/coding.cpp:4 includes \"run/x.h\""}},
        includecase{"SiblingOfTheSameLayer", "quartets/evaluation.cpp",
                    "#include \"usertrees/newick.h\"\n#include \"likelihood/tree.h\"\n",
                    {"quartets/evaluation.cpp:1 includes \"usertrees/newick.h\""}},
        includecase{"DriverMayIncludeEverything", "main.cpp",
                    "#include \"run/menu.h\"\n#include \"util/errors.h\"\n", {}},
        includecase{"OnlyTheDriverStandsAboveRun", "util/timing.cpp",
                    "#include \"util/timing.h\"\n#include \"report/report_head.h\"\n",
                    {"util/timing.cpp:2 includes \"report/report_head.h\""}},
        includecase{"FolderOutsideTheOrder", "extra/thing.cpp", "#include \"util/arrays.h\"\n",
                    {"extra/thing.cpp: folder extra has no place in the layer order"}}),
    [](const testing::TestParamInfo<includecase>& info) { return std::string(info.param.name); });

TEST(IncludeLayers, NoFileUnderSrcIncludesAHigherLayer) {
    const std::filesystem::path src = ZANDEL_SOURCE_DIR;
    ASSERT_TRUE(std::filesystem::is_directory(src)) << src;
    std::vector<std::string> found;
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        const std::vector<std::string> f =
            upwardincludes(std::filesystem::relative(entry.path(), src).generic_string(), text.str());
        found.insert(found.end(), f.begin(), f.end());
        files++;
    }
    ASSERT_GT(files, 0) << "no source files under " << src;
    for (const std::string& f : found) ADD_FAILURE() << f;
}

}  // namespace
