/*
 * Answers process questions by reading files under /proc. The two searches share
 * live_processes_where, which walks the numeric entries, drops ended processes and applies the
 * caller's test to each remaining /proc path.
 */
#include "support/processes.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <sstream>

#include "support/eventually.hpp"
#include "support/files.hpp"

namespace orvane::test {

namespace {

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
        // Entries such as "self" or "meminfo" are not process ids.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const int pid = std::atoi(name.c_str());
        if (process_alive(pid) && test("/proc/" + name)) out.push_back(pid);
    }
    ::closedir(dir);
    return out;
}

}  // namespace

bool process_alive(int pid) {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    // The name in parentheses may itself hold ')', so the last one counts: in "42 (a) b) S 1" the
    // state S stands two characters after it.
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z' && stat[close + 2] != 'X';
}

int read_pid_file(const std::filesystem::path& file) {
    int pid = 0;
    // Polls until a positive number can be read, as the file may still be absent or empty.
    eventually([&] {
        std::istringstream in(read_file(file));
        return static_cast<bool>(in >> pid) && pid > 0;
    });
    return pid > 0 ? pid : 0;
}

std::vector<int> processes_mentioning(const std::string& text) {
    return live_processes_where([&](const std::string& proc) {
        std::string line;
        for (const auto& word : split_nul(read_file(proc + "/cmdline"))) line += (line.empty() ? "" : " ") + word;
        return line.find(text) != std::string::npos;
    });
}

std::vector<int> processes_in_prefix(const std::filesystem::path& prefix) {
    struct stat want {};
    if (::stat(prefix.c_str(), &want) != 0) return {};
    return live_processes_where([&](const std::string& proc) {
        for (const auto& entry : split_nul(read_file(proc + "/environ"))) {
            // The first WINEPREFIX entry decides; comparing device and inode makes different
            // spellings of one folder match. The offset 11 skips "WINEPREFIX=".
            if (entry.rfind("WINEPREFIX=", 0) != 0) continue;
            struct stat seen {};
            return ::stat(entry.c_str() + 11, &seen) == 0 && seen.st_dev == want.st_dev && seen.st_ino == want.st_ino;
        }
        return false;
    });
}

}  // namespace orvane::test
