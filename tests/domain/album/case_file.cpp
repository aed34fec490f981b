/*
 * Turns a golden case file into a list of RecordCase values for tests to run. load_cases reads the
 * text through read_file and walks it line by line, filling the case opened by the latest title
 * and passing inputs and outputs through substitute. Definitions apply from where they stand, so
 * the order of lines matters.
 */
#include "case_file.hpp"

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace folio_harbor::domain::album::album_test {
namespace {

std::string substitute(std::string text, const std::map<std::string, std::string>& names) {
    // Longest names first, so $AB is not taken for $A followed by B.
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        const std::string token = "$" + it->first;
        for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at)) {
            text.replace(at, token.size(), it->second);
            // Goes on after the inserted text, so a value that contains its own token can't be
            // replaced forever.
            at += it->second.size();
        }
    }
    return text;
}

}  // namespace

std::string data_path(const std::string& name) {
    return std::string(CORVANE_SOURCE_DIR) + "/tests/domain/album/data/" + name;
}

std::string read_file(const std::string& path) {
    // Binary mode keeps line endings as they are in the file.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<RecordCase> load_cases(const std::string& path) {
    std::istringstream in(read_file(path));
    std::vector<RecordCase> cases;
    std::map<std::string, std::string> names;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Blank lines and comments count too, so the numbers in errors and in RecordCase match the
        // file.
        ++number;
        if (line.empty() || (line[0] == '#' && line.rfind("##", 0) != 0)) continue;
        if (line[0] == '@') {
            const std::size_t blank = line.find(' ');
            // For "@A x" the blank is at 2, which gives the name A and the text x. The text is
            // expanded before it is stored, so a later redefinition does not change it.
            names[line.substr(1, blank - 1)] = substitute(line.substr(blank + 1), names);
        } else if (line.rfind("## ", 0) == 0) {
            cases.push_back(RecordCase{.title = line.substr(3), .line = number});
        } else if (cases.empty()) {
            throw std::runtime_error(path + ":" + std::to_string(number) + ": line outside a case");
        } else if (line.rfind("< ", 0) == 0) {
            cases.back().input = substitute(line.substr(2), names);
        } else if (line.rfind("> ", 0) == 0) {
            const std::string out = line.substr(2);
            // "=" copies the input after its substitution, so the < line has to come first.
            cases.back().expected_output = out == "=" ? cases.back().input : substitute(out, names);
        } else if (line.rfind("!v ", 0) == 0) {
            cases.back().expected_value_error = line.substr(3);
        } else if (line.rfind("! ", 0) == 0) {
            cases.back().expected_error = line.substr(2);
        } else if (cases.back().type.empty()) {
            cases.back().type = line;
        } else {
            throw std::runtime_error(path + ":" + std::to_string(number) + ": unexpected line");
        }
    }
    return cases;
}

}  // namespace folio_harbor::domain::album::album_test
