#pragma once
// Waiting for what another process or thread does.

#include <chrono>
#include <thread>

namespace orvane::test {

// Looks every `every` until `done` holds; false when it still does not after
// `limit`. The generous default only guards against a hang.
template <class F>
bool eventually(F&& done, std::chrono::milliseconds limit = std::chrono::seconds(60),
                std::chrono::milliseconds every = std::chrono::milliseconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(every);
    }
    return done();
}

}  // namespace orvane::test
