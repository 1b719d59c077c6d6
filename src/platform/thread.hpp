#pragma once
// Threads beyond what std::thread offers, and the end of the process.
// start_detached is the same everywhere (thread.cpp); the rest is
// implemented for POSIX systems in thread_posix.cpp.

#include <cstddef>
#include <functional>

#include "common/result.hpp"

namespace orvane::platform {

// Runs the body on a new thread that nobody joins. Fails with the system's
// text when no thread can be started.
Status start_detached(std::function<void()> body);

// Runs the body on a new thread with a stack of `stack_bytes` and the given
// name (as debuggers and the process table show it), and waits for it to
// end. Fails, without running the body, when the system refuses the thread;
// the error is the system's description alone, without its number.
Status run_on_thread_with_stack(std::size_t stack_bytes, const char* name, const std::function<void()>& body);

// Ends this process at once with the exit code: no exit handlers run and no
// other thread is waited for. Buffered output that is not flushed is lost.
[[noreturn]] void exit_now(int code);

}  // namespace orvane::platform
