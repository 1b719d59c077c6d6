#pragma once
// Backing up the game's worlds into timestamped folders.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "commands/env.hpp"
#include "common/result.hpp"
#include "json/record.hpp"

namespace orvane::commands {

struct ExportWorldsResult {
    std::vector<std::string> exported_paths;  // the folders created, in destination order
    std::string source_path;                  // the worlds folder that was copied
    std::string status;
    friend bool operator==(const ExportWorldsResult&, const ExportWorldsResult&) = default;
};

// The export destinations: the trimmed `destination_path` when it is not
// blank, then each trimmed configured folder that is not blank and not
// already listed (compared in ASCII case folding).
std::vector<std::string> export_destinations(const std::optional<std::string>& destination_path,
                                             const std::vector<std::string>& configured);

// Copies the installed game's worlds folder into a new backup folder in each
// destination. A destination inside the worlds folder itself is refused
// before anything is copied.
Result<ExportWorldsResult> export_worlds(const Env& env, const std::optional<std::string>& destination_path);

// The same with the moment that names the backup folders given.
Result<ExportWorldsResult> export_worlds_at(const Env& env, const std::optional<std::string>& destination_path,
                                            std::chrono::system_clock::time_point now);

}  // namespace orvane::commands

namespace orvane::json {

template <>
struct RecordSpec<commands::ExportWorldsResult> {
    static constexpr std::string_view name = "ExportWorldsResult";
    static constexpr auto fields = std::tuple{
        required("exportedPaths", &commands::ExportWorldsResult::exported_paths),
        required("sourcePath", &commands::ExportWorldsResult::source_path),
        required("status", &commands::ExportWorldsResult::status),
    };
};

}  // namespace orvane::json
