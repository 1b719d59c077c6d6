#pragma once
// One command call from the page, as the dispatcher receives it.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/app_handle.hpp"
#include "json/value.hpp"

namespace orvane::host {
class Backend;
}

namespace orvane::app {

// Sends the one answer of a call to the page. Callable from any thread;
// only the first answer counts.
class Responder {
public:
    // ok: the JSON text of the answer; failure: the JSON text of the error
    // value (a JSON string here).
    using Send = std::function<void(bool ok, std::string json)>;

    Responder() = default;
    explicit Responder(Send send) : state_(std::make_shared<State>(std::move(send))) {}

    void resolve(std::string json_text) const { send(true, std::move(json_text)); }
    // Fails the call with an error text, sent as a JSON string.
    void reject(const std::string& message) const;
    bool answered() const;

private:
    struct State {
        explicit State(Send s) : send(std::move(s)) {}
        Send send;
        std::mutex mutex;
        bool done = false;
    };
    void send(bool ok, std::string json) const;
    std::shared_ptr<State> state_;
};

struct Invoke {
    std::string command;
    json::Value args;                // the JSON arguments (normally an object)
    std::optional<std::string> raw;  // raw bytes in place of JSON arguments
    // The JSON reader's message when the arguments could not be read (bad
    // syntax, text that is not UTF-8): every argument read from JSON then
    // fails with it, as it does for raw bytes.
    std::optional<std::string> args_error;
    std::shared_ptr<AppHandle> app;
    // The host's dialog service; null where there is none (tests without a
    // toolkit).
    host::Backend* dialogs = nullptr;
    Responder responder;
};

}  // namespace orvane::app
