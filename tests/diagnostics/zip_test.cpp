// The stored zip writer: exact sizes and check values, and archives that an independent zip
// reader (Python's zipfile) opens with every CRC and date right.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "diagnostics/zip.hpp"
#include "support/files.hpp"
#include "support/process.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::diagnostics::zip {
namespace {

// Reads a little-endian number, highest byte first: 50 4b 05 06 gives 0x06054b50. The cast to
// unsigned char keeps bytes above 0x7f from being extended with their sign. The caller must make
// sure that four bytes exist from this offset on.
std::uint32_t u32_at(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
}
std::uint16_t u16_at(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

TEST(ZipStored, SizesChecksAndHeaderFields) {
    // An archive without files is just the 22-byte end record, so the offsets below count from its
    // start.
    const auto empty = zip_stored({});
    ASSERT_EQ(empty.size(), 22u);
    EXPECT_EQ(u32_at(empty, 0), 0x06054b50u);
    EXPECT_EQ(u16_at(empty, 10), 0);   // entries
    EXPECT_EQ(u32_at(empty, 12), 0u);  // directory size
    EXPECT_EQ(u32_at(empty, 16), 0u);  // directory offset

    const auto abc = zip_stored({{"a", "abc"}});
    // The parts are a local header of 30 bytes, the name, the data, a directory entry of 46 + 1
    // bytes and the end record. The directory therefore starts at 30 + 1 + 3 = 34, the base of the
    // last two offsets below.
    ASSERT_EQ(abc.size(), 30u + 1 + 3 + 47 + 22);
    EXPECT_EQ(u32_at(abc, 14), 0x352441C2u);       // the standard CRC-32 check value of "abc"
    EXPECT_EQ(u16_at(abc, 6), 0x0800);             // UTF-8 names
    EXPECT_EQ(u16_at(abc, 8), 0);                  // stored
    EXPECT_EQ(u16_at(abc, 10), 0);                 // 00:00
    // The date packs years since 1980 from bit 9, the month from bit 5 and the day below: 0, 1 and
    // 1 give 32 + 1 = 0x21.
    EXPECT_EQ(u16_at(abc, 12), 0x0021);            // 1 January 1980
    EXPECT_EQ(u32_at(abc, 34 + 16), 0x352441C2u);  // the directory entry repeats it
    EXPECT_EQ(u32_at(abc, 34 + 42), 0u);           // local header offset

    const auto blank = zip_stored({{"empty.txt", ""}});
    // The CRC-32 of no data is 0, and the compressed and uncompressed sizes that follow it are 0
    // as well.
    EXPECT_EQ(u32_at(blank, 14), 0u);
    EXPECT_EQ(u32_at(blank, 18), 0u);
    EXPECT_EQ(u32_at(blank, 22), 0u);

    // The same input, the same bytes.
    EXPECT_EQ(zip_stored({{"a", "abc"}, {"b", "xyz"}}), zip_stored({{"a", "abc"}, {"b", "xyz"}}));
}

TEST(ZipStored, OpensInAnIndependentReader) {
    const test_support::ScratchDir dir;
    // The cases cover a name beyond ASCII, a file without data and one whose size does not fit in
    // 16 bits.
    const std::vector<ZipFile> files{{"README.txt", "hello\n"},
                                     {"système.json", "{\n  \"a\": 1\n}"},
                                     {"empty", ""},
                                     {"big.bin", std::string(300000, '\x7f')}};
    const auto path = dir.path() / "bundle.zip";
    test_support::write_text(path, zip_stored(files));
    // testzip reads each member and returns None when no CRC is wrong. A failed assertion makes
    // Python exit with a code other than 0 and a traceback, shown here through check.err. The
    // encoding setting lets the è in a file name be printed and compared as UTF-8.
    const auto check = test_support::run_process("/usr/bin/python3",
                                                 {"-c",
                                                  "import sys, zipfile\n"
                                                  "z = zipfile.ZipFile(sys.argv[1])\n"
                                                  "assert z.testzip() is None\n"
                                                  "for i in z.infolist():\n"
                                                  "    assert i.date_time == (1980, 1, 1, 0, 0, 0), i.date_time\n"
                                                  "    print(i.filename, i.file_size, i.compress_type)\n",
                                                  path.string()},
                                                 {"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "PYTHONIOENCODING=utf-8"});
    ASSERT_EQ(check.exit_status, 0) << check.err;
    EXPECT_EQ(check.out, "README.txt 6 0\nsystème.json 12 0\nempty 0 0\nbig.bin 300000 0\n");
}

}  // namespace
}  // namespace folio_harbor::diagnostics::zip
