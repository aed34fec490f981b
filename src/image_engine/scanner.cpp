/*
 * Turns a folder or a set of files into photo records while reporting progress to a sink. The
 * folder entry points only list regular files and hand them to run_scan, which sorts and
 * classifies them and works through the supported ones in parallel batches. Each file goes through
 * process_single_file, which fingerprints it, then takes its facts from the thumbnail cache or
 * probes the image and stores them. Results are gathered between batches on the calling thread,
 * which also sends the events. Cancelling is cooperative: the flag is read around each batch and
 * at the start of each file.
 */
#include "image_engine/scanner.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include <fmt/format.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include "domain/photo/photo.hpp"
#include "image_engine/fast_fingerprint.hpp"
#include "image_engine/xmp_metadata.hpp"
#include "image_io/image_file.hpp"
#include "image_io/probe.hpp"
#include "platform/fs/fs_error.hpp"
#include "platform/fs/read.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::image_engine::scanner {
namespace {

namespace fs = std::filesystem;
using domain::photo::ScanBatchProcessed;
using domain::photo::ScanCancelled;
using domain::photo::ScanCompleted;
using domain::photo::ScanStarted;

// Invalid bytes are replaced, so this text may not name the file exactly; the file calls here use
// the path itself.
std::string path_text(const fs::path& path) { return text::utf8_lossy(path.native()); }

std::string name_text(const fs::path& path) {
    const std::string name = path.filename().native();
    return text::is_valid_utf8(name) ? name : std::string("unknown");
}

// Follows the same dot rules as the classification: "IMG.JPG" gives "jpg", while ".jpg" and
// "notes" give an empty text.
std::string extension_text(const fs::path& path) {
    const std::string name = path.filename().native();
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name == "..") return {};
    std::string extension = name.substr(dot + 1);
    if (!text::is_valid_utf8(extension)) return {};
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return extension;
}

// stat follows links, so a link to a photo counts and a broken link does not. The status is handed
// out only on success.
bool is_regular_following_links(const fs::path& path, struct stat* out = nullptr) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    if (out != nullptr) *out = status;
    return true;
}

std::optional<json::Value> xmp_value(const std::optional<xmp_metadata::XmpCulling>& xmp) {
    if (!xmp) return std::nullopt;
    return json::to_value(*xmp);
}

}  // namespace

// Leaves two processors free, within 2 to 6 threads: 1 or 4 processors give 2, 6 give 4, and 16
// give 6. Zero means the number is unknown and gives 4.
unsigned scan_thread_count(unsigned processors) {
    if (processors == 0) return 4;
    const unsigned spare = processors >= 2 ? processors - 2 : 0;
    return std::max(2u, std::min(6u, spare));
}

unsigned scan_thread_count() { return scan_thread_count(std::thread::hardware_concurrency()); }

// The second number in statm is the count of resident pages: 25,600 pages of 4,096 bytes are
// 104,857,600 bytes, thus 100.0. Any failure gives 0.0, so a missing figure never stops a scan.
double resident_memory_mb() {
    std::FILE* file = std::fopen("/proc/self/statm", "re");
    if (file == nullptr) return 0.0;
    unsigned long long size = 0;
    unsigned long long resident = 0;
    const int read = std::fscanf(file, "%llu %llu", &size, &resident);
    std::fclose(file);
    const long page = ::sysconf(_SC_PAGESIZE);
    if (read != 2 || page <= 0) return 0.0;
    const double bytes = static_cast<double>(resident) * static_cast<double>(page);
    return domain::photo::round_to_places(bytes / 1'048'576.0, 1);
}

std::string_view format_name(SupportedImageFormat format) {
    switch (format) {
        case SupportedImageFormat::Jpeg: return "jpeg";
        case SupportedImageFormat::Png: return "png";
        case SupportedImageFormat::Tiff: return "tiff";
        case SupportedImageFormat::Heic: return "heic";
    }
    // Reached only by a value outside the enumerators.
    return "jpeg";
}

