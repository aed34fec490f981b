#pragma once

// The culling session's commands (tasks run on the worker pool, "at once" on the
// dispatcher's thread):
//
//   cull_open_folder      {folder}                       -> CullOpened           task
//   cull_open_recent      {key}                          -> CullOpened           task
//   cull_close / cull_cancel                             -> null                 at once
//   cull_focus            {generation, active, wanted}   -> null                 at once
//   cull_analyze          {settings, onProgress}         -> [CullFrameResult]    task
//   cull_decide           {settings}                     -> [CullFrameResult]    task
//   cull_save_marks       {settings, marks, reviewed?, reviewSeconds?, events?, generation?} -> null
//   cull_suggest          {marks, reviewed?}             -> [index]
//   cull_shot_info        {generation, index}            -> shot record
//   cull_set_raw_folder   {folder | null}                -> CullRawFolder | null
//   cull_learned / cull_reset_learned                    -> Learned with examples, shoots / null
//   cull_recent / cull_forget_recent / cull_reveal_recent / cull_delete_record {key}
//
// Every key argument must be 24 lower-case hexadecimal digits; any other text is
// "unknown culling session" and touches nothing.

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "commands/dispatcher.hpp"
#include "culling_session/analysis.hpp"
#include "culling_session/culling_window.hpp"
#include "culling_session/decisions.hpp"
#include "json/value.hpp"

namespace folio_harbor::commands::culling_window {

// The wrappers drive the session engine by its own names.
using namespace folio_harbor::culling_session;

// The common body of the two openings.
[[nodiscard]] std::expected<json::Value, std::string> open_session(CullWindowState& state, const std::string& folder);

struct SavedMarks {
    // What was not saved although the marks were (the learned data's problem).
    std::vector<std::string> warnings;
};

// The save of the studio's marks: marks file, decision log, recent entry and cover, in this
// order, the first failure stopping the rest; then the learned data, whose failure is a
// warning. A marks file of a newer version is never replaced: the save fails naming it.
[[nodiscard]] std::expected<SavedMarks, std::string> save_marks(CullWindowState& state, const CullSettings& settings,
                                                                Marks marks, const std::vector<std::string>& reviewed,
                                                                double review_seconds,
                                                                const std::vector<decisions::DecisionEvent>& events,
                                                                std::optional<std::uint64_t> generation);
// The session indices of the frames suggested for a look.
[[nodiscard]] std::expected<json::Value, std::string> suggest(CullWindowState& state, const Marks& marks,
                                                              const std::vector<std::string>& reviewed);

// The engine's frame measuring.
[[nodiscard]] analysis::MeasureFrames engine_measure();

[[nodiscard]] std::span<const CommandRow> culling_window_command_rows();

}  // namespace folio_harbor::commands::culling_window
