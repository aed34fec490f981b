/*
 * Fetches the update manifest and downloads a package into a folder of its own. Both fetches first
 * pass address_allowed(), share the settings of request_for() and run through http::perform().
 * During a download, on_package() writes each piece and updates the Download record, from which
 * the stop callback judges stalls and slow transfers. Once the package file is open, any failure
 * leads to its removal, and the path is returned only after the checks and the flush to disk. The
 * version functions all rest on version_parts(), whose empty result means "not a version".
 */
#include "updater/feed.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <vector>

#include <fmt/format.h>

#include "platform/fs/atomic_write.hpp"
#include "platform/fs/write.hpp"
#include "platform/http/client.hpp"

namespace folio_harbor::updater {
namespace {

namespace http = platform::http;

constexpr std::string_view kUserAgent = "Corvane-updater";

// Splits at dots into one to four numbers: "1.2.3" gives {1, 2, 3}. Empty text, "1..2", "1.2." and
// "1.2-beta" all give an empty list.
std::vector<std::uint64_t> version_parts(std::string_view text) {
    std::vector<std::uint64_t> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('.', start);
        if (end == std::string_view::npos) end = text.size();
        const auto piece = text.substr(start, end - start);
        std::uint64_t value = 0;
        // Nine digits at most, so a part cannot overflow.
        if (piece.empty() || piece.size() > 9) return {};
        const auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        // The whole piece must be digits; "3rc" stops early and is refused.
        if (ec != std::errc{} || ptr != piece.data() + piece.size()) return {};
        parts.push_back(value);
        start = end + 1;
        if (end == text.size()) break;
    }
    if (parts.size() > 4) return {};
    return parts;
}

struct Host {
    std::string scheme;
    std::string host;
};

// Gives nothing for an address that does not parse or names no host.
std::optional<Host> host_of(std::string_view address) {
    auto parts = http::parse_url(address, http::Schemes::Supported);
    if (!parts || parts->host.empty()) return std::nullopt;
    return Host{std::move(parts->scheme), std::move(parts->host)};
}

// The settings of both fetches: redirects to https only, error statuses fail.
http::Request request_for(const std::string& address) {
    http::Request request;
    request.url = address;
    request.user_agent = kUserAgent;
    // address_allowed() sees only the first address, so this setting is what holds later hops to
    // https.
    request.follow_https_redirects = true;
    request.fail_on_error_status = true;
    request.connect_limit = std::chrono::milliseconds(15000);
    return request;
}

// The state of one transfer, shared by on_package() and the stop callback while perform() runs.
// The descriptor is opened and closed by download_package().
struct Download {
    int fd = -1;
    std::uint64_t received = 0;
    // The value of received at the last progress call; the difference decides when the next one is
    // due.
    std::uint64_t reported = 0;
    // Taken from the first piece that comes with a length; stays empty when none does.
    std::optional<std::uint64_t> total;
    std::uint64_t cap = 0;
    bool too_large = false;
    bool write_failed = false;
    std::string write_error;
    std::chrono::steady_clock::time_point last_data;
    const ProgressSink* progress = nullptr;
};

// Returns false to stop the transfer. The flags set before that tell download_package() why, and
// it reads them ahead of the response's own message.
bool on_package(Download* d, std::string_view piece, std::optional<std::uint64_t> length) {
    const size_t n = piece.size();
    if (!d->total) d->total = length;
    // Tested before writing, so the file never grows past the cap. An announced length over the
    // cap stops at the first piece; without a length the running sum does it: with a cap of 100
    // and 90 received, a piece of 20 is refused.
    if ((d->total && *d->total > d->cap) || d->received + n > d->cap) {
        d->too_large = true;
        return false;
    }
    if (auto written = platform::fs::write_all(d->fd, piece); !written) {
        d->write_failed = true;
        d->write_error = written.error().message();
        return false;
    }
    d->received += n;
    const std::uint64_t since = d->received - d->reported;
    bool send = false;
    if (d->total && *d->total > 0) {
        // One percent of the total, but at least one byte: 50,000,000 gives steps of 500,000, and
        // 50 gives 0, raised to 1.
        const std::uint64_t step = std::max<std::uint64_t>(*d->total / 100, 1);
        send = since >= step || d->received >= *d->total;
    } else {
        // Without a total there is no percentage, so progress goes out every 256 KiB or more.
        send = since >= 262'144;
    }
    if (send && d->progress && *d->progress) {
        d->reported = d->received;
        (*d->progress)(DownloadProgress{d->received, d->total});
    }
    // Stamped after the write and the progress call, so time spent in them does not count as a
    // stall.
    d->last_data = std::chrono::steady_clock::now();
    return true;
}

// Removes the packages that a download killed before its end left behind: "package-<pid>-<n>.tar"
// of a process that runs no more.
void remove_stale_packages(const std::filesystem::path& folder) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename();
        if (!name.starts_with("package-") || !name.ends_with(".tar")) continue;
        // The digits lie between the 8 characters of "package-" and the next dash:
        // "package-1234-0.tar" gives "1234". Without a second dash the rest of the name is taken,
        // and its ".tar" makes the parse below skip the file.
        const auto digits = std::string_view(name).substr(8, name.find('-', 8) - 8);
        int pid = 0;
        const auto [ptr, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
        // Zero and negative numbers are excluded because kill() takes them as process groups.
        // Files of this process are kept, as another download may be writing one.
        if (error != std::errc{} || ptr != digits.data() + digits.size() || pid <= 0 || pid == ::getpid()) continue;
        // Signal 0 sends nothing and only tests whether the process exists. Any error other than
        // ESRCH, such as a lack of permission, keeps the file.
        if (::kill(pid, 0) != 0 && errno == ESRCH) (void)platform::fs::remove_if_exists(entry.path());
    }
}

}  // namespace

