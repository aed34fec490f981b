#pragma once

// The subcommand table of corvane-cull. Each tools/corvane_cull_*.cpp adds its own rows
// with a static registration:
//
//   const bool registered = corvane_cull::add({
//       {"scan", "scan DIR", run_scan},
//   });
//
// A subcommand gets the arguments after its name and returns the exit status: print()
// for its JSON answer on standard output, fail() for {"err": text} and status 1.

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace corvane_cull {

using Args = std::span<const std::string>;

struct Subcommand {
    std::string_view name;
    std::string_view usage;  // "scan DIR"
    int (*run)(Args args);
};

// Adds rows to the table; returns true so that it can initialise a static.
bool add(std::initializer_list<Subcommand> rows);

// {"err": text} on standard output; returns 1.
int fail(std::string_view text);
// The JSON text and a line break on standard output; returns 0.
int print(std::string_view json);
// The usage line of a subcommand as its failure.
int usage(std::string_view name);
// All of standard input.
std::string read_stdin();

}  // namespace corvane_cull
