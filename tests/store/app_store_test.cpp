/*
 * Checks that AppStore refuses further locks once an exception has unwound through a held guard,
 * while a normal release or a later throw leaves it usable.
 */
#include "store/app_store.hpp"

#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "support/poisoned_store.hpp"

namespace orvane::store {
namespace {

TEST(AppStore, ExceptionWhileLockedPoisonsForTheRestOfTheRun) {
    AppStore store(AppData{});
    {
        auto guard = store.lock();
        ASSERT_TRUE(guard);
        guard->data().launcher.status = "changed";
    }
    EXPECT_TRUE(store.lock());

    std::thread worker([&] {
        try {
            auto guard = store.lock();
            guard->data().launcher.status = "half-done";
            // Unwinding destroys the guard while it still holds the lock. The catch stays inside
            // the worker because an exception leaving a thread function ends the process.
            throw std::runtime_error("fault inside");
        } catch (const std::exception&) {
        }
    });
    worker.join();

    // The second attempt shows that reporting the refusal does not clear it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto again = store.lock();
        ASSERT_FALSE(again);
        EXPECT_EQ(AppStore::lock_error(again.error()), test::kPoisonedStore);
    }
}

TEST(AppStore, AnExceptionOutsideTheLockDoesNotPoison) {
    AppStore store(AppData{});
    try {
        { auto guard = store.lock(); }
        throw std::runtime_error("after release");
    } catch (const std::exception&) {
    }
    EXPECT_TRUE(store.lock());
}

}  // namespace
}  // namespace orvane::store
