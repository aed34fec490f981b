/*
 * Copies an earlier set of folders into new ones at startup and leaves a record that stops later
 * starts from doing it again. run_at_startup calls migrate, which copies each folder through
 * copy_checked into a staging folder beside its destination and swaps the results in by rename
 * once all the copying has succeeded. Within copy_checked the order is fixed: list the source,
 * copy, compare counts and sizes, compare digests, and only then rewrite stored paths, since
 * rewriting changes sizes. Failures travel upward as error strings in std::expected, while
 * warnings that do not stop the run go into the shared Log. The data folder is swapped in last
 * because it carries the record.
 */
#include "storage/data_migration/data_migration.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fmt/format.h>

#include "platform/fs/atomic_write.hpp"
#include "platform/fs/copy.hpp"
#include "platform/fs/read.hpp"

namespace folio_harbor::storage::data_migration {
namespace {

namespace fs = std::filesystem;

// The explicit length of 16 keeps the trailing NUL as part of the header; built from the literal
// alone, the view would stop at 15 characters.
constexpr std::string_view kSqliteHeader{"SQLite format 3\0", 16};
constexpr std::size_t kPiece = 8192;
// 1 << 30 bytes is 1 GiB. A larger text file is still copied, but read_if_text gives up on it, so
// its paths stay as they were.
constexpr std::size_t kMaxRewrite = 1ull << 30;

std::string os_error(int error_number) {
    return fmt::format("{} (os error {})", std::strerror(error_number), error_number);
}
std::string os_error(const std::error_code& ec) { return fmt::format("{} (os error {})", ec.message(), ec.value()); }

// A path's text: its bytes as UTF-8, invalid sequences replaced by U+FFFD.
bool utf8_valid(std::string_view text, std::size_t* valid_prefix = nullptr);

// Alternates between taking the longest valid run and replacing one bad byte. For the bytes 61 FF
// 62 the first pass takes "a" and swaps FF for U+FFFD, and the second takes "b". Advancing by one
// byte after each replacement guarantees progress even when the valid run is empty.
std::string text_of(const fs::path& path) {
    const std::string& raw = path.native();
    if (utf8_valid(raw)) return raw;
    std::string out;
    std::size_t i = 0;
    while (i < raw.size()) {
        std::size_t good = 0;
        utf8_valid(std::string_view(raw).substr(i), &good);
        out.append(raw, i, good);
        i += good;
        if (i < raw.size()) {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

// Decodes one sequence at a time and stops at the start of the first bad one, so valid_prefix is
// the length of the good text before it. A sequence cut off by the end of the input stops it the
// same way, which read_if_text relies on when it checks a file piece by piece. Empty text is
// valid.
bool utf8_valid(std::string_view text, std::size_t* valid_prefix) {
    std::size_t i = 0;
    const auto n = text.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t len = 0;
        // The smallest code point that needs this length. A smaller result is an overlong form: C0
        // 80 decodes to 0, below 0x80, and is refused.
        std::uint32_t min = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2, min = 0x80, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, min = 0x800, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, min = 0x10000, cp = c & 0x07;
        } else {
            // Reached for a stray continuation byte (80 to BF) and for F8 and above, which start
            // no UTF-8 sequence.
            break;
        }
        if (i + len > n) break;
        bool ok = true;
        for (std::size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            // Each continuation byte adds six bits: C3 A9 starts as 0x03 and becomes (0x03 << 6) |
            // 0x29 = 0xE9.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Besides overlong forms, this refuses values above the Unicode range and the surrogates
        // D800 to DFFF, which are not legal in UTF-8.
        if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) break;
        i += len;
    }
    if (valid_prefix) *valid_prefix = i;
    return i == n;
}

// Compares name by name, not as one string. As plain text "a-b" sorts before "a/b" because '-' is
// below '/', but here "a" is a shorter name than "a-b", so "a/b" comes first. A folder therefore
// sorts before its contents, with the contents directly after it, and copy_checked needs the
// folder first.
bool component_less(const fs::path& a, const fs::path& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](const fs::path& x, const fs::path& y) { return x.native() < y.native(); });
}

// Recursive, with paths kept relative to root so that the same entry can be joined to the source
// or to the staging folder. The order of `out` is whatever the directory yields; list sorts it
// afterwards.
std::expected<void, std::string> walk(const fs::path& root, const fs::path& relative, const Filter& filter,
                                      std::vector<Entry>& out) {
    std::error_code ec;
    fs::directory_iterator it(relative.empty() ? root : root / relative, ec);
    if (ec) return std::unexpected(os_error(ec));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return std::unexpected(os_error(ec));
        const fs::path rel = relative / it->path().filename();
        // Refusing a folder here also skips everything below it, because the descent happens only
        // after the filter has accepted the folder.
        if (!filter(rel)) continue;
        // lstat describes the link and not its target, so a link to a folder is recorded as a link
        // and never entered. This also rules out endless recursion through a link that points
        // upward.
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0) return std::unexpected(os_error(errno));
        if (S_ISLNK(st.st_mode)) {
            out.push_back({rel, EntryKind::Symlink});
        } else if (S_ISREG(st.st_mode)) {
            out.push_back({rel, EntryKind::File});
        } else if (S_ISDIR(st.st_mode)) {
            out.push_back({rel, EntryKind::Dir});
            if (auto inner = walk(root, rel, filter, out); !inner) return inner;
        }
    }
    // A failed increment turns the iterator into the end iterator, so the loop exits without
    // reaching its own check. Without this test a partly read folder would pass for a complete
    // one.
    if (ec) return std::unexpected(os_error(ec));
    return {};
}

