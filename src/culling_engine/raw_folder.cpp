/*
 * Builds a sorted list of RAW paths once, then answers look-ups against it in two stages. Scanning
 * walks the folder tree, sorts what it found and groups positions in that list under a lower-cased
 * file stem. A look-up first probes the RAWs sharing the JPEG's stem and stops at a confirmed one;
 * otherwise it compares capture instants across the whole list, which the first such look-up has
 * to read from every file. Both the stem groups and the instants refer to RAWs by position, so the
 * path list must keep its order once scanned.
 */
#include "culling_engine/raw_folder.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>
#include <variant>

#include "culling_engine/embedded.hpp"
#include "culling_engine/frames.hpp"
#include "image_engine/file_classification.hpp"
#include "image_io/capture.hpp"
#include "platform/fs/read.hpp"
#include "text/unicode_case.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::culling_engine::raw_folder {

namespace {

namespace pfs = platform::fs;
namespace stdfs = std::filesystem;

constexpr unsigned kScanDepth = 5;

std::int64_t milliseconds(double seconds) {
    // Rounding comes first so that the range checks see the value that is cast. Casting NaN or an
    // out-of-range double is undefined, hence 0 for NaN and clamping at both ends; the upper
    // literal becomes 2^63 as a double, so >= is needed.
    const double ms = std::round(seconds * 1000.0);
    if (std::isnan(ms)) return 0;
    if (ms >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (ms <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(ms);
}

// Rounds down, where plain division would round towards zero: -1500 ms gives -1 - 1 = -2, while
// -2000 stays -2. Without it, the times just before and just after zero would share second 0.
std::int64_t whole_seconds(std::int64_t ms) { return ms / 1000 - ((ms % 1000 != 0 && ms < 0) ? 1 : 0); }

// The lower-cased stem of a file name; none without one.
std::optional<std::string> stem_key(const stdfs::path& path) {
    // Only the last dot counts: "A.B.dng" gives "a.b", while ".dng" and names without a dot give
    // none.
    const std::string name = path.filename().native();
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    return text::to_lower_full(text::utf8_lossy(std::string_view(name).substr(0, dot)));
}

// A missing serial agrees with anything, so agreement does not carry over: "A" and "B" both agree
// with an absent serial but not with each other.
bool serials_agree(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return !a || !b || *a == *b;
}

}  // namespace

std::optional<Instant> Instant::of(const stdfs::path& path) {
    const auto file = pfs::open_regular_file(path, pfs::FollowLinks::Yes);
    if (!file) return std::nullopt;
    const embedded::Container container = embedded::read_container(file->fd.get());
    if (container.info.capture_time)
        return Instant{container.info.serial, milliseconds(*container.info.capture_time),
                       container.info.has_subseconds};
    const auto properties = image_io::capture::read_capture_properties(path);
    if (!properties || !properties->date_time_original) return std::nullopt;
    const auto seconds = embedded::capture_seconds(
        *properties->date_time_original, properties->subsec_time_original
                                             ? std::optional<std::string_view>(*properties->subsec_time_original)
                                             : std::nullopt);
    if (!seconds) return std::nullopt;
    return Instant{properties->body_serial_number, milliseconds(*seconds),
                   properties->subsec_time_original.has_value()};
}

bool Instant::agrees_with(const Instant& other) const {
    // With sub-seconds on one side only, 5250 ms agrees with 5000 ms, both being second 5; with
    // them on both sides it does not.
    const bool times = has_subseconds && other.has_subseconds
                           ? capture_ms == other.capture_ms
                           : whole_seconds(capture_ms) == whole_seconds(other.capture_ms);
    return times && serials_agree(serial, other.serial);
}

pfs::FsResult<void> collect(const stdfs::path& folder, unsigned depth, std::vector<stdfs::path>& paths) {
    std::error_code error;
    stdfs::directory_iterator it(folder, error);
    if (error) return std::unexpected(pfs::FsError::system(error));
    for (const stdfs::directory_iterator end; it != end; it.increment(error)) {
        if (error) return std::unexpected(pfs::FsError::system(error));
        const stdfs::path name = it->path().filename();
        stdfs::path path = folder / name;
        // Reads the type of the entry itself, so a link to a folder is not taken for a directory
        // and the walk cannot loop through links.
        const stdfs::file_status own = it->symlink_status(error);
        if (error) return std::unexpected(pfs::FsError::system(error));
        if (own.type() == stdfs::file_type::directory) {
            // Files gathered before a subfolder failed stay in the list. At depth 0 subfolders are
            // skipped.
            if (depth > 0 && !name.native().starts_with('.')) (void)collect(path, depth - 1, paths);
            continue;
        }
        if (!std::holds_alternative<image_engine::RawFormat>(image_engine::classify_file_path(name.native()))) continue;
        bool regular = own.type() == stdfs::file_type::regular;
        if (!regular) {
            const auto status = pfs::default_file_system().status(path, pfs::FollowLinks::Yes);
            regular = status && status->type == pfs::FileType::Regular;
        }
        if (regular) paths.push_back(std::move(path));
    }
    // A failed increment turns the iterator into the end iterator and leaves the loop, so its
    // error has to be checked here too.
    if (error) return std::unexpected(pfs::FsError::system(error));
    return {};
}

pfs::FsResult<RawFolder> RawFolder::scan(const stdfs::path& folder) {
    RawFolder index;
    if (auto collected = collect(folder, kScanDepth, index.paths_); !collected)
        return std::unexpected(collected.error());
    // Directory order is unspecified. Sorting before the positions are stored makes them valid and
    // lets ties in look-ups go to the earliest path.
    std::sort(index.paths_.begin(), index.paths_.end());
    for (std::size_t i = 0; i < index.paths_.size(); ++i)
        if (auto key = stem_key(index.paths_[i])) index.by_stem_[std::move(*key)].push_back(i);
    return index;
}

const std::vector<std::optional<Instant>>& RawFolder::instants() const {
    std::call_once(instants_->once, [this] {
        instants_->list.reserve(paths_.size());
        // Undated files keep an empty entry, so that entry i belongs to path i.
        for (const stdfs::path& path : paths_) instants_->list.push_back(Instant::of(path));
    });
    return instants_->list;
}

RawMatch RawFolder::look_up(const stdfs::path& jpeg) const {
    const std::optional<Instant> me = Instant::of(jpeg);
    RawMatch provisional;

    // By stem: the closest confirmed candidate, else the closest weak one.
    const auto key = stem_key(jpeg);
    const auto listed = key ? by_stem_.find(*key) : by_stem_.end();
    if (listed != by_stem_.end() && !listed->second.empty()) {
        const PairProbe j = pair_probe(jpeg);
        struct Best {
            const stdfs::path* path = nullptr;
            double score = 0;
        };
        Best confirmed;
        Best weak;
        for (const std::size_t position : listed->second) {
            const stdfs::path& raw = paths_[position];
            const std::optional<Instant> candidate = Instant::of(raw);
            const bool bodies_agree = !me || !candidate || serials_agree(me->serial, candidate->serial);
            const PairProbe r = pair_probe(raw);
            // Infinity ranks a candidate without a comparable time behind every timed one in its
            // group; the first of several such candidates is kept, as only a strictly lower score
            // replaces it.
            double score = std::numeric_limits<double>::infinity();
            bool is_confirmed = false;
            if (j.capture_time && r.capture_time) {
                score = std::abs(*j.capture_time - *r.capture_time);
                is_confirmed = bodies_agree && score <= 2.0;
            } else {
                // The logarithm measures the ratio alike whichever side is larger: 1.5 against
                // 1.333 gives about 0.118 and differs, 1.5 against 1.504 gives about 0.003 and
                // does not. The negated comparison makes NaN count as different; a missing aspect
                // does not.
                const bool shapes_differ = j.aspect && r.aspect && !(std::abs(std::log(*j.aspect / *r.aspect)) <= 0.03);
                is_confirmed = bodies_agree && !shapes_differ;
            }
            Best& kept = is_confirmed ? confirmed : weak;
            if (!kept.path || score < kept.score) kept = {&raw, score};
        }
        if (confirmed.path) return {RawMatch::Kind::found, *confirmed.path};
        // The group is not empty, so with nothing confirmed the weak path is set. It remains the
        // answer unless the instants below settle on one RAW.
        provisional = {RawMatch::Kind::by_stem, *weak.path};
    }

    // By instant: the first RAW of the same instant, when no other RAW of that instant
    // differs from it.
    if (!me) return provisional;
    const auto& all = instants();
    const std::size_t count = std::min(all.size(), paths_.size());
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < count; ++i) {
        if (!all[i] || !all[i]->agrees_with(*me)) continue;
        if (!first) {
            first = i;
            continue;
        }
        const Instant& a = *all[*first];
        const Instant& b = *all[i];
        // Copies of one shot under the same file name, say in two subfolders, are accepted and the
        // first path wins. Anything else is ambiguous: a JPEG without a serial agrees with RAWs of
        // bodies "A" and "B" taken in the same second, so neither is chosen.
        if (paths_[i].filename() != paths_[*first].filename() || a.capture_ms != b.capture_ms ||
            a.has_subseconds != b.has_subseconds || a.serial != b.serial)
            return provisional;
    }
    if (!first) return provisional;
    return {RawMatch::Kind::found, paths_[*first]};
}

}  // namespace folio_harbor::culling_engine::raw_folder
