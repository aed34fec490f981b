#include "culling_session/journal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "diagnostics/log.hpp"
#include "json/record.hpp"
#include "platform/fs/fs_error.hpp"
#include "platform/fs/read.hpp"
#include "platform/fs/write.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::culling_session::journal {

namespace pfs = platform::fs;

namespace {

constexpr std::string_view kMagic = "CVSJ";
constexpr std::size_t kHeaderBytes = 8;
constexpr std::size_t kRecordHead = 8;
// The journal grows with the shoot like the signals file; past this it is not read.
constexpr std::size_t kReadCap = 256ull * 1024 * 1024;

std::uint32_t crc32(std::string_view bytes) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char ch : bytes) c = table[(c ^ static_cast<unsigned char>(ch)) & 0xFFu] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFFu));
}

std::uint32_t get_u32(std::string_view bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return v;
}

std::string header(std::uint32_t version) {
    std::string out(kMagic);
    put_u32(out, version);
    return out;
}

std::string system_text(int error_number) { return pfs::FsError::system(error_number).message(); }

void log_line(std::string_view message, const std::filesystem::path& path) {
    diagnostics::log::record(diagnostics::log::LogLevel::Warn, "culling",
                             std::string(message) + ": " + text::utf8_lossy(path.native()));
}

}  // namespace

std::optional<Contents> parse(std::string_view bytes, std::uint32_t version) {
    if (bytes.size() < kHeaderBytes || bytes.substr(0, kHeaderBytes) != header(version)) return std::nullopt;
    Contents out;
    std::size_t at = kHeaderBytes;
    while (at < bytes.size()) {
        if (bytes.size() - at < kRecordHead) break;
        const std::uint32_t length = get_u32(bytes, at);
        const std::uint32_t sum = get_u32(bytes, at + 4);
        if (length == 0 || length > kMaxRecordBytes || bytes.size() - at - kRecordHead < length) break;
        const std::string_view payload = bytes.substr(at + kRecordHead, length);
        if (crc32(payload) != sum) break;
        auto signals = json::read_from_text<FrameSignals>(payload);
        if (!signals) break;
        out.signals.push_back(std::move(*signals));
        at += kRecordHead + length;
    }
    out.valid_bytes = at;
    out.damaged = at < bytes.size();
    return out;
}

std::optional<Contents> read(const std::filesystem::path& path, std::uint32_t version) {
    auto bytes =
        pfs::read_file(path, {.cap = kReadCap, .follow = pfs::FollowLinks::No, .past_cap = pfs::PastCap::Stop});
    if (!bytes) {
        std::error_code error;
        if (std::filesystem::exists(std::filesystem::symlink_status(path, error)))
            log_line("culling journal unreadable, ignored", path);
        return std::nullopt;
    }
    auto contents = parse(*bytes, version);
    if (!contents) {
        log_line("culling journal of another kind or version, ignored", path);
        return std::nullopt;
    }
    if (contents->damaged) log_line("culling journal damaged, read up to the damage", path);
    return contents;
}

