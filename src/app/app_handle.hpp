#pragma once
// The application handle: what a running command (or a thread it starts)
// reaches of the application — events to the page, the managed state and
// the data folder; the dispatcher builds each call's environment from it.
// Shared; every member is safe to call from any thread.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>

#include "commands/events.hpp"
#include "store/data_file.hpp"

namespace orvane::host {
class Backend;
}

namespace orvane::app {

class AppHandle : public std::enable_shared_from_this<AppHandle> {
public:
    // `post` runs a task on the main thread; `eval` runs a script in the page
    // (main thread only). Tests pass their own.
    using Post = std::function<void(std::function<void()>)>;
    using Eval = std::function<void(const std::string& script)>;

    AppHandle(Post post, Eval eval, store::DataDirResolver data_dir);
    static std::shared_ptr<AppHandle> for_backend(host::Backend& backend, store::DataDirResolver data_dir);

    // Events to the page: delivered while the page listens for them.
    void emit(std::string_view event, std::string payload_json);
    // A sender for threads that may outlive the application (a game's
    // watcher): once the handle is gone, its events are dropped.
    events::Sink event_sink();
    // The page's subscriptions (built-in event.listen / event.unlisten).
    std::uint64_t listen(const std::string& event);
    void unlisten(const std::string& event, std::uint64_t id);

    // Runs on the main thread (answers, scripts).
    void post(std::function<void()> task) const { post_(std::move(task)); }
    void eval(const std::string& script) const { eval_(script); }

    const store::DataDirResolver& data_dir() const { return data_dir_; }

    // Managed state: one value per type, registered once, found by type.
    template <class T>
    void manage(std::shared_ptr<T> value) {
        std::lock_guard lock(mutex_);
        state_.emplace(std::type_index(typeid(T)), std::shared_ptr<void>(std::move(value)));
    }
    template <class T>
    std::shared_ptr<T> state() const {
        std::lock_guard lock(mutex_);
        auto it = state_.find(std::type_index(typeid(T)));
        return it == state_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
    }
    // The managed value of this type, made (default-constructed) and
    // registered by the first caller that asks for it.
    template <class T>
    std::shared_ptr<T> state_or_make() {
        std::lock_guard lock(mutex_);
        auto& slot = state_[std::type_index(typeid(T))];
        if (!slot) slot = std::make_shared<T>();
        return std::static_pointer_cast<T>(slot);
    }

private:
    Post post_;
    Eval eval_;
    store::DataDirResolver data_dir_;
    mutable std::mutex mutex_;
    std::map<std::type_index, std::shared_ptr<void>> state_;
    std::map<std::string, std::map<std::uint64_t, bool>, std::less<>> listeners_;
    std::uint64_t next_listener_ = 1;
};

}  // namespace orvane::app
