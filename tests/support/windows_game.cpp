#include "support/windows_game.hpp"

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace orvane::test {

namespace fs = std::filesystem;

namespace {

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> split_nul(const std::string& text) {
    std::vector<std::string> out;
    std::string item;
    std::istringstream in(text);
    while (std::getline(in, item, '\0')) out.push_back(item);
    return out;
}

template <class F>
std::vector<int> live_processes_where(F test) {
    std::vector<int> out;
    DIR* dir = ::opendir("/proc");
    if (dir == nullptr) return out;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const int pid = std::atoi(name.c_str());
        if (process_alive(pid) && test("/proc/" + name)) out.push_back(pid);
    }
    ::closedir(dir);
    return out;
}

}  // namespace

fs::path windows_game_exe() { return ORVANE_TEST_GAME_EXE; }

std::string game_config_text(const GameConfig& config) {
    std::string text = "exit " + std::to_string(config.exit_code) + "\nsleep " + std::to_string(config.sleep_ms) + "\n";
    if (config.child_ms) text += "child " + std::to_string(*config.child_ms) + "\n";
    return text;
}

void write_game_config(const fs::path& folder, const GameConfig& config) {
    std::ofstream(folder / "game.cfg", std::ios::binary) << game_config_text(config);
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
    std::istringstream in(read_all(folder / "marker.txt"));
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "arg" && out.count("arg")) out[key] += "|" + value;
        else out[key] = value;
    }
    return out;
}

fs::path shared_wine_prefix() {
    const fs::path prefix = ORVANE_TEST_WINE_PREFIX;
    if (!fs::exists(prefix / "system.reg")) {
        const std::string make = std::string(ORVANE_TEST_SOURCE_DIR) + "/support/wine_prefix.sh make '" +
                                 prefix.string() + "'";
        if (std::system(make.c_str()) != 0) std::abort();
    }
    return prefix;
}

std::vector<int> processes_in_prefix(const fs::path& prefix) {
    struct stat want {};
    if (::stat(prefix.c_str(), &want) != 0) return {};
    return live_processes_where([&](const std::string& proc) {
        for (const auto& entry : split_nul(read_all(proc + "/environ"))) {
            if (entry.rfind("WINEPREFIX=", 0) != 0) continue;
            struct stat seen {};
            return ::stat(entry.c_str() + 11, &seen) == 0 && seen.st_dev == want.st_dev && seen.st_ino == want.st_ino;
        }
        return false;
    });
}

std::vector<int> processes_mentioning(const std::string& text) {
    return live_processes_where([&](const std::string& proc) {
        std::string line;
        for (const auto& word : split_nul(read_all(proc + "/cmdline"))) line += (line.empty() ? "" : " ") + word;
        return line.find(text) != std::string::npos;
    });
}

std::string windows_path(const fs::path& path) {
    std::string out = "Z:" + path.string();
    for (char& c : out) {
        if (c == '/') c = '\\';
    }
    return out;
}

bool process_alive(int pid) {
    const std::string stat = read_all("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z' && stat[close + 2] != 'X';
}

}  // namespace orvane::test