// Lists one level only; subfolders are not entered. Cancelling has no effect until run_scan
// begins, since the listing itself does not read the flag.
std::expected<ScanSummary, AppError> scan_folder_with_progress(const fs::path& folder, const ThumbnailCache& cache,
                                                               const CancelFlag& cancel, std::uint64_t scan_id,
                                                               const ProgressSink& sink) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return std::unexpected(AppError::invalid_directory(path_text(folder)));
    }
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return std::unexpected(AppError::from_io(error));
    std::vector<fs::path> files;
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        // A listing that breaks off midway is not an error: the scan goes on with the names found
        // so far. Only a failure to open the folder is returned.
        if (error) break;
        // Joining the name to the given folder keeps the caller's spelling of the path in the
        // records.
        fs::path joined = folder / it->path().filename();
        if (is_regular_following_links(joined)) files.push_back(std::move(joined));
    }
    return run_scan(std::move(files), path_text(folder), false, cache, cancel, scan_id, sink);
}

// Lists through an open descriptor instead of the path, so the scan stays with the same folder
// even if it is renamed or replaced meanwhile. The path serves for the text of the records.
std::expected<ScanSummary, AppError> scan_folder_at_with_progress(int folder_fd, const fs::path& folder,
                                                                  const ThumbnailCache& cache, const CancelFlag& cancel,
                                                                  std::uint64_t scan_id, const ProgressSink& sink) {
    // Opening "." gives a listing with a position of its own. A duplicate of folder_fd would share
    // its position, and closedir would then leave the caller's descriptor at the end of the
    // folder.
    const int listing_fd = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing_fd < 0) return std::unexpected(AppError::from_io(std::error_code(errno, std::generic_category())));
    DIR* listing = ::fdopendir(listing_fd);
    if (listing == nullptr) {
        // Saved first, because close may change errno.
        const int error = errno;
        ::close(listing_fd);
        return std::unexpected(AppError::from_io(std::error_code(error, std::generic_category())));
    }
    std::vector<fs::path> files;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        struct stat status {};
        // Links followed, as the listing by path follows them.
        if (::fstatat(folder_fd, entry->d_name, &status, 0) == 0 && S_ISREG(status.st_mode))
            files.push_back(folder / std::string(name));
    }
    ::closedir(listing);
    // folder_fd goes along so that each photo is opened by name inside this folder. It stays the
    // caller's to close and must remain open until run_scan returns.
    return run_scan(std::move(files), path_text(folder), false, cache, cancel, scan_id, sink, folder_fd);
}

// Files are kept as given and folders are replaced by their regular files, one level deep. Paths
// that cannot be read are passed over in silence. Naming both "/a" and "/a/1.jpg" yields
// "/a/1.jpg" once.
std::vector<fs::path> expand_import_paths(const std::vector<fs::path>& paths) {
    std::vector<fs::path> kept;
    for (const fs::path& path : paths) {
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0) continue;
        if (S_ISDIR(status.st_mode)) {
            std::error_code error;
            fs::directory_iterator it(path, error);
            if (error) continue;
            for (const fs::directory_iterator end; it != end; it.increment(error)) {
                if (error) break;
                fs::path joined = path / it->path().filename();
                if (is_regular_following_links(joined)) kept.push_back(std::move(joined));
            }
        } else if (S_ISREG(status.st_mode)) {
            kept.push_back(path);
        }
    }
    // fs::path compares component by component, each component as bytes.
    std::sort(kept.begin(), kept.end());
    // unique removes only neighbouring duplicates, so it relies on the sort above.
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    return kept;
}

