#include "culling_session/culling_window.hpp"

#include <algorithm>
#include <thread>

#include "culling_session/analysis.hpp"
#include "culling_session/media.hpp"

namespace folio_harbor::culling_session {

namespace {

std::mutex& running_mutex() {
    static std::mutex mutex;
    return mutex;
}
std::vector<std::string>& running_keys() {
    static std::vector<std::string> keys;
    return keys;
}

bool is_running(std::string_view key) {
    std::lock_guard lock(running_mutex());
    const auto& keys = running_keys();
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

std::uint8_t kind_of(const std::optional<media::ParsedName>& parsed) {
    if (!parsed) return kKindUnparsed;
    switch (parsed->kind) {
        case media::NameKind::View: return kKindView;
        case media::NameKind::Face: return kKindFace;
        case media::NameKind::Full: return kKindFull;
        case media::NameKind::Thumb: return kKindThumb;
    }
    return kKindUnparsed;
}

}  // namespace

std::string_view picture_name(std::string_view path) {
    constexpr std::string_view kPrefix = "/cull/";
    while (path.starts_with(kPrefix)) path.remove_prefix(kPrefix.size());
    return path;
}

CullWindowState::CullWindowState(std::optional<std::filesystem::path> views_folder)
    : views_{std::move(views_folder)},
      demand_(std::make_shared<Demand>()),
      stop_(std::make_shared<std::atomic<bool>>(false)) {}

CullWindowState::~CullWindowState() {
    queue_.close();
    for (std::thread& worker : workers_) worker.join();
    stop_run();
    analysis::wait_for_all_covers(std::chrono::seconds(10));
}

void CullWindowState::spawn_image(std::string_view path, AssetAnswer answer) {
    demand_->pending.fetch_add(1);
    const auto parsed = media::parse(picture_name(path));
    PictureJob job;
    job.kind = kind_of(parsed);
    if (parsed) {
        job.generation = parsed->generation;
        job.frame = parsed->frame;
    }
    auto shared_answer = std::make_shared<AssetAnswer>(std::move(answer));
    job.work = [this, shared_answer, path = std::string(path)](bool skip) {
        asset_protocol::AssetResponse response;
        if (skip) {
            response = asset_protocol::AssetResponse{503, {{"Cache-Control", "no-store"}}, {}};
        } else {
            try {
                response = media::handle_cull_asset_request(*this, path);
            } catch (...) {
                response = asset_protocol::AssetResponse{422, {}, {}};
            }
        }
        (*shared_answer)(std::move(response));
        demand_->pending.fetch_sub(1);
        demand_->served.fetch_add(1);
    };
    std::call_once(workers_started_, [this] { workers_ = start_workers(queue_); });
    queue_.push(std::move(job));
}

std::optional<std::pair<std::vector<CullFrame>, std::string>> CullWindowState::frames() const {
    std::lock_guard lock(session_mutex_);
    if (!session_) return std::nullopt;
    return std::make_pair(session_->frames, session_->folder);
}

void CullWindowState::stop_run() {
    std::lock_guard lock(stop_mutex_);
    stop_->store(true);
}

std::shared_ptr<std::atomic<bool>> CullWindowState::fresh_stop_flag() {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(stop_mutex_);
    stop_ = flag;
    return flag;
}

void CullWindowState::set_focus(std::optional<Focus> focus) {
    std::lock_guard lock(focus_mutex_);
    focus_ = focus;
}

std::optional<Focus> CullWindowState::focus() const {
    std::lock_guard lock(focus_mutex_);
    return focus_;
}

Running::Running(std::string key) : key_(std::move(key)) {
    std::lock_guard lock(running_mutex());
    running_keys().push_back(key_);
}

Running::~Running() {
    std::lock_guard lock(running_mutex());
    auto& keys = running_keys();
    if (const auto it = std::find(keys.begin(), keys.end(), key_); it != keys.end()) keys.erase(it);
}

std::expected<void, std::string> wait_until_idle(std::string_view key, std::chrono::milliseconds limit) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (!is_running(key)) return {};
        if (std::chrono::steady_clock::now() - start > limit)
            return std::unexpected(std::string("culling analysis running"));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace folio_harbor::culling_session
