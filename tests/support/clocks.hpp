#pragma once
// Made-up monotonic clocks for code that paces itself by a
// clock::MonotonicClock, so that no test waits on the real one.
//
// ManualClock: stands still until the test moves it on (one thread only).
//
// PacedClock: a made-up monotonic clock for tests of progress pacing over a real
// transfer. The code under test reads it through `source()`; a loopback
// reply's `before_write` set to `pace()` moves it on by `step` before each
// write of the body, once the client has read the clock for the previous
// write (or after a generous limit, so a test can fail but never hang).
// So every piece of the body arrives at a known made-up time, one piece per
// write, whatever the machine's load.
//
//   test::PacedClock clock(std::chrono::milliseconds(30));
//   reply.before_write = clock.pace();
//   ... code under test given clock.source() ...

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "common/clock.hpp"

namespace orvane::test {

class ManualClock {
public:
    ManualClock();
    clock::MonotonicClock source() const;
    void advance(std::chrono::milliseconds by);

private:
    std::shared_ptr<clock::MonotonicTime> now_;
};

class PacedClock {
public:
    explicit PacedClock(std::chrono::milliseconds step);

    // The clock for the code under test; each read is counted.
    clock::MonotonicClock source() const;
    // For HttpReply::before_write.
    std::function<void(std::size_t index)> pace() const;
    // The made-up time that has passed since the clock was made.
    std::chrono::milliseconds elapsed() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace orvane::test
