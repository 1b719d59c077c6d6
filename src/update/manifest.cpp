#include "update/manifest.hpp"

#include "common/text.hpp"

namespace orvane::update {

Result<Manifest> parse_manifest(std::string_view text) {
    // Its texts reach the page (the version and the notes); a manifest that
    // is not UTF-8 is refused rather than passed on.
    if (!text::is_valid_utf8(text)) return fail("invalid update manifest: stream did not contain valid UTF-8");
    auto manifest = json::from_text<Manifest>(text);
    if (!manifest) return fail("invalid update manifest: " + manifest.error());
    return manifest;
}

}  // namespace orvane::update
