#include "app/run.hpp"

#include <openssl/ssl.h>

#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "app/config_thread.hpp"
#include "app_config/app_context.hpp"
#include "app_config/app_identity.hpp"
#include "app_config/interface_table.hpp"
#include "commands/asset_requests.hpp"
#include "commands/command_table.hpp"
#include "commands/dispatcher.hpp"
#include "commands/jobs.hpp"
#include "commands/photo_commands.hpp"
#include "commands/recovery_commands.hpp"
#include "commands/shared_state.hpp"
#include "commands/shell_commands.hpp"
#include "commands/state_registry.hpp"
#include "commands/worker_pool.hpp"
#include "diagnostics/log.hpp"
#include "diagnostics/panic.hpp"
#include "i18n/i18n.hpp"
#include "image_engine/thumbnail_cache.hpp"
#include "observability/scrub_pii.hpp"
#include "observability/startup_trace.hpp"
#include "platform/platform_paths.hpp"
#include "platform/thumbnail_dir.hpp"
#include "preferences/application_store.hpp"
#include "preferences/published_values.hpp"
#include "project_engine/project_lock.hpp"
#include "shell/gtk/application.hpp"
#include "storage/data_migration/data_migration.hpp"
#include "text_engine/warm_up.hpp"

namespace folio_harbor::run {
namespace {

// Makes OpenSSL's default provider the process-wide TLS default before any client exists.
// A second initialisation is a no-op, which is what a default already installed means here.
void install_tls_default() {
    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
}

}  // namespace

// The order matters: the clock first so every mark measures from the process's start; the
// previous run's crash note is taken into the log before the new hook could overwrite it;
// the hook is in place before anything that can fail fatally.
int run(int argc, char** argv) {
    observability::startup_trace::start();

    const platform::PlatformPaths paths = platform::PlatformPaths::from_environment();
    if (const auto home = paths.home_dir()) observability::set_home_folder(home->string());
    const std::filesystem::path data_dir = paths.app_data_dir();
    (void)diagnostics::panic::recover_last_run(data_dir);
    diagnostics::panic::install(data_dir);
    observability::startup_trace::mark("run-start");

    // The earlier edition's data, once, before any of the program's folders is made.
    for (const auto& entry : storage::data_migration::run_at_startup(storage::data_migration::homes_of(paths),
                                                                     config::kAppIdentity.version)) {
        if (entry.level == storage::data_migration::LogLevel::Error)
            diagnostics::log::error(storage::data_migration::kLogSource, entry.message);
        else
            diagnostics::log::record(entry.level == storage::data_migration::LogLevel::Warn
                                         ? diagnostics::log::LogLevel::Warn
                                         : diagnostics::log::LogLevel::Info,
                                     storage::data_migration::kLogSource, entry.message);
    }

    install_tls_default();

    auto thumbnails = platform::create_thumbnail_dir(paths);
    if (!thumbnails) {
        diagnostics::panic::fatal(fmt::format("{}: \"{}\"", platform::kThumbnailCacheFatalMessage, thumbnails.error()));
    }
    observability::startup_trace::mark("thumbnail-cache-ready");
    // One prune to the settings' limit, off the start-up path; its result is not wanted. The
    // threads started here end before run returns, so none is at work while the process exits:
    // the prune is stopped between two files, the font scan is waited for.
    std::jthread font_scan;
    std::jthread prune;
    try {
        prune = std::jthread([folder = *thumbnails](const std::stop_token& stop) {
            commands::prune_to_settings_limit(image_engine::ThumbnailCache(folder), stop);
        });
    } catch (const std::system_error&) {
        // Without a thread the cache is pruned at the next start.
    }

    std::optional<config::AppContext> context;
    std::string config_error;
    auto started = app::run_on_large_stack([&] {
        auto built = inner(config::embedded_interface_data());
        if (built) {
            context.emplace(std::move(*built));
        } else {
            config_error = built.error().message;
        }
    });
    if (!started) {
        diagnostics::panic::fatal(app::kConfigThreadFailure);
    }
    if (!context) {
        diagnostics::panic::fatal(fmt::format("error while building the Corvane application: {}", config_error));
    }

    observability::startup_trace::mark("config-ready");
    if (auto table = commands::check_command_table(); !table) {
        diagnostics::panic::fatal(table.error());
    }
    commands::StateRegistry states;
    if (auto registered = commands::register_shared_state(states, paths); !registered) {
        diagnostics::panic::fatal(registered.error());
    }
    preferences::install_newer_project_text(paths);
    observability::startup_trace::mark("state-ready");
    commands::WorkerPool tasks;

    shell::gtk::ApplicationSetup setup;
    setup.context = &*context;
    setup.data_dir = data_dir;
    setup.caches_dir = paths.caches_dir();
    setup.states = &states;
    setup.tasks = &tasks;
    // Pictures under album-asset: answered on the shell's picture workers, so making a missing
    // preview never blocks the main loop.
    setup.asset_server = [&states](std::string_view path, std::string_view uri, shell::gtk::AssetReply reply) {
        commands::serve_album_asset(states, path, commands::address_query(uri),
                                    [reply = std::move(reply)](commands::AssetResponse answer) mutable {
                                        shell::gtk::SchemeResponse response;
                                        response.status = answer.status;
                                        for (auto& [name, value] : answer.headers) {
                                            if (name == "Content-Type") {
                                                response.mime = std::move(value);
                                            } else {
                                                response.headers.emplace_back(std::move(name), std::move(value));
                                            }
                                        }
                                        response.body = std::move(answer.body);
                                        reply(std::move(response));
                                    });
    };
    // The language the settings hold (the system's first supported one when there are none), so
    // the card, the menu, the title and the pages start in the language the interface will use.
    setup.interface_language = [&paths] { return commands::stored_interface_language(paths); };
    // The crash-recovery marker says this run has not ended cleanly until on_exit removes it.
    // Its durable write waits on the disk, so it is made beside the windows coming up.
    const auto& recovery = *states.find<commands::RecoveryManager>();
    setup.background_steps = [&recovery] {
        if (auto marked = commands::mark_app_active(recovery); !marked) {
            diagnostics::log::error("startup", marked.error());
        }
    };
    setup.setup_steps = [&paths, &font_scan] {
        // Text is shaped in the stored language from the first layout on.
        preferences::publish_typesetting_language(
            preferences::application_preferences_store(paths).load().preferences.general.language);
        font_scan = text_engine::warm_up();
    };
    // Every exit the application asks for gives the open project's lock back, removes the
    // marker and stops the jobs still running.
    setup.on_exit = [&states, &recovery] {
        if (auto* lock = states.find<project_engine::project_lock::ProjectLockState>()) lock->release();
        if (auto clean = commands::mark_app_clean_exit(recovery); !clean) {
            diagnostics::log::error("shutdown", clean.error());
        }
        if (auto* jobs = states.find<commands::JobRegistry>()) jobs->cancel_all();
    };
    return shell::gtk::run_application(setup, argc, argv);
}

}  // namespace folio_harbor::run
