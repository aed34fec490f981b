#pragma once

// Offline selection files of the open culling session: the request the culling studio sends,
// the frames it chooses, a frame's picture, the free codes of the section files and their
// registration in the culling delivery store.
//
//   cull_selection_estimate    {request}                   -> SelectionEstimate
//   cull_export_selection_file {request, path, onProgress} -> SelectionExportSummary
//   cull_cancel_selection_file {}                          -> null
//
// Section files are written to hidden temporary files beside their names, registered, and
// only then moved into place: a failed registration or a cancel leaves every earlier file
// as it was.

#include <atomic>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/dispatcher.hpp"
#include "culling_engine/frames.hpp"
#include "culling_engine/signals.hpp"
#include "export_engine/progress.hpp"
#include "export_engine/selection_package/encode.hpp"
#include "export_engine/selection_package/files.hpp"
#include "export_engine/selection_package/options.hpp"
#include "export_engine/watermark_logo.hpp"
#include "json/record.hpp"
#include "storage/connection.hpp"
#include "storage/delivery_packages.hpp"
#include "storage/storage_error.hpp"

namespace folio_harbor::culling_session {
class CullWindowState;
}

namespace folio_harbor::commands::offline_selection {

using culling_engine::signals::CullFrame;
using export_engine::selection_package::SelectionFile;

struct SelectionRequest {
    std::vector<std::uint64_t> frames;
    std::vector<std::uint64_t> recommended;
    export_engine::selection_package::SelectionFileOptions options;
    std::optional<export_engine::Watermark> watermark;
    std::optional<export_engine::watermark_logo::LogoWatermark> logo_watermark;
};
const json::Fields<SelectionRequest>& json_record(json::Tag<SelectionRequest>);

struct ChosenFrames {
    std::vector<CullFrame> frames;
    std::vector<bool> recommended;
    std::string folder;
    std::optional<platform::fs::FolderIdentity> folder_identity;  // as the session listed it
};

// The requested frames of the open session, in request order (an index given twice is taken
// twice), and its folder. Errors: "selection.no_frames: …", "selection.too_many: …", "selection.no_session: …",
// "selection.bad_request: no such frame".
[[nodiscard]] std::expected<ChosenFrames, std::string> session_frames(const SelectionRequest& request,
                                                                      culling_session::CullWindowState& state);
// The shoot folder held while the chosen frames' pictures are read, and the frames reached
// through it: a folder renamed or replaced by a link meanwhile is never read through. Error
// "selection.folder: " and the reason, naming the folder.
[[nodiscard]] std::expected<platform::fs::HeldFolder, std::string> hold_frames(ChosenFrames& chosen);

struct Marks {
    std::optional<export_engine::watermark_logo::LogoWatermark> logo;
    std::optional<export_engine::Watermark> text;
};

// A frame's canvas at the long edge with the marks on it, as the client galleries make it
// (the camera JPEG, else the RAW's largest preview); a picture that cannot be decoded is the
// skip unreadable, a marking failure an error.
[[nodiscard]] std::expected<export_engine::selection_package::FrameCanvas, export_engine::ExportError> frame_canvas(
    const CullFrame& frame, std::uint32_t long_edge, const Marks& marks);

// Gives each file a code that neither the store nor an earlier file of the list holds,
// re-coding a file with attempts 1 to 15.
[[nodiscard]] std::expected<void, storage::StorageError> choose_codes(storage::Connection& store,
                                                                      std::vector<SelectionFile>& files);
[[nodiscard]] storage::delivery_packages::DeliveryPackage section_entry(const SelectionFile& file,
                                                                        std::string_view shoot_key);
// Registers every file and its section row; on a failure removes what it registered.
[[nodiscard]] std::expected<void, storage::StorageError> record_sections(storage::Connection& store,
                                                                         std::span<const SelectionFile> files,
                                                                         std::string_view shoot_key,
                                                                         std::string_view set_id);

// Hardware threads held to 2..6 (4 when unknown).
[[nodiscard]] unsigned encoder_threads();

[[nodiscard]] std::span<const CommandRow> selection_file_command_rows();

}  // namespace folio_harbor::commands::offline_selection
