#pragma once

// Reads the golden case files of the album records.
//
// Format, line by line:
//   # ...            a comment
//   @NAME text       defines $NAME, replaced in every later < and > line (and in later
//                    definitions)
//   ## title         starts a case
//   type             the record the case reads (first plain line after the title)
//   < json           the input text
//   > json           the expected compact output ("> =" : the input itself)
//   ! message        the expected error text read from the text (with its position)
//   !v description   the error read from a parsed value, where it differs from the text's
//                    description ("!v -" : the parsed value reads, e.g. a repeated key)

#include <ostream>
#include <string>
#include <vector>

namespace folio_harbor::domain::album::album_test {

struct RecordCase {
    std::string title;
    std::string type;
    std::string input;
    std::string expected_output;       // empty for refusals
    std::string expected_error;        // empty for successes
    std::string expected_value_error;  // empty: the text's description; "-": reads
    int line = 0;
};

inline void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.title; }

std::vector<RecordCase> load_cases(const std::string& path);

// Path of a file under tests/domain/album/data.
std::string data_path(const std::string& name);
std::string read_file(const std::string& path);

}  // namespace folio_harbor::domain::album::album_test
