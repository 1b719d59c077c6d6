// The program's command table: every command the page may call, with its
// kind, its arguments in extraction order and its body. A command that is
// not listed here is answered "Command {} not found" by the host.
#include "app/dispatch.hpp"
#include "commands/install.hpp"
#include "commands/launcher_update.hpp"
#include "commands/news.hpp"
#include "commands/profiles.hpp"
#include "commands/settings.hpp"

namespace orvane::app {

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
