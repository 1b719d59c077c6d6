#pragma once
// Starting, waiting for and ending processes.

#include "common/result.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>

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
    explicit ChildProcess(int pid) : pid_(pid) {}
    void release() noexcept;

    int pid_ = -1;
};

// Starts the program directly (no shell) without arguments, inheriting this
// process's working folder, environment and standard handles (no other open
// file of this process). The error is
// the system's description of the failure.
Result<ChildProcess> start_program(const std::filesystem::path& program);

// The exit code of a status reported by waitpid: the code given to exit, or
// the negated signal number for a process ended by a signal.
std::int32_t exit_code_from_wait_status(int status) noexcept;

// Runs the body on a new thread that nobody joins. Fails with the system's
// text when no thread can be started.
Status start_detached(std::function<void()> body);

// Forcibly ends the process and every process descended from it, the way the
// system's tree-kill tool does, and answers with that tool's exit status:
// 0 when it was done, 128 when no such process exists, 1 when it could not
// be ended (no permission). The error side means the process table could
// not be read at all.
Result<int> kill_process_tree(ProcessId pid);

// True when the process with this id is running a program that lies in the
// folder (or is the file) `place`: its executable image, or, for a program
// started through an interpreter line, the script the interpreter runs.
// False when the process does not exist, has already exited, or cannot be
// inspected.
bool process_runs_from(ProcessId pid, const std::filesystem::path& place);

}  // namespace orvane::platform
