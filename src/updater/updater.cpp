/*
 * Offers a newer version from the feed and installs the package that belongs to it. check compares
 * versions, parses the manifest's signature and verifies its trusted comment before it builds an
 * Offer; download_and_install takes that Offer, fetches the package, verifies the file and passes
 * it to install_package. Both need config.key and return at the first error. Nothing is kept here
 * between the two calls, so the Offer carries the manifest and the parsed signature across.
 */
#include "updater/updater.hpp"

#include "platform/fs/atomic_write.hpp"
#include "updater/install.hpp"

namespace folio_harbor::updater {
namespace {

// The signed version must be the manifest's: the trusted comment names it.
std::expected<void, UpdateError> comment_names(const std::string& comment, const std::string& version) {
    // The comparison is exact: a valid signature whose comment names 1.2.0 fails for a manifest
    // that says 1.3.0, and so does extra text after the version.
    if (comment != std::string(kTrustedCommentPrefix) + version)
        return std::unexpected(UpdateError::invalid_signature("the signature is for another version than " + version));
    return {};
}

}  // namespace

const json::Fields<UpdateCheck>& json_record(json::Tag<UpdateCheck>) {
    static const json::Fields<UpdateCheck> fields{
        "UpdateCheck",
        json::field("checked", &UpdateCheck::checked),
        json::field("currentVersion", &UpdateCheck::current_version),
        json::field("version", &UpdateCheck::version),
        json::field("notes", &UpdateCheck::notes),
    };
    return fields;
}

const json::Fields<InstallOutcome>& json_record(json::Tag<InstallOutcome>) {
    static const json::Fields<InstallOutcome> fields{
        "InstallOutcome",
        json::field("restarting", &InstallOutcome::restarting),
    };
    return fields;
}

std::expected<std::optional<Offer>, UpdateError> check(const UpdaterConfig& config) {
    // Without a key nothing could be verified, so this returns before the feed is asked.
    if (!config.key)
        return std::unexpected(UpdateError{UpdateError::Kind::BuildFailed, "no update signing key is built in"});
    auto manifest = fetch_manifest(config.manifest_url, config.time_limit);
    if (!manifest) return std::unexpected(manifest.error());
    // An equal version is not newer. The empty optional is a success, and it is returned before
    // the signature is parsed, so a malformed signature matters only for a newer version.
    if (!version_less(config.current_version, manifest->version)) return std::optional<Offer>{};
    auto signature = parse_signature(manifest->signature);
    if (!signature) return std::unexpected(UpdateError::invalid_signature(signature.error()));
    // The package is not downloaded yet, so only the comment is verified here; the file's own
    // bytes wait for verify_file.
    auto comment = verify_trusted_comment(*signature, *config.key);
    if (!comment) return std::unexpected(UpdateError::invalid_signature(comment.error()));
    if (auto named = comment_names(*comment, manifest->version); !named) return std::unexpected(named.error());
    return std::optional<Offer>{Offer{std::move(*manifest), std::move(*signature)}};
}

std::expected<std::filesystem::path, UpdateError> download_and_install(const UpdaterConfig& config, const Offer& offer,
                                                                       const std::filesystem::path& download_folder,
                                                                       const std::filesystem::path& root,
                                                                       const ProgressSink& progress,
                                                                       const std::atomic<bool>& cancel,
                                                                       const DownloadOptions& options) {
    if (!config.key)
        return std::unexpected(UpdateError{UpdateError::Kind::BuildFailed, "no update signing key is built in"});
    // The offer comes from the caller, so its version is compared again before anything is
    // downloaded.
    if (!version_less(config.current_version, offer.manifest.version))
        return std::unexpected(UpdateError{UpdateError::Kind::NoUpdate, "no update is available"});
    auto package = download_package(offer.manifest.url, download_folder, progress, cancel, options);
    if (!package) return std::unexpected(package.error());
    // Its destructor removes the download on each return below, and after install_package has
    // finished with the file. A failed removal does not change the result.
    struct Removal {
        std::filesystem::path file;
        ~Removal() { (void)platform::fs::remove_if_exists(file); }
    } removal{*package};
    auto comment = verify_file(*package, offer.signature, *config.key);
    if (!comment) return std::unexpected(UpdateError::invalid_signature(comment.error()));
    if (auto named = comment_names(*comment, offer.manifest.version); !named) return std::unexpected(named.error());
    return install_package(*package, offer.manifest.version, root);
}

}  // namespace folio_harbor::updater
