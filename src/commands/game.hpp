#pragma once
// Playing the game: launch, the watcher of the started process, termination,
// uninstall and the stored status text.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "commands/env.hpp"
#include "common/result.hpp"
#include "json/record.hpp"
#include "platform/process.hpp"

namespace orvane::commands {

// The argument `req` of launch_game_mock: the profile named in the status.
// Read from an object with an optional text "profileId" or an array of that
// one element; an absent key and null are taken by the caller as no request.
struct LaunchRequest {
    std::optional<std::string> profile_id;
    friend bool operator==(const LaunchRequest&, const LaunchRequest&) = default;
};

// The answer of launch_game_mock, terminate_game_instance and uninstall_game.
struct LaunchResult {
    bool launched = false;
    std::string status;
    friend bool operator==(const LaunchResult&, const LaunchResult&) = default;
};

// The status when the recorded game process has already ended or the id
// cannot be proven to be the game's any more: nothing is ended and the
// running state is cleared.
inline constexpr const char* kGameNoLongerRunning = "Game is no longer running";

// Starts the installed game without arguments (a Windows program through
// the platform's runtime for it), records it as running, tells the page
// ("game-state-changed") and hands the process to a watcher thread; until
// the watcher has seen it end, the game is one of env.watched. Before the
// start, a game folder without username.txt gets the active profile's name
// there; beside the data file goes the record that lets a later run end
// this game.
Result<LaunchResult> launch_game_mock(const Env& env, const std::optional<LaunchRequest>& req);

// The body of the watcher thread, which keeps its own copy of the
// environment: waits for the game to exit, clears the running state, saves
// and tells the page. Never fails.
void watch_game_process(std::shared_ptr<platform::GameProcess> game, Env env);

// Ends the recorded game whole (its processes and what else runs in its
// private runtime) and clears the running state. A game this run started
// and still watches is ended as it is; any other stored id only while the
// run record proves it is still the game. Otherwise nothing is ended and the
// state is cleared with kGameNoLongerRunning.
Result<LaunchResult> terminate_game_instance(const Env& env);

// Removes the installed file or folder and clears the install record.
Result<LaunchResult> uninstall_game(const Env& env);

// Stores the text as the status, unchanged, and saves.
Status set_status(const Env& env, const std::string& status);

// The status part of a failed tree termination's text: "exit code: 5", or
// "exit code: 0xc000013a" when bit 31 of the code is set.
std::string termination_status_text(std::int32_t code);

}  // namespace orvane::commands

namespace orvane::json {

template <>
struct RecordSpec<commands::LaunchRequest> {
    static constexpr std::string_view name = "LaunchRequest";
    static constexpr auto fields = std::tuple{optional("profileId", &commands::LaunchRequest::profile_id)};
};

template <>
struct RecordSpec<commands::LaunchResult> {
    static constexpr std::string_view name = "LaunchResult";
    static constexpr auto fields = std::tuple{
        required("launched", &commands::LaunchResult::launched),
        required("status", &commands::LaunchResult::status),
    };
};

}  // namespace orvane::json
