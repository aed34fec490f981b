#include "updater/feed.hpp"

#include <curl/curl.h>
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

namespace folio_harbor::updater {
namespace {

constexpr std::string_view kUserAgent = "Corvane-updater";

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};
void ensure_curl() { static const CurlGlobal global; }

std::vector<std::uint64_t> version_parts(std::string_view text) {
    std::vector<std::uint64_t> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('.', start);
        if (end == std::string_view::npos) end = text.size();
        const auto piece = text.substr(start, end - start);
        std::uint64_t value = 0;
        if (piece.empty() || piece.size() > 9) return {};
        const auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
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

std::optional<Host> host_of(std::string_view address) {
    ensure_curl();
    CURLU* url = curl_url();
    const std::string owned(address);
    std::optional<Host> out;
    if (curl_url_set(url, CURLUPART_URL, owned.c_str(), 0) == CURLUE_OK) {
        Host h;
        char* value = nullptr;
        if (curl_url_get(url, CURLUPART_SCHEME, &value, 0) == CURLUE_OK && value != nullptr) h.scheme = value;
        curl_free(value);
        value = nullptr;
        if (curl_url_get(url, CURLUPART_HOST, &value, 0) == CURLUE_OK && value != nullptr) h.host = value;
        curl_free(value);
        for (auto& c : h.scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (auto& c : h.host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!h.host.empty()) out = h;
    }
    curl_url_cleanup(url);
    return out;
}

bool loopback_host(const std::string& host) { return host == "127.0.0.1" || host == "[::1]" || host == "localhost"; }

void common_options(CURL* easy, const std::string& address) {
    curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
    curl_easy_setopt(easy, CURLOPT_USERAGENT, std::string(kUserAgent).c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect may lead to another host, but only over https.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, 15000L);
}

size_t on_manifest(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    const size_t n = size * count;
    if (body->size() + n > kMaxManifestBytes) return 0;
    body->append(data, n);
    return n;
}

struct Download {
    int fd = -1;
    std::uint64_t received = 0;
    std::uint64_t reported = 0;
    std::optional<std::uint64_t> total;
    std::uint64_t cap = 0;
    bool too_large = false;
    bool write_failed = false;
    std::string write_error;
    std::chrono::steady_clock::time_point last_data;
    const ProgressSink* progress = nullptr;
    CURL* easy = nullptr;
};

void learn_total(Download& d) {
    if (d.total) return;
    curl_off_t length = -1;
    if (curl_easy_getinfo(d.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
        d.total = static_cast<std::uint64_t>(length);
}

size_t on_package(char* data, size_t size, size_t count, void* user) {
    auto* d = static_cast<Download*>(user);
    const size_t n = size * count;
    learn_total(*d);
    if ((d->total && *d->total > d->cap) || d->received + n > d->cap) {
        d->too_large = true;
        return 0;
    }
    if (auto written = platform::fs::write_all(d->fd, std::string_view(data, n)); !written) {
        d->write_failed = true;
        d->write_error = written.error().message();
        return 0;
    }
    d->last_data = std::chrono::steady_clock::now();
    d->received += n;
    const std::uint64_t since = d->received - d->reported;
    bool send = false;
    if (d->total && *d->total > 0) {
        const std::uint64_t step = std::max<std::uint64_t>(*d->total / 100, 1);
        send = since >= step || d->received >= *d->total;
    } else {
        send = since >= 262'144;
    }
    if (send && d->progress && *d->progress) {
        d->reported = d->received;
        (*d->progress)(DownloadProgress{d->received, d->total});
    }
    return n;
}

// Removes the packages that a download killed before its end left behind: "package-<pid>-<n>.tar"
// of a process that runs no more.
void remove_stale_packages(const std::filesystem::path& folder) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename();
        if (!name.starts_with("package-") || !name.ends_with(".tar")) continue;
        const auto digits = std::string_view(name).substr(8, name.find('-', 8) - 8);
        int pid = 0;
        const auto [ptr, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
        if (error != std::errc{} || ptr != digits.data() + digits.size() || pid <= 0 || pid == ::getpid()) continue;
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
    return host->scheme == "https" || (host->scheme == "http" && loopback_host(host->host));
}

bool loopback_address(std::string_view address) {
    const auto host = host_of(address);
    return host && (host->scheme == "http" || host->scheme == "https") && loopback_host(host->host);
}

std::expected<Manifest, std::string> fetch_manifest(const std::string& address, std::chrono::milliseconds time_limit) {
    if (!address_allowed(address))
        return std::unexpected(std::string("updater.check_failed: the update address is not an https address"));
    ensure_curl();
    CURL* easy = curl_easy_init();
    if (easy == nullptr) return std::unexpected(std::string("updater.check_failed: the network library failed"));
    std::string body;
    common_options(easy, address);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(time_limit.count()));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_manifest);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    const CURLcode result = curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    if (result == CURLE_WRITE_ERROR)
        return std::unexpected(
            fmt::format("updater.check_failed: the manifest is over {} KiB", kMaxManifestBytes / 1024));
    if (result != CURLE_OK) return std::unexpected(fmt::format("updater.check_failed: {}", curl_easy_strerror(result)));
    auto manifest = json::read_from_text<Manifest>(body);
    if (!manifest) return std::unexpected(std::string("updater.check_failed: the manifest is not valid"));
    if (!is_version(manifest->version))
        return std::unexpected(std::string("updater.check_failed: the manifest's version is not a version"));
    if (!address_allowed(manifest->url))
        return std::unexpected(std::string("updater.check_failed: the package address is not an https address"));
    return *manifest;
}

std::expected<std::filesystem::path, std::string> download_package(const std::string& address,
                                                                   const std::filesystem::path& folder,
                                                                   const ProgressSink& progress,
                                                                   const std::atomic<bool>& cancel,
                                                                   const DownloadOptions& options) {
    if (!address_allowed(address))
        return std::unexpected(std::string("updater.install_failed: the package address is not an https address"));
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return std::unexpected("updater.install_failed: " + ec.message());
    ::chmod(folder.c_str(), 0700);
    remove_stale_packages(folder);
    static std::atomic<unsigned> counter{0};
    const auto file = folder / fmt::format("package-{}-{}.tar", ::getpid(), counter++);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(fmt::format("updater.install_failed: {}", std::strerror(errno)));

    ensure_curl();
    CURL* easy = curl_easy_init();
    Download d;
    d.fd = fd;
    d.cap = options.cap;
    d.progress = &progress;
    d.easy = easy;
    d.last_data = std::chrono::steady_clock::now();
    common_options(easy, address);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_package);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &d);

    std::string failure;
    CURLM* multi = curl_multi_init();
    curl_multi_add_handle(multi, easy);
    for (bool finished = false; !finished;) {
        if (cancel.load()) {
            failure = "updater.download_cancelled: cancelled";
            break;
        }
        if (std::chrono::steady_clock::now() - d.last_data >= options.stall_limit) {
            failure = "updater.download_stalled: no data for 60 s";
            break;
        }
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            finished = true;
            const CURLcode result = message->data.result;
            if (d.too_large) {
                failure = fmt::format("updater.install_failed: the package is over {} MiB", options.cap >> 20);
            } else if (d.write_failed) {
                failure = "updater.install_failed: " + d.write_error;
            } else if (result != CURLE_OK) {
                failure = fmt::format("updater.install_failed: {}", curl_easy_strerror(result));
            } else if (d.total && d.received != *d.total) {
                failure = "updater.install_failed: the package arrived incomplete";
            }
        }
        if (!finished) curl_multi_poll(multi, nullptr, 0, static_cast<int>(options.tick.count()), nullptr);
    }
    curl_multi_remove_handle(multi, easy);
    curl_multi_cleanup(multi);
    curl_easy_cleanup(easy);
    if (failure.empty() && ::fsync(fd) != 0) failure = fmt::format("updater.install_failed: {}", std::strerror(errno));
    ::close(fd);
    if (!failure.empty()) {
        (void)platform::fs::remove_if_exists(file);
        return std::unexpected(failure);
    }
    if (d.received != d.reported && progress) progress(DownloadProgress{d.received, d.total});
    return file;
}

}  // namespace folio_harbor::updater
