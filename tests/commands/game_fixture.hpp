#pragma once
// A store with its data file in a temp folder and a recorder of the events
// the commands send, for the game and worlds command tests.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "commands/env.hpp"
#include "records/records.hpp"
#include "store/data_file.hpp"
#include "support/poisoned_store.hpp"
#include "support/temp_tree.hpp"

namespace orvane::test {

struct Event {
    std::string name;
    std::string payload;
    friend bool operator==(const Event&, const Event&) = default;
};

inline void PrintTo(const Event& e, std::ostream* os) { *os << e.name << " " << e.payload; }

// Events arrive from the command's thread and from watcher threads.
class EventLog {
public:
    void add(std::string_view name, const std::string& payload) {
        std::lock_guard lock(mutex_);
        events_.push_back({std::string(name), payload});
        changed_.notify_all();
    }
    std::vector<Event> all() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // Blocks until at least n events have arrived; answers them all.
    std::vector<Event> wait_for(std::size_t n) const {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return events_.size() >= n; });
        return events_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Event> events_;
};

inline std::string state_event(bool playing, const std::string& status) {
    return std::string("{\"isPlaying\":") + (playing ? "true" : "false") + ",\"status\":\"" + status + "\"}";
}

class GameCommandTest : public ::testing::Test {
protected:
    GameCommandTest() {
        env.store = shared_store;
        const auto dir = tree / "appdata";
        env.data_dir = [dir, broken = saving_broken]() -> Result<std::filesystem::path> {
            if (*broken) return fail("unknown path");
            return dir;
        };
        env.events = [log = event_log](std::string_view name, std::string payload) { log->add(name, payload); };
    }

    // The document as the data file holds it now.
    AppData saved() {
        auto parsed = app_data_from_json(read_file(tree / "appdata" / store::kDataFileName));
        EXPECT_TRUE(parsed) << parsed.error();
        return parsed ? *parsed : AppData{};
    }
    bool saved_exists() { return std::filesystem::exists(tree / "appdata" / store::kDataFileName); }

    // A copy of the live document.
    AppData live() {
        auto guard = store.lock();
        EXPECT_TRUE(guard);
        return guard->data();
    }
    template <class F>
    void change(F f) {
        auto guard = store.lock();
        ASSERT_TRUE(guard);
        f(guard->data());
    }
    // Every later save fails, the watcher's too (it keeps its own copy of
    // the environment).
    void break_saving() { *saving_broken = true; }
    // A watcher that ends after the test saves nowhere.
    ~GameCommandTest() override { *saving_broken = true; }

    std::shared_ptr<std::atomic<bool>> saving_broken = std::make_shared<std::atomic<bool>>(false);
    TempTree tree;
    std::shared_ptr<store::AppStore> shared_store = std::make_shared<store::AppStore>(store::default_app_data());
    store::AppStore& store = *shared_store;
    // Shared with watcher threads, which may end after the test.
    std::shared_ptr<EventLog> event_log = std::make_shared<EventLog>();
    EventLog& events = *event_log;
    commands::Env env;
};

}  // namespace orvane::test
