#pragma once
// The launcher's self-update commands: `check_launcher_update` asks the
// signed-update service (env.updater) whether a newer launcher is offered;
// `install_launcher_update` asks again and, when one is, has it downloaded,
// verified and installed, reporting the download as
// "launcher-update-progress" events (one per chunk of about 100 ms of the
// download by env.now, see ProgressPacer). Neither touches the store.

#include <optional>
#include <string>
#include <tuple>

#include "commands/env.hpp"
#include "common/result.hpp"
#include "json/record.hpp"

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

Result<LauncherUpdateCheck> check_launcher_update(const Env& env);
// Never answers after a successful install: the process has ended.
Result<LauncherUpdateResult> install_launcher_update(const Env& env);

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
}  // namespace orvane::json
