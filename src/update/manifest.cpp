#include "update/manifest.hpp"

namespace orvane::update {

Result<Manifest> parse_manifest(std::string_view text) {
    auto manifest = json::from_text<Manifest>(text);
    if (!manifest) return fail("invalid update manifest: " + manifest.error());
    return manifest;
}

std::string manifest_to_json(const Manifest& manifest) { return json::to_text(manifest, json::Style::Indented); }

}  // namespace orvane::update