const json::Fields<Manifest>& json_record(json::Tag<Manifest>) {
    static const json::Fields<Manifest> fields{
        "Manifest",
        json::field("version", &Manifest::version),
        json::optional_field("notes", &Manifest::notes),
        json::field("url", &Manifest::url),
        json::field("signature", &Manifest::signature),
    };
    return fields;
}

const json::Fields<DownloadProgress>& json_record(json::Tag<DownloadProgress>) {
    static const json::Fields<DownloadProgress> fields{
        "DownloadProgress",
        json::field("downloaded", &DownloadProgress::downloaded),
        json::field("total", &DownloadProgress::total),
    };
    return fields;
}

bool is_version(std::string_view text) { return !version_parts(text).empty(); }

// Numbers are compared part by part, so "1.9" is less than "1.10". The shorter version is filled
// with zeros, which makes "1.2" and "1.2.0" equal. Text that is not a version would count as all
// zeros, so check it with is_version() first.
bool version_less(std::string_view a, std::string_view b) {
    auto pa = version_parts(a);
    auto pb = version_parts(b);
    const auto size = std::max(pa.size(), pb.size());
    pa.resize(size, 0);
    pb.resize(size, 0);
    return pa < pb;
}

bool address_allowed(std::string_view address) {
    const auto host = host_of(address);
    if (!host) return false;
    // Plain http is accepted only for a loopback host, where the traffic stays on this computer.
    return host->scheme == "https" || (host->scheme == "http" && http::is_loopback_host(host->host));
}

std::expected<Manifest, UpdateError> fetch_manifest(const std::string& address, std::chrono::milliseconds time_limit) {
    if (!address_allowed(address))
        return std::unexpected(UpdateError::check_failed("the update address is not an https address"));
    http::Request request = request_for(address);
    request.time_limit = time_limit;
    request.body_cap = kMaxManifestBytes;
    http::Response response = http::perform(request);
    if (response.ending == http::Ending::NoHandle)
        return std::unexpected(UpdateError::check_failed("the network library failed"));
    // No sink is set for this request, so a stopped write here means that the body reached its
    // cap.
    if (response.ending == http::Ending::WriteStopped)
        return std::unexpected(
            UpdateError::check_failed(fmt::format("the manifest is over {} KiB", kMaxManifestBytes / 1024)));
    if (response.ending != http::Ending::Done) return std::unexpected(UpdateError::check_failed(response.message));
    const std::string& body = response.body;
    auto manifest = json::read_from_text<Manifest>(body);
    if (!manifest) return std::unexpected(UpdateError::check_failed("the manifest is not valid"));
    if (!is_version(manifest->version))
        return std::unexpected(UpdateError::check_failed("the manifest's version is not a version"));
    // Checked already here, so a manifest with an unusable package address fails the check and not
    // the later install.
    if (!address_allowed(manifest->url))
        return std::unexpected(UpdateError::check_failed("the package address is not an https address"));
    return *manifest;
}

