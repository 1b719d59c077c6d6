#include "commands/game.hpp"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "commands/profiles.hpp"
#include "game/lookup.hpp"
#include "game/run_record.hpp"
#include "platform/os_error.hpp"
#include "platform/path_text.hpp"
#include "platform/thread.hpp"

namespace orvane::commands {

namespace fs = std::filesystem;
using store::AppStore;

namespace {

std::string lock_failed(const Result<AppStore::Guard>& guard) { return AppStore::lock_error(guard.error()); }

// The profile name the status shows: the request's id when it holds one,
// else the active one; "default" when there is no id or no profile has it.
std::string profile_name_for(const AppData& data, const std::optional<LaunchRequest>& req) {
    std::optional<std::string> id = data.launcher.active_profile_id;
    if (req && req->profile_id) id = req->profile_id;
    if (!id) return "default";
    for (const auto& profile : data.profiles) {
        if (profile.id == *id) return profile.name;
    }
    return "default";
}

void clear_running(AppData& data, std::string status) {
    data.launcher.is_playing = false;
    data.launcher.running_pid.reset();
    data.launcher.status = std::move(status);
}

// Sends "game-state-changed".
void tell_page(const Env& env, bool is_playing, const std::string& status) {
    events::send(env.events, events::GameStatePayload{is_playing, status});
}

// The running state cleared under the lock and saved, then the event sent.
Result<LaunchResult> finish_stop(const Env& env, const std::string& status) {
    {
        auto guard = env.store->lock();
        if (!guard) return fail(lock_failed(guard));
        AppData& data = guard->data();
        clear_running(data, status);
        if (auto saved = store::save_app_data(env.data_dir, data); !saved) return std::move(saved).take_error();
    }
    tell_page(env, false, status);
    return LaunchResult{false, status};
}

}  // namespace

Result<LaunchResult> launch_game_mock(const Env& env, const std::optional<LaunchRequest>& req) {
    std::string status;
    std::shared_ptr<platform::GameProcess> running;
    {
        auto guard = env.store->lock();
        if (!guard) return fail(lock_failed(guard));
        AppData& data = guard->data();
        if (data.launcher.is_playing) return fail("game is already running");
        if (!data.launcher.installed_file_path) return fail("game is not installed yet; download nightly first");
        const std::string& installed = *data.launcher.installed_file_path;
        const auto exe = game::find_game_executable(installed);
        if (!exe) return fail("no executable .exe found in '" + installed + "'");

        const std::string name = profile_name_for(data, req);
        // The first play after an install: the game finds the profile's name.
        if (auto written = write_missing_username_file(data); !written) return std::move(written).take_error();
        std::optional<fs::path> data_dir;
        if (env.data_dir) {
            if (auto dir = env.data_dir()) data_dir = std::move(*dir);
        }
        auto started = platform::start_game(*exe, data_dir);
        if (!started) {
            return fail("failed to launch executable '" + platform::path_text(*exe) + "': " + started.error());
        }
        running = std::move(*started);
        // Without the record a later run cannot end this game; it still runs
        // and is watched, so a failed write changes nothing else.
        if (data_dir) (void)game::write_run_record(*data_dir, running->run());
        status = "Playing with profile " + name + "...";
        data.launcher.status = status;
        data.launcher.is_playing = true;
        data.launcher.running_pid = running->id();
        // On a failed save the game runs on unwatched: dropping `game`
        // releases it without ending it.
        if (auto saved = store::save_app_data(env.data_dir, data); !saved) return std::move(saved).take_error();
        if (env.watched) env.watched->add(running);
    }
    tell_page(env, true, status);

    // The thread owns the process from here; nobody joins it. Should no
    // thread be available the game runs on unwatched, exactly as after a
    // restart of the launcher, and only a termination clears its state.
    if (!platform::start_detached([running, env] { watch_game_process(running, env); })) {
        if (env.watched) env.watched->remove(*running);
    }
    return LaunchResult{true, status};
}

void watch_game_process(std::shared_ptr<platform::GameProcess> game, Env env) {
    const auto code = game->wait();
    if (env.watched) env.watched->remove(*game);
    const std::string text = code ? "Game closed (exit code " + std::to_string(*code) + ")"
                                  : "Game process monitoring failed: " + code.error();
    std::string event_text = text;
    if (env.store) {
        // A poisoned lock changes nothing; the event still goes out.
        if (auto guard = env.store->lock()) {
            AppData& data = guard->data();
            clear_running(data, text);
            if (auto saved = store::save_app_data(env.data_dir, data); !saved) {
                event_text = text + " (save failed: " + saved.error() + ")";
            }
        }
    }
    tell_page(env, false, event_text);
}

std::string termination_status_text(std::int32_t code) {
    const auto bits = static_cast<std::uint32_t>(code);
    if ((bits & 0x80000000u) != 0) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%x", bits);
        return std::string("exit code: 0x") + hex;
    }
    return "exit code: " + std::to_string(code);
}

