/*
 * Changes the stored settings and hands out copies of the stored document. Each command takes the
 * store's lock first and keeps the guard until it returns, so a save or a copy sees one consistent
 * document. A patched list of export paths is normalised before it replaces the stored one.
 */
#include "commands/settings.hpp"

#include "common/text.hpp"
#include "store/data_file.hpp"

namespace orvane::commands {

std::vector<std::string> normalize_world_export_paths(std::vector<std::string> paths) {
    std::vector<std::string> kept;
    kept.reserve(paths.size());
    for (const std::string& path : paths) {
        // The trimmed view points into the current entry of `paths`, so its bytes are copied into
        // `kept` rather than the view being stored.
        const std::string_view trimmed = text::trim(path);
        if (!trimmed.empty()) kept.emplace_back(trimmed);
    }
    return kept;
}

Status update_settings(const Env& env, SettingsPatch patch) {
    auto guard = env.store->lock();
    if (!guard) return fail(store::AppStore::lock_error(guard.error()));
    LauncherSettings& settings = guard->data().settings;
    // Tests whether the field is present, not its value, so a patch carrying false still switches
    // the setting off. The fields change in memory before the save; when the save fails, the error
    // is returned and the new values stay in memory.
    if (patch.auto_update) settings.auto_update = *patch.auto_update;
    if (patch.close_on_launch) settings.close_on_launch = *patch.close_on_launch;
    if (patch.install_path) settings.install_path = std::move(*patch.install_path);
    if (patch.release_channel) settings.release_channel = std::move(*patch.release_channel);
    if (patch.update_url) settings.update_url = std::move(*patch.update_url);
    if (patch.release_api_url) settings.release_api_url = std::move(*patch.release_api_url);
    if (patch.world_export_paths) {
        settings.world_export_paths = normalize_world_export_paths(std::move(*patch.world_export_paths));
    }
    return store::save_app_data(env.data_dir, guard->data());
}

Result<BootstrapData> get_bootstrap_data(const Env& env) {
    auto guard = env.store->lock();
    if (!guard) return fail(store::AppStore::lock_error(guard.error()));
    return BootstrapData{guard->data()};
}

}  // namespace orvane::commands