// For a symbolic link this is the length of the target text: a link to "abc" counts 3 bytes. The
// same measure is used on both sides of the copy check.
std::expected<std::uint64_t, std::string> own_size(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::unexpected(os_error(errno));
    return static_cast<std::uint64_t>(st.st_size);
}

// Hashes the file in pieces of kPiece bytes, so memory use does not grow with file size.
std::expected<std::array<unsigned char, 32>, std::string> sha256(const fs::path& file) {
    auto opened = platform::fs::open_regular_file(file, platform::fs::FollowLinks::No);
    if (!opened) return std::unexpected(opened.error().message());
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    std::array<std::byte, kPiece> buffer{};
    for (;;) {
        auto got = platform::fs::read_up_to(opened->fd.get(), buffer);  // retries interrupted reads
        if (!got) {
            EVP_MD_CTX_free(ctx);
            return std::unexpected(got.error().message());
        }
        if (*got == 0) break;
        EVP_DigestUpdate(ctx, buffer.data(), *got);
        // A piece that does not fill the buffer is taken as the end of the file, which saves one
        // more read.
        if (*got < buffer.size()) break;
    }
    std::array<unsigned char, 32> digest{};
    unsigned int size = 0;
    EVP_DigestFinal_ex(ctx, digest.data(), &size);
    EVP_MD_CTX_free(ctx);
    return digest;
}

// Creates one entry and expects its parent folder to exist already, except for folders, whose
// missing parents are made too. An existing destination makes symlink fail, so staging has to
// start empty.
std::expected<void, std::string> copy_one(const fs::path& s, const fs::path& d, EntryKind kind) {
    std::error_code ec;
    switch (kind) {
        case EntryKind::Dir:
            fs::create_directories(d, ec);
            if (ec) return std::unexpected(os_error(ec));
            return {};
        case EntryKind::Symlink: {
            std::string target(4096, '\0');
            const auto n = ::readlink(s.c_str(), target.data(), target.size());
            if (n < 0) return std::unexpected(os_error(errno));
            // readlink writes no terminating NUL and returns the length, so the buffer is cut to
            // that length before it is used as a string.
            target.resize(static_cast<std::size_t>(n));
            if (::symlink(target.c_str(), d.c_str()) != 0) return std::unexpected(os_error(errno));
            return {};
        }
        case EntryKind::File: {
            struct stat st {};
            if (::lstat(s.c_str(), &st) != 0) return std::unexpected(os_error(errno));
            if (auto copied = platform::fs::copy_file(s, d); !copied) return std::unexpected(copied.error().message());
            // The mask keeps the permission bits with setuid, setgid and sticky and drops the file
            // type: 0100644 becomes 0644.
            if (::chmod(d.c_str(), st.st_mode & 07777) != 0) return std::unexpected(os_error(errno));
            return {};
        }
    }
    return {};
}

// These files hold SQLite's own binary state for the database next to them. They are copied with
// it, so that changes still in the log are not lost, but must not be edited as text.
bool is_side_file(const fs::path& path) {
    const auto name = path.filename().native();
    return name.ends_with("-wal") || name.ends_with("-shm") || name.ends_with("-journal");
}

