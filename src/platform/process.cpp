#include "platform/process.hpp"

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "common/text.hpp"
#include "platform/os_error.hpp"
#include "platform/path_within.hpp"

extern char** environ;

namespace orvane::platform {

namespace fs = std::filesystem;


// ---------------------------------------------------------------- children

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        release();
        pid_ = other.pid_;
        other.pid_ = -1;
    }
    return *this;
}

ChildProcess::~ChildProcess() { release(); }

void ChildProcess::release() noexcept {
    if (pid_ <= 0) return;
    const int pid = pid_;
    pid_ = -1;
    // Nobody waits for this process any more; collect its status when it ends
    // so that it does not linger as a defunct entry. Should no thread be
    // available the entry stays until this program ends, which is harmless.
    (void)start_detached([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    });
}

Result<std::int32_t> ChildProcess::wait() {
    if (pid_ <= 0) return fail(os_error_text(ECHILD));
    int status = 0;
    for (;;) {
        const pid_t got = ::waitpid(pid_, &status, 0);
        if (got == pid_) break;
        if (got < 0 && errno == EINTR) continue;
        const int err = got < 0 ? errno : ECHILD;
        pid_ = -1;
        return fail(os_error_text(err));
    }
    pid_ = -1;
    return exit_code_from_wait_status(status);
}

std::int32_t exit_code_from_wait_status(int status) noexcept {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return status;
}

Result<ChildProcess> start_program(const fs::path& program) {
    std::string arg0 = program.native();
    char* argv[] = {arg0.data(), nullptr};
    // The program gets the three standard handles and nothing else this
    // process holds open (data file, sockets of the window and the network).
    posix_spawn_file_actions_t actions;
    if (const int err = ::posix_spawn_file_actions_init(&actions); err != 0) return fail(os_error_text(err));
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    const int err = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (err != 0) return fail(os_error_text(err));
    return ChildProcess(static_cast<int>(pid));
}

Status start_detached(std::function<void()> body) {
    try {
        std::thread(std::move(body)).detach();
    } catch (const std::system_error& e) {
        return fail(os_error_text(e.code().value()));
    }
    return {};
}

// ------------------------------------------------------------ process table

namespace {

bool valid_pid(ProcessId pid) noexcept {
    // 0 and values that turn negative as pid_t would address process groups
    // or every process; they never name one process.
    return pid > 0 && pid <= static_cast<ProcessId>(INT_MAX);
}

bool all_digits(const char* s) {
    if (*s == '\0') return false;
    for (; *s; ++s) {
        if (*s < '0' || *s > '9') return false;
    }
    return true;
}

struct StatLine {
    char state = '?';
    int parent = 0;
};

// State and parent id from /proc/PID/stat; the command name in parentheses
// may hold any bytes, so the fields are read after its last ')'.
std::optional<StatLine> read_stat(const std::string& pid_dir) {
    std::ifstream in("/proc/" + pid_dir + "/stat");
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    const auto close = line.rfind(')');
    // ") S PPID ..."
    if (close == std::string::npos || close + 4 >= line.size()) return std::nullopt;
    StatLine out;
    out.state = line[close + 2];
    std::size_t pos = close + 4;
    bool any = false;
    while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') {
        out.parent = out.parent * 10 + (line[pos] - '0');
        ++pos;
        any = true;
    }
    if (!any) return std::nullopt;
    return out;
}