// The sink first gets ScanStarted, then a ScanBatchProcessed for each finished batch, and last
// ScanCompleted or ScanCancelled. An empty list of work goes from the first straight to
// ScanCompleted. A cancelled scan still returns a summary, with cancelled set and the results so
// far. Errors of single files are collected in the summary and do not end the scan.
std::expected<ScanSummary, AppError> run_scan(std::vector<fs::path> files, const std::string& folder_text, bool append,
                                              const ThumbnailCache& cache, const CancelFlag& cancel,
                                              std::uint64_t scan_id, const ProgressSink& sink, int folder_fd) {
    const auto clock_start = std::chrono::steady_clock::now();
    // Sorts by the bytes of the name, so "B.jpg" comes before "a.jpg". Equal names from different
    // folders keep the order in which they came.
    std::stable_sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().native() < b.filename().native();
    });

    ScanSummary summary;
    summary.scan_id = scan_id;
    std::vector<std::pair<fs::path, SupportedImageFormat>> work;
    // Files that are neither supported nor RAW drop out here and are not reported.
    for (fs::path& file : files) {
        const FileClassification kind = classify_file_path(file.native());
        if (const auto* format = std::get_if<SupportedImageFormat>(&kind)) {
            work.emplace_back(std::move(file), *format);
        } else if (const auto* raw = std::get_if<RawFormat>(&kind)) {
            std::string upper = raw->extension;
            for (char& c : upper) {
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            }
            struct stat status {};
            // A RAW file whose status cannot be read is still listed, with size 0.
            const std::uint64_t size =
                ::stat(file.c_str(), &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
            summary.skipped_raw_files.push_back({name_text(file), std::move(upper), size});
        }
    }
    // Counts supported photos only, so the progress can reach this number without the skipped RAW
    // files.
    const std::uint64_t total = work.size();
    sink(ScanStarted{scan_id, folder_text, total, summary.skipped_raw_files, append});

    const unsigned threads = scan_thread_count();
    std::optional<oneapi::tbb::task_arena> arena;
    try {
        arena.emplace(static_cast<int>(threads));
        // Without this call the arena would be set up on first use; doing it here brings a failure
        // inside the try, where it becomes an error result.
        arena->initialize();
    } catch (const std::exception& e) {
        return std::unexpected(AppError::internal(e.what()));
    }

    const auto cancelled_event = [&](std::uint64_t processed) {
        sink(ScanCancelled{scan_id, processed, total});
        summary.cancelled = true;
    };
    std::uint64_t processed = 0;
    for (std::size_t start = 0; start < work.size(); start += kBatchSize) {
        // Relaxed order is enough: the flag carries no other data that would have to become
        // visible with it.
        if (cancel->load(std::memory_order_relaxed)) {
            cancelled_event(processed);
            return summary;
        }
        const std::size_t end = std::min(work.size(), start + kBatchSize);
        // One slot for each file, filled beforehand with Stopped. Each task writes only its own
        // slots, so no lock is needed, and the results keep the sorted order whichever thread
        // finishes first.
        std::vector<SingleFileOutcome> outcomes(end - start, Stopped{});
        arena->execute([&] {
            // Grain size 1 with the simple partitioner makes each photo a task of its own, so one
            // slow photo does not hold back others bundled with it.
            oneapi::tbb::parallel_for(
                oneapi::tbb::blocked_range<std::size_t>(start, end, 1),
                [&](const oneapi::tbb::blocked_range<std::size_t>& range) {
                    for (std::size_t i = range.begin(); i != range.end(); ++i) {
                        outcomes[i - start] =
                            process_single_file(work[i].first, work[i].second, cache, *cancel, folder_fd);
                    }
                },
                oneapi::tbb::simple_partitioner{});
        });
        // execute returns only after the whole batch is done, so the counters below are touched by
        // one thread and need no atomics.
        ScanBatchProcessed batch;
        for (SingleFileOutcome& outcome : outcomes) {
            if (auto* photo = std::get_if<PhotoAsset>(&outcome)) {
                (photo->cache_hit ? summary.cache_hits : summary.newly_generated) += 1;
                // The copy must come before the move in the next line, or the summary would
                // receive an emptied record.
                summary.assets.push_back(*photo);
                batch.batch_assets.push_back(std::move(*photo));
            } else if (auto* failed = std::get_if<ScanFileError>(&outcome)) {
                summary.errors.push_back(*failed);
                batch.batch_errors.push_back(std::move(*failed));
            }
        }
        // Stopped files count in neither list: 7 photos, 1 error and 2 stopped files add 8.
        processed += batch.batch_assets.size() + batch.batch_errors.size();
        // After a cancel during the batch, its finished photos are already in the summary and in
        // the processed count, but no batch event is sent for them.
        if (cancel->load(std::memory_order_relaxed)) {
            cancelled_event(processed);
            return summary;
        }
        batch.scan_id = scan_id;
        batch.processed_count = processed;
        batch.total_supported = total;
        // The counts are running totals for the scan, whereas batch_assets and batch_errors hold
        // this batch alone.
        batch.cache_hits = summary.cache_hits;
        batch.newly_generated = summary.newly_generated;
        batch.rss_memory_mb = resident_memory_mb();
        sink(batch);
    }
    summary.elapsed_ms = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - clock_start).count());
    sink(ScanCompleted{scan_id, summary.assets.size(), summary.cache_hits, summary.newly_generated,
                       summary.errors.size(), summary.skipped_raw_files.size(), summary.elapsed_ms,
                       resident_memory_mb()});
    return summary;
}

