// Threads with a stack of a chosen size, and the immediate end of the
// process, on POSIX systems.

#include "platform/thread.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace orvane::platform {
namespace {

struct Job {
    const char* name;
    const std::function<void()>* body;
};

void* run_job(void* data) {
    const auto* job = static_cast<const Job*>(data);
    pthread_setname_np(pthread_self(), job->name);
    (*job->body)();
    return nullptr;
}

}  // namespace

Status run_on_thread_with_stack(std::size_t stack_bytes, const char* name, const std::function<void()>& body) {
    Job job{name, &body};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    int rc = pthread_attr_setstacksize(&attr, stack_bytes);
    pthread_t thread{};
    if (rc == 0) rc = pthread_create(&thread, &attr, &run_job, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) return fail(std::strerror(rc));
    pthread_join(thread, nullptr);
    return {};
}

void exit_now(int code) { ::_exit(code); }

}  // namespace orvane::platform
