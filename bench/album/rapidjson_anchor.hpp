#pragma once

#include <string>

// RapidJSON's parse of `text` into its document (its default flags); aborts on a parse
// error. In a file of its own, linked first with its functions on 64-byte lines, so that
// changes to the program's code do not move its code against the cache lines: its
// placement alone moved its speed by up to a tenth.
void parse_with_rapidjson(const std::string& text);
