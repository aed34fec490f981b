/*
 * Turns a picture name into a JPEG answer. The handler parses the name, copies what it needs from
 * the session under the lock, and does the slow file work on that copy. Pictures come from JPEG
 * streams embedded in the camera files, which are scaled or cropped and encoded again, or passed
 * on at full size. Views and face close-ups go through the state's picture cache, and views are
 * also stored on disk, where thumbnails look first. The helpers report failure as an empty
 * optional or empty bytes, which ends as status 422, while a malformed name gives 400 and a stale
 * one 404.
 */
#include "culling_session/media.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "culling_engine/embedded.hpp"
#include "culling_engine/measure.hpp"
#include "culling_session/culling_window.hpp"
#include "culling_session/views.hpp"
#include "platform/fs/read.hpp"

namespace folio_harbor::culling_session::media {

namespace emb = culling_engine::embedded;
using asset_protocol::AssetResponse;

namespace {

constexpr double kQuality = 0.85;
constexpr std::int32_t kThumbSize = 480;
constexpr std::int32_t kViewSize = culling_engine::kViewLongEdge;
// The long edge asked of `preview` when a frame has no large stream to crop faces from.
constexpr std::int32_t kCloseupFallback = 3232;
constexpr std::uint64_t kMaxBytes = emb::kMaxPreviewBytes;

// Accepts digits with at most one leading plus: "+7" and "007" give 7, while "", "++7" and "7x"
// give none. A number beyond 64 bits, such as 18446744073709551616, fails in `from_chars` and
// gives none instead of wrapping.
std::optional<std::uint64_t> parse_number(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    for (const char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

AssetResponse empty(int status) { return AssetResponse{status, {}, {}}; }

// An opened camera file and its container.
struct Opened {
    // The descriptor stays open beside the parsed container, so the streams are read from the very
    // file that was parsed, even if its path is replaced meanwhile.
    platform::fs::OpenedFile file;
    emb::Container container;
};

std::optional<Opened> open_container(const std::filesystem::path& path) {
    auto opened = platform::fs::open_regular_file(path, platform::fs::FollowLinks::Yes);
    if (!opened) return std::nullopt;
    // A file without usable streams still gives an `Opened`, so callers must check `previews`
    // before taking its front or back.
    emb::Container container = emb::read_container(opened->fd.get());
    return Opened{std::move(*opened), std::move(container)};
}

// The whole stream, none when its length is outside 1..128 MiB or it reads short.
std::optional<std::vector<std::uint8_t>> read_whole(int fd, const emb::EmbeddedJpeg& jpeg) {
    if (jpeg.length == 0 || jpeg.length > kMaxBytes) return std::nullopt;
    auto bytes = emb::read_preview(fd, jpeg);
    if (!bytes || bytes->size() != jpeg.length) return std::nullopt;
    return bytes;
}

// The orientation comes from the container, not from the embedded stream, and is passed along as a
// tag with the scaled pixels.
std::optional<Oriented> thumbnail_of(const Opened& opened, const emb::EmbeddedJpeg& jpeg, std::int32_t max_size) {
    auto bytes = read_whole(opened.file.fd.get(), jpeg);
    if (!bytes) return std::nullopt;
    auto image = image_io::CgImage::jpeg_thumbnail(*bytes, max_size);
    if (!image) return std::nullopt;
    return Oriented{std::move(*image), opened.container.info.orientation};
}

std::vector<std::uint8_t> encode(const std::optional<Oriented>& picture) {
    if (!picture) return {};
    return picture_jpeg(picture->image, picture->orientation);
}

AssetResponse jpeg_response(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return empty(422);
    return asset_protocol::picture_response("image/jpeg", std::string(bytes.begin(), bytes.end()), "max-age=3600");
}

// What a request needs of the session, copied under its lock.
struct Source {
    CullFrame frame;
    std::optional<FrameSignals> signals;
    FrameIdentity identity;
    std::string key;
    std::string folder;
    std::optional<platform::fs::FolderIdentity> folder_identity;
};

// Gives the stored JPEG stream with the container's orientation put in. The pixels are not encoded
// again, so nothing is lost in quality. The camera JPEG is preferred, and the RAW's widest stream
// serves when there is none.
std::vector<std::uint8_t> full_size(const CullFrame& frame) {
    const std::filesystem::path* camera = frame.camera_jpeg();
    const bool from_raw = camera == nullptr;
    if (from_raw && !frame.raw) return {};
    auto opened = open_container(from_raw ? *frame.raw : *camera);
    if (!opened || opened->container.previews.empty()) return {};
    // Ascending widths, equal widths in the order found: the last is the widest, later first.
    const emb::EmbeddedJpeg& widest = opened->container.previews.back();
    // The width limit holds for RAW files alone: a widest stream of 2000 pixels gives nothing,
    // while a camera JPEG passes at any width.
    if (from_raw && widest.width < 2001) return {};
    auto bytes = read_whole(opened->file.fd.get(), widest);
    if (!bytes) return {};
    return emb::with_orientation(std::move(*bytes), opened->container.info.orientation);
}

Pictures closeups(const CullFrame& frame, const std::vector<FaceSignals>& faces) {
    // Starts with an empty entry for each face, so positions match the face numbers in names. A
    // face that cannot be cropped or encoded leaves its entry empty and gives 422 alone, without
    // shifting or failing the others.
    auto list = std::make_shared<std::vector<std::vector<std::uint8_t>>>(faces.size());
    const auto source = closeup_source(frame);
    if (!source) return list;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const image_io::CropRect rect =
            face_crop(faces[i].rect, source->image.width(), source->image.height(), source->orientation);
        // `face_crop` gives a zero side for a face lying wholly outside the picture.
        if (rect.width == 0 || rect.height == 0) continue;
        auto piece = source->image.crop(rect);
        if (!piece) continue;
        if (auto bytes = image_io::encode_jpeg(*piece, source->orientation, kQuality)) (*list)[i] = std::move(*bytes);
    }
    return list;
}

// Converting a negative, NaN or too large double to an unsigned integer is undefined, so those are
// caught first. `!(v > 0)` is also true for NaN, which `v <= 0` would let through. The upper limit
// lies a little below 2^64, about 1.845e19.
std::uint64_t to_u64(double v) {
    if (!(v > 0)) return 0;
    if (v >= 1.8e19) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(v);
}

}  // namespace

// Splits at every dash and keeps empty parts, so stray dashes are refused: "7-face-12-2" is
// generation 7, frame 12, face 2, while "7-thumb-12-" has four parts and "-thumb-3" an empty
// generation, and both give none.
std::optional<ParsedName> parse(std::string_view name) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const auto dash = name.find('-', start);
        parts.push_back(name.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
        if (dash == std::string_view::npos) break;
        start = dash + 1;
    }
    if (parts.size() < 3) return std::nullopt;
    ParsedName parsed;
    const std::string_view word = parts[1];
    if (word == "thumb") {
        parsed.kind = NameKind::Thumb;
    } else if (word == "view") {
        parsed.kind = NameKind::View;
    } else if (word == "full") {
        parsed.kind = NameKind::Full;
    } else if (word == "face") {
        parsed.kind = NameKind::Face;
    } else {
        return std::nullopt;
    }
    // The exact count is checked before `parts[3]` is read, and it refuses a face number on the
    // other kinds.
    if (parts.size() != (parsed.kind == NameKind::Face ? 4u : 3u)) return std::nullopt;
    const auto generation = parse_number(parts[0]);
    const auto frame = parse_number(parts[2]);
    if (!generation || !frame) return std::nullopt;
    parsed.generation = *generation;
    parsed.frame = *frame;
    if (parsed.kind == NameKind::Face) {
        const auto face = parse_number(parts[3]);
        if (!face) return std::nullopt;
        parsed.face = *face;
    }
    return parsed;
}

// For a RAW the first stream at least 1000 pixels wide is taken. Widths ascend, so that is the
// smallest one that will do: of 160, 1620 and 6000 it is 1620, even when `max_size` is larger.
// Without one, the system's own preview is tried and then the camera JPEG. A frame without a RAW
// goes straight to its JPEG.
std::optional<Oriented> preview(const CullFrame& frame, std::int32_t max_size) {
    const std::filesystem::path* jpeg = frame.jpeg ? &*frame.jpeg : nullptr;
    if (frame.raw) {
        auto opened = open_container(*frame.raw);
        if (!opened) return std::nullopt;
        const auto& previews = opened->container.previews;
        const auto large =
            std::find_if(previews.begin(), previews.end(), [](const emb::EmbeddedJpeg& p) { return p.width >= 1000; });
        if (large != previews.end()) return thumbnail_of(*opened, *large, max_size);
        // This picture is asked for upright, so it is tagged 1. Passing on the container's
        // orientation would turn it a second time.
        if (auto image = image_io::CgImage::embedded_preview(*frame.raw, max_size, image_io::Orientation::Upright))
            return Oriented{std::move(*image), 1};
        // Here the system cannot render this RAW itself: the whole camera JPEG beside it shows
        // the same moment.
        jpeg = frame.camera_jpeg();
    }
    if (jpeg == nullptr) return std::nullopt;
    auto opened = open_container(*jpeg);
    if (!opened || opened->container.previews.empty()) return std::nullopt;
    return thumbnail_of(*opened, opened->container.previews.front(), max_size);
}

std::vector<std::uint8_t> preview_jpeg(const CullFrame& frame, std::int32_t max_size) {
    return encode(preview(frame, max_size));
}

std::vector<std::uint8_t> picture_jpeg(const image_io::CgImage& image, std::uint8_t orientation) {
    auto bytes = image_io::encode_jpeg(image, orientation, kQuality);
    return bytes ? std::move(*bytes) : std::vector<std::uint8_t>{};
}

// Tries the camera JPEG, then the main file's widest stream if it is over 2000 pixels wide, then a
// scaled preview. A camera JPEG that cannot be opened or read falls through to the next source,
// but one that is read and does not decode ends with none.
std::optional<Oriented> closeup_source(const CullFrame& frame) {
    if (const std::filesystem::path* camera = frame.camera_jpeg()) {
        if (auto opened = open_container(*camera); opened && !opened->container.previews.empty()) {
            if (auto bytes = read_whole(opened->file.fd.get(), opened->container.previews.front())) {
                auto image = image_io::CgImage::decode_jpeg(*bytes, image_io::DecodeTiming::Now);
                if (!image) return std::nullopt;
                return Oriented{std::move(*image), opened->container.info.orientation};
            }
        }
    }
    // A frame without a RAW must have a JPEG here, as the optional is dereferenced unchecked.
    const std::filesystem::path& main = frame.raw ? *frame.raw : *frame.jpeg;
    auto opened = open_container(main);
    if (!opened) return std::nullopt;
    const auto& previews = opened->container.previews;
    if (!previews.empty() && previews.back().width > 2000 && previews.back().length >= 1 &&
        previews.back().length <= kMaxBytes) {
        auto bytes = read_whole(opened->file.fd.get(), previews.back());
        if (!bytes) return preview(frame, kCloseupFallback);
        auto image = image_io::CgImage::decode_jpeg(*bytes, image_io::DecodeTiming::Now);
        if (!image) return std::nullopt;
        return Oriented{std::move(*image), opened->container.info.orientation};
    }
    return preview(frame, kCloseupFallback);
}

// `rect` holds fractions of the upright picture. It is widened by 35% of the face's size on each
// side, cut at the picture's edges and rounded outward to whole pixels, and only then mapped to
// the stored pixels.
image_io::CropRect face_crop(const image_engine::analysis::NormRect& rect, std::uint32_t width, std::uint32_t height,
                             std::uint8_t orientation) {
    // Orientations 5 to 8 swap the sides, so the upright width is the stored height.
    const bool turned = orientation >= 5 && orientation <= 8;
    const double W = turned ? height : width;
    const double H = turned ? width : height;
    const std::uint64_t left = to_u64(std::floor(std::max(0.0, (rect.x - 0.35 * rect.width) * W)));
    const std::uint64_t top = to_u64(std::floor(std::max(0.0, (rect.y - 0.35 * rect.height) * H)));
    const std::uint64_t right = to_u64(std::ceil(std::min(W, (rect.x + 1.35 * rect.width) * W)));
    const std::uint64_t bottom = to_u64(std::ceil(std::min(H, (rect.y + 1.35 * rect.height) * H)));
    // The subtractions are unsigned, so each is guarded: a face beyond an edge gives 0, not a huge
    // size.
    const std::uint64_t w = right > left ? right - left : 0;
    const std::uint64_t h = bottom > top ? bottom - top : 0;
    const std::uint64_t Wi = static_cast<std::uint64_t>(W);
    const std::uint64_t Hi = static_cast<std::uint64_t>(H);
    // The distances from the crop to the right and bottom edges of the upright picture, needed
    // where the stored axes run the other way.
    const std::uint64_t r = Wi > left + w ? Wi - (left + w) : 0;
    const std::uint64_t b = Hi > top + h ? Hi - (top + h) : 0;
    // For example, a 600 by 400 picture with orientation 6 is 400 by 600 upright. A face at x 0.5,
    // y 0.25 with both sides 0.11 spans 184 to 260 across and 126 to 240 down, so `w` is 76, `h`
    // 114 and `r` 140. The stored crop is {126, 140, 114, 76}.
    switch (orientation) {
        case 3:
        case 4: return {r, b, w, h};
        case 5:
        case 6: return {top, r, h, w};
        case 7:
        case 8: return {b, left, h, w};
        default: return {left, top, w, h};
    }
}

// Runs the ordinary classification on altered copies, so a face is judged by the same rules as a
// whole frame. The caller's signals and reading stay unchanged.
std::vector<Reason> face_reasons(const FrameSignals& frame, std::size_t index, const FaceSignals& face,
                                 const SceneRead& reading, const Thresholds& t) {
    FrameSignals copy = frame;
    for (std::size_t i = 0; i < copy.faces.size(); ++i) {
        if (i == index) {
            copy.faces[i] = face;
            continue;
        }
        // The other faces are blanked, not removed, so the face count stays the same and `index`
        // still points to the same face in the signals and the reading.
        FaceSignals& other = copy.faces[i];
        other.luma.reset();
        other.eye_sharp.reset();
        other.detail.reset();
        other.eye_left.reset();
        other.eye_right.reset();
        other.eye_left_preview.reset();
        other.eye_right_preview.reset();
    }
    // The frame's own measurements give way to a middle brightness, nothing blown and the largest
    // 32-bit long edge, so that they do not add reasons of their own to the face's.
    copy.luma_mean = 128.0;
    copy.blown = 0.0;
    copy.source_long_edge = 4294967295u;
    copy.error.reset();
    SceneRead read = reading;
    for (std::size_t i = 0; i < read.faces.size(); ++i)
        if (i != index) read.faces[i] = culling_engine::scene::FaceRead{};
    // The pair's first part, the result for the altered frame, is dropped because it does not
    // describe the real one.
    return culling_engine::decide::classify(copy, read, t).second;
}

AssetResponse handle_cull_asset_request(CullWindowState& state, std::string_view path) {
    const auto parsed = parse(picture_name(path));
    if (!parsed) return asset_protocol::AssetResponse{400, {}, "Invalid culling asset"};
    // The copy lets the lock go before any file is read. The generation must match, so a name made
    // for an earlier session cannot show a frame of the current one. Only `frames` is checked for
    // length: `signals` and `identities` must have an entry for every frame.
    auto source = state.with_session([&](const std::optional<Session>& session) -> std::optional<Source> {
        if (!session || session->generation != parsed->generation || parsed->frame >= session->frames.size())
            return std::nullopt;
        const std::size_t i = parsed->frame;
        return Source{session->frames[i], session->signals[i], session->identities[i],
                      session->key,       session->folder,     session->folder_identity};
    });
    if (!source) return empty(404);
    // The frame's files are read through its shoot folder, held for this request and checked to
    // be the folder the session listed: a folder moved away or replaced since shows nothing,
    // and no picture of another folder is kept as this frame's view.
    std::optional<platform::fs::HeldFolder> held;
    const auto frame = [&]() -> std::optional<CullFrame> {
        auto shoot = hold_shoot(source->folder, source->folder_identity);
        if (!shoot) return std::nullopt;
        held = std::move(*shoot);
        return culling_engine::through_folder(std::span(&source->frame, 1), source->folder, *held).front();
    };
    switch (parsed->kind) {
        case NameKind::Thumb: {
            std::vector<std::uint8_t> bytes;
            if (const auto view = views::path(state.views(), source->key, source->identity)) {
                // With the error code a failed lookup reads as "not a file" instead of throwing,
                // and the camera files are used.
                std::error_code error;
                if (std::filesystem::is_regular_file(*view, error)) {
                    // Presents the stored view as a frame with a JPEG and no RAW, so `preview`
                    // scales it like any other picture.
                    CullFrame from_view{source->frame.name, std::nullopt, *view};
                    bytes = preview_jpeg(from_view, kThumbSize);
                }
            }
            if (bytes.empty()) {
                const auto from = frame();
                if (!from) return empty(404);
                bytes = preview_jpeg(*from, kThumbSize);
            }
            return jpeg_response(bytes);
        }
        case NameKind::View: {
            // The generation is part of the key, so a cached picture of an earlier session is not
            // taken for the same frame number in this one.
            const PictureKey key{parsed->generation, parsed->frame, PictureKind::View};
            Pictures made = state.pictures().make_cached(key, [&]() -> Pictures {
                if (auto stored = views::read(state.views(), source->key, source->identity))
                    return std::make_shared<std::vector<std::vector<std::uint8_t>>>(1, std::move(*stored));
                const auto from = frame();
                std::vector<std::uint8_t> bytes = from ? preview_jpeg(*from, kViewSize) : std::vector<std::uint8_t>{};
                // Empty bytes are not written, so a failed attempt leaves no stored view behind. A
                // shoot folder that cannot be held also ends as empty bytes, and thus as 422 here,
                // where a thumbnail or full picture gives 404.
                if (!bytes.empty()) views::write(state.views(), source->key, source->identity, bytes);
                return std::make_shared<std::vector<std::vector<std::uint8_t>>>(1, std::move(bytes));
            });
            return jpeg_response(made && !made->empty() ? made->front() : std::vector<std::uint8_t>{});
        }
        case NameKind::Full: {
            const auto from = frame();
            return from ? jpeg_response(full_size(*from)) : empty(404);
        }
        case NameKind::Face: {
            const std::size_t count = source->signals ? source->signals->faces.size() : 0;
            // Checked before anything is made, so a face number out of range costs no decoding. A
            // frame without signals has no faces and always ends here.
            if (parsed->face >= count) return empty(404);
            // The key leaves out the face number: all close-ups of a frame are made together from
            // one decoded source and share one cache entry, from which each request picks its own.
            const PictureKey key{parsed->generation, parsed->frame, PictureKind::Faces};
            Pictures made = state.pictures().make_cached(key, [&]() -> Pictures {
                const auto from = frame();
                if (!from) return std::make_shared<std::vector<std::vector<std::uint8_t>>>();
                return closeups(*from, source->signals->faces);
            });
            // The list is empty when the shoot folder could not be held, so the index is checked
            // again against what was really made.
            if (!made || parsed->face >= made->size()) return empty(422);
            return jpeg_response((*made)[parsed->face]);
        }
    }
    return empty(404);
}

}  // namespace folio_harbor::culling_session::media
