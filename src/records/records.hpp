/*
 * Holds the document as nested plain structs and, for each, a RecordSpec table pairing JSON keys
 * with member pointers. The JSON reader and writer work from these tables, so a member without a
 * table line is neither read nor written. Reading starts at AppData and goes down through its
 * parts; a `required` key missing in one of them fails the whole read, while a `defaulted` one is
 * filled in. A new stored member added as `required` would therefore stop files saved earlier from
 * loading.
 */
#pragma once
// The launcher's stored records: the one persistent document AppData and its
// parts, with their JSON field tables. Plain values: copies are cheap enough
// and are taken whenever a reply or a background task needs one.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/result.hpp"
#include "json/record.hpp"

namespace orvane {

struct Profile {
    // LauncherState::active_profile_id refers to a profile by this text; nothing in these types
    // checks that the two agree.
    std::string id;
    std::string name;
    std::optional<std::string> avatar_path;
    std::string created_at;
    friend bool operator==(const Profile&, const Profile&) = default;
};

struct LauncherSettings {
    // The two initialisers serve values built in code. The table below requires both keys, so a
    // file without autoUpdate fails to read instead of giving false.
    bool auto_update = false;
    bool close_on_launch = false;
    std::string install_path;
    std::string release_channel;
    std::string update_url;
    std::string release_api_url;
    std::vector<std::string> world_export_paths;
    friend bool operator==(const LauncherSettings&, const LauncherSettings&) = default;
};

struct LauncherState {
    // Must stay the same text as ready_to_launch() returns, or a state built in code and one read
    // without a status would differ.
    std::string status = "Ready to launch";
    std::optional<std::string> active_profile_id;
    std::optional<std::string> installed_version;
    std::optional<std::string> installed_file_path;
    std::optional<std::string> installed_build_marker;
    bool is_playing = false;
    std::optional<std::uint32_t> running_pid;
    friend bool operator==(const LauncherState&, const LauncherState&) = default;
};

struct NewsMediaItem {
    std::string type;
    std::string url;
    std::optional<std::string> alt;
    friend bool operator==(const NewsMediaItem&, const NewsMediaItem&) = default;
};

struct NewsItem {
    std::string id;
    std::string title;
    std::string date;
    std::string excerpt;
    std::optional<std::uint64_t> pr_number;
    std::optional<std::string> pr_url;
    std::optional<std::string> pr_body;
    // Unlike pr_body this is not optional: a missing key reads as empty text, so absent and empty
    // look alike afterwards.
    std::string pr_body_markdown;
    std::vector<NewsMediaItem> media;
    std::optional<std::string> pr_author;
    std::optional<std::string> merged_at;
    friend bool operator==(const NewsItem&, const NewsItem&) = default;
};

struct AppData {
    std::vector<Profile> profiles;
    LauncherSettings settings;
    std::vector<NewsItem> news;
    LauncherState launcher;
    // Compares member by member, so it needs the operator== of each nested record; if one lacked
    // it, this one would be deleted.
    friend bool operator==(const AppData&, const AppData&) = default;
};

// The reply of get_bootstrap_data: {"data": ...}.
struct BootstrapData {
    AppData data;
};

// The folder the game installs into when the settings name none.
std::string default_install_path();

// The data file's text read back into a document; the message of a failed
// read ends with the line and column where reading stopped.
Result<AppData> app_data_from_json(std::string_view text);

std::string app_data_to_json(const AppData& data, json::Style style);

}  // namespace orvane

namespace orvane::json {

// Like the other specializations here, this must be declared before code first uses the table for
// its type, so it belongs in the same header as the struct.
template <>
struct RecordSpec<Profile> {
    static constexpr std::string_view name = "Profile";
    static constexpr auto fields = std::tuple{
        required("id", &Profile::id),
        required("name", &Profile::name),
        optional("avatarPath", &Profile::avatar_path),
        required("createdAt", &Profile::created_at),
    };
};

template <>
struct RecordSpec<LauncherSettings> {
    static constexpr std::string_view name = "LauncherSettings";
    // A file without installPath gets the result of default_install_path(), and one without
    // worldExportPaths gets an empty list. The other five keys must be present.
    static constexpr auto fields = std::tuple{
        required("autoUpdate", &LauncherSettings::auto_update),
        required("closeOnLaunch", &LauncherSettings::close_on_launch),
        defaulted("installPath", &LauncherSettings::install_path, &default_install_path),
        required("releaseChannel", &LauncherSettings::release_channel),
        required("updateUrl", &LauncherSettings::update_url),
        required("releaseApiUrl", &LauncherSettings::release_api_url),
        defaulted("worldExportPaths", &LauncherSettings::world_export_paths),
    };
};

// The table's `defaulted` entry takes a function that supplies the value, hence this wrapper
// around a literal. It is inline because the header is included by several source files.
inline std::string ready_to_launch() { return "Ready to launch"; }

template <>
struct RecordSpec<LauncherState> {
    static constexpr std::string_view name = "LauncherState";
    // No key is required here, so `"launcher": {}` reads as an idle state: status "Ready to
    // launch", not playing, no profile, version or pid.
    static constexpr auto fields = std::tuple{
        defaulted("status", &LauncherState::status, &ready_to_launch),
        defaulted("activeProfileId", &LauncherState::active_profile_id),
        defaulted("installedVersion", &LauncherState::installed_version),
        defaulted("installedFilePath", &LauncherState::installed_file_path),
        defaulted("installedBuildMarker", &LauncherState::installed_build_marker),
        defaulted("isPlaying", &LauncherState::is_playing),
        defaulted("runningPid", &LauncherState::running_pid),
    };
};

template <>
struct RecordSpec<NewsMediaItem> {
    static constexpr std::string_view name = "NewsMediaItem";
    static constexpr auto fields = std::tuple{
        required("type", &NewsMediaItem::type),
        required("url", &NewsMediaItem::url),
        optional("alt", &NewsMediaItem::alt),
    };
};

template <>
struct RecordSpec<NewsItem> {
    static constexpr std::string_view name = "NewsItem";
    static constexpr auto fields = std::tuple{
        required("id", &NewsItem::id),
        required("title", &NewsItem::title),
        required("date", &NewsItem::date),
        required("excerpt", &NewsItem::excerpt),
        optional("prNumber", &NewsItem::pr_number),
        optional("prUrl", &NewsItem::pr_url),
        optional("prBody", &NewsItem::pr_body),
        defaulted("prBodyMarkdown", &NewsItem::pr_body_markdown),
        defaulted("media", &NewsItem::media),
        optional("prAuthor", &NewsItem::pr_author),
        optional("mergedAt", &NewsItem::merged_at),
    };
};

template <>
struct RecordSpec<AppData> {
    static constexpr std::string_view name = "AppData";
    // All four keys must be there even when they hold little: `"news": []` is accepted, a document
    // without `news` is not.
    static constexpr auto fields = std::tuple{
        required("profiles", &AppData::profiles),
        required("settings", &AppData::settings),
        required("news", &AppData::news),
        required("launcher", &AppData::launcher),
    };
};

template <>
struct RecordSpec<BootstrapData> {
    static constexpr std::string_view name = "BootstrapData";
    static constexpr auto fields = std::tuple{required("data", &BootstrapData::data)};
};

}  // namespace orvane::json
