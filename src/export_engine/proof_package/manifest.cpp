/*
 * Turns an album, its options and its rendered pages into the data block of a proof page, and that
 * block into JSON. manifest_of fills the struct in one pass and derives the identity parts from
 * the package id: the reply code is minted from it and the PIN salt is its beginning. hotspots_of
 * works out the photo areas of a page and studio_logo_data_uri the embedded logo.
 * manifest_to_value writes the struct out, with append_envelope placing the shared keys between
 * the head and the pages.
 */
#include "export_engine/proof_package/manifest.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

#include "color/digest.hpp"
#include "domain/client_note/client_note.hpp"
#include "export_engine/file_name.hpp"
#include "export_engine/offline_viewer/shell.hpp"
#include "export_engine/proof_package/cyrb53.hpp"
#include "image_io/decode.hpp"
#include "image_io/pixel_limits.hpp"
#include "image_io/resample.hpp"
#include "platform/fs/read.hpp"
#include "platform/fs/target_path.hpp"
#include "proof_engine/png_writer.hpp"
#include "text/base64.hpp"
#include "text/white_space.hpp"

namespace folio_harbor::export_engine::proof_package {
namespace {

// Passed as the read cap, so the file size is bounded before anything is decoded.
constexpr std::size_t kMaxLogoBytes = std::size_t{64} << 20;
constexpr std::uint32_t kLogoSide = 480;

// An absent value becomes JSON null, so its key is still written; an empty string stays an empty
// string.
json::Value optional_text(const std::optional<std::string>& value) {
    return value ? json::Value(*value) : json::Value(nullptr);
}

std::string lower_extension(const std::string& path) {
    // Looking for a dot or a slash together keeps a dot in a folder name from counting: "a.b/logo"
    // stops at the slash and gives an empty string, "a/logo.PNG" gives "png".
    const std::size_t dot = path.find_last_of("./");
    if (dot == std::string::npos || path[dot] != '.') return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

// The time is part of the hashed text, so another build of the same album gets another id, while
// the same two strings give the same id again.
std::string package_id_of(std::string_view album_id, std::string_view generated_at_iso) {
    const std::string text = std::string(album_id) + "|" + std::string(generated_at_iso);
    return color::sha256_hex(
               std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))
        .substr(0, 16);
}

// manifest_of asks for attempt 0; ProofPackage::recode passes its own attempt to get another code
// for the same package id.
ProofReply album_reply(std::string_view package_id, std::uint32_t attempt, preferences::LanguagePreference language) {
    ProofReply reply;
    reply.kind = "A";
    reply.code = offline_viewer::mint_code(package_id, attempt);
    reply.label = "A1-" + reply.code;
    reply.heading = offline_viewer::fallback_word(language, "albumHeading");
    return reply;
}

// Reports no errors: a contact, note or logo that does not pass its rule just leaves its field
// empty. ProofPackageOptions::validate is where a bad contact or note is refused.
ProofManifest manifest_of(const domain::album::Album& album, const ProofPackageOptions& options, std::string package_id,
                          std::string generated_at_iso, std::vector<ProofSpread> spreads) {
    ProofManifest m;
    const std::string_view trimmed = text::trim_white_space(options.title);
    m.title = trimmed.empty() ? album.settings.name : std::string(trimmed);
    // This and the PIN salt read package_id, so both must come before it is moved into the
    // manifest.
    m.reply = album_reply(package_id, 0, options.locale);
    // Absent, blank and refused values all end as none; the rule sees trimmed text.
    auto contact = [](const std::optional<std::string>& value, auto rule) -> std::optional<std::string> {
        if (!value) return std::nullopt;
        const std::string_view t = text::trim_white_space(*value);
        if (t.empty()) return std::nullopt;
        return rule(t);
    };
    m.contact.whatsapp = contact(options.studio_whatsapp, whatsapp_digits);
    m.contact.email = contact(options.studio_email, plain_email);
    if (options.pin) {
        PinLock pin;
        pin.salt = package_id.substr(0, 8);
        // The hashed text is salt, colon, PIN, for example "0123abcd:1234". Changing that form or
        // the salt length changes the hash of the same PIN.
        pin.hash = cyrb53_hex(pin.salt + ":" + *options.pin);
        m.pin = std::move(pin);
    }
    m.album_id = album.id;
    if (options.note) {
        auto cleaned = domain::client_note::client_note(*options.note);
        if (auto* text = std::get_if<std::string>(&cleaned)) m.note = std::move(*text);
    }
    // The stem of the reply file the page saves ("<stem>.albumproof"), fitted with its ending.
    constexpr std::string_view kReplyEnding = ".albumproof";
    // The fitting covers the whole name, ending included; the ending's length is then cut off
    // again, which relies on the fitted name still closing with it.
    const std::string reply_file = platform::fs::fitted_file_name(
        file_name::slugify(m.title), kReplyEnding, [](std::string_view cut) { return std::string(cut); });
    m.file_stem = reply_file.substr(0, reply_file.size() - kReplyEnding.size());
    if (options.studio_name && !text::trim_white_space(*options.studio_name).empty()) m.studio = options.studio_name;
    if (options.studio_logo_path) m.studio_logo = studio_logo_data_uri(*options.studio_logo_path);
    m.locale = options.locale;
    m.package_id = std::move(package_id);
    m.generated_at_iso = std::move(generated_at_iso);
    m.spreads = std::move(spreads);
    return m;
}

// The region must use the same millimetre coordinates as the elements, and its width and height
// are divisors. render_proof_package passes the frame of the rendered picture, so areas and pixels
// line up.
std::vector<ProofPhoto> hotspots_of(const std::vector<domain::album::SpreadElement>& elements, const RegionMm& region) {
    struct Box {
        std::string id;
        double left, top, width, height;
    };
    std::vector<Box> boxes;
    for (const auto& element : elements) {
        const auto* image = std::get_if<domain::album::ImageElement>(&element);
        // Written as !(opacity > 0), the test drops a NaN opacity as well as zero.
        if (image == nullptr || !image->visible || !(image->opacity > 0) || !image->photo_id) continue;
        const double r = image->rotation_deg * std::numbers::pi / 180.0;
        const double c = std::fabs(std::cos(r));
        const double s = std::fabs(std::sin(r));
        const double w = image->width_mm;
        const double h = image->height_mm;
        // Half the sides of the upright box around the frame, which turns about its centre. A 100
        // × 50 frame at 90 degrees gets hx 25 and hy 50, so a 50 × 100 box with the same centre.
        const double hx = (w * c + h * s) / 2;
        const double hy = (w * s + h * c) / 2;
        boxes.push_back({image->id, image->x_mm + w / 2 - hx, image->y_mm + h / 2 - hy, 2 * hx, 2 * hy});
    }
    // The order is left to right, then top to bottom, and it decides the index. strong_order stays
    // a valid ordering even with NaN, which plain < does not; the stable sort keeps album order
    // for equal corners.
    std::stable_sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) {
        const auto by_left = std::strong_order(a.left, b.left);
        if (by_left != 0) return by_left < 0;
        return std::strong_order(a.top, b.top) < 0;
    });
    auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };
    std::vector<ProofPhoto> out;
    for (const Box& box : boxes) {
        // Edges are clamped one by one, so a frame running over the border is cut there: on a
        // region from 0 to 200, a box from -20 to 80 gives 0 and 0.4. A box wholly outside shrinks
        // to nothing and is dropped below.
        const double l = unit((box.left - region.left) / region.width);
        const double rr = unit((box.left + box.width - region.left) / region.width);
        const double t = unit((box.top - region.top) / region.height);
        const double b = unit((box.top + box.height - region.top) / region.height);
        if (!(rr - l > 0.001) || !(b - t > 0.001)) continue;
        // Numbering by out.size() leaves no gaps where areas were dropped.
        out.push_back({box.id, static_cast<std::uint32_t>(out.size() + 1), l, t, rr - l, b - t});
    }
    return out;
}

