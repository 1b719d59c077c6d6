/*
 * Walks folder trees to find the worlds folder and to copy it, and names the backup folders. Both
 * walks are recursive, follow links and carry the file ids of the folders they are inside, so a
 * link back to one of them is passed over. The public functions put the starting folder's id on
 * that list before the recursion begins. Each level adds a subfolder's id before entering it and
 * takes it off afterwards.
 */
#include "game/worlds.hpp"

#include <ctime>
#include <set>
#include <vector>

#include "common/text.hpp"
#include "platform/os_error.hpp"
#include "platform/file_id.hpp"
#include "platform/path_text.hpp"

namespace orvane::game {

namespace fs = std::filesystem;
using platform::FileId;

namespace {

bool on_path(const std::vector<FileId>& path, const std::optional<FileId>& id) {
    // A folder without an id never matches, so it is entered; in the search, depth still limits
    // how far that goes.
    if (!id) return false;
    for (const auto& entered : path) {
        if (entered == *id) return true;
    }
    return false;
}

// `depth` counts the levels still to be listed. With 1, the direct children are compared by name,
// and the calls made for them return at once with 0. That early return also keeps depth - 1 from
// wrapping around.
std::optional<fs::path> search_gamehdd(const fs::path& dir, std::uint8_t depth,
                                       std::vector<FileId>& path) {
    std::error_code ec;
    if (depth == 0 || !fs::is_directory(dir, ec)) return std::nullopt;
    fs::directory_iterator it(dir, ec);
    if (ec) return std::nullopt;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::path entry = it->path();
        if (!fs::is_directory(entry, ec)) continue;
        const std::string name = entry.filename().native();
        // The name is tested before the loop check and before descending, so a match is returned
        // without being entered.
        if (text::is_valid_utf8(name) && text::iequals_ascii(name, "GameHDD")) return entry;
        const auto id = platform::file_id(entry);
        if (on_path(path, id)) continue;
        if (id) path.push_back(*id);
        auto found = search_gamehdd(entry, static_cast<std::uint8_t>(depth - 1), path);
        // Taken off before the result is looked at, so the list is balanced on every way out. Only
        // ancestors stay listed, and a folder reached by two separate links is searched both
        // times.
        if (id) path.pop_back();
        if (found) return found;
    }
    return std::nullopt;
}

struct CopyGuard {
    std::vector<FileId> source_path;  // the source folders being copied, outermost first
    std::set<FileId> created;         // every folder of the copy
};

Status copy_tree(const fs::path& source, const fs::path& target, CopyGuard& guard) {
    std::error_code ec;
    fs::create_directories(target, ec);
    if (ec) {
        return fail("failed to create export dir '" + platform::path_text(target) + "': " + platform::os_error_text(ec.value()));
    }
    // Recorded before the source is listed. When /a is copied into /a/b, the walk over /a then
    // finds b among the created folders and skips it instead of copying the copy into itself.
    if (const auto id = platform::file_id(target)) guard.created.insert(*id);

    fs::directory_iterator it(source, ec);
    if (ec) {
        return fail("failed to read source worlds dir '" + platform::path_text(source) +
                    "': " + platform::os_error_text(ec.value()));
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return fail("failed to read source dir entry: " + platform::os_error_text(ec.value()));
        const fs::path from = it->path();
        const fs::path to = target / from.filename();
        // status follows links, so a link is handled as the folder or file it points to.
        const auto type = fs::status(from, ec).type();
        if (type == fs::file_type::directory) {
            const auto id = platform::file_id(from);
            if (on_path(guard.source_path, id) || (id && guard.created.count(*id) != 0)) continue;
            if (id) guard.source_path.push_back(*id);
            Status copied = copy_tree(from, to, guard);
            if (id) guard.source_path.pop_back();
            if (!copied) return copied;
        } else if (type == fs::file_type::regular) {
            // A file of the same name in the target is replaced; other files already there are
            // left alone.
            fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
            if (ec) {
                return fail("failed to copy world file '" + platform::path_text(from) + "' to '" +
                            platform::path_text(to) + "': " + platform::os_error_text(ec.value()));
            }
        }
    }
    return {};
}

}  // namespace

std::optional<fs::path> find_gamehdd_dir(const fs::path& dir, std::uint8_t depth) {
    std::vector<FileId> path;
    // The search adds only the subfolders it enters, so the start must be listed here for a link
    // back to it to be recognised.
    if (const auto id = platform::file_id(dir)) path.push_back(*id);
    return search_gamehdd(dir, depth, path);
}

Status copy_dir_recursive(const fs::path& source, const fs::path& target) {
    CopyGuard guard;
    if (const auto id = platform::file_id(source)) guard.source_path.push_back(*id);
    return copy_tree(source, target, guard);
}

std::string backup_timestamp(std::chrono::system_clock::time_point when) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char buf[32];
    // The stamp takes 15 characters, well within the buffer: the epoch itself gives
    // "19700101-000000". The returned length leaves out the terminator.
    const std::size_t n = std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &utc);
    return std::string(buf, n);
}

std::string backup_folder_name(std::string_view timestamp, std::uint32_t n) {
    std::string name = "WorldsBackup-";
    name += timestamp;
    if (n != 0) name += "-" + std::to_string(n);
    return name;
}

fs::path choose_backup_folder(const fs::path& destination, std::string_view timestamp) {
    // The plain name is tried first, then "-1", "-2" and so on. Nothing is created here, so a name
    // counts as taken only once the caller has made the folder.
    for (std::uint32_t n = 0;; ++n) {
        fs::path candidate = destination / backup_folder_name(timestamp, n);
        std::error_code ec;
        (void)fs::status(candidate, ec);
        if (ec) return candidate;  // nothing there (or nothing that can be reached)
    }
}

}  // namespace orvane::game
