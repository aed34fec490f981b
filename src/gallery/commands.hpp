#pragma once

// What the gallery commands share: the scratch root of web copies, the store, the service client for the configured
// address, the account's session as the gallery sees it, and the helpers that turn errors into replies.

#include <atomic>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "domain/album/album.hpp"
#include "export_engine/progress.hpp"
#include "export_engine/watermark_logo.hpp"
#include "gallery/api.hpp"
#include "gallery/store.hpp"
#include "gallery/wire.hpp"
#include "platform/keychain/keychain_provider.hpp"
#include "preflight/assets.hpp"

namespace folio_harbor::gallery::commands {

// The photographer's account as the galleries need it; the command layer wires it to the
// account area, tests to a stand-in.
class AccountSession {
public:
    virtual ~AccountSession() = default;
    // The session token, or "gallery.signed_out: sign in to use the client gallery".
    [[nodiscard]] virtual std::expected<std::string, GalleryError> token() = 0;
    [[nodiscard]] virtual std::optional<std::string> account_id() = 0;
    // Drops the local sign-in (after an answer 401).
    virtual void sign_out() = 0;
};

void set_account_session(std::shared_ptr<AccountSession> session);
[[nodiscard]] std::shared_ptr<AccountSession> account_session();

// The process-wide keychain.
[[nodiscard]] platform::keychain::KeychainHandle shared_keychain();

// The gallery service's address: the application's setting, or CORVANE_SERVICE_URL when that
// names a loopback address (any other value is ignored and logged once).
[[nodiscard]] std::string service_address();

// A cleaned single line: none for an absent or blank text, else the trimmed text; more than
// `max` characters or a control or line-separator character fails with
// "gallery.bad_request: <label>".
[[nodiscard]] std::expected<std::optional<std::string>, GalleryError> one_line(std::optional<std::string_view> text,
                                                                               std::size_t max, std::string_view label);
// The error's text; an answer 401 first signs the photographer out.
[[nodiscard]] GalleryError text(const api::ApiError& error);
// The store over DATA/galleries with the shared keychain and the records' lock of the host.
[[nodiscard]] Store store(std::shared_ptr<std::mutex> lock);
// The service client for the configured address, or its error's text.
[[nodiscard]] std::expected<api::Api, GalleryError> server();
// CACHES/gallery-upload.
[[nodiscard]] std::filesystem::path uploads_root();

// The scratch folder "new" of the creation under way, made empty and 0700.
class Scratch {
public:
    [[nodiscard]] static std::expected<Scratch, GalleryError> create();
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    explicit Scratch(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

// The account key (the account's id, else the session token) with the token.
struct Credentials {
    std::string token;
    std::string key;
};
[[nodiscard]] std::expected<Credentials, GalleryError> credentials();

// What the galleries studio asks of gallery_create. `title` is required; `approval`, `frames`
// and `recommended` may be missing but not null; the rest take null as missing.
struct CreateRequest {
    std::string title;
    std::optional<std::string> studio;
    std::optional<std::string> contact;
    std::optional<std::string> note;
    std::optional<wire::SelectionMode> selection;
    bool approval = false;
    std::vector<std::uint64_t> frames;       // positions in the open culling session
    std::vector<std::uint64_t> recommended;  // among `frames`
    std::optional<std::string> names;
    std::optional<domain::album::Album> album;
    std::optional<std::string> project_path;
    std::optional<std::vector<preflight::assets::ExportAsset>> assets;
    std::optional<export_engine::Watermark> watermark;
    std::optional<export_engine::watermark_logo::LogoWatermark> logo_watermark;
};
const json::Fields<CreateRequest>& json_record(json::Tag<CreateRequest>);

// The request's note cleaned for the client: none when blank, or
// "gallery.badNote: a refused character, or longer than 600".
[[nodiscard]] std::expected<std::optional<std::string>, GalleryError> note_of(const CreateRequest& request);
// The request's rules, the first broken one's text; a production gallery must name the studio
// and its contact.
[[nodiscard]] std::expected<void, GalleryError> check(const CreateRequest& request, bool production);

// Milliseconds since the epoch, UTC.
[[nodiscard]] std::int64_t now_ms();

}  // namespace folio_harbor::gallery::commands
