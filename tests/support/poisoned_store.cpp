/*
 * Poisons the lock by letting an exception unwind through a live guard, then swallows it.
 */
#include "support/poisoned_store.hpp"

#include <stdexcept>

namespace orvane::test {

void poison(store::AppStore& store) {
    try {
        auto guard = store.lock();
        throw std::runtime_error("abnormal end");
    } catch (const std::runtime_error&) {
    }
}

}  // namespace orvane::test
