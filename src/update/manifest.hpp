#pragma once
// The update manifest: one small JSON object at the configured endpoint that
// describes the newest launcher on offer.
//
//   {
//     "version": "1.0.4",
//     "notes": "What changed (optional; null or absent for none)",
//     "url": "https://downloads.example/orvane-launcher-1.0.4-setup",
//     "signature": "untrusted comment: ...\n<Base64>\ntrusted comment: ...\n<Base64>\n"
//   }
//
// `version` is a semantic version; `url` is where the installer is
// downloaded; `signature` is the minisign signature of the installer's exact
// bytes, as the text of its four lines (see minisign.hpp). Other keys are
// skipped, so the format can grow.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "common/result.hpp"
#include "json/record.hpp"

namespace orvane::update {

struct Manifest {
    std::string version;
    std::optional<std::string> notes;
    std::string url;
    std::string signature;
};

// Fails with "invalid update manifest: {}" and the reader's description.
Result<Manifest> parse_manifest(std::string_view text);

}  // namespace orvane::update

namespace orvane::json {
template <>
struct RecordSpec<update::Manifest> {
    static constexpr std::string_view name = "Manifest";
    static constexpr auto fields = std::tuple{
        json::required("version", &update::Manifest::version),
        json::optional("notes", &update::Manifest::notes),
        json::required("url", &update::Manifest::url),
        json::required("signature", &update::Manifest::signature),
    };
};
}  // namespace orvane::json