std::expected<std::filesystem::path, UpdateError> download_package(const std::string& address,
                                                                   const std::filesystem::path& folder,
                                                                   const ProgressSink& progress,
                                                                   const std::atomic<bool>& cancel,
                                                                   const DownloadOptions& options) {
    if (!address_allowed(address))
        return std::unexpected(UpdateError::install_failed("the package address is not an https address"));
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return std::unexpected(UpdateError::install_failed(ec.message()));
    ::chmod(folder.c_str(), 0700);
    // Comes before this download's own file is created; leftovers that cannot be removed do not
    // stop it.
    remove_stale_packages(folder);
    static std::atomic<unsigned> counter{0};
    // The process id separates running processes and the counter separates downloads within one,
    // so the exclusive open below does not meet a name in use.
    const auto file = folder / fmt::format("package-{}-{}.tar", ::getpid(), counter++);
    // Fails if the name exists, even as a symbolic link, so the download starts with a new file
    // that only its owner can read or write.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(UpdateError::install_failed(std::strerror(errno)));

    Download d;
    d.fd = fd;
    d.cap = options.cap;
    d.progress = &progress;
    // Each window of `rate_window` must bring `min_window_bytes`: any byte alone would let a
    // trickling server hold the download open for ever.
    const auto started = std::chrono::steady_clock::now();
    auto window_start = started;
    std::uint64_t window_base = 0;
    d.last_data = started;
    http::Request request = request_for(address);
    request.sink = [&d](std::string_view piece, std::optional<std::uint64_t> length) {
        return on_package(&d, piece, length);
    };
    // Filled by the stop callback, so an ending of Stopped already has its reason here.
    std::optional<UpdateError> failure;
    request.stop = [&] {
        // Cancelling is tested first and so wins over a time limit that has passed as well.
        if (cancel.load()) {
            failure = UpdateError{UpdateError::Kind::DownloadCancelled, "cancelled"};
            return true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - started >= options.overall_limit) {
            failure = UpdateError{UpdateError::Kind::DownloadStalled, "not finished in time"};
            return true;
        }
        if (now - d.last_data >= options.stall_limit) {
            failure = UpdateError{UpdateError::Kind::DownloadStalled, "no data for 60 s"};
            return true;
        }
        if (now - window_start < options.rate_window) return false;
        // Judged once per full window: with a minimum of 1000 bytes, going from 5000 to 5800
        // received brings 800 and stops the download. Otherwise the next window starts from the
        // current count.
        if (d.received - window_base < options.min_window_bytes) {
            failure = UpdateError{UpdateError::Kind::DownloadStalled, "too slow for 60 s"};
            return true;
        }
        window_start = now;
        window_base = d.received;
        return false;
    };
    request.tick = options.tick;
    const http::Response response = http::perform(request);
    if (response.ending == http::Ending::NoHandle) {
        failure = UpdateError::install_failed("the network library failed");
    } else if (response.ending != http::Ending::Stopped) {
        // The flags come first because a refused piece also ends the request early, and the
        // response would not tell a full cap from a failed write.
        if (d.too_large) {
            failure = UpdateError::install_failed(fmt::format("the package is over {} MiB", options.cap >> 20));
        } else if (d.write_failed) {
            failure = UpdateError::install_failed(d.write_error);
        } else if (response.ending != http::Ending::Done) {
            failure = UpdateError::install_failed(response.message);
        } else if (d.total && d.received != *d.total) {
            failure = UpdateError::install_failed("the package arrived incomplete");
        }
    }
    // Must precede the close, and reports write errors that the system had held back. It is
    // skipped after a failure, so the first reason is kept.
    if (!failure && ::fsync(fd) != 0) failure = UpdateError::install_failed(std::strerror(errno));
    ::close(fd);
    if (failure) {
        (void)platform::fs::remove_if_exists(file);
        return std::unexpected(std::move(*failure));
    }
    // Sends the remainder that did not fill a step, so the last progress call states the full
    // size.
    if (d.received != d.reported && progress) progress(DownloadProgress{d.received, d.total});
    return file;
}

}  // namespace folio_harbor::updater
