#pragma once
// An application handle without a toolkit: main-thread tasks run at once,
// scripts are recorded; the store lives in a temporary folder.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "app/app_handle.hpp"
#include "app/dispatch.hpp"
#include "app/invoke.hpp"
#include "json/value.hpp"
#include "store/data_file.hpp"
#include "support/temp_dir.hpp"

namespace orvane::test {

struct Scripts {
    std::mutex mutex;
    std::vector<std::string> list;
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
    bool answered = false;
    bool ok = false;
    std::string json;
};

inline app::Invoke make_call(std::shared_ptr<app::AppHandle> app, std::string command, std::string args_json,
                             std::shared_ptr<Answer> answer) {
    app::Invoke call;
    call.command = std::move(command);
    auto args = json::parse(args_json);
    if (args) call.args = std::move(args).value();
    else call.args_error = args.error();  // as the bridge hands on arguments it cannot read
    call.app = std::move(app);
    call.responder = app::Responder([answer](bool ok, std::string json) {
        answer->answered = true;
        answer->ok = ok;
        answer->json = std::move(json);
    });
    return call;
}

// Calls a command and waits for its answer, which an asynchronous command
// sends from its own task.
inline Answer call(std::shared_ptr<app::AppHandle> app, const std::string& command,
                   const std::string& args_json = "{}") {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    app::Invoke invoke;
    invoke.command = command;
    invoke.args = json::parse(args_json).value();
    invoke.app = std::move(app);
    invoke.responder = app::Responder([promise](bool ok, std::string json) { promise->set_value({true, ok, json}); });
    if (!app::handle_invoke(std::move(invoke))) return Answer{};
    return future.get();
}

}  // namespace orvane::test
