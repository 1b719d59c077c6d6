#pragma once
// The one live AppData of a run, behind one lock.
//
// The lock carries a poisoned mark: when an exception escapes while a guard
// is held, the operation is taken to have failed abnormally and the data may
// be half-changed, so every later attempt to lock fails for the rest of the
// run with "poisoned lock: another task failed inside".

#include <exception>
#include <mutex>

#include "common/result.hpp"
#include "records/records.hpp"

namespace orvane::store {

inline constexpr const char* kPoisonedLock = "poisoned lock: another task failed inside";

class AppStore {
public:
    explicit AppStore(AppData data) : data_(std::move(data)) {}
    AppStore(const AppStore&) = delete;
    AppStore& operator=(const AppStore&) = delete;

    // Access to the document while the guard lives.
    class Guard {
    public:
        Guard(Guard&& other) noexcept = default;
        Guard& operator=(Guard&&) = delete;
        ~Guard() {
            if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_entry_) store_->poisoned_ = true;
        }
        AppData& data() { return store_->data_; }
        AppData* operator->() { return &store_->data_; }
        AppData& operator*() { return store_->data_; }

    private:
        friend class AppStore;
        explicit Guard(AppStore& store) : store_(&store), lock_(store.mutex_), exceptions_at_entry_(std::uncaught_exceptions()) {}
        AppStore* store_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_at_entry_;
    };

    // Waits for the lock. Fails with kPoisonedLock once an operation has
    // failed abnormally while holding it.
    Result<Guard> lock() {
        Guard guard(*this);
        if (poisoned_) return fail(kPoisonedLock);
        return guard;
    }

    // The text a store user reports for a failed lock.
    static std::string lock_error(const std::string& cause) { return "failed to lock store: " + cause; }

private:
    std::mutex mutex_;
    bool poisoned_ = false;  // written and read only under mutex_
    AppData data_;
};

}  // namespace orvane::store
