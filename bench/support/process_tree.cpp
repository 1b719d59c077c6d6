/*
 * Reads /proc once to note parents, names and CPU times, then climbs from each process through its
 * parents and keeps those that reach `top`.
 */
#include "bench/support/process_tree.hpp"

#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "support/files.hpp"

namespace orvane::bench {

std::vector<TreeProcess> process_tree(pid_t top) {
    static const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    std::map<pid_t, pid_t> parent;
    std::map<pid_t, TreeProcess> all;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string id = entry.path().filename();
        if (id.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = test::read_file(entry.path() / "stat");
        // The name may itself hold parentheses, so the last ')' ends it: "12 (a) b) S 1" gives "a)
        // b", and the fields start at "S".
        const auto open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 2));
        std::string state;
        long ppid = 0, skip = 0;
        unsigned long long utime = 0, stime = 0;
        fields >> state >> ppid;
        for (int i = 0; i < 9; ++i) fields >> skip;  // pgrp .. cmajflt
        fields >> utime >> stime;
        const pid_t pid = std::stoi(id);
        parent[pid] = static_cast<pid_t>(ppid);
        all[pid] = {pid, stat.substr(open + 1, close - open - 1), static_cast<double>(utime + stime) / tick};
    }
    std::vector<TreeProcess> tree;
    if (all.count(top)) tree.push_back(all[top]);
    for (const auto& [pid, process] : all) {
        // `top` is already in front, so it is passed over here. With 30 under 20 under 10 and
        // `top` 10, p goes 20, 10 and 30 is kept; a parent not in the map gives 0, which ends the
        // climb.
        for (pid_t p = parent[pid]; p > 1 && pid != top; p = parent.count(p) ? parent[p] : 0) {
            if (p == top) {
                tree.push_back(process);
                break;
            }
        }
    }
    return tree;
}

}  // namespace orvane::bench
