/*
 * Looks for a newer launcher and installs it through an updater obtained anew for each command.
 * Both commands obtain the updater first and then ask it for an offer; the install goes on to hand
 * that offer back to the same updater with two callbacks. The callbacks turn arriving bytes into
 * progress events and use local variables of the command by reference, so they must not be called
 * after it returns.
 */
#include "commands/launcher_update.hpp"

#include <atomic>

#include "common/progress.hpp"
#include "json/writer.hpp"
#include "orvane/app_config.hpp"

namespace orvane::commands {

namespace {

// Sends "launcher-update-progress".
void report(const Env& env, std::uint64_t downloaded, std::optional<std::uint64_t> total, std::string message) {
    events::send(env.events, events::launcher_update_progress(downloaded, total, std::move(message)));
}

// An unset env.updater becomes an ordinary failure here instead of a call on an empty function:
// "failed to initialize launcher updater: no update service".
Result<std::unique_ptr<update::Updater>> obtain(const Env& env) {
    auto updater = env.updater ? env.updater() : Result<std::unique_ptr<update::Updater>>(fail("no update service"));
    if (!updater) return fail("failed to initialize launcher updater: " + updater.error());
    return updater;
}

}  // namespace

Result<LauncherUpdateCheck> check_launcher_update(const Env& env) {
    auto updater = obtain(env);
    if (!updater) return std::move(updater).take_error();
    auto offered = (*updater)->check();
    if (!offered) return fail("failed to check launcher update: " + offered.error());
    LauncherUpdateCheck answer;
    // Two layers: `offered` itself tells whether the check worked, and its value whether there is
    // an update. No update is a normal answer with available left false, and the version then
    // comes from the build's configuration, 1, 2 and 3 giving "1.2.3".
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

Result<LauncherUpdateResult> install_launcher_update(const Env& env) {
    auto updater = obtain(env);
    if (!updater) return std::move(updater).take_error();
    auto offered = (*updater)->check();
    if (!offered) return fail("failed to check launcher update: " + offered.error());
    if (!*offered) return LauncherUpdateResult{false, "Launcher is already up to date"};
    // Refers into `offered`, which therefore has to outlive the installation below.
    const update::Update& update = **offered;

    report(env, 0, std::nullopt, "Downloading launcher update " + update.version);

    // Bytes of this call's download, shared by both callbacks.
    std::atomic<std::uint64_t> downloaded{0};
    // Every piece is counted as it arrives; the page hears of them a chunk
    // at a time, the last chunk when the download ends.
    ProgressPacer pacer(env.now);
    std::optional<std::uint64_t> announced;
    const auto report_chunk = [&] { report(env, downloaded.load(), announced, "Downloading launcher update..."); };
    const update::ChunkCallback on_chunk = [&](std::uint64_t length, std::optional<std::uint64_t> total) {
        downloaded.fetch_add(length);
        announced = total;
        if (pacer.piece()) report_chunk();
    };
    const update::FinishCallback on_finish = [&] {
        // Closes the last open chunk first, so its byte count reaches the page before the
        // "Installing" message.
        if (pacer.end()) report_chunk();
        report(env, downloaded.load(), std::nullopt, "Launcher update downloaded. Installing...");
    };
    if (auto st = (*updater)->download_and_install(update, on_chunk, on_finish); !st) {
        if (pacer.end()) report_chunk();  // what arrived before the download broke off
        return fail("failed to install launcher update: " + st.error());
    }
    return LauncherUpdateResult{true, "Launcher update installed"};
}

}  // namespace orvane::commands