// The steps go from cheap to costly: extension, capped read, header, full decode.
std::optional<std::string> studio_logo_data_uri(const std::string& path) {
    const std::string ext = lower_extension(path);
    if (ext != "png" && ext != "jpg" && ext != "jpeg") return std::nullopt;
    auto bytes = platform::fs::read_file(path, platform::fs::ReadOptions{.cap = kMaxLogoBytes});
    if (!bytes) return std::nullopt;
    const std::span<const std::uint8_t> file(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
    // The pixel limit is tested on the header, before memory for the whole picture is needed.
    const auto header = image_io::read_header(file);
    if (!header || header->width == 0 || header->height == 0 ||
        !image_io::pixel_size_allowed(header->width, header->height)) {
        return std::nullopt;
    }
    auto native = image_io::decode_native(file);
    if (!native) return std::nullopt;
    color::DecodedImage image = image_io::to_rgba8(std::move(native->image));
    // The resize and the encoder read width × height × 4 bytes, so layout and length are checked
    // first.
    if (image.width == 0 || image.height == 0 || image.layout != color::PixelLayout::Rgba8 ||
        image.bytes.size() != std::size_t{image.width} * image.height * 4) {
        return std::nullopt;
    }
    std::uint32_t w = image.width;
    std::uint32_t h = image.height;
    std::vector<std::uint8_t> pixels = std::move(image.bytes);
    if (std::max(w, h) > kLogoSide) {
        // One factor for both sides keeps the proportions: 1920 × 600 gives 0.25 and 480 × 150.
        // The lower limit of 1 saves a very thin side from rounding to 0.
        const double scale = static_cast<double>(kLogoSide) / std::max(w, h);
        const auto nw = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(w * scale)));
        const auto nh = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(h * scale)));
        pixels = image_io::resize_rgba(image_io::RgbaView{pixels.data(), w, h, std::size_t{w} * 4}, nw, nh);
        w = nw;
        h = nh;
    }
    auto png = color::proof_engine::encode_png(pixels, w, h, color::proof_engine::PixelKind::rgba8, std::nullopt);
    if (!png) return std::nullopt;
    return "data:image/png;base64," + text::encode_base64(*png);
}

