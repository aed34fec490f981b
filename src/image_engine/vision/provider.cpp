/*
 * Turns an image file into face boxes, a saliency rectangle and a feature print by decoding it to
 * RGB and handing the pixels to a backend from a loadable module. Both provider methods start in
 * open, which obtains the backend before it touches the file, and both put the faces they get back
 * through the same filter. The backend lives in one slot per process, guarded by a mutex: the
 * outcome of the first load is kept, and a replacement or forced failure takes precedence over it.
 * The provider version is hashed from whichever backend the slot yields at that moment, so it
 * follows replacements. Expected failures travel as std::expected values.
 */
#include "image_engine/vision/provider.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include "image_io/module_loader.hpp"
#include "image_io/picture.hpp"
#include "image_io/rgba_image.hpp"
#include "platform/fs/read.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::image_engine::vision {

std::string_view AnalysisError::code() const {
    switch (kind_) {
        case Kind::ProviderUnavailable: return "analysis_provider_unavailable";
        case Kind::UnreadableImage: return "analysis_image_error";
        case Kind::RequestFailed: return "analysis_request_failed";
        case Kind::Cancelled: return "analysis_cancelled";
        case Kind::Storage: return "analysis_storage_error";
    }
    return "analysis_request_failed";
}

std::string AnalysisError::display() const {
    switch (kind_) {
        case Kind::ProviderUnavailable: return "vision provider is unavailable: " + text_;
        case Kind::UnreadableImage: return "unsupported or unreadable image: " + text_;
        case Kind::RequestFailed: return "vision request failed: " + text_;
        case Kind::Cancelled: return "analysis was cancelled";
        case Kind::Storage: return "analysis storage error: " + text_;
    }
    return text_;
}

// A cancelled analysis gives "analysis_cancelled: analysis was cancelled"; the error's own text is
// left out for that kind.
std::string AnalysisError::coded() const { return std::string(code()) + ": " + display(); }

std::uint32_t fnv1a32(std::string_view bytes) {
    std::uint32_t hash = 2166136261u;
    for (const char c : bytes) {
        // The cast matters where char is signed: a byte above 0x7F would otherwise be
        // sign-extended and flip the upper 24 bits of the hash too.
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

std::uint32_t provider_version_of(std::string_view backend_id, std::string_view version_text) {
    std::string text = "vision-v1|";
    text += backend_id;
    text += "|";
    text += version_text;
    // Setting the lowest bit keeps the version from ever being 0. Two hashes that differ only in
    // that bit give the same version.
    return fnv1a32(text) | 1u;
}

bool vision_v3_runs() {
#if defined(__x86_64__)
    // The features x86-64-v3 adds, one by one: not every compiler names the level itself.
    // __builtin_cpu_supports also checks that the system saves the AVX registers; F16C, MOVBE
    // and LZCNT are read from CPUID.
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx") || !__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma") ||
        !__builtin_cpu_supports("bmi") || !__builtin_cpu_supports("bmi2"))
        return false;
    unsigned a = 0, b = 0, c = 0, d = 0;
    // __get_cpuid returns 0 when the processor lacks the leaf, and the registers then hold no
    // answer, so that counts as a missing feature.
    if (__get_cpuid(1, &a, &b, &c, &d) == 0 || !(c & bit_F16C) || !(c & bit_MOVBE)) return false;
    if (__get_cpuid(0x80000001, &a, &b, &c, &d) == 0 || !(c & bit_LZCNT)) return false;
    return true;
#else
    return false;
#endif
}

namespace {

// The mutex guards all the other fields. The loaded flag and its result are kept apart from the
// two replacement fields, so clearing a replacement brings back the earlier load result without
// loading again.
struct BackendSlot {
    std::mutex mutex;
    bool loaded = false;
    std::shared_ptr<const VisionBackend> module_backend;
    std::string failure;
    std::shared_ptr<const VisionBackend> replacement;
    std::optional<std::string> replacement_failure;
};

BackendSlot& slot() {
    static BackendSlot s;
    return s;
}

// The caller must hold the slot's mutex. The flag is set before anything can fail, so a failed
// load is not tried again; afterwards either module_backend is set or failure holds the reason.
void load_module(BackendSlot& s) {
    s.loaded = true;
    // The module stays open for the life of the process: the one built for x86-64-v3 where
    // this processor runs it and it opens, else the baseline one.
    const auto* entry = vision_v3_runs() ? &image_io::module_entry(kVisionModuleV3, kCreateBackendSymbol) : nullptr;
    // The entry is null when the processor can't run the v3 module, and tests false when that
    // module did not yield the symbol. Since the baseline entry overwrites it, a failure reported
    // below is always the baseline module's.
    if (entry == nullptr || !*entry) entry = &image_io::module_entry(kVisionModule, kCreateBackendSymbol);
    if (!*entry) {
        s.failure = entry->error();
        return;
    }
    const auto create = reinterpret_cast<CreateBackendFunction>(**entry);
    std::string failure;
    VisionBackend* backend = create(&failure);
    if (backend == nullptr) {
        s.failure = failure.empty() ? std::string("the vision backend could not be made") : failure;
        return;
    }
    // The slot takes ownership of the raw pointer; callers share it through the shared_ptr copies
    // they are given.
    s.module_backend.reset(backend);
}

}  // namespace

