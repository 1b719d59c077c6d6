// The program's commands: every command of the launcher that the page may
// call, with its kind, what it needs, its body and its arguments in
// extraction order. Each body takes the call's commands::Env. A name that
// is in no row of the command table is answered "Command {} not found" by
// the host.
#include "app/dispatch.hpp"
#include "commands/game.hpp"
#include "commands/install.hpp"
#include "commands/launcher_update.hpp"
#include "commands/news.hpp"
#include "commands/profiles.hpp"
#include "commands/settings.hpp"
#include "commands/worlds.hpp"

namespace orvane::app {

const std::vector<Command>& program_commands() {
    using namespace commands;
    static const std::vector<Command> table = {
        synchronous("get_bootstrap_data", uses_store, &get_bootstrap_data),
        synchronous("list_profiles", uses_store, &list_profiles),
        synchronous("create_profile", uses_store, &create_profile, arg::record<CreateProfileInput>("input")),
        synchronous("update_profile", uses_store, &update_profile, arg::record<UpdateProfileInput>("input")),
        synchronous("set_active_profile", uses_store, &set_active_profile, arg::text("profileId")),
        synchronous("delete_profile", uses_store, &delete_profile, arg::text("profileId")),
        synchronous("update_settings", uses_store, &update_settings, arg::record<SettingsPatch>("patch")),
        synchronous("set_status", uses_store, &set_status, arg::text("status")),
        synchronous("export_worlds", uses_store, &export_worlds, arg::optional_text("destinationPath")),
        synchronous("launch_game_mock", uses_store, &launch_game_mock, arg::optional_record<LaunchRequest>("req")),
        synchronous("terminate_game_instance", uses_store, &terminate_game_instance),
        synchronous("uninstall_game", uses_store, &uninstall_game),
        asynchronous("get_primary_action_state", uses_store, &get_primary_action_state),
        asynchronous("check_for_updates", uses_store, &check_for_updates),
        asynchronous("download_nightly_release", uses_store, &download_nightly_release),
        asynchronous("check_launcher_update", no_store, &check_launcher_update),
        asynchronous("install_launcher_update", no_store, &install_launcher_update),
        synchronous("list_news", uses_store, &list_news),
        asynchronous("refresh_news_mock", uses_store, &refresh_news_mock),
    };
    return table;
}

}  // namespace orvane::app