// The file's content when it is all valid UTF-8 (and under the cap), else nothing. `content`
// holds what was read already; reading stops at the first byte that cannot be text, so a
// photo or other binary file costs one small read.
std::expected<std::optional<std::string>, std::string> read_if_text(int fd, std::string content) {
    // Bytes before `checked` are known to be valid, so each round examines only the tail that was
    // left over plus the new piece.
    std::size_t checked = 0;
    std::vector<std::byte> buffer(1 << 16);
    for (bool ended = false;;) {
        std::size_t good = 0;
        utf8_valid(std::string_view(content).substr(checked), &good);
        checked += good;
        // A sequence cut by the piece's end may still complete; anything else is not text.
        if (content.size() - checked >= 4 || (ended && checked != content.size())) return std::optional<std::string>{};
        if (ended) break;
        auto got = platform::fs::read_up_to(fd, buffer);
        if (!got) return std::unexpected(got.error().message());
        content.append(reinterpret_cast<const char*>(buffer.data()), *got);
        if (content.size() > kMaxRewrite) return std::optional<std::string>{};
        // A short read marks the end. The loop still goes round once more, so that the last piece
        // is validated before the text is returned.
        ended = *got < buffer.size();
    }
    return std::optional<std::string>{std::move(content)};
}

std::expected<std::optional<std::string>, std::string> read_if_text_whole(std::string content) {
    if (!utf8_valid(content)) return std::optional<std::string>{};
    return std::optional<std::string>{std::move(content)};
}

// Table and column names cannot be bound as SQL parameters, so they are placed in the statement as
// quoted identifiers with inner quotes doubled: a"b becomes "a""b".
std::string quote_identifier(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// RFC 3339 in UTC with "+00:00" and as many fraction digits as needed (none, 3, 6 or 9).
std::string at_iso_now() {
    const auto now = std::chrono::system_clock::now();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ns / 1'000'000'000);
    auto fraction = static_cast<std::uint64_t>(ns % 1'000'000'000);
    std::tm tm{};
    ::gmtime_r(&seconds, &tm);
    std::string frac;
    // Picks the shortest form that loses nothing: 120000000 ns gives ".120", 120500000 ns gives
    // ".120500", and a whole second gives no fraction.
    if (fraction != 0) {
        if (fraction % 1'000'000 == 0)
            frac = fmt::format(".{:03}", fraction / 1'000'000);
        else if (fraction % 1000 == 0)
            frac = fmt::format(".{:06}", fraction / 1000);
        else
            frac = fmt::format(".{:09}", fraction);
    }
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}+00:00", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                       tm.tm_hour, tm.tm_min, tm.tm_sec, frac);
}

std::int64_t now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string record_text(const MigrationRecord& record) {
    std::string text = json::write_pretty(record);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

std::expected<void, std::string> write_record(const fs::path& path, const MigrationRecord& record) {
    if (auto written = platform::fs::atomic_write_bytes(path, record_text(record), {.mode = 0600}); !written)
        return std::unexpected(written.error().message());
    return {};
}

// Follows links, so a previous folder that is itself a link to a folder is still migrated.
// exists_at, by contrast, looks at the name itself and counts even a dangling link.
bool is_folder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);  // links followed
}

