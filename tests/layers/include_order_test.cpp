// The native areas stand in the order CORVANE_AREA_ORDER gives in the top CMakeLists.txt, lowest
// first. A file under src/<area>/ may include its own area and the areas below it, never one above;
// the order is read from the build file when the test runs, so the check follows every change to it.
// Below the shell, no file includes a GTK or WebKit header.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.hpp"

namespace {

namespace fs = std::filesystem;

using folio_harbor::test_support::source_path;

// The words of `set(CORVANE_AREA_ORDER ...)`, with comments removed.
std::vector<std::string> area_order() {
    const std::string build_file = folio_harbor::test_support::read_text(source_path("CMakeLists.txt"));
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

// Calls `visit(area, file, line number, line)` for every line of every source file under src/.
void for_each_source_line(
    const std::function<void(const std::string&, const fs::path&, int, const std::string&)>& visit) {
    for (const auto& entry : fs::directory_iterator(source_path("src"))) {
        if (!entry.is_directory()) continue;
        const std::string area = entry.path().filename().string();
        for (const auto& file : fs::recursive_directory_iterator(entry.path())) {
            if (!file.is_regular_file() || !is_source_file(file.path())) continue;
            const fs::path relative = fs::relative(file.path(), source_path(""));
            std::ifstream in(file.path());
            int line_number = 0;
            for (std::string line; std::getline(in, line);) visit(area, relative, ++line_number, line);
        }
    }
}

std::string lines_of(std::vector<std::string> found) {
    std::sort(found.begin(), found.end());
    std::string report;
    for (const std::string& line : found) report += line + "\n";
    return report;
}

TEST(AreaOrder, NamesEveryAreaOnce) {
    const std::vector<std::string> order = area_order();
    ASSERT_FALSE(order.empty()) << "no set(CORVANE_AREA_ORDER ...) in " << source_path("CMakeLists.txt");
    std::map<std::string, int> seen;
    for (const std::string& area : order) ++seen[area];
    for (const auto& [area, count] : seen)
        EXPECT_EQ(count, 1) << area << " stands more than once in CORVANE_AREA_ORDER";
    EXPECT_EQ(order.front(), "third_party") << "third_party must stand lowest";
    std::set<std::string> source_areas;
    for_each_source_line(
        [&](const std::string& area, const fs::path&, int, const std::string&) { source_areas.insert(area); });
    for (const std::string& area : source_areas) {
        EXPECT_TRUE(seen.contains(area)) << "src/" << area << " is not in CORVANE_AREA_ORDER";
    }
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
    for_each_source_line([&](const std::string& area, const fs::path& file, int line_number, const std::string& line) {
        std::smatch match;
        if (!rank.contains(area) || !std::regex_search(line, match, include_line)) return;
        const auto reached = rank.find(match[1].str());
        if (reached == rank.end()) return;  // not one of ours, e.g. a library's own folder
        ++includes_checked;
        if (reached->second > rank.at(area)) {
            violations.push_back(file.string() + ":" + std::to_string(line_number) + ": " + area + " includes " +
                                 reached->first + ", which stands higher");
        }
    });
    EXPECT_TRUE(violations.empty()) << lines_of(violations);
    // The scan found the tree's includes at all (a wrong root would pass trivially).
    EXPECT_GT(includes_checked, 100U);
}

// The same order at link time: an area's build file names as `corvane_<area>` only its own area
// and those below it, so no library pulls in one that stands higher.
TEST(AreaOrder, NoAreaLinksAHigherArea) {
    const std::vector<std::string> order = area_order();
    ASSERT_FALSE(order.empty());
    std::map<std::string, std::size_t> rank;
    for (std::size_t index = 0; index < order.size(); ++index) rank.emplace(order[index], index);

    const std::regex library_name(R"(\bcorvane_([a-z0-9_]+))");
    std::vector<std::string> violations;
    std::size_t links_checked = 0;
    for (const auto& entry : fs::directory_iterator(source_path("src"))) {
        const std::string area = entry.path().filename().string();
        const fs::path build_file = entry.path() / "CMakeLists.txt";
        if (!rank.contains(area) || !fs::is_regular_file(build_file)) continue;
        std::ifstream in(build_file);
        int line_number = 0;
        for (std::string line; std::getline(in, line);) {
            ++line_number;
            line = line.substr(0, line.find('#'));
            for (std::sregex_iterator it(line.begin(), line.end(), library_name), end; it != end; ++it) {
                const auto reached = rank.find((*it)[1].str());
                if (reached == rank.end()) continue;  // a helper target, not an area
                ++links_checked;
                if (reached->second > rank.at(area)) {
                    violations.push_back("src/" + area + "/CMakeLists.txt:" + std::to_string(line_number) + ": " +
                                         area + " links " + reached->first + ", which stands higher");
                }
            }
        }
    }
    EXPECT_TRUE(violations.empty()) << lines_of(violations);
    EXPECT_GT(links_checked, 50U);
}

// Only the shell and the start-up know the toolkit: every other area runs in a plain test binary
// with no window.
TEST(AreaOrder, NoToolkitHeaderBelowTheShell) {
    const std::set<std::string> toolkit_areas = {"shell", "app"};
    const std::regex toolkit_include(R"(^\s*#\s*include\s*<(gtk|gdk|webkit2?|JavaScriptCore|jsc)/)");
    std::vector<std::string> violations;
    for_each_source_line([&](const std::string& area, const fs::path& file, int line_number, const std::string& line) {
        if (!toolkit_areas.contains(area) && std::regex_search(line, toolkit_include)) {
            violations.push_back(file.string() + ":" + std::to_string(line_number) + ": " + line);
        }
    });
    EXPECT_TRUE(violations.empty()) << lines_of(violations);
}

}  // namespace
