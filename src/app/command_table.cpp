// The program's command table: every command the page may call, with its
// kind, its arguments in extraction order and its body. A command that is
// not listed here is answered "Command {} not found" by the host.
#include "app/dispatch.hpp"
#include "commands/install.hpp"
#include "commands/settings.hpp"

namespace orvane::app {

const std::vector<Command>& command_table() {
    static const std::vector<Command> table = {
        synchronous("get_bootstrap_data", uses_store, &commands::get_bootstrap_data),
        synchronous("update_settings", uses_store, &commands::update_settings,
                    arg::record<SettingsPatch>("patch")),
        asynchronous("get_primary_action_state", uses_store,
                     [](const CommandContext& c) { return commands::get_primary_action_state(*c.store); }),
        asynchronous("check_for_updates", uses_store,
                     [](const CommandContext& c) { return commands::check_for_updates(*c.store); }),
        asynchronous("download_nightly_release", uses_store, [](const CommandContext& c) {
            return commands::download_nightly_release(c.events, *c.store, c.data_dir);
        }),
    };
    return table;
}

}  // namespace orvane::app