bool exists_at(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::expected<void, std::string> make_private(const fs::path& dir) {
    if (auto made = platform::ensure_private_dir(dir); !made) return std::unexpected(os_error(made.error()));
    return {};
}

// Builds the old-to-new folder texts for the three homes. When a home is reached through a link,
// stored paths may use either spelling, so both get a pair: with /h/cfg linked to /mnt/cfg, one
// pair begins with /mnt/cfg and the other with /h/cfg. A home that cannot be resolved gets only
// its literal pair.
PathPairs path_pairs(const Homes& homes) {
    PathPairs pairs;
    for (const auto& base : {homes.data, homes.config, homes.caches}) {
        const Spot spot = spot_in(base);
        std::error_code ec;
        const auto canonical = fs::canonical(base, ec);
        if (!ec && canonical != base) {
            const auto c = [&](const fs::path& p) {
                std::string text = text_of(p);
                const std::string from = text_of(base);
                if (const auto at = text.find(from); at != std::string::npos)
                    text.replace(at, from.size(), text_of(canonical));
                return text;
            };
            pairs.emplace_back(c(spot.old_dir), c(spot.new_dir));
        }
        pairs.emplace_back(text_of(spot.old_dir), text_of(spot.new_dir));
    }
    return pairs;
}

void remove_tree(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

// Moves the folder in the way aside before the rename, because a rename onto a folder that is not
// empty fails. The new name goes into the record, so this must run before the record is written.
std::expected<void, std::string> commit_spot(const Spot& spot, MigrationRecord& record) {
    auto aside = set_aside(spot.new_dir, now_seconds());
    if (!aside) return std::unexpected(aside.error());
    if (*aside) record.set_aside.push_back(**aside);
    if (std::rename(spot.staging_dir.c_str(), spot.new_dir.c_str()) != 0) return std::unexpected(os_error(errno));
    return {};
}

}  // namespace

// All three folders share one parent, so moving staging to new_dir is a plain rename within that
// parent and not a second copy.
Spot spot_in(const fs::path& base) {
    return Spot{base / std::string(platform::kPreviousBundleIdentifier),
                base / std::string(platform::kBundleIdentifier),
                base / fmt::format(".{}.migrating", platform::kBundleIdentifier)};
}

const json::Fields<Tally>& json_record(json::Tag<Tally>) {
    static const json::Fields<Tally> fields{
        "Tally",
        json::field("files", &Tally::files),
        json::field("bytes", &Tally::bytes),
        json::field("rewritten", &Tally::rewritten),
    };
    return fields;
}

// The strings are the keys in the JSON file and are independent of the member names: app_version
// is stored as "appVersion". Changing one changes the format on disk.
const json::Fields<MigrationRecord>& json_record(json::Tag<MigrationRecord>) {
    static const json::Fields<MigrationRecord> fields{
        "MigrationRecord",
        json::field("version", &MigrationRecord::version),
        json::field("source", &MigrationRecord::source),
        json::field("target", &MigrationRecord::target),
        json::field("appVersion", &MigrationRecord::app_version),
        json::field("atIso", &MigrationRecord::at_iso),
        json::field("result", &MigrationRecord::result),
        json::field("applicationSupport", &MigrationRecord::application_support),
        json::field("preferences", &MigrationRecord::preferences),
        json::field("caches", &MigrationRecord::caches),
        json::field("setAside", &MigrationRecord::set_aside),
    };
    return fields;
}

bool everything(const fs::path&) { return true; }

// Refusing any path with a slash keeps the match at the top level: "analysis.sqlite-wal" passes,
// "sub/analysis.sqlite" does not.
bool analysis_only(const fs::path& relative) {
    const std::string& text = relative.native();
    return utf8_valid(text) && text.starts_with("analysis.sqlite") && text.find('/') == std::string::npos;
}

std::expected<std::vector<Entry>, std::string> list(const fs::path& root, const Filter& filter) {
    std::vector<Entry> entries;
    if (auto walked = walk(root, {}, filter, entries); !walked) return std::unexpected(walked.error());
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return component_less(a.path, b.path); });
    return entries;
}

