/*
 * Turns a command's JSON argument into its input struct through json::from_value, passing a reader
 * failure back unchanged.
 */
#include "records/arguments.hpp"

namespace orvane {

Result<CreateProfileInput> create_profile_input_from_json(const json::Value& value) {
    return json::from_value<CreateProfileInput>(value);
}

Result<UpdateProfileInput> update_profile_input_from_json(const json::Value& value) {
    return json::from_value<UpdateProfileInput>(value);
}

}  // namespace orvane