// Gives a photo record, an error with its reason, or Stopped when the flag was set before the work
// began; once begun, a file is finished. It runs on several threads at once with the same cache. A
// folder_fd of 0 or more means that the file is opened by its name within that folder, otherwise
// by its path.
SingleFileOutcome process_single_file(const fs::path& path, SupportedImageFormat format, const ThumbnailCache& cache,
                                      const std::atomic<bool>& cancel, int folder_fd) {
    if (cancel.load(std::memory_order_relaxed)) return Stopped{};
    const std::string name = name_text(path);
    const std::string text = path_text(path);
    const auto failed = [&](std::string reason) { return ScanFileError{name, text, std::move(reason)}; };

    // Everything of the photo is read through this one descriptor: a file swapped for a FIFO
    // or a folder after the listing is refused here, without waiting, and not reopened later.
    auto opened = folder_fd >= 0
                      ? platform::fs::open_regular_file_at(folder_fd, path.filename(), platform::fs::FollowLinks::Yes)
                      : platform::fs::open_regular_file(path, platform::fs::FollowLinks::Yes);
    // A failed open is turned into a failed fingerprint, so both take the same error path below.
    const auto fingerprint =
        opened ? compute_fast_fingerprint(*opened)
               : std::expected<FastFingerprint, std::error_code>(std::unexpected(opened.error().code()));
    if (!fingerprint) {
        return failed("Failed to read file for fingerprinting: " +
                      platform::fs::FsError::system(fingerprint.error()).message());
    }
    // An empty file can be fingerprinted, so it needs its own refusal before the cache is asked.
    if (fingerprint->size_bytes == 0) return failed("File is empty (0 bytes)");
    const std::string& key = fingerprint->fingerprint;

    std::optional<CachedPhotoEntry> entry = cache.get_cached(key);
    // When refresh_color_rule returns true the entry is dropped. The photo is then probed again
    // and counted as newly generated, not as a hit.
    if (entry && cache.refresh_color_rule(key, *entry, path)) entry.reset();
    const bool hit = entry.has_value();
    if (hit) {
        // An entry from an older XMP reading gets only its XMP read again; the thumbnail and the
        // image facts stay, and the photo still counts as a cache hit.
        if (entry->xmp_version < kXmpReadingVersion) {
            entry->xmp = xmp_metadata::read_embedded_xmp(*opened, path);
            entry->xmp_version = kXmpReadingVersion;
            (void)cache.store_metadata(key, *entry);
        }
    } else {
        auto file = image_io::ImageFile::read(*opened);
        // Nothing has been stored for this key by this point, so a failed read or probe leaves no
        // new metadata and the next scan tries again.
        if (!file) return failed(file.error());
        auto probed = image_io::probe_and_generate_thumbnail(*file, cache.thumb_360_path(key), kThumbnailEdge);
        if (!probed) return failed(probed.error());
        // The XMP is taken from the bytes already in memory, which saves a second read of the
        // file.
        entry = CachedPhotoEntry{std::move(*probed), text, xmp_metadata::read_embedded_xmp(file->bytes()),
                                 kXmpReadingVersion, 1};
        (void)cache.store_metadata(key, *entry);
    }
    // Embedded XMP wins; a sidecar is looked for only when the photo itself holds none.
    std::optional<xmp_metadata::XmpCulling> xmp = entry->xmp;
    // A sidecar counts for this record only and is never stored. It is found in the folder
    // the photo was read from: through the scan's descriptor when it holds one.
    if (!xmp)
        xmp = xmp_metadata::read_sidecar_xmp(
            folder_fd >= 0 ? fs::path(fmt::format("/proc/self/fd/{}", folder_fd)) / path.filename() : path);

    // Refers into the cache entry, which must therefore outlive the copying below.
    const image_io::ProbedImageMetadata& facts = entry->metadata;
    const auto orientation = domain::photo::orientation_facts(facts.oriented_width_px, facts.oriented_height_px);
    PhotoAsset photo;
    // The fingerprint serves as the id, so two files with the same size, time and sampled content
    // share one id and one cache entry.
    photo.id = key;
    photo.fast_fingerprint = key;
    // Path, name and extension come from this scan and not from the cache entry, so a photo that
    // was moved shows its present place even on a hit.
    photo.absolute_path = text;
    photo.file_name = name;
    photo.file_extension = extension_text(path);
    photo.format = std::string(format_name(format));
    photo.file_size_bytes = fingerprint->size_bytes;
    photo.modified_at_unix = fingerprint->modified_unix;
    photo.width_px = facts.oriented_width_px;
    photo.height_px = facts.oriented_height_px;
    photo.exif_orientation = facts.exif_orientation;
    photo.aspect_ratio = orientation.aspect_ratio;
    photo.orientation_class = orientation.orientation_class;
    photo.captured_at_iso = facts.captured_at_iso;
    photo.captured_at_subsec = facts.captured_at_subsec;
    photo.captured_at_offset = facts.captured_at_offset;
    photo.camera_make = facts.camera_make;
    photo.camera_model = facts.camera_model;
    photo.color_space = facts.color_space;
    photo.thumb_url = std::string(domain::photo::kThumbUrlPrefix) + key;
    photo.preview_url = std::string(domain::photo::kPreviewUrlPrefix) + key;
    photo.cache_hit = hit;
    photo.xmp = xmp_value(xmp);
    return photo;
}

// Handles one file without events or threads. RAW files are refused here along with everything
// else that is not a supported format.
std::variant<PhotoAsset, ScanFileError> scan_single_file(const fs::path& path, const ThumbnailCache& cache) {
    const FileClassification kind = classify_file_path(path.native());
    if (const auto* format = std::get_if<SupportedImageFormat>(&kind)) {
        // This flag is never set, so process_single_file cannot answer Stopped, and the std::get
        // below relies on that: it would throw on a third kind of outcome.
        const std::atomic<bool> never(false);
        SingleFileOutcome outcome = process_single_file(path, *format, cache, never);
        if (auto* photo = std::get_if<PhotoAsset>(&outcome)) return std::move(*photo);
        return std::get<ScanFileError>(std::move(outcome));
    }
    return ScanFileError{name_text(path), path_text(path), "Unsupported file type"};
}

}  // namespace folio_harbor::image_engine::scanner
