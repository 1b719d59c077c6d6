#pragma once
// A process and every process descended from it (a launcher and the web
// view's processes below it), as /proc shows them at one moment.

#include <sys/types.h>

#include <string>
#include <vector>

namespace orvane::bench {

struct TreeProcess {
    pid_t pid = 0;
    std::string name;          // the program's name, as the system shortens it
    double cpu_seconds = 0;    // user + system time so far
};

// `top` first (when it is there), then its descendants.
std::vector<TreeProcess> process_tree(pid_t top);

}  // namespace orvane::bench
