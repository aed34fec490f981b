/*
 * Reads test cases from a line-based text file into a list of RecordCase. A "## " line opens a
 * case, and the lines after it fill that case according to their first characters. Lines with "@"
 * define names whose values replace "$" tokens in later inputs, outputs and definitions.
 */
#include "domain/spread/case_file.hpp"

#include <fstream>
#include <map>
#include <stdexcept>

namespace folio_harbor::domain::album::test {

namespace {

std::string substitute(std::string text, const std::map<std::string, std::string>& defines) {
    // Longest names first so that $GEO does not eat $GEO_ODD.
    for (auto it = defines.rbegin(); it != defines.rend(); ++it) {
        const std::string token = "$" + it->first;
        // The search goes on behind the inserted value, so a value that contains its own token
        // cannot loop forever.
        for (std::size_t at = text.find(token); at != std::string::npos;
             at = text.find(token, at + it->second.size())) {
            text.replace(at, token.size(), it->second);
        }
    }
    return text;
}

}  // namespace

std::string data_path(const std::string& name) {
    return std::string(CORVANE_SOURCE_DIR) + "/tests/domain/data/" + name;
}

std::vector<RecordCase> load_cases(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::vector<RecordCase> cases;
    std::map<std::string, std::string> defines;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || (line[0] == '#' && line.rfind("##", 0) != 0)) continue;
        if (line.rfind("## ", 0) == 0) {
            cases.push_back(RecordCase{.title = line.substr(3), .line = number});
            continue;
        }
        if (line[0] == '@') {
            // "@W 10" defines W as 10. Its value is expanded at once, so it can use only
            // definitions that stand above it.
            const auto space = line.find(' ');
            defines[line.substr(1, space - 1)] = substitute(line.substr(space + 1), defines);
            continue;
        }
        if (cases.empty()) throw std::runtime_error("text before the first case in " + path);
        RecordCase& current = cases.back();
        if (line.rfind("< ", 0) == 0) {
            current.input = substitute(line.substr(2), defines);
        } else if (line.rfind("> ", 0) == 0) {
            // "> =" expects the input back unchanged, so the "< " line must come first.
            current.expected_output =
                line == "> =" ? current.input : substitute(line.substr(2), defines);
        } else if (line.rfind("!v ", 0) == 0) {
            // Error texts are stored as written, without replacing tokens.
            current.expected_value_error = line.substr(3);
        } else if (line.rfind("! ", 0) == 0) {
            current.expected_error = line.substr(2);
        } else {
            current.type = line;
        }
    }
    return cases;
}

}  // namespace folio_harbor::domain::album::test