// The returned tally holds the counts and sizes measured on the source, before any rewriting, plus
// the number of files rewritten. On an error the staging folder stays behind half filled; migrate
// removes it.
std::expected<Tally, std::string> copy_checked(const fs::path& source, const fs::path& staging, const Filter& filter,
                                               const PathPairs& pairs, Log& log) {
    auto entries = list(source, filter);
    if (!entries) return std::unexpected(entries.error());
    if (auto made = make_private(staging); !made) return std::unexpected(made.error());
    Tally expected;
    for (const auto& entry : *entries) {
        const auto s = source / entry.path;
        const auto d = staging / entry.path;
        if (entry.kind != EntryKind::Dir) {
            auto size = own_size(s);
            if (!size) return std::unexpected(size.error());
            ++expected.files;
            expected.bytes += *size;
        }
        if (auto copied = copy_one(s, d, entry.kind); !copied) return std::unexpected(copied.error());
    }
    // Lists staging with no filter, so a stray file there counts as a mismatch just as a missing
    // one does.
    auto copied = list(staging, everything);
    if (!copied) return std::unexpected(copied.error());
    Tally actual;
    for (const auto& entry : *copied) {
        if (entry.kind == EntryKind::Dir) continue;
        auto size = own_size(staging / entry.path);
        if (!size) return std::unexpected(size.error());
        ++actual.files;
        actual.bytes += *size;
    }
    if (actual.files != expected.files || actual.bytes != expected.bytes) {
        return std::unexpected(fmt::format("copy check failed: {} files / {} bytes expected, {} / {} copied",
                                           expected.files, expected.bytes, actual.files, actual.bytes));
    }
    for (const auto& entry : *entries) {
        // Files below a top-level "culling" folder must match byte for byte, which equal sizes
        // would not show. They are also excluded from the rewriting below, so they stay identical
        // to the source.
        if (entry.kind != EntryKind::File || entry.path.begin()->native() != "culling") continue;
        auto a = sha256(source / entry.path);
        if (!a) return std::unexpected(a.error());
        auto b = sha256(staging / entry.path);
        if (!b) return std::unexpected(b.error());
        if (*a != *b)
            return std::unexpected(
                fmt::format("copy check failed: a culling record differs ({})", text_of(entry.path.filename())));
    }
    // The caches are copied with no pairs and end here, unchanged.
    if (pairs.empty()) return expected;
    for (const auto& entry : *entries) {
        if (entry.kind != EntryKind::File || entry.path.begin()->native() == "culling" || is_side_file(entry.path))
            continue;
        const auto d = staging / entry.path;
        auto opened = platform::fs::open_regular_file(d, platform::fs::FollowLinks::No);
        if (!opened) {
            if (opened.error().kind() == platform::fs::FsError::Kind::NotRegular) continue;
            return std::unexpected(opened.error().message());
        }
        std::array<std::byte, 4096> head{};
        auto got = platform::fs::read_up_to(opened->fd.get(), head);
        if (!got) return std::unexpected(got.error().message());
        std::string head_text(reinterpret_cast<const char*>(head.data()), *got);
        // Databases are recognised by content, not by file name, and go through SQL: replacing
        // text of a different length directly in the file would break its page layout.
        if (head_text.starts_with(kSqliteHeader)) {
            // Closed before SQLite opens the file. Closing any descriptor of a file drops the
            // process's POSIX locks on it, including those SQLite would hold.
            opened->fd.reset();
            auto changed = rewrite_sqlite(d, pairs);
            if (!changed) {
                // Not fatal: rewrite_sqlite rolls back, so the copy is kept with its old paths and
                // the migration goes on.
                log.push_back({LogLevel::Warn, "a database copy keeps its old paths: " + changed.error()});
            } else if (*changed) {
                ++expected.rewritten;
            }
            continue;
        }
        // A short first piece means the whole file is in hand already.
        auto content = *got < head.size() ? read_if_text_whole(std::move(head_text))
                                          : read_if_text(opened->fd.get(), std::move(head_text));
        if (!content) return std::unexpected(content.error());
        if (!*content) continue;
        std::string& text = **content;
        // Files that mention no old folder are not written again and do not count as rewritten.
        const bool mentions = std::any_of(pairs.begin(), pairs.end(),
                                          [&](const auto& pair) { return text.find(pair.first) != std::string::npos; });
        if (!mentions) continue;
        for (const auto& [from, to] : pairs) {
            // The search resumes after the inserted text, so a replacement that contains the old
            // text is not matched again; replacing "a" with "aa" would otherwise never end.
            for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
                text.replace(at, from.size(), to);
        }
        // The permissions are read while the descriptor is open and handed to the write, so the
        // rewritten file keeps them.
        struct stat st {};
        if (::fstat(opened->fd.get(), &st) != 0) return std::unexpected(os_error(errno));
        const mode_t mode = st.st_mode & 07777;
        opened->fd.reset();
        if (auto written = platform::fs::atomic_write_bytes(d, text, {.mode = mode}); !written)
            return std::unexpected(written.error().message());
        ::chmod(d.c_str(), mode);
        ++expected.rewritten;
    }
    return expected;
}

