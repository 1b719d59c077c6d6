/*
 * Manages the player profiles in the store and mirrors the active profile's name into a file in
 * the game folder. The commands hold the store lock from their first read to the end. Those that
 * change something alter the data in memory, then write the name file, then save; if either of the
 * last two steps fails, the caller gets the error but the change stays in memory.
 */
#include "commands/profiles.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/clock.hpp"
#include "common/text.hpp"
#include "game/lookup.hpp"
#include "platform/path_text.hpp"
#include "platform/random.hpp"
#include "platform/whole_file.hpp"

namespace orvane::commands {

namespace fs = std::filesystem;

namespace {

constexpr const char* kEmptyName = "profile name cannot be empty";
constexpr const char* kNotFound = "profile not found";
constexpr const char* kLastProfile = "cannot delete the last remaining profile";

Error lock_failed(const std::string& cause) { return fail(store::AppStore::lock_error(cause)); }

// The pointer leads into the vector, so it is good only under the lock and until a profile is
// inserted or erased.
Profile* find_profile(std::vector<Profile>& profiles, const std::string& id) {
    const auto it = std::find_if(profiles.begin(), profiles.end(), [&](const Profile& p) { return p.id == id; });
    return it == profiles.end() ? nullptr : &*it;
}

// The steps every changing command ends with, still under the lock.
Status write_username_and_save(const store::DataDirResolver& data_dir, const AppData& data) {
    // A name file that cannot be written stops the save as well.
    if (auto st = sync_username_file(data); !st) return st;
    return store::save_app_data(data_dir, data);
}

}  // namespace

// Having nothing to write counts as success: no installation, no active profile, an active id that
// matches no profile, a blank name or no game folder. Only a failed write is an error, so profiles
// can be edited before the game is installed.
Status sync_username_file(const AppData& data) {
    const LauncherState& state = data.launcher;
    if (!state.installed_file_path) return {};
    if (!state.active_profile_id) return {};
    const auto it = std::find_if(data.profiles.begin(), data.profiles.end(),
                                 [&](const Profile& p) { return p.id == *state.active_profile_id; });
    if (it == data.profiles.end()) return {};
    const std::string_view name = text::trim(it->name);
    if (name.empty()) return {};
    const auto game_dir = game::resolve_game_dir(*state.installed_file_path);
    if (!game_dir) return {};
    std::error_code ec;
    (void)fs::status(*game_dir, ec);
    // A folder whose status cannot be read is treated like a missing installation, not as a
    // failure.
    if (ec) return {};

    const fs::path file = *game_dir / kUsernameFileName;
    if (auto st = platform::write_whole_file(file, name); !st)
        return fail("failed to write username file '" + platform::path_text(file) + "': " + st.error());
    return {};
}

Status write_missing_username_file(const AppData& data) {
    if (!data.launcher.installed_file_path) return {};
    const auto game_dir = game::resolve_game_dir(*data.launcher.installed_file_path);
    if (!game_dir) return {};
    std::error_code ec;
    // symlink_status does not follow links, so even a link whose target is gone counts as present
    // and is left alone.
    if (fs::exists(fs::symlink_status(*game_dir / kUsernameFileName, ec))) return {};
    return sync_username_file(data);
}

Result<std::vector<Profile>> list_profiles(const Env& env) {
    auto guard = env.store->lock();
    if (!guard) return lock_failed(guard.error());
    return guard->data().profiles;
}

Result<Profile> create_profile(const Env& env, const CreateProfileInput& input) {
    auto guard = env.store->lock();
    if (!guard) return lock_failed(guard.error());
    AppData& data = guard->data();

    const std::string_view name = text::trim(input.name);
    if (name.empty()) return fail(kEmptyName);
    // Made before any data changes, so a failure here leaves the profiles and the active id as
    // they were.
    auto uuid = platform::random_uuid_v4();
    if (!uuid) return fail("failed to make profile id: " + uuid.error());

    Profile profile{"p-" + *uuid, std::string(name), input.avatar_path, clock::utc_now("%Y-%m-%d")};
    data.launcher.active_profile_id = profile.id;
    // New profiles go to the front, which is also where delete_profile picks its replacement.
    data.profiles.insert(data.profiles.begin(), profile);

    if (auto st = write_username_and_save(env.data_dir, data); !st) return std::move(st).take_error();
    return profile;
}

Result<Profile> update_profile(const Env& env, const UpdateProfileInput& input) {
    auto guard = env.store->lock();
    if (!guard) return lock_failed(guard.error());
    AppData& data = guard->data();

    // The name is tested before the id: a blank name for an unknown id is
    // reported as the blank name.
    const std::string_view name = text::trim(input.name);
    if (name.empty()) return fail(kEmptyName);
    Profile* profile = find_profile(data.profiles, input.profile_id);
    if (!profile) return fail(kNotFound);

    profile->name = std::string(name);
    profile->avatar_path = input.avatar_path;
    // Copied for the answer. The username step then writes the active profile's name, which need
    // not be the one edited here.
    Profile changed = *profile;

    if (auto st = write_username_and_save(env.data_dir, data); !st) return std::move(st).take_error();
    return changed;
}

Status set_active_profile(const Env& env, const std::string& profile_id) {
    auto guard = env.store->lock();
    if (!guard) return lock_failed(guard.error());
    AppData& data = guard->data();

    // Checked first so that the active id is not set to a profile that does not exist.
    if (!find_profile(data.profiles, profile_id)) return fail(kNotFound);
    data.launcher.active_profile_id = profile_id;
    return write_username_and_save(env.data_dir, data);
}

Status delete_profile(const Env& env, const std::string& profile_id) {
    auto guard = env.store->lock();
    if (!guard) return lock_failed(guard.error());
    AppData& data = guard->data();

    // Tested before the id is looked at.
    if (data.profiles.size() <= 1) return fail(kLastProfile);
    const auto removed = std::erase_if(data.profiles, [&](const Profile& p) { return p.id == profile_id; });
    if (removed == 0) return fail(kNotFound);

    // With no active profile the empty optional compares unequal, and none is chosen.
    if (data.launcher.active_profile_id == profile_id) {
        // At least two profiles existed before the removal, so the list is empty here only if they
        // all shared the id: two entries with "p-1" are both erased by one call.
        if (data.profiles.empty()) data.launcher.active_profile_id.reset();
        else data.launcher.active_profile_id = data.profiles.front().id;
    }
    return write_username_and_save(env.data_dir, data);
}

}  // namespace orvane::commands
