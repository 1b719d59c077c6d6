/*
 * Both clocks hand out callables that share ownership of the clock's state, so a callable stays
 * valid after the clock object is gone and sees later moves of the time. ManualClock has no
 * locking. PacedClock guards its state with a mutex, since the server thread running pace() and
 * the client thread reading the time meet there: each read wakes a waiting pace().
 */
#include "support/clocks.hpp"

#include <condition_variable>
#include <mutex>

namespace orvane::test {

ManualClock::ManualClock() : now_(std::make_shared<clock::MonotonicTime>(clock::MonotonicTime{} + std::chrono::hours(1))) {}

clock::MonotonicClock ManualClock::source() const {
    return [now = now_] { return *now; };
}

void ManualClock::advance(std::chrono::milliseconds by) { *now_ += by; }

struct PacedClock::State {
    std::chrono::milliseconds step;
    std::mutex mutex;
    std::condition_variable read_cv;
    clock::MonotonicTime start;
    clock::MonotonicTime now;
    std::size_t reads = 0;
    std::size_t reads_at_first_write = 0;
};

PacedClock::PacedClock(std::chrono::milliseconds step) : state_(std::make_shared<State>()) {
    state_->step = step;
    state_->start = state_->now = clock::MonotonicTime{} + std::chrono::hours(1);
}

clock::MonotonicClock PacedClock::source() const {
    return [s = state_] {
        std::lock_guard lock(s->mutex);
        ++s->reads;
        s->read_cv.notify_all();
        return s->now;
    };
}

std::function<void(std::size_t)> PacedClock::pace() const {
    return [s = state_](std::size_t index) {
        std::unique_lock lock(s->mutex);
        if (index == 0) {
            // The client waits for the body: no read is under way.
            s->reads_at_first_write = s->reads;
        } else {
            // The previous write has reached the client once it has read the
            // clock for it.
            s->read_cv.wait_for(lock, std::chrono::seconds(20),
                                [&] { return s->reads >= s->reads_at_first_write + index; });
        }
        s->now += s->step;
    };
}

std::chrono::milliseconds PacedClock::elapsed() const {
    std::lock_guard lock(state_->mutex);
    return std::chrono::duration_cast<std::chrono::milliseconds>(state_->now - state_->start);
}

}  // namespace orvane::test
