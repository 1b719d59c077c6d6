// Processes on POSIX systems: posix_spawn, waitpid and waitid, the /proc
// process table, and process descriptors (pidfd) to signal exactly the
// processes that were found.

#include "platform/process.hpp"

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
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

#include "platform/os_error.hpp"
#include "platform/thread.hpp"
#include "platform/windows_program.hpp"

extern char** environ;

namespace orvane::platform {

namespace fs = std::filesystem;

namespace {

// Nobody waits for this child any more; collect its status when it ends so
// that it does not linger as a defunct entry. Should no thread be available
// the entry stays until this program ends, which is harmless.
void release_process(int pid) noexcept {
    (void)start_detached([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    });
}

// Starts the program with these arguments, in this environment ("NAME=value"
// entries; none: this process's own) and, with `own_group`, in a process
// group of its own. The child gets the three standard handles and nothing
// else this process holds open (data file, sockets of the window and the
// network). Answers its id, or the system's text.
Result<pid_t> spawn(const fs::path& program, std::vector<std::string> args,
                    std::vector<std::string>* environment, bool own_group) {
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (environment) {
        for (auto& e : *environment) envp.push_back(e.data());
        envp.push_back(nullptr);
    }
    posix_spawn_file_actions_t actions;
    if (const int err = ::posix_spawn_file_actions_init(&actions); err != 0) return fail(os_error_text(err));
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attr;
    if (const int err = ::posix_spawnattr_init(&attr); err != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        return fail(os_error_text(err));
    }
    if (own_group) {
        ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        ::posix_spawnattr_setpgroup(&attr, 0);
    }
    pid_t pid = 0;
    const int err =
        ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environment ? envp.data() : environ);
    ::posix_spawnattr_destroy(&attr);
    ::posix_spawn_file_actions_destroy(&actions);
    if (err != 0) return fail(os_error_text(err));
    return pid;
}

}  // namespace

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
    release_process(pid);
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
    auto pid = spawn(program, {program.native()}, nullptr, /*own_group=*/false);
    if (!pid) return std::move(pid).take_error();
    return ChildProcess(static_cast<int>(*pid));
}

Result<std::int32_t> run_and_wait(const fs::path& program, std::vector<std::string> args,
                                  std::vector<std::string> environment) {
    auto pid = spawn(program, std::move(args), &environment, /*own_group=*/false);
    if (!pid) return std::move(pid).take_error();
    return ChildProcess(static_cast<int>(*pid)).wait();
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
    int group = 0;
    std::uint64_t start_ticks = 0;
};

bool has_ended(char state) { return state == 'Z' || state == 'X' || state == 'x'; }

// Fields of /proc/PID/stat; the command name in parentheses may hold any
// bytes, so the fields are read after its last ')': state, parent, group,
// and the start time, the 20th field after it.
std::optional<StatLine> read_stat(const std::string& pid_dir) {
    std::ifstream in("/proc/" + pid_dir + "/stat");
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    const auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) return std::nullopt;
    std::vector<std::string_view> fields;
    const std::string_view rest = std::string_view(line).substr(close + 2);
    std::size_t begin = 0;
    while (begin < rest.size() && fields.size() < 20) {
        const std::size_t end = std::min(rest.find(' ', begin), rest.size());
        fields.push_back(rest.substr(begin, end - begin));
        begin = end + 1;
    }
    if (fields.size() < 20 || fields[0].size() != 1) return std::nullopt;
    const auto number = [](std::string_view text, auto& out) {
        const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
        return ec == std::errc() && ptr == text.data() + text.size();
    };
    StatLine out;
    out.state = fields[0][0];
    if (!number(fields[1], out.parent) || !number(fields[2], out.group) || !number(fields[19], out.start_ticks)) {
        return std::nullopt;
    }
    return out;
}

std::string boot_id() {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    return id;
}

// The identity of the process with this id, also when it has ended but has
// not been collected yet.
std::optional<ProcessIdentity> identity_of(ProcessId pid, bool running_only) {
    if (!valid_pid(pid)) return std::nullopt;
    const auto stat = read_stat(std::to_string(pid));
    if (!stat || (running_only && has_ended(stat->state))) return std::nullopt;
    return ProcessIdentity{pid, stat->start_ticks, boot_id()};
}

