// The cull output's commands: the run with its progress and stop, the stored options and the
// checks the output step asks before a run.

#include <array>
#include <atomic>

#include "commands/args.hpp"
#include "commands/command_error.hpp"
#include "commands/culling_window/output_commands.hpp"
#include "commands/jobs.hpp"
#include "culling_engine/embedded.hpp"
#include "culling_session/analysis.hpp"
#include "culling_session/culling_window.hpp"
#include "culling_session/deliver.hpp"
#include "culling_session/files.hpp"
#include "culling_session/output.hpp"
#include "image_io/develop.hpp"
#include "json/parse.hpp"
#include "json/write.hpp"
#include "path_guard/path_guard.hpp"
#include "platform/platform_paths.hpp"
#include "preferences/application_store.hpp"
#include "preferences/preferences_store.hpp"

namespace folio_harbor::commands::culling_window::output {

namespace fs = std::filesystem;
using namespace folio_harbor::culling_session;
using namespace folio_harbor::culling_session::output;

namespace {

constexpr std::string_view kNoSession = "no culling session";
// Held by value, so a handler can go on with slow file work after with_session has returned.
struct SessionCopy {
    std::vector<CullFrame> frames;
    std::string folder;
    std::optional<std::string> raw_folder;
};

// Frames added to or removed from the session later do not reach a run that has started. No open
// session gives none, which each caller turns into an error reply.
std::optional<SessionCopy> copy_session(CullWindowState& state) {
    return state.with_session([](const std::optional<Session>& s) -> std::optional<SessionCopy> {
        if (!s) return std::nullopt;
        return SessionCopy{s->frames, s->folder, s->raw_folder};
    });
}

std::string default_notes_name() {
    using preferences::LanguagePreference;
    const auto loaded = preferences::application_preferences_store(platform::PlatformPaths::from_environment()).load();
    switch (loaded.preferences.general.language) {
        case LanguagePreference::Tr: return "notlar.txt";
        case LanguagePreference::Es: return "notas.txt";
        // The dot ends the last hex escape; a hex digit in its place would be read as part of it.
        case LanguagePreference::Ru: return "\xD0\xB7\xD0\xB0\xD0\xBC\xD0\xB5\xD1\x82\xD0\xBA\xD0\xB8.txt";
        case LanguagePreference::De: return "Notizen.txt";
        case LanguagePreference::En:
        case LanguagePreference::Fr: return "notes.txt";
    }
    // Reached only by a value outside the listed languages; with no default case, a compiler's
    // switch warning can point out one added later.
    return "notes.txt";
}

// The reply text of a run that did not start or ended early.
std::string error_text(const OutputError& error) {
    if (const auto* guard = std::get_if<path_guard::GuardError>(&error.cause))
        return std::string(CommandError(*guard).text());
    // std::get throws for any alternative but a string, so a new kind of cause needs its own
    // branch above.
    return std::get<std::string>(error.cause);
}

// A failed read or parse gives JSON null instead of an error, so a caller cannot tell a missing
// file from a damaged one.
json::Value read_stored(const fs::path& path) {
    auto text = read_capped(path, kMaxRecordBytes);
    if (!text) return json::Value();
    auto parsed = json::parse(*text);
    return parsed ? std::move(*parsed) : json::Value();
}

// Arguments, quality, record size and session are settled before the job is claimed, so a request
// refused for one of these never counts as a running output.
void wrap_cull_write_output(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, state, args.state<CullWindowState>("state"));
    CORVANE_TRY_ARG(invoke, jobs, args.state<JobRegistry>("jobs"));
    CORVANE_TRY_ARG(invoke, request_argument, args.required<CullOutputRequest>("request"));
    CORVANE_TRY_ARG(invoke, channel, args.channel("onProgress"));
    CullOutputRequest request = request_argument;
    if (request.quality_value) {
        auto quality = read_quality(*request.quality_value);
        if (!quality)
            return reply_error(
                invoke, CommandError("invalid args `request` for command `cull_write_output`: " + quality.error()));
        request.quality = *quality;
    }
    // Checked before the run, since afterwards the output files would already exist when the
    // record is refused. Exactly kMaxRecordBytes still passes.
    if (request.record && !request.record->is_null() && json::write_compact(*request.record).size() > kMaxRecordBytes)
        return reply_error(invoke, CommandError(std::string("output record too large")));
    auto session = copy_session(state);
    if (!session) return reply_error(invoke, CommandError(std::string(kNoSession)));
    request.raw_folder = session->raw_folder;
    if (!request.edit_notes_name) request.edit_notes_name = default_notes_name();

