/*
 * Builds the frame list of a folder in two stages. The first pairs files by name alone, without
 * opening them, and gives a map sorted by lower-cased stem. The second probes both files of each
 * pair for capture time and shape and splits the pairs that disagree, so single files pass through
 * unopened. Probing reads the file's container first and asks the system's metadata just for what
 * is still absent. Separate helpers date one frame and move frame paths onto a held folder by
 * comparing path text.
 */
#include "culling_engine/frames.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <system_error>
#include <tuple>
#include <variant>

#include <fmt/format.h>

#include "culling_engine/embedded.hpp"
#include "image_engine/file_classification.hpp"
#include "platform/fs/read.hpp"
#include "text/unicode_case.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::culling_engine {

namespace {

namespace pfs = platform::fs;
namespace stdfs = std::filesystem;

enum class Kind { Raw, Jpeg, Other };

Kind kind_of(const stdfs::path& name) {
    const auto classified = image_engine::classify_file_path(name.native());
    if (std::holds_alternative<image_engine::RawFormat>(classified)) return Kind::Raw;
    if (const auto* format = std::get_if<image_engine::SupportedImageFormat>(&classified))
        return *format == image_engine::SupportedImageFormat::Jpeg ? Kind::Jpeg : Kind::Other;
    return Kind::Other;
}

// A regular file by the entry's own type, or by the status through the path for links and
// entries whose type cannot be read.
bool is_regular_entry(const stdfs::directory_entry& entry, const stdfs::path& path) {
    std::error_code error;
    const stdfs::file_status own = entry.symlink_status(error);
    // A link, or an entry whose own type gave an error, falls through to the status of its target.
    if (!error && own.type() != stdfs::file_type::symlink) return own.type() == stdfs::file_type::regular;
    const auto status = pfs::default_file_system().status(path, pfs::FollowLinks::Yes);
    return status && status->type == pfs::FileType::Regular;
}

// Long side over short side, so orientation drops out: 6000 x 4000 and 4000 x 6000 both give 1.5.
std::optional<double> aspect_of(double width, double height) {
    // Written as negated comparisons so that NaN is refused along with zero and negative sizes.
    if (!(width > 0) || !(height > 0)) return std::nullopt;
    return std::max(width, height) / std::min(width, height);
}

// None when the file cannot be opened or when its container gives no reading; callers cannot tell
// the two apart.
std::optional<embedded::Container> container_of(const stdfs::path& path) {
    const auto file = pfs::open_regular_file(path, pfs::FollowLinks::Yes);
    if (!file) return std::nullopt;
    return embedded::read_container(file->fd.get());
}

}  // namespace

