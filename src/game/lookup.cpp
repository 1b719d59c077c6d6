/*
 * Finds the game's executable, or the folder that holds it, from a path that may name a file or a
 * folder. Folders are searched depth first, and the first regular file with an exe extension ends
 * the search. File system errors met in the search count as nothing found.
 */
#include "game/lookup.hpp"

#include <set>

#include "common/text.hpp"
#include "platform/file_id.hpp"

namespace orvane::game {

namespace fs = std::filesystem;

namespace {

fs::file_type type_of(const fs::path& p) {
    std::error_code ec;
    return fs::status(p, ec).type();  // follows links; unreadable -> none/not_found
}

std::optional<fs::path> search(const fs::path& dir, std::set<platform::FileId>& entered) {
    const auto id = platform::file_id(dir);
    // A folder already entered is not searched again, which stops links that lead back to a parent
    // from recursing without end.
    if (id && !entered.insert(*id).second) return std::nullopt;

    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return std::nullopt;
    // Directory order is unspecified, so which of several executables is found first is not fixed.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::path path = dir / it->path().filename();
        const auto type = type_of(path);
        if (type == fs::file_type::regular && has_exe_extension(path)) return path;
        if (type == fs::file_type::directory) {
            if (auto found = search(path, entered)) return found;
        }
    }
    return std::nullopt;
}

}  // namespace

bool has_exe_extension(const fs::path& path) {
    const std::string name = path.filename().native();
    const auto dot = name.rfind('.');
    // A leading dot marks no extension, so a file named just ".exe" is refused, while "game.EXE"
    // passes.
    if (dot == std::string::npos || dot == 0) return false;
    const std::string_view ext = std::string_view(name).substr(dot + 1);
    return text::is_valid_utf8(ext) && text::iequals_ascii(ext, "exe");
}

std::optional<fs::path> find_exe_in_dir(const fs::path& dir) {
    std::set<platform::FileId> entered;
    return search(dir, entered);
}

std::optional<fs::path> find_game_executable(std::string_view path_text) {
    const fs::path p{std::string(path_text)};
    const auto type = type_of(p);
    if (type == fs::file_type::regular && has_exe_extension(p)) return p;
    if (type == fs::file_type::directory) return find_exe_in_dir(p);
    return std::nullopt;
}

std::optional<fs::path> resolve_game_dir(std::string_view path_text) {
    const fs::path p{std::string(path_text)};
    const auto type = type_of(p);
    // Any regular file will do here, executable or not; its parent folder is the answer.
    if (type == fs::file_type::regular) {
        if (!p.has_relative_path()) return std::nullopt;
        return p.parent_path();
    }
    if (type == fs::file_type::directory) {
        // The executable's own folder is preferred: for /g holding only /g/bin/a.exe the result is
        // /g/bin. Without an executable it is /g itself.
        const auto exe = find_game_executable(path_text);
        if (!exe) return p;
        if (!exe->has_relative_path()) return std::nullopt;
        return exe->parent_path();
    }
    return std::nullopt;
}

}  // namespace orvane::game
