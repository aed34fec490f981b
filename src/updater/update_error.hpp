#pragma once

// The error of the update check, download and install: a kind with its stable code (the
// interface maps the code to a translation key) and the detail that follows it in the reply.

#include <string>
#include <string_view>
#include <utility>

namespace folio_harbor::updater {

struct UpdateError {
    enum class Kind {
        CheckFailed,
        InstallFailed,
        DownloadCancelled,
        DownloadStalled,
        InvalidSignature,
        BuildFailed,
        NoUpdate,
        Io
    };

    Kind kind = Kind::InstallFailed;
    std::string detail;

    [[nodiscard]] static UpdateError check_failed(std::string detail) { return {Kind::CheckFailed, std::move(detail)}; }
    [[nodiscard]] static UpdateError install_failed(std::string detail) {
        return {Kind::InstallFailed, std::move(detail)};
    }
    [[nodiscard]] static UpdateError invalid_signature(std::string detail) {
        return {Kind::InvalidSignature, std::move(detail)};
    }

    [[nodiscard]] std::string_view code() const {
        switch (kind) {
            case Kind::CheckFailed: return "updater.check_failed";
            case Kind::InstallFailed: return "updater.install_failed";
            case Kind::DownloadCancelled: return "updater.download_cancelled";
            case Kind::DownloadStalled: return "updater.download_stalled";
            case Kind::InvalidSignature: return "updater.invalid_signature";
            case Kind::BuildFailed: return "updater.build_failed";
            case Kind::NoUpdate: return "updater.no_update";
            case Kind::Io: return "updater.io";
        }
        return "updater.install_failed";
    }

    friend bool operator==(const UpdateError&, const UpdateError&) = default;
};

}  // namespace folio_harbor::updater
