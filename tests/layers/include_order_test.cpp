// The native areas stand in the order CORVANE_AREA_ORDER gives in the top CMakeLists.txt, lowest
// first. A file under src/<area>/ may include its own area and the areas below it, never one above;
// the order is read from the build file when the test runs, so the check follows every change to it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kSourceRoot = fs::path(CORVANE_SOURCE_DIR);

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The words of `set(CORVANE_AREA_ORDER ...)`, with comments removed.
std::vector<std::string> area_order() {
    const std::string build_file = read_text(kSourceRoot / "CMakeLists.txt");
    const std::regex set_order(R"(set\s*\(\s*CORVANE_AREA_ORDER\b([^)]*)\))");
    std::smatch match;
    if (!std::regex_search(build_file, match, set_order)) return {};
    std::istringstream lines(match[1].str());
    std::vector<std::string> areas;
    for (std::string line; std::getline(lines, line);) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        for (std::string word; words >> word;) areas.push_back(word);
    }
    return areas;
}

bool is_source_file(const fs::path& path) {
    static const std::set<std::string> kExtensions = {".c", ".cc", ".cpp", ".h", ".hpp", ".inc", ".in"};
    return kExtensions.contains(path.extension().string());
}

// The folders of src/ that hold at least one source file.
std::vector<std::string> source_areas() {
    std::vector<std::string> areas;
    for (const auto& entry : fs::directory_iterator(kSourceRoot / "src")) {
        if (!entry.is_directory()) continue;
        for (const auto& file : fs::recursive_directory_iterator(entry.path())) {
            if (file.is_regular_file() && is_source_file(file.path())) {
                areas.push_back(entry.path().filename().string());
                break;
            }
        }
    }
    std::sort(areas.begin(), areas.end());
    return areas;
}

TEST(AreaOrder, NamesEveryAreaOnce) {
    const std::vector<std::string> order = area_order();
    ASSERT_FALSE(order.empty()) << "no set(CORVANE_AREA_ORDER ...) in " << (kSourceRoot / "CMakeLists.txt");
    std::map<std::string, int> seen;
    for (const std::string& area : order) ++seen[area];
    for (const auto& [area, count] : seen) EXPECT_EQ(count, 1) << area << " stands more than once in CORVANE_AREA_ORDER";
    EXPECT_EQ(order.front(), "third_party") << "third_party must stand lowest";
    for (const std::string& area : source_areas())
        EXPECT_TRUE(seen.contains(area)) << "src/" << area << " is not in CORVANE_AREA_ORDER";
}

TEST(AreaOrder, NoIncludeReachesAHigherArea) {
    const std::vector<std::string> order = area_order();
    ASSERT_FALSE(order.empty());
    std::map<std::string, std::size_t> rank;
    for (std::size_t index = 0; index < order.size(); ++index) rank.emplace(order[index], index);

    // `#include "area/..."`: the first folder of a quoted include names the area it reaches.
    const std::regex include_line(R"(^\s*#\s*include\s*"([A-Za-z0-9_]+)/)");
    std::vector<std::string> violations;
    std::size_t includes_checked = 0;
    for (const auto& entry : fs::directory_iterator(kSourceRoot / "src")) {
        const std::string area = entry.path().filename().string();
        if (!entry.is_directory() || !rank.contains(area)) continue;
        for (const auto& file : fs::recursive_directory_iterator(entry.path())) {
            if (!file.is_regular_file() || !is_source_file(file.path())) continue;
            std::ifstream in(file.path());
            int line_number = 0;
            for (std::string line; std::getline(in, line);) {
                ++line_number;
                std::smatch match;
                if (!std::regex_search(line, match, include_line)) continue;
                const auto reached = rank.find(match[1].str());
                if (reached == rank.end()) continue;  // not one of ours, e.g. a library's own folder
                ++includes_checked;
                if (reached->second > rank.at(area)) {
                    violations.push_back(fs::relative(file.path(), kSourceRoot).string() + ":" +
                                         std::to_string(line_number) + ": " + area + " includes " +
                                         reached->first + ", which stands higher");
                }
            }
        }
    }
    std::sort(violations.begin(), violations.end());
    std::string report;
    for (const std::string& violation : violations) report += violation + "\n";
    EXPECT_TRUE(violations.empty()) << report;
    // The scan found the tree's includes at all (a wrong root would pass trivially).
    EXPECT_GT(includes_checked, 100U);
}

}  // namespace
