/*
 * Converts the JSON arguments of commands into their typed records through json::from_value, whose
 * error reaches the caller as the failed Result.
 */
#include "commands/arguments.hpp"

namespace orvane {

Result<SettingsPatch> settings_patch_from_json(const json::Value& value) {
    return json::from_value<SettingsPatch>(value);
}

Result<CreateProfileInput> create_profile_input_from_json(const json::Value& value) {
    return json::from_value<CreateProfileInput>(value);
}

Result<UpdateProfileInput> update_profile_input_from_json(const json::Value& value) {
    return json::from_value<UpdateProfileInput>(value);
}

}  // namespace orvane