pfs::FsResult<FolderMap> list_folder(const stdfs::path& folder) {
    std::error_code error;
    stdfs::directory_iterator it(folder, error);
    if (error) return std::unexpected(pfs::FsError::system(error));
    // Files per kind and stem (as bytes), in path order: IMG.JPG and IMG.jpg are two frames.
    std::map<std::string, std::vector<stdfs::path>> raws, jpegs;
    for (const stdfs::directory_iterator end; it != end; it.increment(error)) {
        if (error) return std::unexpected(pfs::FsError::system(error));
        const stdfs::path name = it->path().filename();
        const Kind kind = kind_of(name);
        if (kind == Kind::Other) continue;
        const std::string& bytes = name.native();
        const auto dot = bytes.rfind('.');
        // A name whose last dot is its first character has no stem to pair by.
        if (dot == std::string::npos || dot == 0) continue;
        stdfs::path path = folder / name;
        if (!is_regular_entry(*it, path)) continue;
        (kind == Kind::Raw ? raws : jpegs)[bytes.substr(0, dot)].push_back(std::move(path));
    }
    // A failed increment turns the iterator into the end iterator, which ends the loop; without
    // this check a listing cut short would pass for a whole one.
    if (error) return std::unexpected(pfs::FsError::system(error));
    // Directory order is unspecified, so the lists are sorted before front() is used to choose the
    // file that pairs.
    for (auto* kind : {&raws, &jpegs})
        for (auto& [stem, paths] : *kind) std::sort(paths.begin(), paths.end());

    // A JPEG pairs with the RAW of the same stem (the first of each in path order when a stem
    // has several files of a kind); failing that, with the one RAW whose stem differs only in
    // letter case when that RAW has no other such JPEG and no JPEG of its own stem. Stems that
    // are not UTF-8 pair only byte for byte. Every other file is a frame of its own.
    const auto folded = [](const std::string& stem) {
        return text::is_valid_utf8(stem) ? std::optional<std::string>(text::to_lower_full(stem)) : std::nullopt;
    };
    // Stems that exist in both kinds are left out here, so an exact match is never also a
    // candidate for a match by letter case. With RAW stem IMG_1 and JPEG stems img_1 and Img_1,
    // the JPEG list under "img_1" holds two stems and neither pairs.
    std::map<std::string, std::vector<std::string>> raws_by_fold, jpegs_by_fold;
    for (const auto& [stem, paths] : raws)
        if (const auto f = folded(stem); f && !jpegs.contains(stem)) raws_by_fold[*f].push_back(stem);
    for (const auto& [stem, paths] : jpegs)
        if (const auto f = folded(stem); f && !raws.contains(stem)) jpegs_by_fold[*f].push_back(stem);
    // The original stem is kept beside the key because lower-casing and the lossy form can give
    // different stems the same key.
    struct Entry {
        std::string key, stem;
        signals::CullFrame frame;
    };
    std::vector<Entry> entries;
    const auto add = [&entries](const std::string& stem, std::optional<stdfs::path> raw,
                                std::optional<stdfs::path> jpeg) {
        std::string shown = text::utf8_lossy(stem);
        // Taken from the shown name before that string is moved into the frame.
        std::string key = text::to_lower_full(shown);
        entries.push_back(
            {std::move(key), stem, signals::CullFrame{std::move(shown), std::move(raw), std::move(jpeg)}});
    };
    // Remembers RAW files by path, not stem, so that further RAW files of a paired stem still
    // become frames below.
    std::set<stdfs::path> paired_raws;
    for (const auto& [stem, paths] : jpegs) {
        // Index of the first JPEG that becomes a frame of its own: 1 once the first path has gone
        // into a pair, otherwise 0.
        std::size_t alone = 0;
        if (const auto exact = raws.find(stem); exact != raws.end()) {
            add(stem, exact->second.front(), paths.front());
            paired_raws.insert(exact->second.front());
            alone = 1;
        } else if (const auto f = folded(stem); f && paths.size() == 1) {
            const auto r = raws_by_fold.find(*f);
            const auto j = jpegs_by_fold.find(*f);
            if (r != raws_by_fold.end() && r->second.size() == 1 && j != jpegs_by_fold.end() && j->second.size() == 1 &&
                raws.at(r->second.front()).size() == 1) {
                const std::string& raw_stem = r->second.front();
                // The pair is filed under the RAW's stem, which also gives the frame its name.
                add(raw_stem, raws.at(raw_stem).front(), paths.front());
                paired_raws.insert(raws.at(raw_stem).front());
                alone = 1;
            }
        }
        for (std::size_t i = alone; i < paths.size(); ++i) add(stem, std::nullopt, paths[i]);
    }
    for (const auto& [stem, paths] : raws)
        for (const stdfs::path& path : paths)
            if (!paired_raws.contains(path)) add(stem, path, std::nullopt);
    // Relies on each entry holding a RAW, a JPEG or both; add() is not called with neither.
    const auto main_file = [](const Entry& e) -> const stdfs::path& {
        return e.frame.raw ? *e.frame.raw : *e.frame.jpeg;
    };
    // The path settles ties between files of one stem, so the result does not depend on the order
    // the directory was read in.
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        return std::tie(a.key, a.stem, main_file(a)) < std::tie(b.key, b.stem, main_file(b));
    });
    FolderMap map;
    // Entries arrive sorted, so the hint at the end makes each insertion cheap and keeps entries
    // with equal keys in their sorted order.
    for (Entry& e : entries) map.emplace_hint(map.end(), std::move(e.key), std::move(e.frame));
    return map;
}