// Makes all changes in one transaction, so the database ends up either fully rewritten or as it
// was. Every statement must be finalized before `fail` or the final close, because sqlite3_close
// refuses a connection that still has open statements.
std::expected<bool, std::string> rewrite_sqlite(const fs::path& database, const PathPairs& pairs) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it must be closed; a
        // null handle means it could not be allocated, and closing null does nothing.
        std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return std::unexpected(message);
    }
    const auto fail = [&]() -> std::expected<bool, std::string> {
        // Copied before the rollback, since sqlite3_errmsg reports on the latest call and the text
        // belongs to the connection.
        std::string message = sqlite3_errmsg(db);
        sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return std::unexpected(message);
    };
    if (sqlite3_exec(db, "PRAGMA foreign_keys = OFF;", nullptr, nullptr, nullptr) != SQLITE_OK) return fail();
    if (sqlite3_exec(db, "BEGIN DEFERRED;", nullptr, nullptr, nullptr) != SQLITE_OK) return fail();
    std::vector<std::string> tables;
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db,
                               "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' AND "
                               "sql NOT LIKE 'CREATE VIRTUAL%'",
                               -1, &st, nullptr) != SQLITE_OK)
            return fail();
        int r = 0;
        while ((r = sqlite3_step(st)) == SQLITE_ROW)
            tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        // Finalized before the result is examined, so the statement is released on success and on
        // error alike.
        sqlite3_finalize(st);
        if (r != SQLITE_DONE) return fail();
    }
    std::uint64_t changed = 0;
    for (const auto& table : tables) {
        std::vector<std::string> columns;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info(?1)", -1, &st, nullptr) != SQLITE_OK)
            return fail();
        sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
        int r = 0;
        while ((r = sqlite3_step(st)) == SQLITE_ROW)
            columns.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        if (r != SQLITE_DONE) return fail();
        for (const auto& column : columns) {
            const auto c = quote_identifier(column);
            // The typeof test leaves blobs and numbers alone, since replace() would return them as
            // text. The instr test limits the update to rows that contain the old path, so
            // sqlite3_changes counts real changes only.
            const auto sql =
                fmt::format("UPDATE {} SET {} = replace({}, ?1, ?2) WHERE typeof({}) = 'text' AND instr({}, ?1) > 0",
                            quote_identifier(table), c, c, c, c);
            sqlite3_stmt* update = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &update, nullptr) != SQLITE_OK) return fail();
            for (const auto& [from, to] : pairs) {
                sqlite3_bind_text(update, 1, from.c_str(), static_cast<int>(from.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(update, 2, to.c_str(), static_cast<int>(to.size()), SQLITE_TRANSIENT);
                if (sqlite3_step(update) != SQLITE_DONE) {
                    sqlite3_finalize(update);
                    return fail();
                }
                changed += static_cast<std::uint64_t>(sqlite3_changes(db));
                // Makes the statement ready for the next pair; the new bindings then overwrite the
                // old ones.
                sqlite3_reset(update);
            }
            sqlite3_finalize(update);
        }
    }
    if (sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK) return fail();
    sqlite3_close(db);
    return changed > 0;
}

// Renames within the same parent folder, so nothing is copied: "x" at second 1700000000 becomes
// "x.before-copy-1700000000".
std::expected<std::optional<std::string>, std::string> set_aside(const fs::path& path, std::int64_t seconds) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::optional<std::string>{};
    const auto name = fmt::format("{}.before-copy-{}", text_of(path.filename()), seconds);
    if (std::rename(path.c_str(), (path.parent_path() / name).c_str()) != 0) return std::unexpected(os_error(errno));
    return std::optional<std::string>{name};
}

Homes homes_of(const platform::PlatformPaths& paths) {
    const auto bases = paths.base_folders();
    return Homes{bases.data_home, bases.config_home, bases.cache_home};
}

