#pragma once

// The background upload of a gallery's web copies: renews the permits about to run out, sends
// up to six copies at a time to their pre-signed addresses, records finished items in the
// stored record (every 20 and at the end of each pass), retries what the service refused in up
// to three cycles, and reports progress.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "gallery/api.hpp"
#include "gallery/store.hpp"

namespace folio_harbor::gallery::send {

// One record of the progress channel: {"phase":"upload",...} or {"phase":"finished",...}.
using Report = std::function<void(const json::Value&)>;
// The text an error takes in a progress message (the command layer's reply text).
using ErrorText = std::function<std::string(const GalleryError&)>;

[[nodiscard]] json::Value upload_progress(const std::string& gallery, std::uint64_t done, std::uint64_t total,
                                          std::uint64_t bytes_done, std::uint64_t bytes_total);
[[nodiscard]] json::Value finished_progress(const std::string& gallery, RecordState state,
                                            const std::optional<std::string>& error);

// New permits for the items, 40 ids a request, each reply checked against its request.
[[nodiscard]] std::expected<wire::Renewed, api::ApiError> renew_permits(const api::Api& api, std::string_view token,
                                                                        const std::string& id,
                                                                        const std::vector<std::string>& items,
                                                                        const std::atomic<bool>& cancel);
[[nodiscard]] GalleryError renew_error(const api::ApiError& error);

// Sends what the record still owes; the clock is injectable for tests.
[[nodiscard]] std::expected<void, GalleryError> push(const api::Api& api, std::string_view token, const Store& store,
                                                     const GalleryRecord& record, const std::filesystem::path& scratch,
                                                     const std::atomic<bool>& cancel, const Report& report,
                                                     int workers = 6);

// The whole background task: marks the record uploading, pushes, leaves it open or
// incomplete, removes the scratch folder after a complete send, reports "finished" and lowers
// `done_flag`. Runs on the calling thread; the "finished" message carries the error as
// `error_text` writes it.
void upload_task(const api::Api& api, const std::string& token, const Store& store, const std::string& id,
                 const std::filesystem::path& scratch, const std::atomic<bool>& cancel, const Report& report,
                 const ErrorText& error_text, std::atomic<bool>& done_flag);

}  // namespace folio_harbor::gallery::send
