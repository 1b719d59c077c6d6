#pragma once
// The launcher (or another program with a window) started the way a user
// starts it, but in a home folder of its own: HOME and the XDG folders point
// into that folder, its standard error goes to stderr.txt there, and nothing
// leaves the machine (requests to other hosts go to a closed local port).
// Dropped while it still runs, it is killed.
//
//   orvane::test::LauncherProcess launcher(LAUNCHER_PATH, home);
//   ... launcher.exit_code(), launcher.stderr_text(), launcher.data_file()

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "records/records.hpp"

namespace orvane::test {

// The launcher's data file in a home folder of its own, and that file
// written as the launcher writes it.
std::filesystem::path launcher_data_file(const std::filesystem::path& home);
void write_launcher_data(const std::filesystem::path& home, const AppData& data);

class LauncherProcess {
public:
    // `with_display` false leaves DISPLAY and WAYLAND_DISPLAY out of its
    // environment.
    LauncherProcess(const std::filesystem::path& program, const std::filesystem::path& home,
                    std::vector<std::string> args = {}, bool with_display = true);
    ~LauncherProcess();
    LauncherProcess(const LauncherProcess&) = delete;
    LauncherProcess& operator=(const LauncherProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // The exit code once the process has ended (128 + the signal's number
    // for one ended by a signal).
    std::optional<int> exit_code();
    // Waits up to `limit` for the process to end; false when it still runs.
    bool wait_for_exit(std::chrono::milliseconds limit);
    // Sends the signal and waits for the process to end.
    void end(int signal);

    std::string stderr_text() const;
    std::filesystem::path data_file() const { return launcher_data_file(home_); }

private:
    std::filesystem::path home_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

}  // namespace orvane::test