std::expected<Writer, std::string> Writer::open(const std::filesystem::path& path, std::uint32_t version,
                                                pfs::FileSystem& files) {
    // Appending: a second run of the session writes its records after the first's. The name
    // is the journal only when it is made new here (O_EXCL) or holds a regular file with no
    // other name, judged on the opened descriptor before a byte is cut: a link is not
    // followed (O_NOFOLLOW), a FIFO or a device is not waited on (O_NONBLOCK), and a hard
    // link to some other file is refused, so that file is never truncated or removed.
    constexpr int kFlags = O_RDWR | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;
    pfs::UniqueFd fd;
    int error = 0;
    for (int attempt = 0; attempt < 4 && !fd; ++attempt) {
        fd = pfs::UniqueFd(::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0600));
        if (fd) break;
        error = errno;
        if (error != EEXIST) break;
        fd = pfs::UniqueFd(::open(path.c_str(), kFlags));
        if (fd) break;
        error = errno;
        if (error != ENOENT) break;  // removed meanwhile: make it anew
    }
    if (!fd) {
        if (error == ELOOP || error == ENXIO || error == EISDIR)
            log_line("culling journal is not a regular file, ignored", path);
        return std::unexpected(system_text(error));
    }
    if (auto own = pfs::check_own_file(fd.get()); !own) {
        log_line("culling journal is not a file of its own (" + own.error().message() + "), ignored", path);
        return std::unexpected(own.error().message());
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) return std::unexpected(system_text(errno));
    // Writes to a regular file block as ever; the flag only kept the open from waiting.
    if (const int flags = ::fcntl(fd.get(), F_GETFL); flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return std::unexpected(system_text(errno));
    std::uint64_t keep = 0;
    if (status.st_size > 0) {
        if (auto bytes = pfs::read_open_file(fd.get(), {.cap = kReadCap, .past_cap = pfs::PastCap::Stop}))
            if (const auto contents = parse(*bytes, version)) keep = contents->valid_bytes;
        if (keep == 0) log_line("culling journal of another kind or version, started afresh", path);
    }
    if ((keep == 0 || keep < std::uint64_t(status.st_size)) && ::ftruncate(fd.get(), off_t(keep)) != 0)
        return std::unexpected(system_text(errno));
    Writer writer(std::move(fd), files);
    writer.device_ = status.st_dev;
    writer.inode_ = status.st_ino;
    if (keep == 0) {
        if (auto written = pfs::write_all(writer.fd_.get(), header(version), files); !written)
            return std::unexpected(written.error().message());
        writer.unsynced_ = true;
    }
    return writer;
}

std::expected<void, std::string> Writer::append(const FrameSignals& signals) {
    const std::string payload = json::write_compact(signals);
    std::string record;
    record.reserve(kRecordHead + payload.size());
    put_u32(record, std::uint32_t(payload.size()));
    put_u32(record, crc32(payload));
    record += payload;
    // One write for the record, so a kill leaves at most one torn record at the end.
    if (auto written = pfs::write_all(fd_.get(), record, *files_); !written)
        return std::unexpected(written.error().message());
    unsynced_ = true;
    return {};
}

std::expected<void, std::string> Writer::sync() {
    if (!unsynced_) return {};
    if (const std::error_code error = files_->sync(fd_.get()); error && error != std::errc::invalid_argument)
        return std::unexpected(pfs::FsError::system(error).message());
    unsynced_ = false;
    return {};
}

void remove(const std::filesystem::path& path) {
    // Only a journal of the program's own making: a name that has come to hold a link or
    // another file's second name is left alone.
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return;
    if (!S_ISREG(status.st_mode) || status.st_nlink != 1) {
        log_line("culling journal name holds a file of another kind, left as it is", path);
        return;
    }
    (void)::unlink(path.c_str());
}

void Writer::remove_name(const std::filesystem::path& path) {
    // The name is removed only while it still holds the file this writer wrote.
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return;
    if (status.st_dev != device_ || status.st_ino != inode_ || !S_ISREG(status.st_mode)) {
        log_line("culling journal was replaced during the run, left as it is", path);
        return;
    }
    (void)::unlink(path.c_str());
}

SignalsFile stored_signals(std::string_view key) {
    SignalsFile stored = read_json<SignalsFile>(session_file(key, "signals.json"), kLargeFileCap);
    auto journalled = read(session_file(key, kJournalName), kSignalsVersion);
    if (!journalled || journalled->signals.empty()) return stored;
    // The journal holds frames measured after the signals file was last written.
    if (stored.version != kSignalsVersion) stored = SignalsFile{kSignalsVersion, {}};
    for (auto& s : journalled->signals) stored.signals.push_back(std::move(s));
    return stored;
}

}  // namespace folio_harbor::culling_session::journal