Result<LaunchResult> terminate_game_instance(const Env& env) {
    platform::ProcessId pid = 0;
    {
        auto guard = env.store->lock();
        if (!guard) return fail(lock_failed(guard));
        const AppData& data = guard->data();
        if (!data.launcher.is_playing) return fail("game is not running");
        if (!data.launcher.running_pid) return fail("game pid is unknown");
        pid = *data.launcher.running_pid;
    }

    // A game this run started and still watches: until its watcher has
    // collected it, the id cannot belong to another process.
    std::optional<Result<int>> ended;
    if (env.watched) {
        if (auto watched = env.watched->find(pid)) ended = watched->end();
    }
    // Any other id (a game of an earlier run, one that has just ended, one
    // whose watcher could not start) outlives its process and is reused: it
    // is ended only while the run record shows it is still the game.
    if (!ended && env.data_dir) {
        if (auto dir = env.data_dir()) {
            if (auto run = game::read_run_record(*dir); run && run->identity.pid == pid) {
                ended = platform::end_game_run(*run);
            }
        }
    }
    if (!ended) return finish_stop(env, kGameNoLongerRunning);

    const auto& code = *ended;
    const std::string pid_text = std::to_string(pid);
    if (!code) return fail("failed to run taskkill for pid " + pid_text + ": " + code.error());
    if (*code != 0) {
        return fail("taskkill failed for pid " + pid_text + " with status " + termination_status_text(*code));
    }
    return finish_stop(env, "Game termination requested");
}

Result<LaunchResult> uninstall_game(const Env& env) {
    std::string installed;
    {
        auto guard = env.store->lock();
        if (!guard) return fail(lock_failed(guard));
        const AppData& data = guard->data();
        if (data.launcher.is_playing) return fail("cannot uninstall while game is running");
        if (!data.launcher.installed_file_path) return fail("game is not installed");
        installed = *data.launcher.installed_file_path;
    }

    const fs::path path(installed);
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (!ec) {
        if (fs::is_directory(status)) {
            fs::remove_all(path, ec);
            if (ec) {
                return fail("failed to remove install directory '" + platform::path_text(path) +
                            "': " + platform::os_error_text(ec.value()));
            }
        } else {
            fs::remove(path, ec);
            if (ec) {
                return fail("failed to remove install file '" + platform::path_text(path) +
                            "': " + platform::os_error_text(ec.value()));
            }
        }
    }

    const std::string done = "Game uninstalled";
    {
        auto guard = env.store->lock();
        if (!guard) return fail(lock_failed(guard));
        AppData& data = guard->data();
        data.launcher.installed_version.reset();
        data.launcher.installed_file_path.reset();
        data.launcher.installed_build_marker.reset();
        clear_running(data, done);
        if (auto saved = store::save_app_data(env.data_dir, data); !saved) return std::move(saved).take_error();
    }
    tell_page(env, false, done);
    return LaunchResult{false, done};
}

Status set_status(const Env& env, const std::string& status) {
    auto guard = env.store->lock();
    if (!guard) return fail(lock_failed(guard));
    AppData& data = guard->data();
    data.launcher.status = status;
    return store::save_app_data(env.data_dir, data);
}

}  // namespace orvane::commands
