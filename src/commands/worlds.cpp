/*
 * Backs up the installed game's worlds folder to one or more destinations. The install path and
 * the configured folders are copied out under the store's lock, the lock is released while folders
 * are searched and copied, and it is taken again to record the status and save. Destinations are
 * handled in order and the first failure ends the run, so earlier backups are left in place and no
 * new status is stored.
 */
#include "commands/worlds.hpp"

#include <filesystem>
#include <system_error>

#include "common/text.hpp"
#include "game/lookup.hpp"
#include "game/worlds.hpp"
#include "platform/os_error.hpp"
#include "platform/path_text.hpp"
#include "platform/path_within.hpp"

namespace orvane::commands {

namespace fs = std::filesystem;
using store::AppStore;

namespace {

bool is_folder(const fs::path& p) {
    // The error_code overload does not throw on a file system error; a missing or unreadable path
    // simply counts as no folder.
    std::error_code ec;
    return fs::is_directory(p, ec);
}

std::optional<fs::path> find_worlds_folder(const std::string& installed) {
    const auto dir = game::resolve_game_dir(installed);
    if (!dir) return std::nullopt;
    // The two fixed places come before the search, and their order decides: with a game folder /g,
    // /g/GameHDD wins over /g/Windows64/GameHDD even when both exist.
    if (auto direct = *dir / "GameHDD"; is_folder(direct)) return direct;
    if (auto nested = *dir / "Windows64" / "GameHDD"; is_folder(nested)) return nested;
    return game::find_gamehdd_dir(*dir, 5);
}

}  // namespace

std::vector<std::string> export_destinations(const std::optional<std::string>& destination_path,
                                             const std::vector<std::string>& configured) {
    std::vector<std::string> list;
    if (destination_path) {
        const auto picked = text::trim(*destination_path);
        if (!picked.empty()) list.emplace_back(picked);
    }
    // The first spelling listed is kept. A picked " /a " with configured "/A", " " and "/b" gives
    // "/a", "/b": "/A" matches the picked folder and the blank entry is skipped.
    for (const auto& entry : configured) {
        const auto folder = text::trim(entry);
        if (folder.empty()) continue;
        bool listed = false;
        for (const auto& known : list) {
            if (text::iequals_ascii(known, folder)) {
                listed = true;
                break;
            }
        }
        if (!listed) list.emplace_back(folder);
    }
    return list;
}

Result<ExportWorldsResult> export_worlds(const Env& env, const std::optional<std::string>& destination_path) {
    return export_worlds_at(env, destination_path, std::chrono::system_clock::now());
}

Result<ExportWorldsResult> export_worlds_at(const Env& env, const std::optional<std::string>& destination_path,
                                            std::chrono::system_clock::time_point now) {
    AppStore& store = *env.store;
    std::optional<std::string> installed;
    std::vector<std::string> configured;
    {
        // The guard lives only in this block. The values are copied out so that the long work
        // below neither holds the lock nor reads the shared document.
        auto guard = store.lock();
        if (!guard) return fail(AppStore::lock_error(guard.error()));
        installed = guard->data().launcher.installed_file_path;
        configured = guard->data().settings.world_export_paths;
    }
    if (!installed) return fail("game is not installed yet; worlds export unavailable");

    const auto source = find_worlds_folder(*installed);
    if (!source) return fail("unable to locate GameHDD worlds folder from installed game path");

    const auto destinations = export_destinations(destination_path, configured);
    if (destinations.empty()) {
        return fail("no export destination configured; set at least one folder in Settings");
    }
    // A backup made inside the folder being copied would be copied into
    // itself without end.
    for (const auto& d : destinations) {
        if (platform::path_within(fs::path(d), *source)) {
            return fail("export destination '" + d + "' lies inside the worlds folder '" +
                        platform::path_text(*source) + "'");
        }
    }

    // One stamp serves the whole run, so the backups in all destinations are named from the same
    // moment.
    const std::string stamp = game::backup_timestamp(now);
    ExportWorldsResult result;
    for (const auto& d : destinations) {
        const fs::path folder(d);
        std::error_code ec;
        // The returned bool is not tested, since false also means that the folder was already
        // there; only `ec` tells of a failure.
        fs::create_directories(folder, ec);
        if (ec) {
            return fail("failed to create destination folder '" + d + "': " + platform::os_error_text(ec.value()));
        }
        const fs::path backup = game::choose_backup_folder(folder, stamp);
        if (auto copied = game::copy_dir_recursive(*source, backup); !copied) return std::move(copied).take_error();
        result.exported_paths.push_back(platform::path_text(backup));
    }
    result.status = "Worlds exported to " + std::to_string(result.exported_paths.size()) + " folder(s)";
    result.source_path = platform::path_text(*source);

    {
        auto guard = store.lock();
        if (!guard) return fail(AppStore::lock_error(guard.error()));
        // The document is fetched again through the new guard because it may have changed while
        // the lock was free, and only the status is set, so such changes survive. An error from
        // here on is returned although the backups are already on disk.
        AppData& data = guard->data();
        data.launcher.status = result.status;
        if (auto saved = store::save_app_data(env.data_dir, data); !saved) return std::move(saved).take_error();
    }
    return result;
}

}  // namespace orvane::commands
