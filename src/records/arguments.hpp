#pragma once
// Argument records that commands receive as JSON objects, with their readers.
// Texts are taken as they arrive; the command bodies do what testing there is.

#include <optional>
#include <string>
#include <tuple>

#include "common/result.hpp"
#include "json/record.hpp"
#include "json/value.hpp"

namespace orvane {

// Argument `input` of create_profile.
struct CreateProfileInput {
    std::string name;
    std::optional<std::string> avatar_path;
    friend bool operator==(const CreateProfileInput&, const CreateProfileInput&) = default;
};

// Argument `input` of update_profile.
struct UpdateProfileInput {
    std::string profile_id;
    std::string name;
    std::optional<std::string> avatar_path;
    friend bool operator==(const UpdateProfileInput&, const UpdateProfileInput&) = default;
};

// Each reads an object (unknown keys skipped, a missing optional field or
// null gives none) or an array of the fields in table order; the error is
// the reader's cause ("missing field `name`", "invalid type: ...").
Result<CreateProfileInput> create_profile_input_from_json(const json::Value& value);
Result<UpdateProfileInput> update_profile_input_from_json(const json::Value& value);

}  // namespace orvane

namespace orvane::json {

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
