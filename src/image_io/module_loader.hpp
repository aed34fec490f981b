#pragma once

// Parts of the program that live in modules of their own, opened with dlopen the first time
// something needs them: the HEIF and RAW codecs and the vector kernels pull in a dozen
// libraries whose start-up work every process would otherwise pay, though most commands
// never decode a pixel. A module that cannot be opened fails only the work that needs it;
// its error names the file and says why.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace folio_harbor::image_io {

// $CORVANE_MODULE_DIR when set and not empty, else the folder of the running executable.
[[nodiscard]] std::filesystem::path module_folder();

// The address of the entry point `symbol` of the module file `file_name` in module_folder(),
// the module opened once per process and kept open. The error (the same text on every later
// call) is "the module <path> could not be opened: <reason>" or "the module <path> has no
// entry point <symbol>".
[[nodiscard]] const std::expected<void*, std::string>& module_entry(std::string_view file_name,
                                                                    std::string_view symbol);

}  // namespace folio_harbor::image_io