pfs::FsResult<std::vector<signals::CullFrame>> scan_folder(const stdfs::path& folder, MetadataReader metadata) {
    auto map = list_folder(folder);
    if (!map) return std::unexpected(map.error());
    std::vector<signals::CullFrame> frames;
    frames.reserve(map->size());
    for (auto& [key, frame] : *map) {
        if (!frame.raw || !frame.jpeg) {
            frames.push_back(std::move(frame));
            continue;
        }
        const PairProbe raw = pair_probe(*frame.raw, metadata);
        const PairProbe jpeg = pair_probe(*frame.jpeg, metadata);
        // Comparisons that give NaN count as disagreement.
        const bool times_agree =
            !raw.capture_time || !jpeg.capture_time || std::abs(*raw.capture_time - *jpeg.capture_time) <= 2.0;
        // The logarithm makes the test the same whichever shape is larger, with a tolerance of
        // about 3%. Shapes 1.5 and 1.496 differ by about 0.003 and agree; 1.5 and 1.333 differ by
        // about 0.118 and do not. A shape or time absent on either side counts as agreement, so a
        // pair is split on evidence, not on missing data.
        const bool shapes_agree = !raw.aspect || !jpeg.aspect || std::abs(std::log(*raw.aspect / *jpeg.aspect)) <= 0.03;
        if (times_agree && shapes_agree) {
            frames.push_back(std::move(frame));
            continue;
        }
        // Both halves keep the pair's name, so names in the returned list need not be unique.
        frames.push_back(signals::CullFrame{frame.name, frame.raw, std::nullopt});
        frames.push_back(signals::CullFrame{frame.name, std::nullopt, frame.jpeg});
    }
    return frames;
}

PairProbe pair_probe(const stdfs::path& path, MetadataReader metadata) {
    // An unreadable file is treated as an empty container, which leaves both values open for the
    // metadata step.
    const embedded::Container container = container_of(path).value_or(embedded::Container{});
    PairProbe probe;
    const embedded::EmbeddedJpeg* largest = nullptr;
    for (const embedded::EmbeddedJpeg& preview : container.previews) {
        if (preview.width == 0 || preview.height == 0) continue;
        // The largest preview by area gives the shape. The first factor is widened so that the
        // product is computed in 64 bits.
        if (!largest ||
            std::uint64_t{preview.width} * preview.height >= std::uint64_t{largest->width} * largest->height)
            largest = &preview;
    }
    if (largest) probe.aspect = aspect_of(largest->width, largest->height);
    probe.capture_time = container.info.capture_time;
    // The metadata reader is called at most once, and not at all when both values are known or the
    // caller passed null.
    if ((probe.capture_time && probe.aspect) || metadata == nullptr) return probe;
    const auto properties = metadata(path);
    if (!properties) return probe;
    // A value from the container is never replaced; metadata fills gaps only.
    if (!probe.capture_time && properties->date_time_original)
        probe.capture_time = embedded::capture_seconds(
            *properties->date_time_original, properties->subsec_time_original
                                                 ? std::optional<std::string_view>(*properties->subsec_time_original)
                                                 : std::nullopt);
    if (!probe.aspect && properties->pixel_size && properties->pixel_size->first > 0 &&
        properties->pixel_size->second > 0)
        probe.aspect = aspect_of(properties->pixel_size->first, properties->pixel_size->second);
    return probe;
}

std::optional<double> frame_capture_time(const signals::CullFrame& frame) {
    // The choice is by presence: a RAW without a readable time gives none, and the JPEG beside it
    // is not tried.
    const std::optional<stdfs::path>& path = frame.raw ? frame.raw : frame.jpeg;
    if (!path) return std::nullopt;
    const auto container = container_of(*path);
    if (!container) return std::nullopt;
    return container->info.capture_time;
}

std::vector<signals::CullFrame> through_folder(std::span<const signals::CullFrame> frames, const stdfs::path& folder,
                                               const pfs::HeldFolder& held) {
    stdfs::path base = folder.lexically_normal();
    // A trailing slash leaves an empty last part, which is dropped here. The root folder is its
    // own parent and stays as it is.
    if (!base.has_filename() && base.has_parent_path()) base = base.parent_path();  // "shoot/"
    const stdfs::path through = held.path();
    const auto rebase = [&](std::optional<stdfs::path>& file) {
        if (!file) return;
        // Works on the path text alone, without resolving links. For the folder /a/shoot,
        // /a/shoot/x/1.jpg gives x/1.jpg and is moved, while /a/raw/1.jpg starts with ".." and
        // keeps its path.
        const stdfs::path inside = file->lexically_normal().lexically_relative(base);
        // The relative path is empty when the two cannot be related, such as an absolute file
        // against a relative folder.
        if (inside.empty() || *inside.begin() == ".." || inside.is_absolute()) return;
        file = through / inside;
    };
    std::vector<signals::CullFrame> out(frames.begin(), frames.end());
    for (signals::CullFrame& frame : out) {
        rebase(frame.raw);
        rebase(frame.jpeg);
    }
    return out;
}

}  // namespace folio_harbor::culling_engine
