// corvane-cull subcommands over camera files:
//
//   container FILE               capture data and previews of a JPEG or TIFF-structured file
//   camera-jpeg FRAME-JSON       the JPEG that stands for a frame {name, raw, jpeg}, or null
//   orient FILE ORIENTATION OUT  FILE with the orientation put into it, written to OUT
//   whole FILE                   whether FILE is a whole JPEG
//   scan DIR                     the frames of a shoot folder [{name, raw, jpeg}]
//   probe FILE                   {captureTime, aspect} of the pairing test
//   shot FILE                    how FILE was shot (focal length, aperture, time, ISO, camera, lens)
//   raw-index DIR JPEG...        per JPEG its RAW in DIR: {"found": path}, {"byStem": path} or null

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "corvane_cull.hpp"
#include "culling_engine/embedded.hpp"
#include "culling_engine/embedded/shot.hpp"
#include "culling_engine/frames.hpp"
#include "culling_engine/raw_folder.hpp"
#include "culling_engine/signals.hpp"
#include "json/record.hpp"
#include "platform/fs/atomic_write.hpp"
#include "platform/fs/read.hpp"

namespace {

using namespace folio_harbor;
using namespace folio_harbor::culling_engine;
namespace pfs = platform::fs;

// Filled by position in run_container, so the order of the members counts: swapping offset and
// length, or width and height, would still compile and put the values under the wrong keys.
struct PreviewOut {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// A flat copy of the capture data for output, also filled by position. Neighbours such as serial,
// model and owner share a type, so reordering them here without changing run_container would
// mislabel them with no compile error.
struct ContainerOut {
    std::optional<double> capture_time;
    std::optional<std::string> serial;
    std::optional<std::string> model;
    std::optional<std::string> owner;
    std::optional<std::uint32_t> iso;
    std::optional<std::uint32_t> focal_35mm;
    bool has_subseconds = false;
    std::uint8_t orientation = 1;
    std::optional<std::string> body;
    std::vector<PreviewOut> previews;
};

[[maybe_unused]] const json::Fields<PreviewOut>& json_record(json::Tag<PreviewOut>) {
    static const json::Fields<PreviewOut> fields{
        "Preview",
        json::field("offset", &PreviewOut::offset),
        json::field("length", &PreviewOut::length),
        json::field("width", &PreviewOut::width),
        json::field("height", &PreviewOut::height),
    };
    return fields;
}

// The keys are the output format and differ from the member names in places, such as captureTime
// and focal35mm. Each entry of previews is written with the PreviewOut record above.
[[maybe_unused]] const json::Fields<ContainerOut>& json_record(json::Tag<ContainerOut>) {
    static const json::Fields<ContainerOut> fields{
        "Container",
        json::field("captureTime", &ContainerOut::capture_time),
        json::field("serial", &ContainerOut::serial),
        json::field("model", &ContainerOut::model),
        json::field("owner", &ContainerOut::owner),
        json::field("iso", &ContainerOut::iso),
        json::field("focal35mm", &ContainerOut::focal_35mm),
        json::field("hasSubseconds", &ContainerOut::has_subseconds),
        json::field("orientation", &ContainerOut::orientation),
        json::field("body", &ContainerOut::body),
        json::field("previews", &ContainerOut::previews),
    };
    return fields;
}

int run_container(corvane_cull::Args args) {
    if (args.size() != 1) return corvane_cull::usage("container");
    const auto file = pfs::open_regular_file(args[0], pfs::FollowLinks::Yes);
    if (!file) return corvane_cull::fail(file.error().message());
    // The descriptor is only borrowed, so file must stay alive through this call. The result
    // carries no error to test: once the file is open, missing capture data shows up as empty
    // fields in the answer.
    const embedded::Container container = embedded::read_container(file->fd.get());
    const embedded::CaptureInfo& info = container.info;
    // The body is computed by a call, while the other values are copied from info. The closing
    // empty braces start the previews as an empty list, which the loop fills in the order of the
    // container.
    ContainerOut out{info.capture_time, info.serial,         info.model,       info.owner,  info.iso,
                     info.focal_35mm,   info.has_subseconds, info.orientation, info.body(), {}};
    for (const embedded::EmbeddedJpeg& p : container.previews)
        out.previews.push_back({p.offset, p.length, p.width, p.height});
    return corvane_cull::print(json::write_compact(out));
}

int run_camera_jpeg(corvane_cull::Args args) {
    if (args.size() != 1) return corvane_cull::usage("camera-jpeg");
    const auto frame = json::read_from_text<signals::CullFrame>(args[0]);
    if (!frame) return corvane_cull::fail(frame.error().message());
    // A frame with neither path is an input error with status 1. That differs from a valid frame
    // for which camera_jpeg() gives no path: it prints null with status 0.
    if (!frame->raw && !frame->jpeg) return corvane_cull::fail("a frame needs a raw or a jpeg path");
    const std::filesystem::path* jpeg = frame->camera_jpeg();
    // quoted() makes the path a JSON string, whereas null is printed bare, so a file called null
    // cannot be confused with having no JPEG.
    return corvane_cull::print(jpeg ? json::quoted(jpeg->string()) : "null");
}

// Shared by orient and whole, with the preview size limit as the cap on the read. The error text
// is set only when the result is empty. Callers must test the optional and not the size, since an
// empty list of bytes is still a result.
std::optional<std::vector<std::uint8_t>> read_bytes(const std::string& path, std::string& error) {
    auto bytes = pfs::read_file(path, {.cap = static_cast<std::size_t>(embedded::kMaxPreviewBytes)});
    if (!bytes) {
        error = bytes.error().message();
        return std::nullopt;
    }
    return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

int run_orient(corvane_cull::Args args) {
    if (args.size() != 3) return corvane_cull::usage("orient");
    unsigned orientation = 0;
    const auto parsed = std::from_chars(args[1].data(), args[1].data() + args[1].size(), orientation);
    // The range test protects the cast to eight bits below: 300 parses without an error and would
    // turn into 44. The ptr test refuses "6x", and "-1" fails in from_chars because the target is
    // unsigned. Which values within 0 to 255 have an effect is left to with_orientation.
    if (parsed.ec != std::errc{} || parsed.ptr != args[1].data() + args[1].size() || orientation > 255)
        return corvane_cull::fail("ORIENTATION must be a whole number from 0 to 255");
    std::string error;
    auto bytes = read_bytes(args[0], error);
    if (!bytes) return corvane_cull::fail(error);
    // The bytes are moved out, so the buffer must not be used after this line. The input has been
    // read completely before anything is written, so OUT may name the same path as FILE.
    const auto oriented = embedded::with_orientation(std::move(*bytes), static_cast<std::uint8_t>(orientation));
    const auto written =
        pfs::atomic_write_bytes(args[2], std::span<const std::uint8_t>(oriented), pfs::AtomicWriteOptions{0644});
    if (!written) return corvane_cull::fail(written.error().message());
    // Doubled braces are how fmt writes a literal brace, so 1234 bytes print as {"bytes":1234}.
    // The count is that of the written data, which need not equal the size of the input.
    return corvane_cull::print(fmt::format("{{\"bytes\":{}}}", oriented.size()));
}

// A file that is not a whole JPEG is a normal answer, false with status 0. Status 1 is kept for
// wrong usage and for a file that could not be read, so scripts must look at the output and not
// just the status.
int run_whole(corvane_cull::Args args) {
    if (args.size() != 1) return corvane_cull::usage("whole");
    std::string error;
    const auto bytes = read_bytes(args[0], error);
    if (!bytes) return corvane_cull::fail(error);
    return corvane_cull::print(embedded::is_whole_jpeg(*bytes) ? "true" : "false");
}

// Both members have the same type and are filled by position in run_probe, so their order must
// match the braces there.
struct ProbeOut {
    std::optional<double> capture_time;
    std::optional<double> aspect;
};

[[maybe_unused]] const json::Fields<ProbeOut>& json_record(json::Tag<ProbeOut>) {
    static const json::Fields<ProbeOut> fields{
        "PairProbe",
        json::field("captureTime", &ProbeOut::capture_time),
        json::field("aspect", &ProbeOut::aspect),
    };
    return fields;
}

int run_scan(corvane_cull::Args args) {
    if (args.size() != 1) return corvane_cull::usage("scan");
    const auto frames = scan_folder(args[0]);
    if (!frames) return corvane_cull::fail(frames.error().message());
    return corvane_cull::print(json::write_compact(*frames));
}

// pair_probe takes the path itself and returns a plain value, so apart from wrong usage there is
// no error answer here: a value it could not give is an empty field in the output.
int run_probe(corvane_cull::Args args) {
    if (args.size() != 1) return corvane_cull::usage("probe");
    const PairProbe probe = pair_probe(args[0]);
    return corvane_cull::print(json::write_compact(ProbeOut{probe.capture_time, probe.aspect}));
}

int run_shot(corvane_cull::Args args) {
    if (args.size() != 1) return corvane_cull::usage("shot");
    const auto file = pfs::open_regular_file(args[0], pfs::FollowLinks::Yes);
    if (!file) return corvane_cull::fail(file.error().message());
    return corvane_cull::print(json::write_compact(embedded::shot::read_shot(file->fd.get())));
}

// Scans the folder once and then looks up each JPEG in that index, so further JPEG arguments do
// not cost another scan. A failed scan ends the command before any part of the list is printed.
int run_raw_index(corvane_cull::Args args) {
    if (args.size() < 2) return corvane_cull::usage("raw-index");
    const auto index = raw_folder::RawFolder::scan(args[0]);
    if (!index) return corvane_cull::fail(index.error().message());
    std::string out = "[";
    // Starts at 1 because args[0] is the folder. The answers keep the order of the arguments, and
    // a JPEG without a match still takes its place: for two JPEGs of which only the first is
    // found, the output is [{"found":"..."},null].
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (i > 1) out += ",";
        const raw_folder::RawMatch match = index->look_up(args[i]);
        // Every kind must append exactly one value. A new kind without a case here would add
        // nothing between the commas and break the JSON.
        switch (match.kind) {
            case raw_folder::RawMatch::Kind::found:
                out += "{\"found\":" + json::quoted(match.path.string()) + "}";
                break;
            case raw_folder::RawMatch::Kind::by_stem:
                out += "{\"byStem\":" + json::quoted(match.path.string()) + "}";
                break;
            case raw_folder::RawMatch::Kind::none: out += "null"; break;
        }
    }
    return corvane_cull::print(out + "]");
}

// Names must be unique across all the files that register rows, because the lookup returns the
// first match and a later duplicate would not be reached. The order in which files register does
// not matter otherwise: the table is created on first use and the general usage text is sorted by
// name.
[[maybe_unused]] const bool registered = corvane_cull::add({
    {"container", "container FILE", run_container},
    {"camera-jpeg", "camera-jpeg FRAME-JSON", run_camera_jpeg},
    {"orient", "orient FILE ORIENTATION OUT", run_orient},
    {"whole", "whole FILE", run_whole},
    {"scan", "scan DIR", run_scan},
    {"probe", "probe FILE", run_probe},
    {"shot", "shot FILE", run_shot},
    {"raw-index", "raw-index DIR JPEG...", run_raw_index},
});

}  // namespace
