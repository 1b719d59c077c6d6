// The program's command table: every command the page may call, with its
// kind, its arguments in extraction order and its body. A command that is
// not listed here is answered "Command {} not found" by the host.
#include "app/dispatch.hpp"
#include "commands/game.hpp"
#include "commands/install.hpp"
#include "commands/launcher_update.hpp"
#include "commands/news.hpp"
#include "commands/profiles.hpp"
#include "commands/settings.hpp"
#include "commands/worlds.hpp"

namespace orvane::app {

namespace {

// The games a launch starts are watched through one list for the whole run,
// so that a later termination finds them.
commands::GameApp game_app(const CommandContext& c) {
    commands::GameApp app{c.store, c.data_dir, c.events};
    if (c.app) app.watched = c.app->state_or_make<commands::WatchedGames>();
    return app;
}

}  // namespace

const std::vector<Command>& command_table() {
    static const std::vector<Command> table = {
        synchronous("get_bootstrap_data", uses_store, &commands::get_bootstrap_data),
        synchronous("list_profiles", uses_store,
                    [](const CommandContext& c) { return commands::list_profiles(*c.store); }),
        synchronous("create_profile", uses_store,
                    [](const CommandContext& c, CreateProfileInput input) {
                        return commands::create_profile(*c.store, c.data_dir, input);
                    },
                    arg::record<CreateProfileInput>("input")),
        synchronous("update_profile", uses_store,
                    [](const CommandContext& c, UpdateProfileInput input) {
                        return commands::update_profile(*c.store, c.data_dir, input);
                    },
                    arg::record<UpdateProfileInput>("input")),
        synchronous("set_active_profile", uses_store,
                    [](const CommandContext& c, std::string profile_id) {
                        return commands::set_active_profile(*c.store, c.data_dir, profile_id);
                    },
                    arg::text("profileId")),
        synchronous("delete_profile", uses_store,
                    [](const CommandContext& c, std::string profile_id) {
                        return commands::delete_profile(*c.store, c.data_dir, profile_id);
                    },
                    arg::text("profileId")),
        synchronous("update_settings", uses_store, &commands::update_settings,
                    arg::record<SettingsPatch>("patch")),
        synchronous("set_status", uses_store,
                    [](const CommandContext& c, std::string status) {
                        return commands::set_status(game_app(c), *c.store, status);
                    },
                    arg::text("status")),
        synchronous("export_worlds", uses_store,
                    [](const CommandContext& c, std::optional<std::string> destination) {
                        return commands::export_worlds(game_app(c), *c.store, destination);
                    },
                    arg::optional_text("destinationPath")),
        synchronous("launch_game_mock", uses_store,
                    [](const CommandContext& c, std::optional<commands::LaunchRequest> req) {
                        return commands::launch_game_mock(game_app(c), *c.store, req);
                    },
                    arg::optional_record<commands::LaunchRequest>("req")),
        synchronous("terminate_game_instance", uses_store,
                    [](const CommandContext& c) { return commands::terminate_game_instance(game_app(c), *c.store); }),
        synchronous("uninstall_game", uses_store,
                    [](const CommandContext& c) { return commands::uninstall_game(game_app(c), *c.store); }),
        asynchronous("get_primary_action_state", uses_store,
                     [](const CommandContext& c) { return commands::get_primary_action_state(*c.store); }),
        asynchronous("check_for_updates", uses_store,
                     [](const CommandContext& c) { return commands::check_for_updates(*c.store); }),
        asynchronous("download_nightly_release", uses_store, [](const CommandContext& c) {
            return commands::download_nightly_release(c.events, *c.store, c.data_dir);
        }),
        asynchronous("check_launcher_update", no_store, [](const CommandContext& c) {
            return commands::check_launcher_update(commands::launcher_update_env(c));
        }),
        asynchronous("install_launcher_update", no_store, [](const CommandContext& c) {
            return commands::install_launcher_update(commands::launcher_update_env(c));
        }),
        synchronous("list_news", uses_store, [](const CommandContext& c) { return commands::list_news(*c.store); }),
        asynchronous("refresh_news_mock", uses_store,
                     [](const CommandContext& c) { return commands::refresh_news_mock(*c.store, c.data_dir); }),
    };
    return table;
}

}  // namespace orvane::app