// A stop signal takes effect when the process next leaves the kernel, which
// may be after it has finished starting a child. Waits (a bounded while)
// until the process is stopped or has ended, so that a new look at the
// process table sees every child it made.
void wait_until_stopped(int pid) {
    const std::string dir = std::to_string(pid);
    for (int i = 0; i < 2000; ++i) {
        const auto stat = read_stat(dir);
        if (!stat || stat->state == 'T' || stat->state == 't' || stat->state == 'Z' || stat->state == 'X') return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Parent id -> child ids of every process visible now.
Result<std::multimap<int, int>> read_children() {
    DIR* dir = ::opendir("/proc");
    if (dir == nullptr) return fail(os_error_text(errno));
    std::multimap<int, int> children;
    while (const dirent* entry = ::readdir(dir)) {
        if (!all_digits(entry->d_name)) continue;
        const auto stat = read_stat(entry->d_name);
        if (!stat) continue;  // ended while the table was read
        children.emplace(stat->parent, std::atoi(entry->d_name));
    }
    ::closedir(dir);
    return children;
}

std::set<int> tree_of(int root, const std::multimap<int, int>& children) {
    std::set<int> tree{root};
    std::vector<int> todo{root};
    while (!todo.empty()) {
        const int parent = todo.back();
        todo.pop_back();
        const auto [first, last] = children.equal_range(parent);
        for (auto it = first; it != last; ++it) {
            if (tree.insert(it->second).second) todo.push_back(it->second);
        }
    }
    return tree;
}

}  // namespace

Result<int> kill_process_tree(ProcessId pid) {
    constexpr int kDone = 0, kNotPermitted = 1, kNotFound = 128;
    if (!valid_pid(pid)) return kNotFound;
    const int root = static_cast<int>(pid);
    if (::kill(root, 0) != 0) return errno == EPERM ? kNotPermitted : kNotFound;

    // Stop the whole tree first, so no member can start new children or be
    // re-parented while it is being ended; repeat until a fresh look at the
    // process table finds no member that is not stopped yet.
    std::set<int> stopped;
    for (int round = 0; round < 64; ++round) {
        auto children = read_children();
        if (!children) return std::move(children).take_error();
        std::vector<int> fresh;
        for (const int member : tree_of(root, *children)) {
            if (stopped.insert(member).second) {
                ::kill(member, SIGSTOP);
                fresh.push_back(member);
            }
        }
        if (fresh.empty()) break;
        for (const int member : fresh) wait_until_stopped(member);
    }
    for (const int member : stopped) {
        if (member != root) ::kill(member, SIGKILL);
    }
    if (::kill(root, SIGKILL) != 0) return errno == EPERM ? kNotPermitted : kNotFound;
    return kDone;
}

// ------------------------------------------------------------ identity

namespace {

// The target of a /proc link; a file removed while in use is reported with
// the suffix " (deleted)", which is not part of its path.
std::optional<fs::path> read_proc_link(const std::string& link) {
    std::error_code ec;
    fs::path target = fs::read_symlink(link, ec);
    if (ec) return std::nullopt;
    std::string s = target.native();
    constexpr std::string_view kDeleted = " (deleted)";
    if (s.size() > kDeleted.size() && s.ends_with(kDeleted)) s.resize(s.size() - kDeleted.size());
    return fs::path(s);
}

bool has_exe_name(const fs::path& p) {
    const std::string name = p.filename().native();
    const auto dot = name.rfind('.');
    return dot != std::string::npos && dot != 0 && text::iequals_ascii(name.substr(dot + 1), "exe");
}

}  // namespace

bool process_runs_from(ProcessId pid, const fs::path& place) {
    if (!valid_pid(pid)) return false;
    const std::string proc = "/proc/" + std::to_string(pid);
    // A process that has exited (even one not yet collected) has no image.
    const auto image = read_proc_link(proc + "/exe");
    if (!image) return false;
    if (path_within(*image, place)) return true;

    // A script started through its interpreter line runs as the interpreter;
    // the kernel passes the script's path as one of the first arguments.
    std::ifstream in(proc + "/cmdline", std::ios::binary);
    std::vector<std::string> words;
    std::string word;
    while (words.size() < 3 && std::getline(in, word, '\0')) words.push_back(word);
    const auto cwd = read_proc_link(proc + "/cwd");
    for (std::size_t i = 1; i < words.size(); ++i) {
        fs::path script(words[i]);
        if (script.empty() || !has_exe_name(script)) continue;
        if (script.is_relative()) {
            if (!cwd) continue;
            script = *cwd / script;
        }
        std::error_code ec;
        if (!fs::is_regular_file(script, ec)) continue;
        if (path_within(script, place)) return true;
    }
    return false;
}

}  // namespace orvane::platform