std::expected<std::shared_ptr<const VisionBackend>, std::string> ensure_vision_loaded() {
    BackendSlot& s = slot();
    // The lock is held during the load as well, so concurrent first callers wait for one load
    // instead of starting their own.
    const std::lock_guard lock(s.mutex);
    if (s.replacement) return s.replacement;
    if (s.replacement_failure) return std::unexpected(*s.replacement_failure);
    if (!s.loaded) load_module(s);
    if (s.module_backend) return s.module_backend;
    return std::unexpected(s.failure);
}

void replace_backend(std::shared_ptr<const VisionBackend> backend) {
    BackendSlot& s = slot();
    const std::lock_guard lock(s.mutex);
    s.replacement = std::move(backend);
    // Clearing the forced failure as well lets a null backend undo either kind of replacement.
    s.replacement_failure.reset();
}

void replace_backend_failure(std::string failure) {
    BackendSlot& s = slot();
    const std::lock_guard lock(s.mutex);
    // A replacement is looked up before a forced failure, so one left in place would hide the
    // failure.
    s.replacement.reset();
    s.replacement_failure = std::move(failure);
}

std::uint32_t provider_version() {
    const auto backend = ensure_vision_loaded();
    if (!backend) return provider_version_of("unavailable", "");
    return provider_version_of((*backend)->id(), (*backend)->version_text());
}

std::expected<UprightPicture, AnalysisError> load_upright_picture(const std::filesystem::path& path,
                                                                  std::uint32_t min_long_edge) {
    auto bytes = platform::fs::read_file(path, {.cap = kPreviewFileCap});
    if (!bytes)
        return std::unexpected(AnalysisError::unreadable_image("could not read " + text::utf8_lossy(path.native())));
    const std::span<const std::uint8_t> file(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
    auto picture = image_io::load_srgb_picture(file, min_long_edge, image_io::RawPath::PreferPreview);
    if (!picture)
        return std::unexpected(AnalysisError::unreadable_image("could not decode " + text::utf8_lossy(path.native())));
    // Width and height are read only after this step, because a quarter turn swaps them.
    const image_io::RgbaImage upright = image_io::apply_orientation(std::move(picture->image), picture->orientation);
    UprightPicture out;
    out.width = upright.width;
    out.height = upright.height;
    if (out.width == 0 || out.height == 0) return std::unexpected(AnalysisError::unreadable_image("empty picture"));
    out.rgb.resize(out.width * out.height * 3);
    const std::size_t n = out.width * out.height;
    // Copies the first three of each four bytes, dropping alpha: pixel 2 goes from bytes 8-10 to
    // bytes 6-8. The rows end up without padding, as the stride of width * 3 in view() requires.
    for (std::size_t i = 0; i < n; ++i) std::memcpy(&out.rgb[i * 3], &upright.pixels[i * 4], 3);
    return out;
}

// Works on edges, so a box that sticks out is cut, not shifted: x -0.1 with width 0.5 becomes x 0
// with width 0.4. A box wholly outside collapses to zero width or height and gives none.
std::optional<NormRect> to_norm_rect(const BackendBox& box) {
    const auto clamp01 = [](double v) { return std::isnan(v) ? v : std::clamp(v, 0.0, 1.0); };
    const double left = clamp01(box.x);
    const double top = clamp01(box.y);
    // The argument order lets NaN through to the finite check: std::max and std::min return their
    // first argument when the comparison is false. With 1.0 first in std::min, a NaN width would
    // become a box reaching the picture's edge.
    const double right = std::min(std::max(box.x + box.width, left), 1.0);
    const double bottom = std::min(std::max(box.y + box.height, top), 1.0);
    const auto round6 = [](double v) { return std::round(v * 1'000'000.0) / 1'000'000.0; };
    const NormRect r{round6(left), round6(top), round6(right - left), round6(bottom - top)};
    // Position and size are rounded separately, so their sum can pass 1 by a millionth; the
    // tolerance keeps such boxes. A size that rounds to 0 is rejected.
    const bool ok = std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height) &&
                    r.width > 0 && r.height > 0 && r.x >= -0.000001 && r.y >= -0.000001 && r.x + r.width <= 1.000001 &&
                    r.y + r.height <= 1.000001;
    return ok ? std::optional<NormRect>(r) : std::nullopt;
}

