// The selection package: its options and their checks, the sections cut near the byte
// budget, the frames encoded on several workers with skipped frames left unnumbered, and the
// section files with their names, codes, PIN lock, data block and no-script view.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>

#include "export_engine/package_options.hpp"
#include "export_engine/proof_package/cyrb53.hpp"
#include "export_engine/selection_package/encode.hpp"
#include "export_engine/selection_package/files.hpp"
#include "json/parse.hpp"
#include "json/write.hpp"
#include "text/base64.hpp"

namespace folio_harbor::export_engine::selection_package {
namespace {

// Follows the export from JSON text to finished pages. Options are read and validated first, then
// encode_frames turns canvases from a source callback into numbered frames, and build_files cuts
// such frames into sections and writes one page for each. The stages are tested apart: the encoder
// gets its canvases from FakeSource, and the page tests get ready frames from frames_of, so no
// page test depends on an encoder. Sections of one package share a base id and a PIN lock but
// carry different reply codes, which the three-section test follows from manifest to HTML.
constexpr auto read = &test::read_options<SelectionFileOptions>;
// Gives the validation message for a JSON text, and an empty string when the options are valid;
// the table below relies on that.
constexpr auto invalid = &test::invalid_message<SelectionFileOptions>;

TEST(SelectionOptions, DefaultsArrayFormAndReaderRefusals) {
    auto empty = read("{}");
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->long_edge_px, 1024U);
    EXPECT_EQ(empty->image_format, ProofImageFormat::Webp);
    EXPECT_TRUE(empty->title.empty());
    // The four optional fields start out unset rather than as zero or empty text, so an unset
    // limit stays distinct from the refused limit 0.
    EXPECT_FALSE(empty->limit || empty->pin || empty->note || empty->max_section_bytes);
    EXPECT_TRUE(empty->validate());
    // An unlisted language, or a listed one in capitals, falls back to English instead of failing
    // the read. The image format is stricter: "WEBP" is refused below.
    EXPECT_EQ(read(R"({"locale":"pt"})")->locale, preferences::LanguagePreference::En);
    EXPECT_EQ(read(R"({"locale":"DE"})")->locale, preferences::LanguagePreference::En);
    // For an optional field null means unset. The title is not optional, so its null is among the
    // refusals below.
    EXPECT_FALSE(read(R"({"limit":null})")->limit.has_value());
    // The array form: the values in declaration order, trailing ones left off.
    auto array = read(R"([800,"jpeg","Wedding",null,null,"0427","de",12])");
    ASSERT_TRUE(array.has_value());
    EXPECT_EQ(array->long_edge_px, 800U);
    EXPECT_EQ(array->image_format, ProofImageFormat::Jpeg);
    EXPECT_EQ(array->title, "Wedding");
    // The code is kept as text, so the leading zero of "0427" survives. It is the sixth value of
    // the array; the two nulls before it only hold the places of fields left unset.
    EXPECT_EQ(*array->pin, "0427");
    EXPECT_EQ(array->locale, preferences::LanguagePreference::De);
    EXPECT_EQ(*array->limit, 12U);
    // Each text breaks one reader rule: an unlisted format, wrong letter case, null for a required
    // text, a repeated key, 2^32 as one more than 32 bits hold, a negative count, and an array
    // with a twelfth value. These fail while reading, before validate could run.
    for (const char* bad : {R"({"imageFormat":"png"})", R"({"imageFormat":"WEBP"})", R"({"title":null})",
                            R"({"title":"a","title":"b"})", R"({"longEdgePx":4294967296})", R"({"limit":-1})",
                            R"([1024,"webp","",null,null,null,"en",null,null,null,null,"extra"])"}) {
        EXPECT_FALSE(read(bad).has_value()) << bad;
    }
}

// Validation stops at the first broken rule, so the order of the rules is part of what callers
// see: an edge of 0 with the one-digit code "1" reports only the edge.
TEST(SelectionOptions, ValidationInOrderWithItsMessages) {
    const std::string p = "invalid proof package option: ";
    std::string emoji;
    // 120 emoji of four bytes each make 480 bytes. The title limit of 120 counts characters, so
    // this title passes while 121 plain letters fail.
    for (int i = 0; i < 120; ++i) emoji += "\xF0\x9F\x98\x80";
    // An empty message marks valid options. The escaped code holds four Arabic-Indic digits, which
    // are digits in Unicode but not the ASCII 0 to 9 that the rule wants. A WhatsApp number is
    // judged by its digits alone: "+90 (532) 123 45 67" has 12 and passes, "1234567" has 7 and
    // fails, and a blank one counts as not given.
    const std::vector<std::pair<std::string, std::string>> cases{
        {R"({"longEdgePx":1280,"pin":"0007","limit":1})", ""},
        {R"({"longEdgePx":800,"limit":5000})", ""},
        {R"({"longEdgePx":1000})", p + "long edge 1000 px (allowed 800, 1024, 1280)"},
        // The earlier rule hides a later one.
        {R"({"longEdgePx":0,"pin":"1"})", p + "long edge 0 px (allowed 800, 1024, 1280)"},
        {R"({"pin":"12"})", p + "the code must be exactly 4 digits"},
        {R"({"pin":"12345"})", p + "the code must be exactly 4 digits"},
        {R"({"pin":"12a4"})", p + "the code must be exactly 4 digits"},
        {R"({"pin":" 123"})", p + "the code must be exactly 4 digits"},
        {R"({"pin":""})", p + "the code must be exactly 4 digits"},
        {"{\"pin\":\"\xD9\xA1\xD9\xA2\xD9\xA3\xD9\xA4\"}", p + "the code must be exactly 4 digits"},
        {R"({"limit":0})", p + "the selection limit must be 1 to 5000"},
        {R"({"limit":5001})", p + "the selection limit must be 1 to 5000"},
        {"{\"title\":\"" + emoji + "\"}", ""},
        {"{\"title\":\"" + std::string(121, 'a') + "\"}", p + "the title is longer than 120 characters"},
        {R"({"studioWhatsapp":"   "})", ""},
        {R"({"studioWhatsapp":"+90 (532) 123 45 67"})", ""},
        {R"({"studioWhatsapp":"1234567"})", p + "the WhatsApp number must be in international form (8 to 15 digits)"},
        {R"({"studioEmail":" studio@example.com "})", ""},
        {R"({"studioEmail":"studio@"})", p + "the e-mail address is not valid"},
        {R"({"note":"line\rbreak"})", p + "the note holds a refused character or is longer than 600 characters"},
        {"{\"note\":\"" + std::string(601, 'n') + "\"}",
         p + "the note holds a refused character or is longer than 600 characters"},
    };
    for (const auto& [text, message] : cases) EXPECT_EQ(invalid(text), message) << text;
}

using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

TEST(SelectionSections, SplitNearTheBudget) {
    // Expected ranges are half-open frame indexes: {0, 2} and {2, 4} put frames 0 and 1 in the
    // first section and 2 and 3 in the second, so neighbours meet without a gap or overlap.
    struct Case {
        std::vector<std::uint64_t> sizes;
        std::uint64_t budget;
        Ranges expected;
    };
    // The page's own share comes off the budget before the frames are counted. At 160,200 two
    // frames of 100 bytes fit a section, at 161,000 all four do. An empty list gives no sections,
    // while frames of size 0 still get one, and a frame too large for the room is kept in a
    // section of its own, not dropped.
    const std::vector<Case> cases{
        {{}, 160'200, {}},
        {{100, 100, 100, 100}, 160'200, {{0, 2}, {2, 4}}},
        {{100, 100, 100, 100}, 161'000, {{0, 4}}},
        // A picture larger than the room stands alone; the others still share.
        {{100, 100, 1000}, 160'200, {{0, 2}, {2, 3}}},
        // Sizes that never fit end at one section per frame.
        {{500, 500, 500}, 160'200, {{0, 1}, {1, 2}, {2, 3}}},
        // A budget at or below the page's share leaves one byte of room.
        {{1, 1, 1}, 100, {{0, 1}, {1, 2}, {2, 3}}},
        {{0, 0}, 160'200, {{0, 2}}},
    };
    for (const Case& c : cases) EXPECT_EQ(split_sections(c.sizes, c.budget), c.expected) << c.budget;
    // Huge sizes do not overflow the arithmetic.
    const std::vector<std::uint64_t> huge(3, std::uint64_t{1} << 62);
    // Each size alone exceeds the budget, so each frame needs its own section. Four times 2^62
    // already wraps to 0 in 64 bits, so a wrapped intermediate value could make these frames seem
    // to fit together.
    EXPECT_EQ(split_sections(huge, kDefaultSectionBytes).size(), 3U);
}

TEST(SelectionSections, FileNames) {
    // A single section keeps the chosen path unchanged; the mark appears only from two sections
    // on.
    EXPECT_EQ(section_path("/out/Wedding.html", 1, 1), std::filesystem::path("/out/Wedding.html"));
    EXPECT_EQ(section_path("/out/Wedding.html", 2, 3), std::filesystem::path("/out/Wedding-2-of-3.html"));
    // Only the last extension is split off, so the mark goes after "a.b" and not after "a".
    EXPECT_EQ(section_path("/out/a.b.html", 1, 2), std::filesystem::path("/out/a.b-1-of-2.html"));
    // A leading dot does not start an extension, so ".hidden" is all stem. Like "plain" below, it
    // has no extension and gets ".html".
    EXPECT_EQ(section_path("/out/.hidden", 1, 2), std::filesystem::path("/out/.hidden-1-of-2.html"));
    EXPECT_EQ(section_path("/out/plain", 2, 2), std::filesystem::path("/out/plain-2-of-2.html"));
    // Neither ".." nor the empty name after a trailing slash can serve as a file stem, so both
    // fall back to "selection" in the same folder.
    EXPECT_EQ(section_path("/out/..", 1, 2), std::filesystem::path("/out/selection-1-of-2.html"));
    EXPECT_EQ(section_path("/out/", 1, 2), std::filesystem::path("/out/selection-1-of-2.html"));

    // A chosen name at the limit: the stem gives way to the section mark, never mid-character.
    std::string stem = "a";
    while (stem.size() + 2 + 5 <= 255) stem += "\u00e9";
    // The loop leaves a stem of 249 bytes: the "a" and 124 letters of two bytes. The mark
    // "-12-of-12" adds 9 bytes and ".html" 5, which would make 263, so at most 241 bytes of the
    // stem can stay.
    const std::filesystem::path sections = section_path("/out/" + stem + ".html", 12, 12);
    const std::string name = sections.filename().string();
    EXPECT_EQ(sections.parent_path(), std::filesystem::path("/out"));
    EXPECT_LE(name.size(), 255U);
    // The lower bound shows that no more is cut than needed: keeping two-byte letters whole can
    // cost at most one byte of the 255.
    EXPECT_GE(name.size(), 254U);
    EXPECT_TRUE(name.starts_with("a\u00e9\u00e9")) << name;
    EXPECT_TRUE(name.ends_with("\u00e9-12-of-12.html")) << name;
}

// A canvas source over named frames: "skip:<edge>" is a small preview, "none" has no
// preview, "fail" is an encoder-side error; anything else is a small grey canvas.
rasterizer::RasterizedSpread grey(std::uint32_t w, std::uint32_t h, std::uint8_t alpha = 255) {
    rasterizer::RasterizedSpread c;
    c.width = w;
    c.height = h;
    c.dpi = 72;
    c.pixels.assign(std::size_t{w} * h * 4, 128);
    for (std::size_t i = 3; i < c.pixels.size(); i += 4) c.pixels[i] = alpha;
    return c;
}

// Stands in for the real canvas source. The callback made by source() keeps a pointer to this
// object and reads names without a lock, so the object must outlive the encode and names must not
// change while one runs. Tests resize the list only between runs.
struct FakeSource {
    std::vector<std::string> names;
    // Atomic because several workers may call the source at once.
    std::atomic<int> calls{0};
    // Null means no cancelling. When set, every call stores true, so the flag is up from the first
    // frame taken, whichever worker takes it.
    std::atomic<bool>* cancel_at_first = nullptr;

    CanvasSource source() {
        return [this](std::size_t i, std::uint32_t) -> std::expected<FrameCanvas, ExportError> {
            // Counted before the name is looked at, so skips and failures count as calls too.
            ++calls;
            if (cancel_at_first != nullptr) cancel_at_first->store(true);
            const std::string& n = names[i];
            // The number after the five characters "skip:" becomes the reported edge: "skip:640"
            // gives a SmallPreview skip with 640.
            if (n.rfind("skip:", 0) == 0)
                return FrameSkip{SkipReason::SmallPreview, static_cast<std::uint32_t>(std::stoul(n.substr(5)))};
            if (n == "none") return FrameSkip{SkipReason::NoPreview, std::nullopt};
            if (n == "fail") return std::unexpected(ExportError::invalid_scope("mark failed"));
            // The alpha is 0 on purpose: the picture test below can then show that transparency is
            // gone from the encoded file.
            return FrameCanvas(grey(12, 8, 0));
        };
    }
};

TEST(SelectionEncoding, SkippedFramesTakeNoNumberAndEveryFrameReports) {
    FakeSource fake{{"A", "skip:640", "C", "none", "E"}};
    // The sink may be called from worker threads, and push_back on a shared vector needs the lock.
    std::mutex m;
    std::vector<ExportProgress> seen;
    const ProgressSink sink = [&](const ExportProgress& p) {
        const std::lock_guard lock(m);
        seen.push_back(p);
    };
    // The result must not depend on the thread count, and a count of 0 has to work as well.
    for (unsigned threads : {0U, 1U, 4U}) {
        seen.clear();
        // The flags are matched by place in the source list, not by the number given later. C
        // stands at index 2 and takes the third flag although it becomes number 2; the second flag
        // belongs to the skipped frame; E at index 4 has no flag.
        auto done = encode_frames(fake.names, {false, true, true}, SelectionFileOptions{}, fake.source(), threads,
                                  nullptr, sink);
        ASSERT_TRUE(done) << done.error().message();
        ASSERT_EQ(done->frames.size(), 3U);
        EXPECT_EQ(done->frames[0].name, "A");
        EXPECT_EQ(done->frames[0].n, 1U);
        EXPECT_EQ(done->frames[1].name, "C");
        EXPECT_EQ(done->frames[1].n, 2U);
        EXPECT_EQ(done->frames[2].name, "E");
        EXPECT_EQ(done->frames[2].n, 3U);
        // Flags past the end of the list are false.
        EXPECT_FALSE(done->frames[0].rec);
        EXPECT_TRUE(done->frames[1].rec);
        EXPECT_FALSE(done->frames[2].rec);
        // Skipped frames are listed in source order with their reason, and with an edge only where
        // one was reported.
        EXPECT_EQ(done->skipped, (std::vector<SkippedFrame>{{"skip:640", {SkipReason::SmallPreview, 640U}},
                                                            {"none", {SkipReason::NoPreview, std::nullopt}}}));
        // One report for each of the five source frames, the two skipped ones included, so
        // progress reaches the total even when frames are left out.
        ASSERT_EQ(seen.size(), 5U);
        // Workers can finish in any order, so the counts are compared as a set. Five reports with
        // five different values mean that no count was repeated or missed.
        std::set<std::uint32_t> counts;
        for (const ExportProgress& p : seen) {
            EXPECT_EQ(p.total, 5U);
            EXPECT_EQ(p.stage, "encoded");
            counts.insert(p.completed);
        }
        EXPECT_EQ(counts, (std::set<std::uint32_t>{1, 2, 3, 4, 5}));
    }
}

TEST(SelectionEncoding, PicturesAreOpaqueWebpOrJpegWithTheProfile) {
    FakeSource fake{{"A"}};
    auto webp = encode_frames(fake.names, {}, SelectionFileOptions{}, fake.source(), 1, nullptr, {});
    ASSERT_TRUE(webp);
    const std::string& url = webp->frames[0].picture;
    ASSERT_EQ(url.rfind("data:image/webp;base64,", 0), 0U);
    // The prefix is 23 characters long for both "webp" and "jpeg"; the base64 text begins right
    // after it.
    const auto bytes = text::decode_base64(std::string_view(url).substr(23));
    ASSERT_TRUE(bytes);
    // A lossy WebP without an alpha chunk: no transparency reaches the client.
    const std::string webp_bytes(bytes->begin(), bytes->end());
    // In a WebP file the first 8 bytes are "RIFF" and a length, and the form name follows at
    // offset 8.
    EXPECT_EQ(webp_bytes.substr(8, 4), "WEBP");
    EXPECT_EQ(webp_bytes.find("ALPH"), std::string::npos);
    // The frame records the size of the delivered canvas, 12 by 8, not the long edge asked for in
    // the options.
    EXPECT_EQ(webp->frames[0].w, 12U);
    EXPECT_EQ(webp->frames[0].h, 8U);

    SelectionFileOptions jpeg;
    jpeg.image_format = ProofImageFormat::Jpeg;
    auto made = encode_frames(fake.names, {}, jpeg, fake.source(), 1, nullptr, {});
    ASSERT_TRUE(made);
    const std::string& jurl = made->frames[0].picture;
    ASSERT_EQ(jurl.rfind("data:image/jpeg;base64,", 0), 0U);
    const auto jbytes = text::decode_base64(std::string_view(jurl).substr(23));
    ASSERT_TRUE(jbytes);
    const std::string j(jbytes->begin(), jbytes->end());
    // This identifier opens the JPEG segments that carry an embedded ICC colour profile.
    EXPECT_NE(j.find("ICC_PROFILE"), std::string::npos);
}

TEST(SelectionEncoding, RefusalsErrorsAndCancelBeforeAnyList) {
    // One frame more than the limit of 5,000.
    FakeSource fake{std::vector<std::string>(5001, "A")};
    auto many = encode_frames(fake.names, {}, SelectionFileOptions{}, fake.source(), 2, nullptr, {});
    ASSERT_FALSE(many);
    EXPECT_EQ(many.error().code(), "invalid_scope");
    EXPECT_EQ(many.error().message(), "invalid export scope: 5001 frames (at most 5000)");
    // The list is refused by its length before a single canvas is asked for.
    EXPECT_EQ(fake.calls.load(), 0);
    fake.names.resize(5000);
    fake.names[0] = "none";
    // 5,000 is allowed; cancelled once the first frame was taken, whatever was done.
    std::atomic<bool> cancel{false};
    fake.cancel_at_first = &cancel;
    // A cancelled run returns an error and no partial list, even though some frames may already be
    // done.
    auto cancelled = encode_frames(fake.names, {}, SelectionFileOptions{}, fake.source(), 3, &cancel, {});
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().message(), "export was cancelled");
    // The exact number of calls depends on timing, since the three workers may each be inside a
    // call when the flag goes up. The bound only shows that the run stops long before 5,000.
    EXPECT_LT(fake.calls.load(), 100);
    fake.cancel_at_first = nullptr;

    SelectionFileOptions bad;
    bad.long_edge_px = 1000;
    // The list is empty here too, yet the options error is the one returned: options are checked
    // before the frames.
    EXPECT_EQ(encode_frames({}, {}, bad, fake.source(), 1, nullptr, {}).error().code(), "invalid_proof_options");
    EXPECT_EQ(encode_frames({}, {}, SelectionFileOptions{}, fake.source(), 1, nullptr, {}).error().message(),
              "invalid export scope: no frames to send");
    FakeSource failing{{"A", "fail", "C"}};
    // Unlike a skip, an error from the source ends the whole run, and its own message reaches the
    // caller unchanged.
    auto failed = encode_frames(failing.names, {}, SelectionFileOptions{}, failing.source(), 1, nullptr, {});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "invalid export scope: mark failed");
}

// Makes ready frames numbered from 1, with only the second one recommended. Each picture repeats
// its own letter, "A" for the first, so searching a page for one picture cannot match another;
// this needs count to stay small enough for distinct characters.
std::vector<SelectionFrame> frames_of(std::size_t count, std::size_t picture_bytes) {
    std::vector<SelectionFrame> frames;
    for (std::size_t i = 0; i < count; ++i) {
        std::string url = "data:image/webp;base64," + std::string(picture_bytes, static_cast<char>('A' + i));
        frames.push_back(
            {"IMG_" + std::to_string(i + 1), std::move(url), static_cast<std::uint32_t>(i + 1), 4, 3, i == 1});
    }
    return frames;
}

// Cuts the JSON out of the page, from after "var DATA = " to the first semicolon that ends a line.
// JSON escapes line breaks inside strings, so a title cannot end the block early. A page without
// the start mark gives an empty string.
std::string data_block(const std::string& html) {
    const std::string start = "var DATA = ";
    const std::size_t at = html.find(start);
    if (at == std::string::npos) return {};
    const std::size_t end = html.find(";\n", at);
    return html.substr(at + start.size(), end - at - start.size());
}

TEST(SelectionFiles, ThreeSectionsShareBaseAndSaltButNotTheCode) {
    SelectionFileOptions options;
    options.title = "Wedding";
    options.pin = "0427";
    // A picture of 1,000 bytes has a 23-byte prefix, hence 1,023, and each frame is charged
    // kFrameBytes on top. Three frames would exceed this budget, so five frames need three files.
    options.limit = 3;
    // Room for two frames of about 1,000 bytes per file.
    options.max_section_bytes = kPageBytes + 2 * (1023 + kFrameBytes);
    // The title argument is only a fallback; the title in the options wins, as the reply titles
    // below show.
    auto built = build_files(frames_of(5, 1000), options, "ignored", "0123456789abcdef", "2026-12-27T10:00:00Z");
    ASSERT_TRUE(built) << built.error().message();
    ASSERT_EQ(built->size(), 3U);
    std::set<std::string> codes;
    // Each section must begin right after the previous one ends. Reaching 6 after the loop shows
    // that frames 1 to 5 are all covered without gap or overlap.
    std::uint32_t next_first = 1;
    for (std::uint32_t k = 1; k <= 3; ++k) {
        const SelectionManifest& m = (*built)[k - 1].manifest;
        EXPECT_EQ(m.package_id, "0123456789abcdef-" + std::to_string(k));
        EXPECT_EQ(m.section.index, k);
        EXPECT_EQ(m.section.count, 3U);
        EXPECT_EQ(m.section.first, next_first);
        next_first = m.section.last + 1;
        EXPECT_EQ(m.reply_title, "Wedding \u00b7 Section " + std::to_string(k) + "/3");
        // The "S1-" part is the same in all three sections and is not the section index; the
        // sections are told apart by the code after it.
        EXPECT_EQ(m.reply.label, "S1-" + m.reply.code);
        ASSERT_TRUE(m.pin);
        // The salt is the first eight characters of the base id, not of the package id with its
        // section suffix, so the lock is identical in every section. The hash covers the salt, a
        // colon and the code from the options.
        EXPECT_EQ(m.pin->salt, "01234567");
        EXPECT_EQ(m.pin->hash, proof_package::cyrb53_hex("01234567:0427"));
        codes.insert(m.reply.code);
    }
    EXPECT_EQ(next_first, 6U);
    EXPECT_EQ(codes.size(), 3U);

    // The locked page: no note, no reply lines, the lock line, the html tag marked.
    const std::string& html = (*built)[2].html;
    EXPECT_NE(html.find("<html lang=\"en\" class=\"locked\">"), std::string::npos);
    EXPECT_NE(html.find("nojs-lock"), std::string::npos);
    EXPECT_EQ(html.find("nojs-line"), std::string::npos);
    EXPECT_NE(html.find("data-testid=\"select-no-script-section\">Section 3/3 \u00b7 photos 4\u20135</p>"),
              std::string::npos);
    // Photo numbers run on across the sections: the third page shows 4 and 5 and does not start
    // again at 1.
    EXPECT_NE(html.find("<span class=\"num\">5</span>"), std::string::npos);
    EXPECT_EQ(html.find("<span class=\"num\">1</span>"), std::string::npos);
    auto parsed = json::parse(data_block(html));
    ASSERT_TRUE(parsed) << data_block(html).substr(0, 200);
    EXPECT_EQ(*parsed->find("format")->as_string(), "corvane.selection");
    // The last section holds frames 4 and 5. Filling each file to the brim would have left frame 5
    // alone, so the cut does more than pack from the front.
    EXPECT_EQ(json::write_compact(*parsed->find("section")), R"({"index":3,"count":3,"first":4,"last":5})");
    // The data block leaves out the pictures, and "rec" is missing rather than false for frames
    // that are not recommended.
    EXPECT_EQ(json::write_compact(*parsed->find("frames")), R"([{"n":4,"name":"IMG_4","w":4,"h":3},)"
                                                            R"({"n":5,"name":"IMG_5","w":4,"h":3}])");
    EXPECT_EQ(parsed->find("limit")->as_number()->as_u64(), 3U);
    // The pictures are stored once, in the no-script view only.
    const std::string picture = (*built)[2].manifest.frames[0].picture;
    EXPECT_EQ(html.find(picture), html.rfind(picture));

    // A new code changes the reply and the page, not the lock.
    SelectionFile& second = (*built)[1];
    // A copy is needed, because recode changes the file in place and the old code is searched for
    // afterwards.
    const std::string before = second.code();
    ASSERT_TRUE(second.recode(1));
    EXPECT_NE(second.code(), before);
    EXPECT_EQ(second.manifest.pin->salt, "01234567");
    // The page has to be written anew together with the manifest; a page still holding the old
    // code would disagree with its own label.
    EXPECT_NE(second.html.find("\"code\":\"" + second.code() + "\""), std::string::npos);
    EXPECT_EQ(second.html.find("\"code\":\"" + before + "\""), std::string::npos);
}

TEST(SelectionFiles, OneSectionTitlesEscapingAndTheManualReplyLines) {
    SelectionFileOptions options;
    // A title of blanks counts as none, so the title argument is used, trimmed at both ends.
    options.title = "   ";
    options.note = "Dear <b>Anna</b>";
    options.studio_whatsapp = "+49 170 1234567";
    options.studio_email = "  ";
    // The title carries a closing script tag and the line separator U+2028, two things that each
    // output place has to treat in its own way.
    auto built = build_files(frames_of(2, 10), options, "  Smith wedding </script>\u2028bye ", "fedcba9876543210", "t");
    ASSERT_TRUE(built);
    ASSERT_EQ(built->size(), 1U);
    const SelectionFile& file = built->front();
    // The manifest keeps the plain text; escaping happens only where the text is written into the
    // page.
    EXPECT_EQ(file.manifest.title, "Smith wedding </script>\u2028bye");
    // With a single section the reply title gets no section suffix.
    EXPECT_EQ(file.manifest.reply_title, file.manifest.title);
    EXPECT_EQ(file.manifest.section, (SectionInfo{1, 1, 1, 2}));
    const std::string& html = file.html;
    EXPECT_EQ(html.find("</script> "), std::string::npos);
    EXPECT_NE(html.find("<title>Smith wedding &lt;/script&gt;\u2028bye</title>"), std::string::npos);
    EXPECT_NE(html.find("<h1>Smith wedding &lt;/script&gt;\u2028bye</h1>"), std::string::npos);
    EXPECT_EQ(html.find("select-no-script-section"), std::string::npos);
    const std::string data = data_block(html);
    // This is a raw string, so the page must hold the backslash sequences themselves. With "<"
    // written as an escape, the HTML parser finds no closing tag inside the data, and JSON reads
    // the same title back.
    EXPECT_NE(data.find(R"("title":"Smith wedding \u003c/script>\u2028bye")"), std::string::npos);
    // The WhatsApp number is reduced to its digits, and the blank e-mail address becomes null.
    EXPECT_NE(data.find(R"("contact":{"whatsapp":"491701234567","email":null})"), std::string::npos);
    EXPECT_NE(
        data.find(R"("frames":[{"n":1,"name":"IMG_1","w":4,"h":3},{"n":2,"name":"IMG_2","w":4,"h":3,"rec":true}])"),
        std::string::npos);
    // The line to copy by hand must stay on one line, so the separator in the title turns into " /
    // ". It appears here because this package has no PIN; the locked page above leaves it out.
    EXPECT_NE(html.find("<pre class=\"nojs-line\" data-testid=\"offline-no-script-label\">Corvane selection \u00b7 "
                        "Smith wedding &lt;/script&gt; / bye \u00b7 S1-" +
                        file.code() + "</pre>"),
              std::string::npos);
    EXPECT_NE(html.find("<span class=\"num\">2</span><span class=\"rec\">\u2605 Recommended</span>"),
              std::string::npos);
    EXPECT_NE(html.find("offline-no-script-note"), std::string::npos);
    // Every marker is filled.
    for (const char* marker : {"{{TITLE}}", "/*SELECT_DATA*/", "<!--@@NO_SCRIPT-->", "/*@@SHELL_JS*/"})
        EXPECT_EQ(html.find(marker), std::string::npos) << marker;

    // An empty list gets a different message here than in encode_frames, since at this stage the
    // skipped frames are already gone.
    EXPECT_EQ(build_files({}, options, "x", "b", "t").error().message(),
              "invalid export scope: every frame was left out");
    options.limit = 0;
    // build_files validates the options itself and does not rely on an earlier encode having done
    // so.
    EXPECT_EQ(build_files(frames_of(1, 1), options, "x", "b", "t").error().code(), "invalid_proof_options");
    EXPECT_EQ(base_id("key", "2026-12-27T10:00:00Z").size(), 16U);
    // The time is part of the id, so exporting the same key one second later gives a different
    // package.
    EXPECT_NE(base_id("key", "2026-12-27T10:00:00Z"), base_id("key", "2026-12-27T10:00:01Z"));
}

}  // namespace
}  // namespace folio_harbor::export_engine::selection_package
