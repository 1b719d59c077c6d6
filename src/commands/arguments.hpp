#pragma once
// The argument records that commands receive as JSON objects, with their
// field tables. Records read from an object (keys in byte order, unknown
// keys skipped) or from an array of their fields in table order.

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/result.hpp"
#include "json/record.hpp"
#include "json/value.hpp"

namespace orvane {

// A partial change of LauncherSettings: absent or null means no change.
struct SettingsPatch {
    std::optional<bool> auto_update;
    std::optional<bool> close_on_launch;
    std::optional<std::string> install_path;
    std::optional<std::string> release_channel;
    std::optional<std::string> update_url;
    std::optional<std::string> release_api_url;
    std::optional<std::vector<std::string>> world_export_paths;
    friend bool operator==(const SettingsPatch&, const SettingsPatch&) = default;
};

struct CreateProfileInput {
    std::string name;
    std::optional<std::string> avatar_path;
    friend bool operator==(const CreateProfileInput&, const CreateProfileInput&) = default;
};

struct UpdateProfileInput {
    std::string profile_id;
    std::string name;
    std::optional<std::string> avatar_path;
    friend bool operator==(const UpdateProfileInput&, const UpdateProfileInput&) = default;
};

}  // namespace orvane

namespace orvane::json {

template <>
struct RecordSpec<SettingsPatch> {
    static constexpr std::string_view name = "SettingsPatch";
    static constexpr auto fields = std::tuple{
        optional("autoUpdate", &SettingsPatch::auto_update),
        optional("closeOnLaunch", &SettingsPatch::close_on_launch),
        optional("installPath", &SettingsPatch::install_path),
        optional("releaseChannel", &SettingsPatch::release_channel),
        optional("updateUrl", &SettingsPatch::update_url),
        optional("releaseApiUrl", &SettingsPatch::release_api_url),
        optional("worldExportPaths", &SettingsPatch::world_export_paths),
    };
};

template <>
struct RecordSpec<CreateProfileInput> {
    static constexpr std::string_view name = "CreateProfileInput";
    static constexpr auto fields = std::tuple{
        required("name", &CreateProfileInput::name),
        optional("avatarPath", &CreateProfileInput::avatar_path),
    };
};

template <>
struct RecordSpec<UpdateProfileInput> {
    static constexpr std::string_view name = "UpdateProfileInput";
    static constexpr auto fields = std::tuple{
        required("profileId", &UpdateProfileInput::profile_id),
        required("name", &UpdateProfileInput::name),
        optional("avatarPath", &UpdateProfileInput::avatar_path),
    };
};

}  // namespace orvane::json
