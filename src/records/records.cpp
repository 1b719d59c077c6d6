/*
 * Binds the generic JSON reader and writer to AppData and takes the default install folder from
 * the platform layer.
 */
#include "records/records.hpp"

#include "platform/data_dir.hpp"

namespace orvane {

std::string default_install_path() { return platform::default_install_path(); }

Result<AppData> app_data_from_json(std::string_view text) { return json::from_text<AppData>(text); }

std::string app_data_to_json(const AppData& data, json::Style style) { return json::to_text(data, style); }

}  // namespace orvane
