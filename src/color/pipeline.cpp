/*
 * Turns colours from a built-in working profile into the output profile an export names. Creation
 * settles everything: it loads the output bytes, builds one Little CMS transform for 8-bit pixels
 * and one for float colours, and keeps the bytes as the output profile. A finished pipeline has
 * both transforms or neither, and without them pixels and single colours pass through unchanged.
 * The hex parser yields floats in the form that the single-colour conversion takes.
 */
#include "color/pipeline.hpp"

#include <algorithm>
#include <cstring>

#include "color/builtin.hpp"
#include "color/profiles.hpp"

namespace folio_harbor::color {
namespace {

std::string trim(std::string_view text) {
    const auto blank = [](unsigned char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

std::optional<int> hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

}  // namespace

std::expected<OutputPipeline, ColorError> OutputPipeline::create(BuiltInProfile working,
                                                                 const std::optional<OutputColorSpec>& spec,
                                                                 const profiles::ProfileStore& store) {
    const auto working_bytes = builtin_icc_bytes(working);
    OutputPipeline pipeline;
    if (!spec || spec->handling == IccHandling::embed_working) {
        pipeline.output_icc_.assign(working_bytes.begin(), working_bytes.end());
        return pipeline;
    }
    auto output = store.load(*spec);
    if (!output) return std::unexpected(output.error());
    // Set before the comparison below, so that a request not to embed also holds on the early
    // return, where no transform is built.
    pipeline.skip_embed_ = spec->handling == IccHandling::convert_no_embed;
    // Byte-equal profiles need no conversion; leaving both transforms null spares the pixels a
    // rounding pass and makes converts() false.
    if (std::ranges::equal(*output, working_bytes)) {
        pipeline.output_icc_ = std::move(*output);
        return pipeline;
    }
    auto working_profile = lcms::open(working_bytes);
    if (!working_profile) return std::unexpected(ColorError::icc("working profile: " + working_profile.error()));
    auto output_profile = lcms::open(*output);
    if (!output_profile) return std::unexpected(ColorError::icc("color.profile_invalid: " + output_profile.error()));

    const cmsUInt32Number intent = spec->intent == RenderIntent::perceptual ? 0 : 1;
    // Without its one-pixel cache a transform keeps no state that changes during use, so several
    // threads can run chunks through the same one.
    cmsUInt32Number flags = cmsFLAGS_NOCACHE;
    if (spec->black_point_compensation) flags |= cmsFLAGS_BLACKPOINTCOMPENSATION;
    const auto failed = [] {
        return std::unexpected(ColorError::icc("color.transform_failed: " + std::string(lcms::kCreationFailedText)));
    };
    pipeline.rgb8_.reset(
        cmsCreateTransform(working_profile->get(), TYPE_RGB_8, output_profile->get(), TYPE_RGB_8, intent, flags));
    if (!pipeline.rgb8_) return failed();
    pipeline.float_.reset(
        cmsCreateTransform(working_profile->get(), TYPE_RGB_FLT, output_profile->get(), TYPE_RGB_FLT, intent, flags));
    if (!pipeline.float_) return failed();
    pipeline.output_icc_ = std::move(*output);
    return pipeline;
}

void OutputPipeline::transform_rgb8_in_place(std::span<std::uint8_t> pixels) const {
    if (!rgb8_) return;
    lcms::for_each_chunk(pixels.size() / 3, kChunkPixels, [&](std::size_t begin, std::size_t end) {
        // Chunk bounds count pixels, not bytes: pixel 65,536 starts at byte 196,608. Source and
        // target can be the same memory because both formats take three bytes a pixel.
        std::uint8_t* start = pixels.data() + begin * 3;
        cmsDoTransform(rgb8_.get(), start, start, static_cast<cmsUInt32Number>(end - begin));
    });
}

std::array<float, 3> OutputPipeline::transform_float(std::array<float, 3> rgb) const {
    if (!float_) return rgb;
    std::array<float, 3> out{};
    cmsDoTransform(float_.get(), rgb.data(), out.data(), 1);
    return out;
}

std::string profile_description(std::span<const std::uint8_t> icc) {
    if (std::ranges::equal(icc, SRGB_ICC)) return "sRGB IEC61966-2.1";
    if (auto text = lcms::description(icc)) return std::move(*text);
    return "Custom output profile";
}

std::optional<std::array<float, 3>> parse_hex_rgb(std::string_view text) {
    const std::string s = trim(text);
    if (s.empty() || s[0] != '#') return std::nullopt;
    std::array<int, 3> channel{};
    if (s.size() == 4) {
        for (int i = 0; i < 3; ++i) {
            auto d = hex_digit(s[1 + i]);
            if (!d) return std::nullopt;
            // Multiplying by 17 repeats the digit: in "#f80" the 8 becomes 136, which is 0x88, and
            // the f reaches the full 255.
            channel[i] = *d * 17;
        }
    } else if (s.size() == 7 || s.size() == 9) {
        // In "#336699", i = 1 reads places 3 and 4 and gives 6 * 16 + 6 = 102, which the division
        // by 255 turns into 0.4. With nine characters the last two are not even checked for being
        // hex digits.
        for (int i = 0; i < 3; ++i) {
            auto hi = hex_digit(s[1 + 2 * i]);
            auto lo = hex_digit(s[2 + 2 * i]);
            if (!hi || !lo) return std::nullopt;
            channel[i] = *hi * 16 + *lo;
        }
    } else {
        return std::nullopt;
    }
    return std::array<float, 3>{channel[0] / 255.0f, channel[1] / 255.0f, channel[2] / 255.0f};
}

}  // namespace folio_harbor::color
