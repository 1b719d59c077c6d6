/*
 * Turns events raised on any thread into scripts run in the page. emit checks the listener table,
 * which listen and unlisten change under the same mutex, then posts the script to the main thread
 * for eval. An event nobody listens for is dropped before a script is built.
 */
#include "app/app_handle.hpp"

#include "app/bridge.hpp"
#include "host/host.hpp"

namespace orvane::app {

AppHandle::AppHandle(Post post, Eval eval, store::DataDirResolver data_dir)
    : post_(std::move(post)), eval_(std::move(eval)), data_dir_(std::move(data_dir)) {}

std::shared_ptr<AppHandle> AppHandle::for_backend(host::Backend& backend, store::DataDirResolver data_dir) {
    // Both lambdas hold the backend by reference, so it must outlive their use.
    return std::make_shared<AppHandle>(
        [&backend](std::function<void()> task) { backend.post(std::move(task)); },
        [&backend](const std::string& script) { backend.eval_script(script); }, std::move(data_dir));
}

void AppHandle::emit(std::string_view event, std::string payload_json) {
    {
        std::lock_guard lock(mutex_);
        auto it = listeners_.find(event);
        if (it == listeners_.end() || it->second.empty()) return;
    }
    // The mutex is free again here, so a post that runs its task at once may re-enter listen or
    // unlisten without deadlock.
    std::string script = emit_script(event, payload_json);
    post([this, script = std::move(script)] { eval(script); });
}

events::Sink AppHandle::event_sink() {
    // Holds no ownership; if no shared_ptr owns the handle, the weak pointer is empty and events
    // are dropped.
    return [weak = weak_from_this()](std::string_view event, std::string payload_json) {
        if (const auto app = weak.lock()) app->emit(event, std::move(payload_json));
    };
}

std::uint64_t AppHandle::listen(const std::string& event) {
    std::lock_guard lock(mutex_);
    // One counter serves all events: listening to a, b, a on a new handle gives 1, 2, 3.
    const std::uint64_t id = next_listener_++;
    listeners_[event][id] = true;
    return id;
}

void AppHandle::unlisten(const std::string& event, std::uint64_t id) {
    std::lock_guard lock(mutex_);
    auto it = listeners_.find(event);
    if (it == listeners_.end()) return;
    it->second.erase(id);
    if (it->second.empty()) listeners_.erase(it);
}

}  // namespace orvane::app
