#pragma once
// The launcher's self-update commands: `check_launcher_update` asks the
// signed-update service whether a newer launcher is offered;
// `install_launcher_update` asks again and, when one is, has it downloaded,
// verified and installed, reporting the download as
// "launcher-update-progress" events (one per chunk of about 100 ms of the
// download, see ProgressPacer). Neither touches the store.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "app/dispatch.hpp"
#include "common/clock.hpp"
#include "common/result.hpp"
#include "json/record.hpp"
#include "update/service.hpp"

namespace orvane::commands {

struct LauncherUpdateCheck {
    bool available = false;
    std::string current_version;
    std::optional<std::string> version;
    std::optional<std::string> notes;
};

struct LauncherUpdateResult {
    bool updated = false;
    std::string status;
};

struct LauncherUpdateProgressPayload {
    std::uint64_t downloaded_bytes = 0;
    std::optional<std::uint64_t> total_bytes;
    std::optional<double> progress;
    std::string message;
};

// Compact JSON, fields in this order, none written as null.
std::string launcher_update_check_to_json(const LauncherUpdateCheck& check);
std::string launcher_update_result_to_json(const LauncherUpdateResult& result);
std::string launcher_update_progress_payload_to_json(const LauncherUpdateProgressPayload& payload);

inline constexpr std::string_view kLauncherUpdateProgressEvent = "launcher-update-progress";

// Sends one named event with a JSON payload to the page; a failed send is
// ignored. Callable from any thread.
using UpdateEventSink = std::function<void(std::string_view event, std::string payload_json)>;
// Obtains the signed-update service for one command call.
using UpdaterSource = std::function<Result<std::unique_ptr<update::Updater>>()>;

// What the two commands need of the application.
struct LauncherUpdateEnv {
    UpdaterSource updater;
    UpdateEventSink events;
    // Paces the download's progress events (ProgressPacer).
    clock::MonotonicClock now = clock::steady();
};

// The service as the application configuration sets it up.
LauncherUpdateEnv configured_launcher_update_env(UpdateEventSink events);
// The service of the calling application: the settings it manages as an
// update::ServiceSettings value when it has one (a test's update site),
// else the configured ones; events go to the page.
LauncherUpdateEnv launcher_update_env(const app::CommandContext& context);

Result<LauncherUpdateCheck> check_launcher_update(const LauncherUpdateEnv& env);
// Never answers after a successful install: the process has ended.
Result<LauncherUpdateResult> install_launcher_update(const LauncherUpdateEnv& env);

// Sends "launcher-update-progress" with the bytes so far, the announced
// total (0 stays 0) and the percentage (none without a total or with 0).
void emit_launcher_update_progress(const UpdateEventSink& events, std::uint64_t downloaded,
                                   std::optional<std::uint64_t> total, std::string_view message);

}  // namespace orvane::commands

namespace orvane::json {
template <>
struct RecordSpec<commands::LauncherUpdateCheck> {
    static constexpr std::string_view name = "LauncherUpdateCheck";
    static constexpr auto fields = std::tuple{
        json::required("available", &commands::LauncherUpdateCheck::available),
        json::required("currentVersion", &commands::LauncherUpdateCheck::current_version),
        json::optional("version", &commands::LauncherUpdateCheck::version),
        json::optional("notes", &commands::LauncherUpdateCheck::notes),
    };
};
template <>
struct RecordSpec<commands::LauncherUpdateResult> {
    static constexpr std::string_view name = "LauncherUpdateResult";
    static constexpr auto fields = std::tuple{
        json::required("updated", &commands::LauncherUpdateResult::updated),
        json::required("status", &commands::LauncherUpdateResult::status),
    };
};
template <>
struct RecordSpec<commands::LauncherUpdateProgressPayload> {
    static constexpr std::string_view name = "LauncherUpdateProgressPayload";
    static constexpr auto fields = std::tuple{
        json::required("downloadedBytes", &commands::LauncherUpdateProgressPayload::downloaded_bytes),
        json::optional("totalBytes", &commands::LauncherUpdateProgressPayload::total_bytes),
        json::optional("progress", &commands::LauncherUpdateProgressPayload::progress),
        json::required("message", &commands::LauncherUpdateProgressPayload::message),
    };
};
}  // namespace orvane::json