// The envelope holds references, so what it refers to must outlive the call.
void append_envelope(json::Object& out, const PackageEnvelope& m) {
    out.insert_or_assign("studio", optional_text(m.studio));
    out.insert_or_assign("studioLogo", optional_text(m.studio_logo));
    out.insert_or_assign("locale", std::string(preferences::language_code(m.locale)));
    out.insert_or_assign("generatedAtIso", m.generated_at_iso);
    out.insert_or_assign(
        "pin", m.pin ? json::Value(json::Object{{"salt", m.pin->salt}, {"hash", m.pin->hash}}) : json::Value(nullptr));
    out.insert_or_assign(
        "reply",
        json::Object{
            {"kind", m.reply.kind}, {"code", m.reply.code}, {"label", m.reply.label}, {"heading", m.reply.heading}});
    out.insert_or_assign("contact", json::Object{{"whatsapp", optional_text(m.contact.whatsapp)},
                                                 {"email", optional_text(m.contact.email)}});
}

json::Value manifest_to_value(const ProofManifest& m) {
    json::Array spreads;
    spreads.reserve(m.spreads.size());
    for (const ProofSpread& s : m.spreads) {
        json::Array photos;
        for (const ProofPhoto& p : s.photos) {
            photos.emplace_back(
                json::Object{{"id", p.id}, {"index", p.index}, {"x", p.x}, {"y", p.y}, {"w", p.w}, {"h", p.h}});
        }
        json::Object spread{
            {"id", s.id}, {"number", s.number}, {"widthPx", s.width_px}, {"heightPx", s.height_px}, {"thumb", s.thumb}};
        // Written only for the cover; like "note", and unlike the envelope's null values, the key
        // is otherwise missing.
        if (s.cover) spread.insert_or_assign("cover", true);
        spread.insert_or_assign("photos", std::move(photos));
        spreads.emplace_back(std::move(spread));
    }
    json::Object out{
        {"format", "folioharbor.proofpackage"},
        {"version", 1},
        {"packageId", m.package_id},
        {"albumId", m.album_id},
        {"title", m.title},
        {"fileStem", m.file_stem},
    };
    // The values must follow the field order of PackageEnvelope; studio and studio_logo share a
    // type, so swapping them would still compile.
    append_envelope(out, {m.studio, m.studio_logo, m.locale, m.generated_at_iso, m.pin, m.reply, m.contact});
    if (m.note) out.insert_or_assign("note", *m.note);
    out.insert_or_assign("spreads", std::move(spreads));
    return json::Value(std::move(out));
}

}  // namespace folio_harbor::export_engine::proof_package