// A stop signal takes effect when the process next leaves the kernel, which
// may be after it has finished starting a child. Waits (a bounded while)
// until the process is stopped or has ended, so that a new look at the
// process table sees every child it made.
void wait_until_stopped(int pid) {
    const std::string dir = std::to_string(pid);
    for (int i = 0; i < 2000; ++i) {
        const auto stat = read_stat(dir);
        if (!stat || stat->state == 'T' || stat->state == 't' || has_ended(stat->state)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

struct Table {
    std::multimap<int, int> children;  // parent id -> child ids
    std::multimap<int, int> members;   // group id -> member ids
};

// Every process visible now.
Result<Table> read_table() {
    DIR* dir = ::opendir("/proc");
    if (dir == nullptr) return fail(os_error_text(errno));
    Table table;
    while (const dirent* entry = ::readdir(dir)) {
        if (!all_digits(entry->d_name)) continue;
        const auto stat = read_stat(entry->d_name);
        if (!stat) continue;  // ended while the table was read
        const int pid = std::atoi(entry->d_name);
        table.children.emplace(stat->parent, pid);
        table.members.emplace(stat->group, pid);
    }
    ::closedir(dir);
    return table;
}

// The root, its descendants and, when `group` is set, the members of the
// process group with the root's id and their descendants.
std::set<int> members_of(int root, bool group, const Table& table) {
    std::set<int> found{root};
    std::vector<int> todo{root};
    if (group) {
        const auto [first, last] = table.members.equal_range(root);
        for (auto it = first; it != last; ++it) {
            if (found.insert(it->second).second) todo.push_back(it->second);
        }
    }
    while (!todo.empty()) {
        const int parent = todo.back();
        todo.pop_back();
        const auto [first, last] = table.children.equal_range(parent);
        for (auto it = first; it != last; ++it) {
            if (found.insert(it->second).second) todo.push_back(it->second);
        }
    }
    return found;
}

constexpr int kDone = 0, kNotPermitted = 1, kNotFound = 128;

int pidfd_open(int pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
int pidfd_send_signal(int fd, int sig) { return static_cast<int>(::syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0)); }

// Process descriptors of the members being ended, closed with the set.
class HeldProcesses {
public:
    HeldProcesses() = default;
    HeldProcesses(const HeldProcesses&) = delete;
    HeldProcesses& operator=(const HeldProcesses&) = delete;
    ~HeldProcesses() {
        for (const auto& [pid, fd] : fds_) ::close(fd);
    }
    bool holds(int pid) const { return fds_.count(pid) != 0; }
    // False when the process has ended and been collected already.
    bool hold(int pid) {
        const int fd = pidfd_open(pid);
        if (fd < 0) return false;
        fds_.emplace(pid, fd);
        return true;
    }
    // Signals the member held under this id; 0, or the system's error.
    int signal(int pid, int sig) const {
        const auto it = fds_.find(pid);
        if (it == fds_.end()) return ESRCH;
        return pidfd_send_signal(it->second, sig) == 0 ? 0 : errno;
    }
    const std::map<int, int>& all() const { return fds_; }

private:
    std::map<int, int> fds_;  // member id -> its descriptor
};

// Forcibly ends the root and every process that belongs to it (see
// members_of). The caller has made sure that the id is the one meant.
// Every member is held by a process descriptor from the moment it is found,
// so the final signals reach exactly those processes, even when one of them
// ends and is collected meanwhile (by its parent or by init) and its id
// passes to another program.
Result<int> end_processes(int root, bool group) {
    HeldProcesses held;
    if (!held.hold(root)) return errno == EPERM ? kNotPermitted : kNotFound;
    if (const int e = held.signal(root, 0); e != 0) return e == EPERM ? kNotPermitted : kNotFound;

    // Stop every member first, so none can start new processes or be
    // re-parented while they are being ended; repeat until a fresh look at
    // the process table finds no member that is not stopped yet. The group
    // is stopped as one, which also takes members that start meanwhile (a
    // group's id is not given to another process while the group has
    // members).
    std::set<int> stopped;
    for (int round = 0; round < 64; ++round) {
        if (group) (void)::killpg(root, SIGSTOP);
        auto table = read_table();
        if (!table) return std::move(table).take_error();
        std::vector<int> fresh;
        for (const int member : members_of(root, group, *table)) {
            if (stopped.count(member) != 0) continue;
            stopped.insert(member);
            if (!held.holds(member) && !held.hold(member)) continue;  // ended meanwhile
            (void)held.signal(member, SIGSTOP);
            fresh.push_back(member);
        }
        if (fresh.empty()) break;
        for (const int member : fresh) wait_until_stopped(member);
    }
    if (group) (void)::killpg(root, SIGKILL);
    for (const auto& [member, fd] : held.all()) {
        if (member != root) (void)held.signal(member, SIGKILL);
    }
    // A root that has ended by now (the group's signal took it, and its
    // parent collected it) is ended as asked.
    const int e = held.signal(root, SIGKILL);
    return e == EPERM ? kNotPermitted : kDone;
}

// The whole game: its processes, then what is left in its private runtime.
Result<int> end_game_processes(const GameRun& run) {
    auto code = end_processes(static_cast<int>(run.identity.pid), /*group=*/true);
    if (!code) return code;
    if (run.private_runtime) {
        if (auto ended = end_wine_prefix(*run.private_runtime); !ended) return std::move(ended).take_error();
    }
    return code;
}

}  // namespace

Result<int> kill_process_tree(ProcessId pid) {
    if (!valid_pid(pid)) return kNotFound;
    return end_processes(static_cast<int>(pid), /*group=*/false);
}

std::optional<ProcessIdentity> running_identity(ProcessId pid) { return identity_of(pid, true); }

std::optional<Result<int>> end_game_run(const GameRun& run) {
    const ProcessId pid = run.identity.pid;
    if (!valid_pid(pid)) return std::nullopt;
    // The descriptor names the process that has the id now; once it is seen
    // to be the recorded one, signals through it cannot reach another
    // process that gets the id later.
    const int fd = pidfd_open(static_cast<int>(pid));
    if (fd < 0) {
        if (errno == ESRCH) return std::nullopt;
        return Result<int>(fail(os_error_text(errno)));
    }
    std::optional<Result<int>> out;
    if (running_identity(pid) == run.identity) {
        // Stopped, it stays the game (and keeps its id and group) until it is
        // ended with the rest.
        if (pidfd_send_signal(fd, SIGSTOP) == 0) {
            out = end_game_processes(run);
        } else if (errno == EPERM) {
            out = Result<int>(kNotPermitted);
        }
    }
    ::close(fd);
    return out;
}

// ------------------------------------------------------------ games

GameProcess::~GameProcess() {
    if (!collected_) release_process(static_cast<int>(run_.identity.pid));
}

Result<std::int32_t> GameProcess::wait() {
    const auto pid = static_cast<pid_t>(run_.identity.pid);
    // Wait without collecting, so that the id stays the game's while `end`
    // may still use it; then collect under the lock.
    siginfo_t info{};
    int err = 0;
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) {
        if (errno != EINTR) {
            err = errno;
            break;
        }
    }
    std::lock_guard lock(mutex_);
    collected_ = true;
    if (err != 0) return fail(os_error_text(err));
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return fail(os_error_text(errno));
    }
    return exit_code_from_wait_status(status);
}

