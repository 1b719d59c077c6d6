#pragma once
// Playing the game: launch, the watcher of the started process, termination,
// uninstall and the stored status text.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "commands/game_app.hpp"
#include "common/result.hpp"
#include "json/record.hpp"
#include "platform/process.hpp"

namespace orvane::commands {

// The argument `req` of launch_game_mock: the profile named in the status.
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

// The payload of "game-state-changed".
struct GameStatePayload {
    bool is_playing = false;
    std::string status;
};

inline constexpr const char* kGameStateChanged = "game-state-changed";

// The status when the recorded game process has already ended or the id
// cannot be proven to be the game's any more: nothing is ended and the
// running state is cleared.
inline constexpr const char* kGameNoLongerRunning = "Game is no longer running";

// Reads `req` from the command arguments (an object with an optional text
// "profileId", or an array of that one element); an absent key and null are
// handled by the caller as no request.
Result<LaunchRequest> launch_request_from_json(const json::Value& value);
std::string launch_result_to_json(const LaunchResult& result);
std::string game_state_payload_to_json(const GameStatePayload& payload);

// Sends "game-state-changed"; a failed send is ignored.
void emit_game_state_changed(const GameApp& app, bool is_playing, const std::string& status);

// Starts the installed game without arguments (a Windows program through
// the platform's runtime for it), records it as running, tells the page and
// hands the process to a watcher thread. Before the start, a game folder
// without username.txt gets the active profile's name there; beside the data
// file goes the record that lets a later run end this game.
Result<LaunchResult> launch_game_mock(const GameApp& app, store::AppStore& store,
                                      const std::optional<LaunchRequest>& req);

// The body of the watcher thread: waits for the game to exit, clears the
// running state, saves and tells the page. Never fails.
void watch_game_process(std::shared_ptr<platform::GameProcess> game, GameApp app);

// Ends the recorded game whole (its processes and what else runs in its
// private runtime) and clears the running state. A game this run started
// and still watches is ended as it is; any other stored id only while the
// run record proves it is still the game. Otherwise nothing is ended and the
// state is cleared with kGameNoLongerRunning.
Result<LaunchResult> terminate_game_instance(const GameApp& app, store::AppStore& store);

// Removes the installed file or folder and clears the install record.
Result<LaunchResult> uninstall_game(const GameApp& app, store::AppStore& store);

// Stores the text as the status, unchanged, and saves.
Status set_status(const GameApp& app, store::AppStore& store, const std::string& status);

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

template <>
struct RecordSpec<commands::GameStatePayload> {
    static constexpr std::string_view name = "GameStatePayload";
    static constexpr auto fields = std::tuple{
        required("isPlaying", &commands::GameStatePayload::is_playing),
        required("status", &commands::GameStatePayload::status),
    };
};

}  // namespace orvane::json
