/*
 * Holds the rules and shared objects that gallery commands rely on before they reach the service
 * or the disk. One mutex guards the process-wide account session, which credentials() reads for
 * the token and text() signs out after a 401. A creation request goes through check(), which
 * cleans its lines with one_line() and its note with note_of() and stops at the first broken rule.
 * The remaining functions build a store, a service client or the scratch folder from the current
 * paths and address, and report failures as GalleryError values.
 */
#include "gallery/commands.hpp"

#include <sys/stat.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>

#include <fmt/format.h>

#include "domain/client_note/client_note.hpp"
#include "json/record.hpp"
#include "platform/http/client.hpp"
#include "platform/keychain/shared_keychain.hpp"
#include "platform/platform_paths.hpp"

namespace folio_harbor::gallery::commands {

namespace {

// The production gallery service.
constexpr std::string_view kServiceAddress = "https://galleries.corvane.app";

// Guards session_holder only; calls on the session itself run after the lock is released.
std::mutex session_mutex;
std::shared_ptr<AccountSession> session_holder;

// Stands in while no session has been set, so callers get a regular error instead of a null
// pointer.
class SignedOut final : public AccountSession {
public:
    std::expected<std::string, GalleryError> token() override {
        return std::unexpected(GalleryError{GalleryError::Kind::SignedOut, "sign in to use the client gallery"});
    }
    std::optional<std::string> account_id() override { return std::nullopt; }
    void sign_out() override {}
};

}  // namespace

void set_account_session(std::shared_ptr<AccountSession> session) {
    const std::lock_guard lock(session_mutex);
    session_holder = std::move(session);
}

// The holder is filled on demand, also after a null session was set, so the result is not null.
// The returned shared pointer keeps the session alive even if another thread replaces it
// meanwhile.
std::shared_ptr<AccountSession> account_session() {
    const std::lock_guard lock(session_mutex);
    if (!session_holder) session_holder = std::make_shared<SignedOut>();
    return session_holder;
}

platform::keychain::KeychainHandle shared_keychain() { return platform::keychain::shared_keychain(); }

// The environment is read on every call, and an empty variable counts as unset. The once flag
// limits the message to one per process, whichever thread comes first.
std::string service_address() {
    const char* override_address = std::getenv("CORVANE_SERVICE_URL");
    if (override_address != nullptr && *override_address != '\0') {
        if (platform::http::is_loopback_address(override_address)) return override_address;
        static std::once_flag logged;
        std::call_once(logged, [] {
            std::fprintf(stderr, "CORVANE_SERVICE_URL ignored: only a loopback address replaces the service\n");
        });
    }
    return std::string(kServiceAddress);
}

// Trims ASCII white space, then decodes the UTF-8 by hand so that `max` counts characters rather
// than bytes. Too long and forbidden character give the same error, which carries just the label.
std::expected<std::optional<std::string>, GalleryError> one_line(std::optional<std::string_view> text, std::size_t max,
                                                                 std::string_view label) {
    if (!text) return std::optional<std::string>{};
    std::string_view t = *text;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!t.empty() && space(t.front())) t.remove_prefix(1);
    while (!t.empty() && space(t.back())) t.remove_suffix(1);
    if (t.empty()) return std::optional<std::string>{};
    std::size_t count = 0;
    const auto refused = std::unexpected(GalleryError{GalleryError::Kind::BadRequest, std::string(label)});
    for (std::size_t i = 0; i < t.size();) {
        const auto b = static_cast<unsigned char>(t[i]);
        // The lead byte gives the sequence length: 0xE2 >> 4 is 0xE, so three bytes. Bytes that
        // fit no pattern are taken singly.
        std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
        // A sequence cut off by the end of the text is read as one byte, which keeps the t[i + k]
        // below in range.
        if (i + n > t.size()) n = 1;
        char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        // Each continuation byte adds six bits. E2 80 A8 starts as 2, becomes 0x80, then 0x2028,
        // the line separator refused below.
        for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(t[i + k]) & 0x3F);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) return refused;
        ++count;
        i += n;
    }
    if (count > max) return refused;
    return std::optional<std::string>(std::string(t));
}

// The session is signed out before the error is converted, so a later credentials() call meets the
// new state. Other statuses leave it alone.
GalleryError text(const api::ApiError& error) {
    if (error.kind == api::ApiError::Kind::Server && error.status == 401) account_session()->sign_out();
    return GalleryError(error);
}

Store store(std::shared_ptr<std::mutex> lock) {
    return Store(platform::PlatformPaths::from_environment().app_data_dir() / "galleries", shared_keychain(),
                 std::move(lock));
}

std::expected<api::Api, GalleryError> server() {
    auto api = api::Api::create(service_address());
    if (!api) return std::unexpected(text(api.error()));
    return std::move(*api);
}

std::filesystem::path uploads_root() {
    return platform::PlatformPaths::from_environment().caches_dir() / "gallery-upload";
}

