#pragma once

// The program's own updater: the check against the feed and the install of a verified
// package. The signature is checked against the built-in key over the exact downloaded bytes
// before anything is unpacked, and the version it signs must be the manifest's and newer than
// the installed one.

#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "json/record.hpp"
#include "updater/feed.hpp"
#include "updater/minisign.hpp"

namespace folio_harbor::updater {

struct UpdaterConfig {
    std::string manifest_url;
    std::optional<PublicKey> key;  // none in a build without a signing key
    std::string current_version;
    std::chrono::milliseconds time_limit{20'000};
};

struct Offer {
    Manifest manifest;
    Signature signature;
};

struct UpdateCheck {
    bool checked = false;
    std::string current_version;
    std::optional<std::string> version;
    std::optional<std::string> notes;
};
const json::Fields<UpdateCheck>& json_record(json::Tag<UpdateCheck>);

struct InstallOutcome {
    bool restarting = false;
};
const json::Fields<InstallOutcome>& json_record(json::Tag<InstallOutcome>);

// A newer version from the feed, its trusted comment checked; nothing when the feed offers
// no newer version. A build_failed, check_failed or invalid_signature error on failure.
[[nodiscard]] std::expected<std::optional<Offer>, UpdateError> check(const UpdaterConfig& config);

// Downloads the offer's package into `download_folder`, checks its signature and version,
// and installs it under `root`. The download is removed afterwards, whatever happens.
[[nodiscard]] std::expected<std::filesystem::path, UpdateError> download_and_install(
    const UpdaterConfig& config, const Offer& offer, const std::filesystem::path& download_folder,
    const std::filesystem::path& root, const ProgressSink& progress, const std::atomic<bool>& cancel,
    const DownloadOptions& options = {});

}  // namespace folio_harbor::updater
