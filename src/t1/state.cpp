/*
 * Turns the sharing state into JSON and back, and keeps it on disk with its two secrets in the
 * keychain. load reads the file through parse_state and then adds the token and salt; save stores
 * those two first and then writes what write_state returns. Parsing is all or nothing: one
 * unusable value rejects the file, and load goes on with a default State. agree changes a State in
 * memory only, using random_hex for new secrets, so its caller has to save afterwards.
 */
#include "t1/state.hpp"

#include <sys/random.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "json/parse.hpp"
#include "json/write.hpp"
#include "platform/fs/atomic_write.hpp"
#include "platform/fs/read.hpp"
#include "platform/platform_paths.hpp"

namespace folio_harbor::t1 {

namespace {

using json::Object;
using json::Value;

// Reading helpers: each answers false when the value is unusable, which fails the whole file.
bool read_profile(const Value& v, Profile& out) {
    // Only the two exact spellings are accepted. Another name is a failure and is not taken as
    // lean, so it costs the whole file.
    const auto text = v.as_str();
    if (!text) return false;
    if (*text == "lean")
        out = Profile::lean;
    else if (*text == "full")
        out = Profile::full;
    else
        return false;
    return true;
}

// Like the other scalar readers, this leaves `out` untouched when it fails.
bool read_i64(const Value& v, std::int64_t& out) {
    const auto n = v.as_i64();
    if (!n) return false;
    out = *n;
    return true;
}

bool read_u64(const Value& v, std::uint64_t& out) {
    const auto n = v.as_u64();
    if (!n) return false;
    out = *n;
    return true;
}

bool read_bool(const Value& v, bool& out) {
    const auto b = v.as_bool();
    if (!b) return false;
    out = *b;
    return true;
}

bool read_text(const Value& v, std::string& out) {
    const auto* s = v.as_string();
    if (s == nullptr) return false;
    out = *s;
    return true;
}

// A record's required keys, all present and readable; unknown keys are passed over.
template <class F>
bool read_record(const Value& v, std::initializer_list<std::string_view> required, F&& each) {
    const Object* o = v.as_object();
    if (o == nullptr) return false;
    // Presence is checked first because the loop below sees only the keys that exist; a missing
    // one would otherwise leave its default value in place unnoticed.
    for (const std::string_view key : required)
        if (o->find(key) == nullptr) return false;
    for (const auto& member : *o)
        if (!each(member.key, member.value)) return false;
    return true;
}

bool read_status(const Value& v, ServerStatus& out) {
    return read_record(v, {"enabled", "profile"}, [&](std::string_view key, const Value& value) {
        if (key == "enabled") return read_bool(value, out.enabled);
        if (key == "profile") return read_profile(value, out.profile);
        return true;
    });
}

bool read_consent(const Value& v, Consent& out) {
    return read_record(v, {"atMs", "text", "profile"}, [&](std::string_view key, const Value& value) {
        if (key == "atMs") return read_i64(value, out.at_ms);
        if (key == "text") return read_text(value, out.text);
        if (key == "profile") return read_profile(value, out.profile);
        return true;
    });
}

bool read_sent(const Value& v, Sent& out) {
    return read_record(v, {"digest", "parts", "atMs"}, [&](std::string_view key, const Value& value) {
        if (key == "digest") return read_text(value, out.digest);
        if (key == "parts") return read_u64(value, out.parts);
        if (key == "atMs") return read_i64(value, out.at_ms);
        return true;
    });
}

bool read_last(const Value& v, LastRun& out) {
    return read_record(v, {"atMs", "shoots"}, [&](std::string_view key, const Value& value) {
        if (key == "atMs") return read_i64(value, out.at_ms);
        if (key == "shoots") return read_u64(value, out.shoots);
        return true;
    });
}

// An optional record or text: null reads as absent.
template <class T, class R>
bool read_optional(const Value& v, std::optional<T>& out, R&& reader) {
    if (v.is_null()) {
        out.reset();
        return true;
    }
    // Reads into a fresh value, so a record that fails halfway does not leave `out` partly filled.
    T value{};
    if (!reader(v, value)) return false;
    out = std::move(value);
    return true;
}

// Reads one top-level member into the state. A key not named here is accepted and ignored, and
// since write_state writes only the fields it knows, such a key is gone after the next save.
bool read_field(State& s, std::string_view key, const Value& v) {
    if (key == "version") {
        std::uint64_t n = 0;
        // The range check comes before the narrowing cast. Without it 4294967297 would wrap to 1
        // and pass parse_state's version check.
        if (!read_u64(v, n) || n > UINT32_MAX) return false;
        s.version = static_cast<std::uint32_t>(n);
        return true;
    }
    if (key == "status") return read_optional(v, s.status, read_status);
    if (key == "checkedDay") return read_optional(v, s.checked_day, read_text);
    if (key == "consent") return read_optional(v, s.consent, read_consent);
    if (key == "asked") return read_optional(v, s.asked, read_profile);
    if (key == "sinceMs") return read_i64(v, s.since_ms);
    if (key == "token") return read_optional(v, s.token, read_text);
    if (key == "salt") return read_optional(v, s.salt, read_text);
    if (key == "sent") {
        // One unreadable entry fails the whole map, and with it the file, instead of being
        // skipped.
        const Object* o = v.as_object();
        if (o == nullptr) return false;
        for (const auto& member : *o) {
            Sent sent;
            if (!read_sent(member.value, sent)) return false;
            s.sent.insert_or_assign(member.key, std::move(sent));
        }
        return true;
    }
    if (key == "last") return read_optional(v, s.last, read_last);
    if (key == "unreachable") return read_bool(v, s.unreachable);
    if (key == "deletePending") return read_bool(v, s.delete_pending);
    if (key == "deleted") return read_bool(v, s.deleted);
    return true;
}

// Returning a std::string copies the message at once; strerror's buffer may be overwritten by a
// later call.
std::string errno_text(int error) { return std::strerror(error); }

}  // namespace

// These spellings go into the file and must match the ones read_profile accepts.
std::string_view profile_name(Profile profile) { return profile == Profile::full ? "full" : "lean"; }

// The result never falls below `current`: full with lean stays full, lean with full becomes full,
// and none with lean becomes lean.
Profile raised(std::optional<Profile> current, Profile to) {
    if (current && *current == Profile::full) return Profile::full;
    return to;
}

// Absent optionals, false flags and an empty `sent` are left out; parse_state then leaves the same
// defaults in place. A new field needs a line both here and in read_field, or it is lost between
// runs.
std::string write_state(const State& s) {
    Object o;
    // Written as 1 whatever s.version holds, because a default State has version 0, which
    // parse_state would refuse.
    o.insert_or_assign("version", 1);
    if (s.status) {
        Object st;
        st.insert_or_assign("enabled", s.status->enabled);
        st.insert_or_assign("profile", profile_name(s.status->profile));
        o.insert_or_assign("status", Value(std::move(st)));
    }
    if (s.checked_day) o.insert_or_assign("checkedDay", *s.checked_day);
    if (s.consent) {
        Object c;
        c.insert_or_assign("atMs", s.consent->at_ms);
        c.insert_or_assign("text", s.consent->text);
        c.insert_or_assign("profile", profile_name(s.consent->profile));
        o.insert_or_assign("consent", Value(std::move(c)));
    }
    if (s.asked) o.insert_or_assign("asked", profile_name(*s.asked));
    o.insert_or_assign("sinceMs", s.since_ms);
    if (!s.sent.empty()) {
        Object sent;
        for (const auto& [key, entry] : s.sent) {  // std::map: ascending byte order
            Object e;
            e.insert_or_assign("digest", entry.digest);
            e.insert_or_assign("parts", entry.parts);
            e.insert_or_assign("atMs", entry.at_ms);
            sent.insert_or_assign(key, Value(std::move(e)));
        }
        o.insert_or_assign("sent", Value(std::move(sent)));
    }
    if (s.last) {
        Object l;
        l.insert_or_assign("atMs", s.last->at_ms);
        l.insert_or_assign("shoots", s.last->shoots);
        o.insert_or_assign("last", Value(std::move(l)));
    }
    if (s.unreachable) o.insert_or_assign("unreachable", true);
    if (s.delete_pending) o.insert_or_assign("deletePending", true);
    if (s.deleted) o.insert_or_assign("deleted", true);
    return json::write_compact(Value(std::move(o)));
}

std::optional<State> parse_state(std::string_view text) {
    auto parsed = json::parse_refusing_duplicate_keys(text);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    State s;
    for (const auto& member : *parsed->as_object())
        if (!read_field(s, member.key, member.value)) return std::nullopt;
    // A file without a version keeps the default 0 and is refused here as well.
    if (s.version != 1) return std::nullopt;
    return s;
}

State load(const std::filesystem::path& dir, KeychainProvider& keychain) {
    State state;
    platform::fs::ReadOptions options;
    options.cap = kStateCap;
    // Both a failed read and a failed parse leave `state` at its defaults, without telling the
    // caller which it was.
    if (auto text = platform::fs::read_file(dir / kStateFile, options))
        if (auto parsed = parse_state(*text)) state = std::move(*parsed);
    const bool in_file = state.token || state.salt;
    if (in_file) {
        // An older file kept the secrets itself: move them, then rewrite it without them.
        (void)save(dir, state, keychain);
        return state;
    }
    // Also reached after a missing or damaged file, so the secrets outlive the file: the state
    // then has a token and salt but no consent. A keychain that cannot be read leaves them absent.
    if (auto token = keychain.get(kTokenItem)) state.token = std::move(*token);
    if (auto salt = keychain.get(kSaltItem)) state.salt = std::move(*salt);
    return state;
}

std::expected<void, T1Error> save(const std::filesystem::path& dir, const State& state, KeychainProvider& keychain) {
    const auto keep = [&](std::string_view item,
                          const std::optional<std::string>& value) -> std::expected<void, T1Error> {
        auto stored = keychain.get(item);
        // Compares optionals, so absent equals absent. An unchanged secret causes no keychain
        // write, which matters as save runs after every change.
        if (stored && *stored == value) return {};
        // Nothing to remove from a keychain that cannot be read.
        if (!stored && !value) return {};
        auto done = value ? keychain.set(item, *value) : keychain.remove(item);
        if (!done) return std::unexpected(T1Error{T1Error::Kind::Keychain, done.error().message()});
        return {};
    };
    // The secrets go before the file. When load moves them out of an older file and the keychain
    // refuses, the return here leaves that file, and the secrets in it, as they were.
    if (auto kept = keep(kTokenItem, state.token); !kept) return kept;
    if (auto kept = keep(kSaltItem, state.salt); !kept) return kept;

    if (auto made = platform::ensure_private_dir(dir); !made)
        return std::unexpected(T1Error{T1Error::Kind::Io, made.error().message()});
    const std::filesystem::path file = dir / kStateFile;
    platform::fs::AtomicWriteOptions options;
    options.mode = 0600;
    if (auto written = platform::fs::atomic_write_bytes(file, write_state(state), options); !written)
        return std::unexpected(T1Error{T1Error::Kind::Io, written.error().message()});
    // Sets the mode on the finished file. A failure is reported as an io error although the new
    // content is already in place.
    if (::chmod(file.c_str(), 0600) != 0) return std::unexpected(T1Error{T1Error::Kind::Io, errno_text(errno)});
    return {};
}

std::expected<void, T1Error> agree(State& state, Phase phase, std::int64_t now_ms) {
    // Consent needs the Open phase and a known, enabled server status. The test for a status comes
    // before it is dereferenced.
    if (phase != Phase::Open || !state.status || !state.status->enabled)
        return std::unexpected(T1Error{T1Error::Kind::Off, "sharing is off on the server"});
    // All changes go to a copy that replaces `state` only at the end, so a failure in random_hex
    // leaves the caller's state as it was.
    State next = state;
    const Profile p = next.status->profile;
    if (!next.consent) {
        next.consent = Consent{now_ms, "t1-1", p};
        // since_ms only moves forward: with 5000 stored and now_ms 3000, it stays 5000.
        if (now_ms > next.since_ms) next.since_ms = now_ms;
    } else if (p == Profile::full) {
        // Agreeing again can raise a lean consent to full but does not lower it, and the first
        // consent's time and text stay.
        next.consent->profile = Profile::full;
    }
    next.asked = raised(next.asked, p);
    // The secrets are made as a pair: if either is missing, both are replaced.
    if (!next.token || !next.salt) {
        auto token = random_hex();
        if (!token) return std::unexpected(token.error());
        auto salt = random_hex();
        if (!salt) return std::unexpected(salt.error());
        next.token = std::move(*token);
        next.salt = std::move(*salt);
    }
    state = std::move(next);
    return {};
}

std::expected<std::string, T1Error> random_hex() {
    unsigned char bytes[32];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        // getrandom may return fewer bytes than asked for, so the loop continues from `got`; a
        // call interrupted by a signal is simply repeated.
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(T1Error{T1Error::Kind::Random, errno_text(errno)});
        got += static_cast<std::size_t>(n);
    }
    std::string out;
    out.reserve(64);
    // The zero padding gives each byte two digits, 7 becoming "07", so 32 bytes make exactly 64
    // characters.
    for (const unsigned char b : bytes) out += fmt::format("{:02x}", b);
    return out;
}

}  // namespace folio_harbor::t1
