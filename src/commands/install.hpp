#pragma once
// Installing and updating the game: what the main button does
// (get_primary_action_state, check_for_updates) and the nightly download
// with its "download-progress" events (download_nightly_release).

#include <optional>
#include <string>
#include <string_view>

#include "commands/env.hpp"
#include "common/result.hpp"

namespace orvane::commands {

struct PrimaryActionState {
    std::string action;  // "download", "update" or "play"
    std::string label;   // the action, or "playing" while the game runs
    bool installed = false;
    bool update_available = false;
    std::optional<std::string> installed_version;
    std::optional<std::string> latest_version;
    friend bool operator==(const PrimaryActionState&, const PrimaryActionState&) = default;
};

// Reads the store once, asks for the release once, and answers what the main
// button does. Network trouble counts as "no release"; the only failure is a
// poisoned store lock.
Result<PrimaryActionState> get_primary_action_state(const Env& env);

// The same body as get_primary_action_state, except that a release that
// cannot be fetched or read fails the check with the request's text, as the
// download words it: "failed to fetch release metadata: {}", "release
// endpoint returned error: {}" or "failed to parse release metadata: {}".
Result<PrimaryActionState> check_for_updates(const Env& env);

struct NightlyDownloadResult {
    bool downloaded = true;
    std::string version;
    std::string file_path;
    std::string status;
    friend bool operator==(const NightlyDownloadResult&, const NightlyDownloadResult&) = default;
};

// The folder a ZIP asset unpacks into: "ZKEWindows64" when the name holds
// that text in any letter case, else the name's file stem, else "nightly".
std::string extract_folder_for_asset(std::string_view asset_name);

// A name that can only mean a file directly in the install folder: not
// empty, not "." or "..", without "/", "\", ":" or NUL.
bool is_plain_file_name(std::string_view name);

// Downloads the chosen asset of the release at the stored releaseApiUrl into
// the stored installPath, unpacks a ZIP into its build folder, records the
// installation and saves. The asset streams into "<name>.part" beside its
// final name and replaces the final file only when the body is complete
// and, when the release gives a sha256 digest for the asset, matches it.
// Each piece of the body is written as it arrives; a "downloading" event
// goes out per chunk of about 100 ms by env.now (ProgressPacer), the last
// one when the body ends.
Result<NightlyDownloadResult> download_nightly_release(const Env& env);

}  // namespace orvane::commands

namespace orvane::json {

template <>
struct RecordSpec<commands::PrimaryActionState> {
    static constexpr std::string_view name = "PrimaryActionState";
    static constexpr auto fields = std::tuple{
        required("action", &commands::PrimaryActionState::action),
        required("label", &commands::PrimaryActionState::label),
        required("installed", &commands::PrimaryActionState::installed),
        required("updateAvailable", &commands::PrimaryActionState::update_available),
        optional("installedVersion", &commands::PrimaryActionState::installed_version),
        optional("latestVersion", &commands::PrimaryActionState::latest_version),
    };
};

template <>
struct RecordSpec<commands::NightlyDownloadResult> {
    static constexpr std::string_view name = "NightlyDownloadResult";
    static constexpr auto fields = std::tuple{
        required("downloaded", &commands::NightlyDownloadResult::downloaded),
        required("version", &commands::NightlyDownloadResult::version),
        required("filePath", &commands::NightlyDownloadResult::file_path),
        required("status", &commands::NightlyDownloadResult::status),
    };
};

}  // namespace orvane::json
