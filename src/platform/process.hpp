#pragma once
// Starting, waiting for and ending processes. Implemented for POSIX systems
// in process_posix.cpp, which starts Windows programs through Wine
// (windows_program.hpp).

#include "common/result.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvane::platform {

using ProcessId = std::uint32_t;

// A process this program started. The object owns the right to wait for it:
// `wait` blocks until the process exits. Dropping the object without waiting
// leaves the process running and releases it (a background thread collects
// its exit status so no defunct entry stays behind).
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    ProcessId id() const noexcept { return static_cast<ProcessId>(pid_); }

    // Waits without a time limit and gives the 32-bit exit code, or the
    // system's error text when the wait fails. A process ended by a signal
    // gives the negated signal number (SIGKILL: -9).
    Result<std::int32_t> wait();

private:
    friend Result<ChildProcess> start_program(const std::filesystem::path& program);
    friend Result<std::int32_t> run_and_wait(const std::filesystem::path& program, std::vector<std::string> args,
                                             std::vector<std::string> environment);
    explicit ChildProcess(int pid) : pid_(pid) {}
    void release() noexcept;

    int pid_ = -1;
};

// Starts the program directly (no shell) without arguments, inheriting this
// process's working folder, environment and standard handles (no other open
// file of this process). The error is the system's description of the
// failure.
Result<ChildProcess> start_program(const std::filesystem::path& program);

// Runs the program directly with these arguments (the first is the
// program's own name) in this environment ("NAME=value" entries) and waits
// for it; answers its exit code as ChildProcess::wait does. The program gets
// the standard handles and no other open file of this process.
Result<std::int32_t> run_and_wait(const std::filesystem::path& program, std::vector<std::string> args,
                                  std::vector<std::string> environment);

// The exit code of a status reported by waitpid: the code given to exit, or
// the negated signal number for a process ended by a signal.
std::int32_t exit_code_from_wait_status(int status) noexcept;

// Forcibly ends the process and every process descended from it, the way the
// system's tree-kill tool does, and answers with that tool's exit status:
// 0 when it was done, 128 when no such process exists, 1 when it could not
// be ended (no permission). The error side means the process table could
// not be read at all.
Result<int> kill_process_tree(ProcessId pid);

// What tells a process apart from every other process that had or will have
// its id: the run of the system it started in and the moment it started.
struct ProcessIdentity {
    ProcessId pid = 0;
    std::uint64_t start_ticks = 0;  // its start after boot, in clock ticks
    std::string boot_id;            // the system's run (boot) it started in
    friend bool operator==(const ProcessIdentity&, const ProcessIdentity&) = default;
};

// The identity of the process with this id while it runs; none when no
// process has the id or it has already ended.
std::optional<ProcessIdentity> running_identity(ProcessId pid);

// A started game as it can be ended, also by a later run of this program.
struct GameRun {
    // Its first process, which leads a process group of its own (the group
    // has the same id).
    ProcessIdentity identity;
    // The game's executable file.
    std::filesystem::path program;
    // A runtime folder of this program's own that the game runs in (on
    // Linux, the Wine prefix of a Windows game when the user's environment
    // names none): every process still running in it belongs to the game and
    // ends with it. None when the game needs none or runs in the user's.
    std::optional<std::filesystem::path> private_runtime;
    friend bool operator==(const GameRun&, const GameRun&) = default;
};

// A game started by start_game. Shared by the thread that waits for it and
// by whoever ends it; every member is safe to call from any thread. Dropped
// while nobody has waited for it, it leaves the game running (as
// ChildProcess does).
class GameProcess {
public:
    explicit GameProcess(GameRun run) : run_(std::move(run)) {}
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;
    ~GameProcess();

    const GameRun& run() const noexcept { return run_; }
    ProcessId id() const noexcept { return run_.identity.pid; }

    // Waits without a time limit for the first process to exit and gives its
    // exit code as ChildProcess::wait does. Call it once.
    Result<std::int32_t> wait();

    // Ends the game whole, as end_game_run does, unless `wait` has already
    // collected its first process (then none, and nothing is ended). No
    // identity test is needed: until it is collected, the id is the game's.
    std::optional<Result<int>> end();

private:
    GameRun run_;
    std::mutex mutex_;
    bool collected_ = false;
};

// Starts the game's executable without arguments, inheriting this process's
// working folder, environment and standard handles, in a process group of
// its own. A Windows program (a PE file, whatever its mode bits) is started
// through Wine (found on PATH), in the user's WINEPREFIX or else in a prefix
// of this program's own below `own_state_dir`, with WINEDEBUG=-all unless
// set; anything else directly. The error is the system's description of the
// failure, or why a Windows program cannot be started.
Result<std::shared_ptr<GameProcess>> start_game(const std::filesystem::path& exe,
                                                const std::optional<std::filesystem::path>& own_state_dir);

// Ends a recorded game without a process handle to it (one of an earlier
// run): its first process, every process descended from it, every member of
// its process group and every process of its private runtime. Answers none,
// and ends nothing, unless the first process still runs as that same process
// (same id, system run and start). Otherwise answers the tree-kill status of
// kill_process_tree; the error side means the processes could not be
// looked at.
std::optional<Result<int>> end_game_run(const GameRun& run);

}  // namespace orvane::platform
