#include "commands/launcher_update.hpp"

#include "common/progress.hpp"

#include <algorithm>
#include <atomic>

#include "json/writer.hpp"
#include "orvane/app_config.hpp"

namespace orvane::commands {

std::string launcher_update_check_to_json(const LauncherUpdateCheck& check) {
    return json::to_text(check, json::Style::Compact);
}

std::string launcher_update_result_to_json(const LauncherUpdateResult& result) {
    return json::to_text(result, json::Style::Compact);
}

std::string launcher_update_progress_payload_to_json(const LauncherUpdateProgressPayload& payload) {
    return json::to_text(payload, json::Style::Compact);
}

namespace {

LauncherUpdateEnv env_with(update::ServiceSettings settings, UpdateEventSink events) {
    LauncherUpdateEnv env;
    env.updater = [settings = std::move(settings)]() -> Result<std::unique_ptr<update::Updater>> {
        auto service = update::Service::create(settings);
        if (!service) return std::move(service).take_error();
        return std::unique_ptr<update::Updater>(std::move(service).value());
    };
    env.events = std::move(events);
    return env;
}

}  // namespace

LauncherUpdateEnv configured_launcher_update_env(UpdateEventSink events) {
    return env_with(update::configured_settings(), std::move(events));
}

LauncherUpdateEnv launcher_update_env(const app::CommandContext& context) {
    std::shared_ptr<update::ServiceSettings> managed =
        context.app ? context.app->state<update::ServiceSettings>() : nullptr;
    return env_with(managed ? *managed : update::configured_settings(), context.events);
}

void emit_launcher_update_progress(const UpdateEventSink& events, std::uint64_t downloaded,
                                   std::optional<std::uint64_t> total, std::string_view message) {
    LauncherUpdateProgressPayload payload;
    payload.downloaded_bytes = downloaded;
    payload.total_bytes = total;
    payload.progress = progress_percent(downloaded, total);
    payload.message = std::string(message);
    if (events) events(kLauncherUpdateProgressEvent, launcher_update_progress_payload_to_json(payload));
}

namespace {

Result<std::unique_ptr<update::Updater>> obtain(const LauncherUpdateEnv& env) {
    auto updater = env.updater ? env.updater() : Result<std::unique_ptr<update::Updater>>(fail("no update service"));
    if (!updater) return fail("failed to initialize launcher updater: " + updater.error());
    return updater;
}

}  // namespace

Result<LauncherUpdateCheck> check_launcher_update(const LauncherUpdateEnv& env) {
    auto updater = obtain(env);
    if (!updater) return std::move(updater).take_error();
    auto offered = (*updater)->check();
    if (!offered) return fail("failed to check launcher update: " + offered.error());
    LauncherUpdateCheck answer;
    if (!*offered) {
        answer.current_version = std::to_string(config::version_major) + "." +
                                 std::to_string(config::version_minor) + "." + std::to_string(config::version_patch);
        return answer;
    }
    const update::Update& update = **offered;
    answer.available = true;
    answer.current_version = update.current_version;
    answer.version = update.version;
    answer.notes = update.notes;
    return answer;
}

Result<LauncherUpdateResult> install_launcher_update(const LauncherUpdateEnv& env) {
    auto updater = obtain(env);
    if (!updater) return std::move(updater).take_error();
    auto offered = (*updater)->check();
    if (!offered) return fail("failed to check launcher update: " + offered.error());
    if (!*offered) return LauncherUpdateResult{false, "Launcher is already up to date"};
    const update::Update& update = **offered;

    emit_launcher_update_progress(env.events, 0, std::nullopt, "Downloading launcher update " + update.version);

    // Bytes of this call's download, shared by both callbacks.
    std::atomic<std::uint64_t> downloaded{0};
    // Every piece is counted as it arrives; the page hears of them a chunk
    // at a time, the last chunk when the download ends.
    ProgressPacer pacer(env.now);
    std::optional<std::uint64_t> announced;
    const auto report_chunk = [&] {
        emit_launcher_update_progress(env.events, downloaded.load(), announced, "Downloading launcher update...");
    };
    const update::ChunkCallback on_chunk = [&](std::uint64_t length, std::optional<std::uint64_t> total) {
        downloaded.fetch_add(length);
        announced = total;
        if (pacer.piece()) report_chunk();
    };
    const update::FinishCallback on_finish = [&] {
        if (pacer.end()) report_chunk();
        emit_launcher_update_progress(env.events, downloaded.load(), std::nullopt,
                                      "Launcher update downloaded. Installing...");
    };
    if (auto st = (*updater)->download_and_install(update, on_chunk, on_finish); !st) {
        if (pacer.end()) report_chunk();  // what arrived before the download broke off
        return fail("failed to install launcher update: " + st.error());
    }
    return LauncherUpdateResult{true, "Launcher update installed"};
}

}  // namespace orvane::commands
