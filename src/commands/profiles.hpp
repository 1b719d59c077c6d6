#pragma once
// The profile commands and the user-name file.
//
// Each body holds the store's lock from its first step to its last. A
// changing body makes its change in memory, rewrites username.txt in the
// game folder, then saves the whole document; an error after the change
// leaves the change in memory (the next successful save writes it).

#include <string>
#include <vector>

#include "commands/arguments.hpp"
#include "commands/env.hpp"
#include "common/result.hpp"
#include "records/records.hpp"

namespace orvane::commands {

inline constexpr const char* kUsernameFileName = "username.txt";

// The stored profiles in stored order (newest created first).
Result<std::vector<Profile>> list_profiles(const Env& env);

// A new profile with a fresh id ("p-" and a random UUID), the trimmed name,
// the avatar as given and today's UTC date; put first and made active.
Result<Profile> create_profile(const Env& env, const CreateProfileInput& input);

// Renames the first profile with the id and sets its avatar as given (none
// removes it); its place, id, date and the active id stay.
Result<Profile> update_profile(const Env& env, const UpdateProfileInput& input);

// Makes the profile with the id the active one (again, if it already is).
Status set_active_profile(const Env& env, const std::string& profile_id);

// Removes every profile with the id; the active id moves to the first one
// left when the active profile goes.
Status delete_profile(const Env& env, const std::string& profile_id);

// Writes the active profile's trimmed name to username.txt in the installed
// game's folder. Writes nothing, and succeeds, when no game is recorded, no
// profile is active or found, the name is blank, or the game folder is gone.
// Error: "failed to write username file '{path}': {reason}".
Status sync_username_file(const AppData& data);

// Before a launch: when the game folder holds no username.txt (nothing at
// that name), writes it as sync_username_file does; an existing one is left
// as it is.
Status write_missing_username_file(const AppData& data);

}  // namespace orvane::commands
