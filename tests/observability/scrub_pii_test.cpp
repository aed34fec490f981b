/*
 * Feeds texts to scrub_pii and checks that personal paths become <REDACTED_PATH> while the words
 * around them survive. Most tests pass a table of input and expected output through one helper and
 * cover where a path starts, where it ends and which gaps belong to it. The home folder is a
 * second source of matches besides the prefix table: it is given as an argument or registered for
 * the whole process with set_home_folder. The test that registers one must clear it again, because
 * calls without the argument use it.
 */
#include "observability/scrub_pii.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>

namespace folio_harbor::observability {
namespace {

struct ScrubCase {
    std::string text;
    std::string expected;
};

// Uses EXPECT, so one failing row does not hide the rows after it, and prints the input because
// all rows share this line.
void expect_scrubbed(std::initializer_list<ScrubCase> cases) {
    for (const ScrubCase& c : cases) {
        EXPECT_EQ(scrub_pii(c.text), c.expected) << "input: " << c.text;
    }
}

// A blank ends the path unless a slash or a short file extension follows. In "/Users/jane/a b" the
// "b" has neither and stays, in "a b.tif" the extension draws it in, and in "/root/x and /home/b"
// the later slash makes even "and" part of the path.
TEST(ScrubPii, GapsEndAPathUnlessWhatFollowsLooksLikePath) {
    expect_scrubbed({
        ScrubCase{"open /Users/jane/Desktop/a.jpg failed", "open <REDACTED_PATH> failed"},
        ScrubCase{"/Users/jane/My Photos/a.jpg", "<REDACTED_PATH>"},
        ScrubCase{"/Users/jane/file name.jpg: denied", "<REDACTED_PATH>: denied"},
        ScrubCase{"/Users/jane/a b", "<REDACTED_PATH> b"},
        ScrubCase{"/Users/jane/x.jpg was missing.", "<REDACTED_PATH> was missing."},
        ScrubCase{"/Users/jane/two  spaces/x", "<REDACTED_PATH>"},
        ScrubCase{"/Users/jane/a .jpg", "<REDACTED_PATH> .jpg"},            // full stop first in piece
        ScrubCase{"/Users/jane/a b.toolong", "<REDACTED_PATH> b.toolong"},  // 7-letter extension
        ScrubCase{"/Users/jane/a b.tif\t ", "<REDACTED_PATH>\t "},          // trailing blanks trimmed
        ScrubCase{"/root/x and /home/b", "<REDACTED_PATH>"},                // the rest holds a slash
    });
}

// Quotes, brackets and the bar end a path at once. A comma or colon ends it only before a blank or
// the end of the text: "a,b" is redacted whole, but "a, b" keeps ", b".
TEST(ScrubPii, HardAndSoftStopsEndAPath) {
    expect_scrubbed({
        ScrubCase{"'/home/ann/x', '/Volumes/Card/DCIM'", "'<REDACTED_PATH>', '<REDACTED_PATH>'"},
        ScrubCase{"/Users/(x)", "<REDACTED_PATH>(x)"}, ScrubCase{"/home/ann/a,b", "<REDACTED_PATH>"},
        ScrubCase{"/home/ann/a, b", "<REDACTED_PATH>, b"}, ScrubCase{"/home/ann/a:", "<REDACTED_PATH>:"},
        ScrubCase{"/home/ann/a:\xC2\xA0z", "<REDACTED_PATH>:\xC2\xA0z"},  // no-break space after colon
        ScrubCase{"[/mnt/card/x]|y", "[<REDACTED_PATH>]|y"},
        ScrubCase{"/home/ann/é x/ü", "<REDACTED_PATH>"},  // non-ASCII belongs to the path
    });
}

TEST(ScrubPii, PrefixesMatchExactlyInTableOrder) {
    expect_scrubbed({
        ScrubCase{"/private/var/folders/ab/T/x", "<REDACTED_PATH>"},
        ScrubCase{"C:\\Users\\ann\\pic.jpg", "<REDACTED_PATH>"},
        ScrubCase{"c:\\Users\\ann\\pic.jpg", "<REDACTED_PATH>"},
        ScrubCase{"C:\\users\\ann and /users/ann", "C:\\users\\ann and /users/ann"},
        ScrubCase{"/Users/", "<REDACTED_PATH>"},
        ScrubCase{"at/home/x;y", "at<REDACTED_PATH>;y"},  // recognised inside a word
        ScrubCase{"/var/folders/zz/T", "<REDACTED_PATH>"},
    });
}

// The semicolon makes the difference in the last row: it ends the first path, so "and" survives
// and two markers appear.
TEST(ScrubPii, LinuxUserAndVolumeLocations) {
    expect_scrubbed({
        ScrubCase{"copy /media/ann/CARD/DCIM/a.jpg done", "copy <REDACTED_PATH> done"},
        ScrubCase{"/run/media/ann/SD/x.cr3\n", "<REDACTED_PATH>\n"},
        ScrubCase{"/mnt/photos/a", "<REDACTED_PATH>"},
        ScrubCase{"/root/x; and /home/b", "<REDACTED_PATH>; and <REDACTED_PATH>"},
    });
}

// The scan must also pass bytes that are not valid UTF-8 through untouched.
TEST(ScrubPii, TextsWithoutPrefixesComeBackUnchanged) {
    expect_scrubbed({
        ScrubCase{"", ""},
        ScrubCase{"/usr/share/x /tmp/y /run/user/1", "/usr/share/x /tmp/y /run/user/1"},
        ScrubCase{"\xFF\xFE bytes", "\xFF\xFE bytes"},
    });
}

// The first and seventh entries are pinned by position, the Linux ones only by presence. The size
// is asserted first because the indexing relies on it.
TEST(ScrubPii, ListsLinuxPrefixesAfterTheOriginalSeven) {
    const auto prefixes = personal_prefixes();
    ASSERT_GE(prefixes.size(), 11u);
    EXPECT_EQ(prefixes[0], "/Users/");
    EXPECT_EQ(prefixes[6], "c:\\Users\\");
    for (const char* linux_prefix : {"/home/", "/media/", "/run/media/", "/mnt/", "/root/"}) {
        EXPECT_NE(std::find(prefixes.begin(), prefixes.end(), linux_prefix), prefixes.end()) << linux_prefix;
    }
}

TEST(ScrubPii, LongTextWithManyGapsStaysLinear) {
    // Thousands of gaps after one prefix, ending in a separator: the whole run is one path.
    std::string text = "/home/a";
    // No "w" looks like a path by itself; only the final "/x" joins them all. Looking ahead afresh
    // from each gap would read about 20000 x 20000 = 400 million characters.
    for (int i = 0; i < 20000; ++i) text += " w";
    text += "/x";
    EXPECT_EQ(scrub_pii(text), "<REDACTED_PATH>");
}

TEST(ScrubPii, TheHomeFolderWhereverItLiesAndTildePaths) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // This folder is under none of the table's prefixes, as the unchanged "/srv/users/x" row
    // shows, so the redaction comes from the home argument. A match must end at a whole name, or
    // "anna" would be taken for "ann".
    const std::string home = "/srv/users/ann";
    for (const Case& c : {
             Case{"cannot open /srv/users/ann/Albums/x.albumproj", "cannot open <REDACTED_PATH>"},
             Case{"home is /srv/users/ann", "home is <REDACTED_PATH>"},
             Case{"'/srv/users/ann': denied", "'<REDACTED_PATH>': denied"},
             Case{"/srv/users/anna/x stays", "/srv/users/anna/x stays"},  // another user's folder
             Case{"/srv/users/x", "/srv/users/x"},
             Case{"saved ~/Albums/Wedding.albumproj", "saved <REDACTED_PATH>"},
         }) {
        EXPECT_EQ(scrub_pii(c.text, home), c.expected) << "input: " << c.text;
    }
    // A trailing slash in the registered form changes nothing; no home, nothing extra.
    EXPECT_EQ(scrub_pii("at /srv/users/ann/a", "/srv/users/ann/"), "at <REDACTED_PATH>");
    EXPECT_EQ(scrub_pii("at /srv/users/ann/a", ""), "at /srv/users/ann/a");
}

// "albumproj" has nine letters, more than the seven of "toolong" that were refused above, so these
// extensions must be known by name.
TEST(ScrubPii, TheProgramsOwnExtensionsKeepANameWithGapsWhole) {
    expect_scrubbed({
        ScrubCase{"/home/ann/Albums/Smith & Jones.albumproj", "<REDACTED_PATH>"},
        ScrubCase{"open /home/ann/Proofs/Anna and Ben.albumproof failed", "open <REDACTED_PATH> failed"},
        ScrubCase{"/home/ann/t/My Layout.albumtemplate: bad", "<REDACTED_PATH>: bad"},
        ScrubCase{"/home/ann/Labs/Big Lab.albumlab", "<REDACTED_PATH>"},
    });
}

TEST(ScrubPii, TheRegisteredHomeFolderIsUsedByDefault) {
    set_home_folder("/data/people/zed");
    EXPECT_EQ(scrub_pii("read /data/people/zed/Photos/a.jpg"), "read <REDACTED_PATH>");
    // Clears the process-wide setting so that tests run later in the same process do not inherit
    // it.
    set_home_folder("");
    EXPECT_EQ(scrub_pii("read /data/people/zed/Photos/a.jpg"), "read /data/people/zed/Photos/a.jpg");
}

}  // namespace
}  // namespace folio_harbor::observability