std::optional<std::vector<std::uint8_t>> print_bytes(const std::vector<float>& print) {
    const std::size_t size = print.size() * sizeof(float);
    if (size == 0 || size > kFeaturePrintCap) return std::nullopt;
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < print.size(); ++i) {
        std::uint32_t v = 0;
        std::memcpy(&v, &print[i], 4);
        // Shifting puts the low byte first whatever the host's byte order: 1.0f, bits 0x3F800000,
        // is stored as 00 00 80 3F.
        for (int k = 0; k < 4; ++k) bytes[i * 4 + std::size_t(k)] = std::uint8_t(v >> (8 * k));
    }
    return bytes;
}

namespace {

AnalysisError from_backend(const BackendFailure& failure) {
    switch (failure.kind) {
        case BackendFailureKind::Unavailable: return AnalysisError::provider_unavailable(failure.text);
        case BackendFailureKind::BadImage: return AnalysisError::unreadable_image(failure.text);
        case BackendFailureKind::RequestFailed: break;
    }
    return AnalysisError::request_failed(failure.text);
}

// Drops faces whose confidence is not finite or not positive, or whose box has no area, and caps
// confidence at 1. The first field stays empty here; run passes the list on to
// sort_and_identify_faces, while detect_tile_faces returns it as it is.
std::vector<DetectedFace> faces_of(const std::vector<BackendFace>& list) {
    std::vector<DetectedFace> faces;
    for (const BackendFace& face : list) {
        if (!std::isfinite(face.confidence) || face.confidence <= 0) continue;
        const auto rect = to_norm_rect(face.box);
        if (!rect) continue;
        faces.push_back({"", *rect, std::min(face.confidence, 1.0f)});
    }
    return faces;
}

std::expected<std::pair<std::shared_ptr<const VisionBackend>, UprightPicture>, AnalysisError> open(
    const std::filesystem::path& path) {
    auto backend = ensure_vision_loaded();
    if (!backend) return std::unexpected(AnalysisError::provider_unavailable(backend.error()));
    std::error_code error;
    (void)std::filesystem::symlink_status(path, error);
    // exists follows links, so a symlink whose target is gone is refused here too. A file that
    // vanishes after this check still fails in load_upright_picture.
    if (error || !std::filesystem::exists(path, error))
        return std::unexpected(
            AnalysisError::unreadable_image("analysis source does not exist: " + text::utf8_lossy(path.native())));
    auto picture = load_upright_picture(path);
    if (!picture) return std::unexpected(picture.error());
    return std::pair{std::move(*backend), std::move(*picture)};
}

}  // namespace

std::expected<VisionAnalysis, AnalysisError> VisionProvider::run(const std::filesystem::path& path,
                                                                 const VisionRequests& requests) const {
    auto opened = open(path);
    if (!opened) return std::unexpected(opened.error());
    // These names refer into opened, which keeps the backend alive even if it is replaced
    // meanwhile, and owns the pixels that view() only borrows.
    const auto& [backend, picture] = *opened;
    BackendRequest request;
    request.faces = requests.faces;
    request.print = requests.feature_print;
    request.saliency = requests.saliency;
    const BackendOutcome outcome = backend->analyse(picture.view(), request);
    if (!outcome) return std::unexpected(from_backend(outcome.error()));
    VisionAnalysis result;
    result.faces = analysis::sort_and_identify_faces(faces_of(outcome->faces));
    if (outcome->saliency) result.saliency_rect = to_norm_rect(*outcome->saliency);
    // A print that is empty or above the cap is left absent without failing the analysis, as is a
    // saliency box without area.
    if (outcome->print) result.feature_print = print_bytes(*outcome->print);
    return result;
}

// Decodes the picture once and runs a face request per tile. One failing tile fails the whole
// call, discarding faces already found. Results are appended in tile order, with no merging of a
// face reported by two tiles.
std::expected<std::vector<DetectedFace>, AnalysisError> VisionProvider::detect_tile_faces(
    const std::filesystem::path& path) const {
    auto opened = open(path);
    if (!opened) return std::unexpected(opened.error());
    const auto& [backend, picture] = *opened;
    std::vector<DetectedFace> faces;
    for (const NormRect& tile : detail::tile_rects()) {
        BackendRequest request;
        request.faces = true;
        request.region = BackendBox{tile.x, tile.y, tile.width, tile.height};
        const BackendOutcome outcome = backend->analyse(picture.view(), request);
        if (!outcome) return std::unexpected(from_backend(outcome.error()));
        // No tile offset is added: the boxes are taken as fractions of the whole picture, just as
        // in run.
        for (DetectedFace& face : faces_of(outcome->faces)) faces.push_back(std::move(face));
    }
    return faces;
}

}  // namespace folio_harbor::image_engine::vision
