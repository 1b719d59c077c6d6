/*
 * Starts detached threads and turns the std::system_error thrown when the system refuses one into
 * a failed Status.
 */
#include "platform/thread.hpp"

#include <system_error>
#include <thread>

#include "platform/os_error.hpp"

namespace orvane::platform {

Status start_detached(std::function<void()> body) {
    try {
        std::thread(std::move(body)).detach();
    } catch (const std::system_error& e) {
        return fail(os_error_text(e.code().value()));
    }
    return {};
}

}  // namespace orvane::platform