std::optional<Result<int>> GameProcess::end() {
    std::lock_guard lock(mutex_);
    if (collected_) return std::nullopt;
    return end_game_processes(run_);
}

Result<std::shared_ptr<GameProcess>> start_game(const fs::path& exe, const std::optional<fs::path>& own_state_dir) {
    GameRun run;
    run.program = exe;
    fs::path program = exe;
    std::vector<std::string> args{exe.native()};
    std::vector<std::string> env;
    bool own_env = false;
    if (is_windows_program(exe)) {
        auto wine = wine_start(own_state_dir);
        if (!wine) return std::move(wine).take_error();
        program = wine->wine;
        args = {wine->wine.native(), exe.native()};
        env = std::move(wine->environment);
        own_env = true;
        if (wine->own_prefix) {
            // Wine makes the prefix itself, but not the folders above it.
            std::error_code ec;
            fs::create_directories(wine->own_prefix->parent_path(), ec);
        }
        run.private_runtime = std::move(wine->own_prefix);
    }

    // The game gets a process group of its own.
    auto pid = spawn(program, std::move(args), own_env ? &env : nullptr, /*own_group=*/true);
    if (!pid) return std::move(pid).take_error();

    const auto id = static_cast<ProcessId>(*pid);
    run.identity = identity_of(id, /*running_only=*/false).value_or(ProcessIdentity{id, 0, {}});
    return std::make_shared<GameProcess>(std::move(run));
}

}  // namespace orvane::platform