std::expected<Scratch, GalleryError> Scratch::create() {
    // The name is fixed, so a second create() empties the folder an earlier Scratch still points
    // to; only one creation can use it at a time.
    const auto path = uploads_root() / "new";
    std::error_code error;
    std::filesystem::remove_all(path, error);
    std::filesystem::create_directories(path, error);
    if (error) return std::unexpected(GalleryError{GalleryError::Kind::Disk, std::string(error.message())});
    // The copies are the client's pictures: the folders are the owner's alone.
    ::chmod(uploads_root().c_str(), 0700);
    if (::chmod(path.c_str(), 0700) != 0)
        return std::unexpected(
            GalleryError{GalleryError::Kind::Disk, std::string(std::generic_category().message(errno))});
    return Scratch(path);
}

const json::Fields<CreateRequest>& json_record(json::Tag<CreateRequest>) {
    // Built on the first call and kept for the process, so the returned reference stays valid.
    static const json::Fields<CreateRequest> fields{
        "CreateRequest",
        json::field("title", &CreateRequest::title),
        json::optional_field("studio", &CreateRequest::studio),
        json::optional_field("contact", &CreateRequest::contact),
        json::optional_field("note", &CreateRequest::note),
        json::optional_field("selection", &CreateRequest::selection),
        json::field_with_default("approval", &CreateRequest::approval, false),
        json::field_with_default("frames", &CreateRequest::frames),
        json::field_with_default("recommended", &CreateRequest::recommended),
        json::optional_field("names", &CreateRequest::names),
        json::optional_field("album", &CreateRequest::album),
        json::optional_field("projectPath", &CreateRequest::project_path),
        json::optional_field("assets", &CreateRequest::assets),
        json::optional_field("watermark", &CreateRequest::watermark),
        json::optional_field("logoWatermark", &CreateRequest::logo_watermark),
    };
    return fields;
}

std::expected<std::optional<std::string>, GalleryError> note_of(const CreateRequest& request) {
    // An absent note is cleaned as an empty text. The outcome is a refusal, a cleaned string, or
    // otherwise no note.
    const auto cleaned = domain::client_note::client_note(request.note ? std::optional<std::string_view>(*request.note)
                                                                       : std::optional<std::string_view>(""));
    if (std::holds_alternative<domain::client_note::Refused>(cleaned))
        return std::unexpected(GalleryError{GalleryError::Kind::BadNote, "a refused character, or longer than 600"});
    if (const auto* text = std::get_if<std::string>(&cleaned)) return std::optional<std::string>(*text);
    return std::optional<std::string>{};
}

// Reports the first broken rule, so the order decides which error is seen. The request is left as
// it was: the cleaned values are dropped here, and a caller that needs them must clean them again.
std::expected<void, GalleryError> check(const CreateRequest& request, bool production) {
    auto bad = [](std::string_view detail) {
        return std::unexpected(GalleryError{GalleryError::Kind::BadRequest, std::string(detail)});
    };
    // The title is only trimmed and counted: the one-line rule's character test is not its.
    {
        std::string_view t = request.title;
        auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
        while (!t.empty() && space(t.front())) t.remove_prefix(1);
        while (!t.empty() && space(t.back())) t.remove_suffix(1);
        std::size_t chars = 0;
        // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-byte "é"
        // counts once.
        for (const char c : t) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        if (t.empty() || chars > 200) return bad("title");
    }
    auto studio = one_line(request.studio, 80, "studio");
    if (!studio) return std::unexpected(studio.error());
    auto contact = one_line(request.contact, 120, "contact");
    if (!contact) return std::unexpected(contact.error());
    if (auto names = one_line(request.names, 120, "names"); !names) return std::unexpected(names.error());
    auto note = note_of(request);
    if (!note) return std::unexpected(note.error());
    // A blank note was cleaned to none and passes even without the selection flow.
    if (*note && !request.selection) return bad("a note goes with the selection flow");
    // Tests the cleaned values, so a studio of spaces counts as missing.
    if (production && (!*studio || !*contact))
        return std::unexpected(GalleryError{GalleryError::Kind::IdentityRequired,
                                            "a production gallery names the studio and its contact"});
    for (const auto r : request.recommended)
        if (std::find(request.frames.begin(), request.frames.end(), r) == request.frames.end())
            return bad("recommended frames go among the frames");
    if (!request.selection && !request.approval) return bad("no flow");
    // Equal sides are the two bad cases: a selection with no frames (true == true) and frames with
    // no selection (false == false).
    if (request.selection.has_value() == request.frames.empty()) return bad("photos go with the selection flow");
    // The album and the approval flag must come together or not at all.
    if (request.album.has_value() != request.approval) return bad("spreads go with the approval flow");
    if (request.album && request.album->spreads.empty()) return bad("the album has no spreads");
    // An absent limit passes; a given one must lie in 1 to 1500.
    if (request.selection && request.selection->limit &&
        (*request.selection->limit == 0 || *request.selection->limit > 1500))
        return bad("selection limit");
    return {};
}

std::expected<Credentials, GalleryError> credentials() {
    auto session = account_session();
    auto token = session->token();
    if (!token) return std::unexpected(token.error());
    // Without an account id the token serves as key as well, so the key then changes whenever the
    // token does.
    Credentials out{*token, session->account_id().value_or(*token)};
    return out;
}

// Wall-clock time, which can jump when the system clock is set; unsuitable for measuring
// durations.
std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace folio_harbor::gallery::commands
