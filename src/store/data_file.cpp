/*
 * Turns the data file into the run's AppStore and writes documents back to it. Loading resolves
 * the path, clears leftovers, then either saves and uses the defaults or reads, parses and if need
 * be migrates the existing text. Both the first start and the migration write through
 * save_app_data, which takes the resolver and so works out the path again. The store is made last,
 * so a failure on the way returns an error and no store.
 */
#include "store/data_file.hpp"

#include <system_error>

#include "common/clock.hpp"
#include "common/text.hpp"
#include "platform/data_dir.hpp"
#include "platform/file.hpp"
#include "platform/whole_file.hpp"

namespace orvane::store {

namespace fs = std::filesystem;

namespace {

// Joins the system's message with its number, so error 2 on Linux reads "No such file or directory
// (os error 2)".
std::string reason(const std::error_code& ec) {
    return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
}

NewsItem default_news(std::string id, std::string title, std::string excerpt) {
    NewsItem item;
    item.id = std::move(id);
    item.title = std::move(title);
    item.date = "2026-03-09";
    item.excerpt = std::move(excerpt);
    return item;
}

// The one profile of the file still has the default name and cover picture
// of an earlier release.
bool is_old_default_profile(const AppData& data) {
    // Besides leaving documents with several profiles alone, this makes front() valid, since an
    // empty list also returns here.
    if (data.profiles.size() != 1) return false;
    const Profile& p = data.profiles.front();
    // A profile without a picture compares unequal and is left alone. As the migration clears the
    // picture, a migrated file no longer matches on the next start.
    if (p.id != "p-1" || p.avatar_path != std::optional<std::string>("/images/orvanecover.png")) return false;
    for (const char* old : kOldDefaultNames)
        if (p.name == old) return true;
    return false;
}

}  // namespace

DataDirResolver roaming_data_dir() {
    return []() -> Result<fs::path> {
        // Runs when the returned function is called, not when roaming_data_dir() is, so a lookup
        // failure appears at each load or save.
        auto base = platform::roaming_app_data_dir();
        if (!base) return base;
        return *base / kAppIdentifier;
    };
}

Result<fs::path> data_file_path(const DataDirResolver& data_dir) {
    auto dir = data_dir();
    if (!dir) return fail("failed to resolve app data dir: " + dir.error());
    return *dir / kDataFileName;
}

AppData default_app_data() {
    AppData data;
    // The values follow the member order of Profile: id, name, avatar_path, created_at. Reordering
    // that struct would silently swap the texts.
    data.profiles.push_back(Profile{"p-1", "Tobrin", std::nullopt, clock::utc_now("%Y-%m-%d")});
    data.settings.auto_update = true;
    data.settings.close_on_launch = false;
    data.settings.install_path = default_install_path();
    data.settings.release_channel = "nightly";
    data.settings.update_url = "https://raw.githubusercontent.com/TUO_USERNAME/launcher-updates/main/latest.json";
    data.settings.release_api_url = "https://api.github.com/repos/brackwen/VoxhollowConsoles/releases/tags/nightly";
    data.news.push_back(default_news("n1", "Orvane Launcher Alpha UI",
                                     "New desktop launcher layout with sidebar, hero area, and control bar."));
    data.news.push_back(default_news("n2", "Profiles Ready",
                                     "Commands to create, list and select profiles, with JSON persistence, added."));
    // Must equal the id of the profile pushed above, or the first start would have an active
    // profile that is not in the list.
    data.launcher.active_profile_id = "p-1";
    return data;
}

Status save_app_data(const DataDirResolver& data_dir, const AppData& data) {
    auto path = data_file_path(data_dir);
    if (!path) return std::move(path).take_error();
    std::error_code ec;
    // An existing folder makes this return false without an error, so success is judged by ec and
    // not by the result.
    fs::create_directories(path->parent_path(), ec);
    if (ec) return fail("failed to create data dir: " + reason(ec));
    // The text is complete before the file is touched.
    const std::string text = app_data_to_json(data, json::Style::Indented);
    if (auto st = platform::replace_file_contents(*path, text); !st)
        return fail("failed to write data file: " + st.error());
    return {};
}

Result<std::unique_ptr<AppStore>> load_or_init_app_data(const DataDirResolver& data_dir) {
    auto path = data_file_path(data_dir);
    if (!path) return std::move(path).take_error();
    // Saves stopped before their rename (the process killed) leave their
    // temporary files behind; each start clears them away.
    platform::remove_leftover_replacements(*path);

    std::error_code ec;
    const auto status = fs::status(*path, ec);
    if (ec || !fs::exists(status)) {
        AppData defaults = default_app_data();
        // The defaults are saved first and moved into the store afterwards; the other way round,
        // the save would write an emptied document.
        if (auto st = save_app_data(data_dir, defaults); !st) return std::move(st).take_error();
        return std::make_unique<AppStore>(std::move(defaults));
    }

    auto text = platform::read_whole_file(*path);
    if (!text) return fail("failed to read data file: " + text.error());
    // A text that is not UTF-8 fails as unreadable before any parse error.
    // The reader checks the UTF-8 of every string and takes nothing but
    // ASCII outside them, so a text that reads is valid: only one that fails
    // needs the whole check.
    auto data = app_data_from_json(*text);
    if (!data) {
        if (!text::is_valid_utf8(*text)) return fail("failed to read data file: stream did not contain valid UTF-8");
        return fail("failed to parse data file: " + data.error());
    }

    if (is_old_default_profile(*data)) {
        data->profiles.front().name = "Tobrin";
        data->profiles.front().avatar_path.reset();
        // Saved before the store exists, so the new name is on disk by the time callers see it; a
        // failed save fails the load.
        if (auto st = save_app_data(data_dir, *data); !st) return std::move(st).take_error();
    }
    // AppStore holds a mutex and cannot be copied or moved, hence the pointer. The document itself
    // is moved in.
    return std::make_unique<AppStore>(std::move(data).value());
}

}  // namespace orvane::store
