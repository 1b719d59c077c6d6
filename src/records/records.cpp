#include "records/records.hpp"

#include "platform/data_dir.hpp"

namespace orvane {

std::string default_install_path() { return platform::default_install_path(); }

Result<AppData> app_data_from_json(std::string_view text) { return json::from_text<AppData>(text); }

std::string app_data_to_json(const AppData& data, json::Style style) { return json::to_text(data, style); }
std::string profile_to_json(const Profile& profile, json::Style style) { return json::to_text(profile, style); }
std::string launcher_settings_to_json(const LauncherSettings& settings, json::Style style) {
    return json::to_text(settings, style);
}
std::string launcher_state_to_json(const LauncherState& state, json::Style style) { return json::to_text(state, style); }
std::string news_item_to_json(const NewsItem& item, json::Style style) { return json::to_text(item, style); }
std::string news_media_item_to_json(const NewsMediaItem& item, json::Style style) {
    return json::to_text(item, style);
}
std::string bootstrap_data_to_json(const BootstrapData& data) { return json::to_text(data, json::Style::Compact); }

}  // namespace orvane
