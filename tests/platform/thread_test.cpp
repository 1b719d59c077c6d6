/*
 * Runs lambdas through start_detached and run_on_thread_with_stack and has them report back
 * through captured locals, which must outlive the body.
 */
#include "platform/thread.hpp"

#include <pthread.h>

#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace orvane::platform {
namespace {

TEST(StartDetached, RunsTheBody) {
    std::promise<int> done;
    auto seen = done.get_future();
    ASSERT_TRUE(start_detached([&done] { done.set_value(7); }));
    // Blocks until the body has set the value, which also keeps the promise alive till then.
    EXPECT_EQ(seen.get(), 7);
}

TEST(RunOnThreadWithStack, RunsTheBodyOnANamedThreadOfThatStackAndWaits) {
    constexpr std::size_t stack = 8u * 1024u * 1024u;
    const auto caller = std::this_thread::get_id();
    std::thread::id ran_on;
    std::size_t stack_size = 0;
    // Linux thread names hold at most 15 characters and the closing null.
    char name[16] = {};
    auto run = run_on_thread_with_stack(stack, "ctx-test", [&] {
        ran_on = std::this_thread::get_id();
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstacksize(&attr, &stack_size);
            pthread_attr_destroy(&attr);
        }
        pthread_getname_np(pthread_self(), name, sizeof name);
    });
    ASSERT_TRUE(run) << run.error();
    // The body has finished when the call returns.
    EXPECT_NE(ran_on, std::thread::id());
    EXPECT_NE(ran_on, caller);
    // The size stays 0, and this fails, if the attributes could not be read.
    EXPECT_GE(stack_size, stack);
    EXPECT_EQ(std::string(name), "ctx-test");
}

}  // namespace
}  // namespace orvane::platform
