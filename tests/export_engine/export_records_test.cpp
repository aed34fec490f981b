// The records every export shares: the error codes and texts, the reply text and its log
// entry, progress and summary JSON, the text watermark option and the cancellation hub.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "diagnostics/log.hpp"
#include "export_engine/cancellation.hpp"
#include "export_engine/export_error.hpp"
#include "export_engine/progress.hpp"
#include "json/record.hpp"

namespace folio_harbor::export_engine {
namespace {

using rasterizer::RasterizeError;

// A reply is the code, a colon and the message. The codes and texts are compared in full, so a
// change to any wording shows up here. Indexes appear as given, counted from 0: missing_page(0,
// ...) speaks of spread 0. A PSD error brings its own code with the prefix "psd.", and a system
// error ends with its number.
TEST(ExportError, EveryKindRepliesWithItsCodeAndMessage) {
    const struct {
        ExportError error;
        std::string_view reply;
    } cases[] = {
        {ExportError::invalid_dpi(700), "invalid_dpi: invalid DPI 700 (allowed 150..=600)"},
        {ExportError::invalid_quality(99), "invalid_quality: invalid JPEG quality 99 (allowed 90..=98)"},
        {ExportError::invalid_spread_index(12), "invalid_spread_index: spread index 12 is out of range"},
        {ExportError::missing_page(3, domain::album::PageSide::Right),
         "missing_page: page Right does not exist on spread 3"},
        {ExportError::missing_page(0, domain::album::PageSide::Left),
         "missing_page: page Left does not exist on spread 0"},
        {ExportError::preflight_blocked("face analysis: preflight.gutter_face"),
         "preflight_blocked: preflight blocked the export: face analysis: preflight.gutter_face"},
        {ExportError::cover_missing(), "cover_missing: cover is not defined"},
        {ExportError::invalid_cover_geometry("x"), "invalid_cover_geometry: invalid cover geometry: x"},
        {ExportError::lab_profile("x"), "lab_profile_error: lab profile error: x"},
        {ExportError::pdf("x"), "pdf_error: PDF error: x"},
        {ExportError::font_not_embeddable("Locked Sans"),
         "font_not_embeddable: the font \"Locked Sans\" does not allow embedding, so it cannot go into a PDF; "
         "choose another font or export JPEG"},
        {ExportError::collect("x"), "collect_error: collect error: x"},
        {ExportError::io(platform::fs::FsError::system(28)),
         "io_error: I/O error: No space left on device (os error 28)"},
        {ExportError::jpeg_encode("x"), "jpeg_encode_error: JPEG encoder error: x"},
        {ExportError::webp_encode("x"), "webp_encode_error: WebP encoder error: x"},
        {ExportError::icc_profile("x"), "icc_profile_error: ICC profile error: x"},
        {ExportError::invalid_scope("x"), "invalid_scope: invalid export scope: x"},
        {ExportError::invalid_file_name_template("x"), "invalid_file_name_template: invalid file name template: x"},
        {ExportError::watermark_logo("x"), "watermark_logo_error: logo watermark error: x"},
        {ExportError::invalid_proof_options("x"), "invalid_proof_options: invalid proof package option: x"},
        {ExportError::psd(PsdError::too_large("30001 px")), "psd.too_large: PSD error: 30001 px"},
        {ExportError::psd(PsdError::invalid("x")), "psd.invalid: PSD error: x"},
        {ExportError::psd(PsdError::io(platform::fs::FsError::system(5))),
         "psd.io: PSD error: Input/output error (os error 5)"},
        {ExportError::invalid_social_options("x"), "invalid_social_options: invalid share option: x"},
        {ExportError::cancelled(), "cancelled: export was cancelled"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_string(c.error), c.reply);
}

// A render error inside an export error keeps a code of its own, while its text gets
// "rasterization failed: " in front. Two codes are shared with errors the export raises itself: a
// missing cover gives cover_missing and a cancel gives cancelled, whichever side found it.
TEST(ExportError, AWrappedRenderErrorTakesTheCodeOfItsKind) {
    const struct {
        RasterizeError error;
        std::string_view reply;
    } cases[] = {
        {RasterizeError::invalid_spread_index(4),
         "invalid_spread_index: rasterization failed: spread index 4 is out of range"},
        {RasterizeError::missing_cover(), "cover_missing: rasterization failed: cover is not defined"},
        {RasterizeError::missing_asset("p1"), "missing_asset: rasterization failed: photo asset is not available: p1"},
        {RasterizeError::image_decode("/a.jpg", "bad"),
         "image_decode_error: rasterization failed: image decode failed for /a.jpg: bad"},
        {RasterizeError::text_shape("t1", "why"),
         "text_shape_error: rasterization failed: text shaping failed for t1: why"},
        {RasterizeError::unsupported_shaping_version(3),
         "unsupported_shaping_version: rasterization failed: unsupported shaping version 3; re-shape with the bundled "
         "engine"},
        {RasterizeError::invalid_geometry("g"), "invalid_geometry: rasterization failed: invalid geometry: g"},
        {RasterizeError::invalid_color("#zz"), "invalid_color: rasterization failed: invalid colour: #zz"},
        {RasterizeError::cancelled(), "cancelled: rasterization failed: rasterization was cancelled"},
    };
    for (const auto& c : cases) {
        const ExportError wrapped = ExportError::rasterize(c.error);
        EXPECT_EQ(error_string(wrapped), c.reply);
        // A cancel inside the renderer must be recognised through the wrapper, and no other kind
        // may pass for one.
        EXPECT_EQ(wrapped.is_cancelled(), c.error.kind() == RasterizeError::Kind::Cancelled);
    }
    EXPECT_TRUE(ExportError::cancelled().is_cancelled());
    EXPECT_FALSE(ExportError::pdf("x").is_cancelled());
}

// error_string does two things: it returns the full reply and adds a log entry under the source
// "export". Only the logged copy is shortened to kMessageLimit.
TEST(ExportError, TheReplyIsLoggedAsAnExportErrorAndTheLogCutsOnlyItsCopy) {
    const std::string long_text(800, 'x');
    const std::string reply = error_string(ExportError::pdf(long_text));
    EXPECT_EQ(reply, "pdf_error: PDF error: " + long_text);
    // Asks for the newest entry only, so nothing else may be logged between the reply above and
    // this line.
    const auto entries = diagnostics::log::recent(1);
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(entries[0].level, diagnostics::log::LogLevel::Error);
    EXPECT_EQ(entries[0].source, "export");
    EXPECT_EQ(entries[0].message, reply.substr(0, diagnostics::log::kMessageLimit));
}

TEST(ExportRecords, ProgressAndSummaryAreCompactInTheirKeyOrder) {
    // The texts are compared byte for byte, so the order of the keys, the lack of spaces and the
    // spelling of names such as spreadCount and elapsedMs are all fixed here.
    EXPECT_EQ(json::write_compact(ExportProgress::make(1, 3, "pdf", "Spread 1/3")),
              R"({"completed":1,"total":3,"stage":"pdf","label":"Spread 1/3"})");
    const ExportSummary summary{{"/out/a_spread_01.jpg", "/out/a_spread_02.jpg"}, 2, 1530, true};
    EXPECT_EQ(
        json::write_compact(summary),
        R"({"files":["/out/a_spread_01.jpg","/out/a_spread_02.jpg"],"spreadCount":2,"elapsedMs":1530,"cancelled":true})");
}

// Only the text is required: opacity falls back to 0.3 and tiled to false.
TEST(ExportRecords, AWatermarkNeedsItsTextAndDefaultsTheRest) {
    auto text_only = json::read_from_text<Watermark>(R"({"text":"PROOF"})");
    ASSERT_TRUE(text_only) << text_only.error().message();
    EXPECT_EQ(*text_only, (Watermark{"PROOF", 0.3F, false}));

    // A whole number is accepted for the opacity, and an unknown key is passed over without an
    // error.
    auto integer_opacity = json::read_from_text<Watermark>(R"({"text":"P","opacity":1,"tiled":true,"extra":0})");
    ASSERT_TRUE(integer_opacity);
    EXPECT_EQ(*integer_opacity, (Watermark{"P", 1.0F, true}));
    // Read as given: no clamping.
    EXPECT_EQ(json::read_from_text<Watermark>(R"({"text":"P","opacity":7.5})")->opacity, 7.5F);

    const struct {
        std::string_view json;
        std::string_view message_start;
    } refused[] = {
        {R"({"opacity":0.5})", "missing field `text`"},
        {R"({"text":"a","text":"b"})", "duplicate field `text`"},
        {R"("PROOF")", "invalid type: string \"PROOF\", expected struct Watermark"},
    };
    for (const auto& c : refused) {
        auto read = json::read_from_text<Watermark>(c.json);
        ASSERT_FALSE(read) << c.json;
        // rfind with position 0 tests whether the message starts with the text, so whatever
        // follows it is not compared.
        EXPECT_EQ(read.error().message().rfind(c.message_start, 0), 0U) << read.error().message();
    }
}

// The token knows the jobs that are running, and a cancel marks exactly those. The steps build on
// one another: the counts below depend on which JobFlag objects are still alive at each point.
TEST(CancellationToken, ACancelStopsTheJobsRunningThenAndNoLaterOne) {
    CancellationToken token;
    EXPECT_EQ(token.request_cancel(), 0U);  // nothing running: nothing is kept for later

    CancellationToken::JobFlag first = token.begin_job();
    EXPECT_FALSE(first.cancelled());
    {
        // The inner block ends the second job: when its JobFlag is destroyed, the token stops
        // counting it.
        CancellationToken::JobFlag second = token.begin_job();
        EXPECT_EQ(token.running(), 2U);
        // The result is the number of jobs the cancel reached, here both.
        EXPECT_EQ(token.request_cancel(), 2U);
        EXPECT_TRUE(first.cancelled());
        EXPECT_TRUE(second.cancelled());
        EXPECT_TRUE(second.flag()->load());
    }
    // The first job is cancelled but still counts as running, because its JobFlag is still alive.
    EXPECT_EQ(token.running(), 1U);

    // A job that starts after the cancel runs on, and starting it did not clear the first.
    CancellationToken::JobFlag third = token.begin_job();
    EXPECT_FALSE(third.cancelled());
    EXPECT_TRUE(first.cancelled());

    // One job's own cancel reaches no other.
    CancellationToken::JobFlag fourth = token.begin_job();
    // Cancels through the job's own flag and not through the token, so the third job, running at
    // the same time, goes on.
    fourth.cancel();
    EXPECT_FALSE(third.cancelled());

    // A moved flag stays one job.
    CancellationToken::JobFlag moved = std::move(third);
    // The three are first, fourth and moved. The emptied `third` is no longer counted, and the
    // cancel below must reach the job through its new owner.
    EXPECT_EQ(token.running(), 3U);
    token.request_cancel();
    EXPECT_TRUE(moved.cancelled());

    // A detached flag belongs to no token and starts out not cancelled. It serves callers that
    // need a flag but have nothing that could cancel them.
    EXPECT_FALSE(CancellationToken::JobFlag::detached().cancelled());
}

// Eight threads start and cancel 500 jobs each on one token, 4,000 in all, so registering,
// cancelling and leaving overlap.
TEST(CancellationToken, JobsStartAndCancelFromManyThreads) {
    CancellationToken token;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&token] {
            for (int i = 0; i < 500; ++i) {
                CancellationToken::JobFlag job = token.begin_job();
                token.request_cancel();
                // This holds whatever the other threads do: the thread's own cancel comes after
                // its job has begun, so it must reach that job, even if another thread's cancel
                // got there first.
                EXPECT_TRUE(job.cancelled());
            }
        });
    }
    // The threads use the token by reference, so all must end before it is read below and
    // destroyed.
    for (auto& thread : threads) thread.join();
    // Each JobFlag ends with its turn of the loop, so any count above zero would be a job that was
    // never taken off.
    EXPECT_EQ(token.running(), 0U);
}

}  // namespace
}  // namespace folio_harbor::export_engine
