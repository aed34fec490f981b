// corvane-image: the photo-file operations from a shell, for checks and benchmarks. One
// operation per call; its result as JSON on standard output, or {"err": text} and exit
// status 1.
//
//   probe SRC OUT MAX             probe SRC and write its thumbnail OUT (long edge MAX)
//   proxy SRC OUT MAX             write the JPEG proxy OUT
//   render-jpeg SRC OUT MAX [--keep-gps]   a delivery JPEG, downscaled to MAX
//   without-gps SRC OUT           the JPEG SRC without its location
//   untagged SRC                  whether SRC is an untagged Adobe RGB JPEG
//   xmp SRC                       rating and label from SRC's XMP, then its sidecar
//   set-label PATH COLOUR|none    the colour tag of PATH (red, yellow, green, blue, purple)
//   read-tags PATH                PATH's tags

#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "color/untagged.hpp"
#include "image_engine/finder_tags.hpp"
#include "image_engine/xmp_metadata.hpp"
#include "image_io/develop.hpp"
#include "image_io/image_file.hpp"
#include "image_io/probe.hpp"
#include "json/record.hpp"
#include "platform/fs/atomic_write.hpp"

namespace {

using namespace folio_harbor;

int fail(const std::string& text) {
    std::printf("{\"err\":%s}\n", json::quoted(text).c_str());
    return 1;
}

int print(const std::string& json) {
    std::printf("%s\n", json.c_str());
    return 0;
}

int usage() {
    return fail(
        "usage: corvane-image probe|proxy SRC OUT MAX | render-jpeg SRC OUT MAX [--keep-gps] | without-gps SRC OUT"
        " | untagged SRC | xmp SRC | set-label PATH COLOUR|none | read-tags PATH");
}

std::optional<std::int32_t> size_argument(const std::string& text) {
    try {
        std::size_t used = 0;
        const long value = std::stol(text, &used);
        if (used != text.size() || value < 1 || value > 65'535) return std::nullopt;
        return static_cast<std::int32_t>(value);
    } catch (...) {
        return std::nullopt;
    }
}

int write_output(const std::string& out, const std::vector<std::uint8_t>& bytes) {
    const auto written = platform::fs::atomic_write_bytes(out, std::span<const std::uint8_t>(bytes),
                                                          platform::fs::AtomicWriteOptions{0644});
    if (!written) return fail(written.error().message());
    return print(fmt::format("{{\"bytes\":{}}}", bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage();
    const std::string& op = args[0];
    if ((op == "probe" || op == "proxy") && args.size() == 4) {
        const auto max = size_argument(args[3]);
        if (!max) return fail("MAX must be a whole number from 1 to 65535");
        if (op == "probe") {
            const auto probed = image_io::probe_and_generate_thumbnail(args[1], args[2], *max);
            if (!probed) return fail(probed.error());
            return print(json::write_compact(*probed));
        }
        const auto written = image_io::generate_proxy_jpeg(args[1], args[2], *max);
        if (!written) return fail(written.error());
        return print("{\"ok\":true}");
    }
    if (op == "render-jpeg" && (args.size() == 4 || (args.size() == 5 && args[4] == "--keep-gps"))) {
        const auto max = size_argument(args[3]);
        if (!max) return fail("MAX must be a whole number from 1 to 65535");
        const auto gps = args.size() == 5 ? image_io::metadata::GpsPolicy::Keep : image_io::metadata::GpsPolicy::Remove;
        const auto jpeg = image_io::develop::render_jpeg(std::filesystem::path(args[1]),
                                                         image_io::develop::SizeLimit::On, *max, gps, 0.9);
        if (!jpeg) return fail(jpeg.error());
        return write_output(args[2], *jpeg);
    }
    if (op == "without-gps" && args.size() == 3) {
        const auto file = image_io::ImageFile::read(args[1]);
        if (!file) return fail(file.error());
        const auto jpeg = image_io::develop::without_gps(file->bytes());
        if (!jpeg) return fail(jpeg.error());
        return write_output(args[2], *jpeg);
    }
    if (op == "untagged" && args.size() == 2)
        return print(fmt::format("{{\"untagged\":{}}}", color::untagged::is_untagged_adobe_rgb(args[1])));
    if (op == "xmp" && args.size() == 2) {
        const auto culling = image_engine::xmp_metadata::read_xmp(args[1]);
        return print(culling ? json::write_compact(*culling) : "null");
    }
    if (op == "set-label" && args.size() == 3) {
        std::optional<storage::culling::ColorLabel> label;
        if (args[2] != "none") {
            const auto read = json::read_from_text<storage::culling::ColorLabel>(json::quoted(args[2]));
            if (!read) return fail("COLOUR must be red, yellow, green, blue, purple or none");
            label = *read;
        }
        const auto set = image_engine::finder_tags::set_label_tag(args[1], label);
        if (!set) return fail(set.error());
        return print("{\"ok\":true}");
    }
    if (op == "read-tags" && args.size() == 2) {
        const auto tags = image_engine::finder_tags::read_tags(args[1]);
        if (!tags) return fail(tags.error());
        std::string out = "{\"tags\":[";
        for (std::size_t i = 0; i < tags->size(); ++i) out += (i ? "," : "") + json::quoted((*tags)[i]);
        return print(out + "]}");
    }
    return usage();
}