    // One run at a time: a second start while one runs is refused, so it never clears the
    // other's stop. The run and its job end before the reply goes out, so a request sent on
    // the reply never finds this run still "running".
    std::optional<Job> job = jobs.start_alone(JobKind::CullOutput);
    if (!job) return reply_error(invoke, CommandError(std::string("output-running: a cull output is already running")));
    // The lambda brings each way out of the run to one place. The relay, which is tied to the job,
    // is gone before the job is reset below.
    auto outcome = [&]() -> std::expected<json::Value, std::string> {
        std::atomic<bool> stop{false};
        // Declared after `stop`, so it is destroyed before the flag it is tied to.
        const JobFlagRelay relay(*job, stop);
        const ProgressSink sink = [&channel](const CullOutputProgress& p) {
            // Sends every eighth step and the last one: with a total of 20, the steps 8, 16 and 20
            // go out, and 0 if it is reported.
            if (p.done % 8 == 0 || p.done == p.total) channel.send(json::to_value(p));
        };
        auto report =
            write_output(session->frames, session->folder, request, stop, copy_threads(analysis::memory_bytes()), sink);
        if (!report) return std::unexpected(error_text(report.error()));
        // Only a run that was not stopped replaces the session's record; a stopped one leaves the
        // earlier record. If this write fails the reply is an error, although the run itself
        // returned a report.
        if (!report->stopped && request.record && !request.record->is_null()) {
            auto written = write_json(session_file(session_key(session->folder), "output.json"), *request.record);
            if (!written) return std::unexpected(std::move(written.error()));
        }
        return json::to_value(*report);
    }();
    job.reset();
    if (!outcome) return reply_error(invoke, CommandError(std::move(outcome.error())));
    invoke.reply.ok(std::move(*outcome));
}

// Cancels the job and replies null without waiting for the run. The run answers its own invoke,
// and a stopped report there skips the record.
void wrap_cull_stop_output(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, jobs, args.state<JobRegistry>("jobs"));
    jobs.cancel(JobKind::CullOutput);
    invoke.reply.ok(json::Value());
}

// These options lie directly in the culling folder and serve all sessions; the record of a run has
// the same file name but belongs to its session's key.
void wrap_cull_output_options(Invoke& invoke) { invoke.reply.ok(read_stored(culling_dir() / "output.json")); }

void wrap_cull_save_output_options(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, options, args.required<json::Value>("options"));
    const std::string text = json::write_compact(options);
    // The same cap as in read_stored, so that options accepted here are not later refused for
    // their size.
    if (text.size() > kMaxRecordBytes)
        return reply_error(invoke, CommandError(std::string("output options too large")));
    auto written = write_bytes(culling_dir() / "output.json", text);
    if (!written) return reply_error(invoke, CommandError(std::move(written.error())));
    invoke.reply.ok(json::Value());
}

// The key comes from the session's folder, so a folder opened again finds the record stored for it
// earlier.
void wrap_cull_output_written(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, state, args.state<CullWindowState>("state"));
    auto session = copy_session(state);
    if (!session) return reply_error(invoke, CommandError(std::string(kNoSession)));
    invoke.reply.ok(read_stored(session_file(session_key(session->folder), "output.json")));
}

// Replies [width, height], for instance [6000, 4000], or null when the size cannot be measured.
void wrap_cull_output_sample(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, state, args.state<CullWindowState>("state"));
    CORVANE_TRY_ARG(invoke, index, args.required<std::uint64_t>("index"));
    auto session = copy_session(state);
    if (!session || index >= session->frames.size())
        return reply_error(invoke, CommandError(std::string("no such frame")));
    const CullFrame& frame = session->frames[index];
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
    // The JPEG goes first. One that cannot be measured gives null; the RAW is tried only for a
    // frame without a JPEG.
    if (frame.jpeg) {
        if (auto measured = image_io::develop::pixel_size(image_io::develop::DevelopSource(*frame.jpeg)))
            size = std::pair<std::uint32_t, std::uint32_t>(measured->first, measured->second);
    } else if (frame.raw) {
        // The size is that of the preview embedded in the RAW, taken from its JPEG header.
        if (auto preview = deliver::embedded_full_size(*frame.raw))
            if (auto header = culling_engine::embedded::jpeg_frame(*preview))
                size = std::pair<std::uint32_t, std::uint32_t>(header->width, header->height);
    }
    if (!size) return invoke.reply.ok(json::Value());
    invoke.reply.ok(json::Value(json::Array{json::Value(size->first), json::Value(size->second)}));
}

void wrap_cull_check_edit_copy(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, state, args.state<CullWindowState>("state"));
    CORVANE_TRY_ARG(invoke, indices, args.required<std::vector<std::uint64_t>>("indices"));
    CORVANE_TRY_ARG(invoke, edit_folder, args.optional<std::string>("editFolder"));
    if (edit_folder)
        if (auto checked = path_guard::ensure_allowed_read_directory(*edit_folder); !checked)
            return reply_error(invoke, CommandError(checked.error()));
    auto session = copy_session(state);
    if (!session) return reply_error(invoke, CommandError(std::string(kNoSession)));
    auto check = check_edit(session->frames, indices, session->raw_folder, edit_folder);
    if (!check) return reply_error(invoke, CommandError(std::move(check.error())));
    invoke.reply.ok(json::to_value(*check));
}

// The stop runs at once on the dispatching thread, so it need not wait for a worker while a run
// holds one. The other commands go to the worker pool, as they may take long over files.
constexpr std::array kRows = std::to_array<CommandRow>({
    {"cull_write_output", CommandMode::Task, wrap_cull_write_output},
    {"cull_stop_output", CommandMode::AtOnce, wrap_cull_stop_output},
    {"cull_output_options", CommandMode::Task, wrap_cull_output_options},
    {"cull_save_output_options", CommandMode::Task, wrap_cull_save_output_options},
    {"cull_output_written", CommandMode::Task, wrap_cull_output_written},
    {"cull_output_sample", CommandMode::Task, wrap_cull_output_sample},
    {"cull_check_edit_copy", CommandMode::Task, wrap_cull_check_edit_copy},
});

}  // namespace

std::span<const CommandRow> output_command_rows() { return kRows; }

}  // namespace folio_harbor::commands::culling_window::output
