/*
 * Starts a program in a home folder of its own and keeps track of its end. The constructor builds
 * the environment and spawns the child; exit_code() polls without blocking, wait_for_exit()
 * repeats that poll, and end() signals and blocks. Whichever of them reaps the child stores the
 * raw wait status in status_, because a child can be reaped only once; later calls answer from
 * there.
 */
#include "support/launcher_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "support/eventually.hpp"
#include "support/files.hpp"

extern char** environ;

namespace orvane::test {

namespace fs = std::filesystem;

namespace {

// This process's environment with the home, the XDG folders and the proxies
// replaced.
std::vector<std::string> environment_in(const fs::path& home, bool with_display) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        // The names include the equals sign, so HOME= matches that variable alone and not, say,
        // HOMEPAGE=. Old entries are left out rather than followed by a second one, as it is not
        // defined which duplicate a program would see.
        for (const char* name : {"HOME=", "XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "XDG_CACHE_HOME=", "XDG_RUNTIME_DIR=",
                                 "http_proxy=", "https_proxy=", "all_proxy=", "no_proxy=", "HTTP_PROXY=",
                                 "HTTPS_PROXY=", "ALL_PROXY=", "NO_PROXY="})
            replaced = replaced || entry.rfind(name, 0) == 0;
        if (!with_display) replaced = replaced || entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0;
        if (!replaced) env.push_back(entry);
    }
    env.push_back("HOME=" + home.string());
    env.push_back("XDG_DATA_HOME=" + (home / "data").string());
    env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    env.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
    env.push_back("XDG_RUNTIME_DIR=" + (home / "run").string());
    for (const char* name : {"http_proxy=", "https_proxy=", "all_proxy=", "HTTP_PROXY=", "HTTPS_PROXY=", "ALL_PROXY="})
        env.push_back(std::string(name) + "http://127.0.0.1:9");
    // Loopback addresses bypass the dead proxy set above, so a test's own local server stays
    // reachable.
    env.push_back("no_proxy=127.0.0.1,localhost");
    env.push_back("NO_PROXY=127.0.0.1,localhost");
    return env;
}

}  // namespace

fs::path launcher_data_file(const fs::path& home) {
    return home / "data" / "it.voxhollow.orvanelauncher" / "launcher_data.json";
}

void write_launcher_data(const fs::path& home, const AppData& data) {
    write_file(launcher_data_file(home), json::to_text(data, json::Style::Indented));
}

LauncherProcess::LauncherProcess(const fs::path& program, const fs::path& home, std::vector<std::string> args,
                                 bool with_display)
    : home_(home) {
    fs::create_directories(home / "data");
    fs::create_directories(home / "run");
    // The XDG rules ask for a runtime folder that only its owner can access.
    fs::permissions(home / "run", fs::perms::owner_all);
    std::vector<std::string> env = environment_in(home, with_display);
    std::vector<char*> envp;
    // These pointers lead into the strings of env, so env must not change from here until the
    // spawn. The same holds for args and argv below.
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    args.insert(args.begin(), program.string());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string err = (home / "stderr.txt").string();
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

LauncherProcess::~LauncherProcess() {
    if (pid_ > 0 && !status_) end(SIGKILL);
}

std::optional<int> LauncherProcess::exit_code() {
    if (!status_ && pid_ > 0) {
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the child still runs, so status_ stays empty and
        // the next call asks again.
        if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
    }
    if (!status_) return std::nullopt;
    // A child ended by SIGKILL, signal 9, gives 137.
    return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : 128 + WTERMSIG(*status_);
}

bool LauncherProcess::wait_for_exit(std::chrono::milliseconds limit) {
    return eventually([&] { return exit_code().has_value(); }, limit, std::chrono::milliseconds(20));
}

void LauncherProcess::end(int signal) {
    // Once the child is reaped its pid may belong to another process, so no signal may be sent
    // after status_ is set.
    if (pid_ <= 0 || status_) return;
    kill(pid_, signal);
    int status = 0;
    if (waitpid(pid_, &status, 0) == pid_) status_ = status;
}

std::string LauncherProcess::stderr_text() const { return read_file(home_ / "stderr.txt"); }


}  // namespace orvane::test
