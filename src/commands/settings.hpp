#pragma once
// The settings and bootstrap commands.

#include <string>
#include <vector>

#include "app/arguments.hpp"
#include "app/dispatch.hpp"
#include "common/result.hpp"
#include "records/records.hpp"

namespace orvane::commands {

// Every entry trimmed of white space; entries that end up empty dropped;
// order, duplicates and everything else kept.
std::vector<std::string> normalize_world_export_paths(std::vector<std::string> paths);

// Applies the present fields of the patch and saves the whole document.
Status update_settings(const app::CommandContext& context, SettingsPatch patch);

// A copy of the whole stored document.
Result<BootstrapData> get_bootstrap_data(const app::CommandContext& context);

}  // namespace orvane::commands