// Returns an error only with the staging folders cleaned up where possible and no new record in
// place, so the next start begins again from the previous folders.
std::expected<MigrationOutcome, std::string> migrate(const Homes& homes, std::string_view app_version, Log& log) {
    const Spot data = spot_in(homes.data);
    const Spot config = spot_in(homes.config);
    const Spot caches = spot_in(homes.caches);
    for (const Spot* spot : {&data, &config, &caches}) {
        std::error_code ec;
        // Clears what an interrupted run left behind. This happens before the record is checked,
        // so leftovers go even when the migration is already done, and copy_checked always starts
        // from an empty staging folder.
        fs::remove_all(spot->staging_dir, ec);
        if (ec && ec != std::errc::no_such_file_or_directory) return std::unexpected(os_error(ec));
    }
    if (exists_at(data.new_dir / kRecordName)) return MigrationOutcome{OutcomeKind::AlreadyDone, std::nullopt};

    MigrationRecord record;
    record.app_version = std::string(app_version);
    record.at_iso = at_iso_now();
    // A previous caches folder alone does not start a migration. The record is written here as
    // well, so later starts stop at the check above.
    if (!is_folder(data.old_dir) && !is_folder(config.old_dir)) {
        if (auto made = make_private(data.new_dir); !made) return std::unexpected(made.error());
        if (auto written = write_record(data.new_dir / kRecordName, record); !written)
            return std::unexpected(written.error());
        return MigrationOutcome{OutcomeKind::NothingToCopy, std::nullopt};
    }
    const auto pairs = path_pairs(homes);

    // Two phases: every copy is finished and checked first, and only then are current folders
    // moved. A failure while copying therefore leaves the current folders as they were.
    auto attempt = [&]() -> std::expected<void, std::string> {
        if (is_folder(data.old_dir)) {
            auto tally = copy_checked(data.old_dir, data.staging_dir, everything, pairs, log);
            if (!tally) return std::unexpected(tally.error());
            record.application_support = *tally;
        }
        if (is_folder(config.old_dir)) {
            auto tally = copy_checked(config.old_dir, config.staging_dir, everything, pairs, log);
            if (!tally) return std::unexpected(tally.error());
            record.preferences = *tally;
        }
        struct stat st {};
        const auto analysis = caches.old_dir / "analysis.sqlite";
        // An existing caches folder wins: the analysis database is copied only when there is no
        // current folder for it to displace.
        if (::stat(analysis.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !exists_at(caches.new_dir)) {
            auto tally = copy_checked(caches.old_dir, caches.staging_dir, analysis_only, {}, log);
            if (!tally) return std::unexpected(tally.error());
            record.caches = *tally;
        }
        record.result = "copied";
        if (is_folder(config.staging_dir)) {
            if (auto committed = commit_spot(config, record); !committed) return committed;
        }
        if (is_folder(caches.staging_dir)) {
            if (auto committed = commit_spot(caches, record); !committed) return committed;
        }
        // Done by hand instead of through commit_spot, because the record must be written between
        // the two renames: it has to list this folder's set-aside name and already lie in staging
        // when that is renamed.
        auto aside = set_aside(data.new_dir, now_seconds());
        if (!aside) return std::unexpected(aside.error());
        if (*aside) record.set_aside.push_back(**aside);
        // Needed when only the configuration folder existed, as nothing has created the data
        // staging folder by then.
        if (auto made = make_private(data.staging_dir); !made) return made;
        if (auto written = write_record(data.staging_dir / kRecordName, record); !written) return written;
        // The step that completes the migration: the data and its record appear under the final
        // name together. A stop at any earlier point leaves no record there.
        if (std::rename(data.staging_dir.c_str(), data.new_dir.c_str()) != 0) return std::unexpected(os_error(errno));
        return {};
    };
    if (auto done = attempt(); !done) {
        // Errors are ignored here so that the original failure is the one reported; the next start
        // clears staging again and does check.
        for (const Spot* spot : {&data, &config, &caches}) remove_tree(spot->staging_dir);
        return std::unexpected(done.error());
    }
    return MigrationOutcome{OutcomeKind::Migrated, std::move(record)};
}

Log run_at_startup(const Homes& homes, std::string_view app_version,
                   std::expected<MigrationOutcome, std::string>* outcome) {
    Log log;
    auto result = migrate(homes, app_version, log);
    if (!result) {
        log.push_back({LogLevel::Error,
                       "the previous app's data was not copied (it is untouched; the next launch "
                       "tries again): " +
                           result.error()});
    } else if (result->kind == OutcomeKind::Migrated) {
        std::uint64_t files = 0;
        std::uint64_t rewritten = 0;
        // A folder that was not copied has an empty tally and adds nothing to the totals.
        for (const auto& tally :
             {result->record->application_support, result->record->preferences, result->record->caches}) {
            if (!tally) continue;
            files += tally->files;
            rewritten += tally->rewritten;
        }
        log.push_back(
            {LogLevel::Info, fmt::format("copied the previous app's data: {} files, {} rewritten", files, rewritten)});
    }
    // Moved only now, because the log entries above are built from `result`.
    if (outcome) *outcome = std::move(result);
    return log;
}

}  // namespace folio_harbor::storage::data_migration
