/*
 * Lets tests call commands and see what the application would have sent out. A test makes a
 * TempFolder, builds a handle on it with fake_app, wraps a call with make_call and reads the
 * Answer that the responder fills. Handle and answer are held through shared pointers, so they
 * live as long as a closure still uses them.
 */
#pragma once
// An application handle without a toolkit: main-thread tasks run at once,
// scripts are recorded; the store lives in a temporary folder.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/app_handle.hpp"
#include "app/invoke.hpp"
#include "json/value.hpp"
#include "store/data_file.hpp"

namespace orvane::testing_support {

class TempFolder {
public:
    TempFolder() {
        // A named, writable string, because mkdtemp replaces the six X characters in place.
        std::string pattern = (std::filesystem::temp_directory_path() / "orvane-app-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would remove the same folder a second time, while the other object still uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

struct Scripts {
    std::mutex mutex;
    std::vector<std::string> list;
    // Returns the scripts recorded so far and empties the list, so the next call sees only newer
    // ones.
    std::vector<std::string> take() {
        std::lock_guard lock(mutex);
        return std::exchange(list, {});
    }
};

inline std::shared_ptr<app::AppHandle> fake_app(const std::filesystem::path& data_dir,
                                                std::shared_ptr<Scripts> scripts = std::make_shared<Scripts>()) {
    return std::make_shared<app::AppHandle>(
        [](std::function<void()> task) { task(); },
        [scripts](const std::string& script) {
            std::lock_guard lock(scripts->mutex);
            scripts->list.push_back(script);
        },
        [data_dir]() -> Result<std::filesystem::path> { return data_dir; });
}

// One call's answer.
struct Answer {
    // Tells a call that got no answer from one that was rejected, as ok is false in both.
    bool answered = false;
    bool ok = false;
    std::string json;
};

inline app::Invoke make_call(std::shared_ptr<app::AppHandle> app, std::string command, std::string args_json,
                             std::shared_ptr<Answer> answer) {
    app::Invoke call;
    call.command = std::move(command);
    auto args = json::parse(args_json);
    // Text that is not valid JSON leaves args at its default instead of failing here.
    if (args) call.args = std::move(args).value();
    call.app = std::move(app);
    call.responder = app::Responder([answer](bool ok, std::string json) {
        answer->answered = true;
        answer->ok = ok;
        answer->json = std::move(json);
    });
    return call;
}

}  // namespace orvane::testing_support
