/*
 * Installs the Windows test game into a folder and exchanges plain text files with it there:
 * game.cfg tells it what to do, marker.txt tells what it saw. It also provides the Wine prefix to
 * run it in and translates paths to the form a Windows program sees.
 */
#include "support/windows_game.hpp"

#include <cstdlib>
#include <sstream>

#include "support/files.hpp"

namespace orvane::test {

namespace fs = std::filesystem;

fs::path windows_game_exe() { return ORVANE_TEST_GAME_EXE; }

std::string game_config_text(const GameConfig& config) {
    std::string text = "exit " + std::to_string(config.exit_code) + "\nsleep " + std::to_string(config.sleep_ms) + "\n";
    // Without this line the game starts no child; a value of 0 still starts one.
    if (config.child_ms) text += "child " + std::to_string(*config.child_ms) + "\n";
    return text;
}

void write_game_config(const fs::path& folder, const GameConfig& config) {
    write_file(folder / "game.cfg", game_config_text(config));
}

fs::path install_windows_game(const fs::path& exe, const GameConfig& config) {
    fs::create_directories(exe.parent_path());
    fs::copy_file(windows_game_exe(), exe, fs::copy_options::overwrite_existing);
    fs::permissions(exe, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    write_game_config(exe.parent_path(), config);
    return exe;
}

std::map<std::string, std::string> read_marker(const fs::path& folder) {
    std::map<std::string, std::string> out;
    std::istringstream in(read_file(folder / "marker.txt"));
    std::string line;
    while (std::getline(in, line)) {
        // Splits at the first '=', so a value may itself contain one.
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        // Arguments a and b give "a|b"; for other keys the last line wins.
        if (key == "arg" && out.count("arg")) out[key] += "|" + value;
        else out[key] = value;
    }
    return out;
}

fs::path shared_wine_prefix() {
    const fs::path prefix = ORVANE_TEST_WINE_PREFIX;
    // The registry file serves as the sign that the prefix has been made.
    if (!fs::exists(prefix / "system.reg")) {
        const std::string make = std::string(ORVANE_TEST_SOURCE_DIR) + "/support/wine_prefix.sh make '" +
                                 prefix.string() + "'";
        if (std::system(make.c_str()) != 0) std::abort();
    }
    return prefix;
}

std::string windows_path(const fs::path& path) {
    // "/tmp/a" becomes "Z:\tmp\a".
    std::string out = "Z:" + path.string();
    for (char& c : out) {
        if (c == '/') c = '\\';
    }
    return out;
}

}  // namespace orvane::test
