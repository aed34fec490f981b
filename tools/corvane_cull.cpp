// corvane-cull: the culling engine from a shell, for checks and benchmarks. One operation
// per call; its result as JSON on standard output, or {"err": text} and exit status 1.
// The operations live in corvane_cull_*.cpp, each adding rows to the table below.

#include "corvane_cull.hpp"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "json/record.hpp"

namespace corvane_cull {

namespace {

std::vector<Subcommand>& table() {
    static std::vector<Subcommand> rows;
    return rows;
}

const Subcommand* find(std::string_view name) {
    for (const Subcommand& row : table())
        if (row.name == name) return &row;
    return nullptr;
}

int usage_all() {
    std::vector<Subcommand> rows = table();
    std::sort(rows.begin(), rows.end(), [](const Subcommand& a, const Subcommand& b) { return a.name < b.name; });
    std::string text = "usage: corvane-cull";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        text += i == 0 ? " " : " | ";
        text += rows[i].usage;
    }
    return fail(text);
}

}  // namespace

bool add(std::initializer_list<Subcommand> rows) {
    table().insert(table().end(), rows.begin(), rows.end());
    return true;
}

int fail(std::string_view text) {
    std::printf("{\"err\":%s}\n", folio_harbor::json::quoted(text).c_str());
    return 1;
}

int print(std::string_view json) {
    std::fwrite(json.data(), 1, json.size(), stdout);
    std::fputc('\n', stdout);
    return 0;
}

int usage(std::string_view name) {
    const Subcommand* row = find(name);
    return fail(row ? "usage: corvane-cull " + std::string(row->usage) : "unknown subcommand");
}

std::string read_stdin() {
    return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}

}  // namespace corvane_cull

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return corvane_cull::usage_all();
    const corvane_cull::Subcommand* row = corvane_cull::find(args[0]);
    if (!row) return corvane_cull::usage_all();
    return row->run(corvane_cull::Args(args).subspan(1));
}
