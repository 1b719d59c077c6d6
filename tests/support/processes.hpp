#pragma once
// Processes as the system's process table (/proc) shows them.

#include <filesystem>
#include <string>
#include <vector>

namespace orvane::test {

// There and not ended (a defunct entry has ended).
bool process_alive(int pid);

// The process id that a started program writes into `file`, once it is
// there; 0 when none came within a minute.
int read_pid_file(const std::filesystem::path& file);

// Ids of the processes that have not ended and whose command line (its
// words joined by spaces) mentions `text`.
std::vector<int> processes_mentioning(const std::string& text);

// Ids of the processes that have not ended and run in the Wine prefix: their
// WINEPREFIX names that folder (through links too).
std::vector<int> processes_in_prefix(const std::filesystem::path& prefix);

}  // namespace orvane::test
