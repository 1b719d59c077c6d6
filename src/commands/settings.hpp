#pragma once
// The settings and bootstrap commands.

#include <string>
#include <vector>

#include "commands/arguments.hpp"
#include "commands/env.hpp"
#include "common/result.hpp"
#include "records/records.hpp"

namespace orvane::commands {

// Every entry trimmed of white space; entries that end up empty dropped;
// order, duplicates and everything else kept.
std::vector<std::string> normalize_world_export_paths(std::vector<std::string> paths);

// Applies the present fields of the patch and saves the whole document.
Status update_settings(const Env& env, SettingsPatch patch);

// A copy of the whole stored document.
Result<BootstrapData> get_bootstrap_data(const Env& env);

}  // namespace orvane::commands
