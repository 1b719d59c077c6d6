/*
 * Wraps service settings in a callable that keeps its own copy and creates a fresh update service
 * on every call.
 */
#include "commands/env.hpp"

namespace orvane::commands {

UpdaterSource updater_from(update::ServiceSettings settings) {
    return [settings = std::move(settings)]() -> Result<std::unique_ptr<update::Updater>> {
        auto service = update::Service::create(settings);
        if (!service) return std::move(service).take_error();
        return std::unique_ptr<update::Updater>(std::move(service).value());
    };
}

}  // namespace orvane::commands
