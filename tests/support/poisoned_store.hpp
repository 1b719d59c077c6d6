#pragma once
// A store whose lock is poisoned, and the text its users then report.

#include "store/app_store.hpp"

namespace orvane::test {

inline constexpr const char* kPoisonedStore = "failed to lock store: poisoned lock: another task failed inside";

// Marks the store's lock poisoned, the way an operation that fails
// abnormally while holding it does.
void poison(store::AppStore& store);

}  // namespace orvane::test
