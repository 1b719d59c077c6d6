#pragma once
// The asset table: every file of the front end's build, each stored as one
// brotli stream, found through a perfect hash built when the program is
// built, and served to the web view by path with the page as the fallback.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvane::app {

// One slot of the table: an asset key ("/index.html") and its stream.
struct AssetEntry {
    std::string_view key;
    std::uint32_t stream;
};

// A read-only view of a table; the build emits one for the embedded front
// end, tests build their own.
struct AssetTable {
    std::span<const AssetEntry> slots;      // one per key, placed by the hash
    std::span<const std::uint32_t> seeds;   // one per bucket
    std::span<const std::string_view> streams;

    // The slot holding exactly this key, or null.
    const AssetEntry* find(std::string_view key) const noexcept;
    // The unpacked bytes of the file at this path (turned into its asset key
    // first), or none when it is missing or its stream does not unpack.
    std::optional<std::string> get(std::string_view path) const;
};

// The hash that places keys; the generator and the lookup share it.
std::uint64_t asset_hash(std::string_view key, std::uint64_t seed) noexcept;

// The key of a path: a leading "/", parts joined by "/" (backslashes count
// as separators, empty parts dropped), no trailing "/" unless the key is "/".
std::string asset_key(std::string_view path);

// %XX sequences decoded; malformed ones stay as they are; invalid UTF-8 in
// the result is replaced.
std::string percent_decode(std::string_view s);

// Unpacks one brotli stream with 4,096-byte input and output buffers; none
// when the stream is corrupt, truncated or followed by extra bytes.
std::optional<std::string> brotli_decompress(std::string_view stream);

// The content type named by the key's extension.
std::string_view content_type_for(std::string_view key);

// The path part of an address: "scheme://host/a%20b?q#f" gives "/a%20b".
std::string path_of_uri(std::string_view uri);

struct ServedAsset {
    std::string key;   // the key that answered
    std::string body;
    std::string_view content_type;
};

// Answers a request path: the path itself, then with ".html", then with
// "/index.html", then "index.html". None when even the page is missing.
std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path);

// The front end embedded into the launcher (generated at build time; linked
// only into the executable).
const AssetTable& embedded_assets();

}  // namespace orvane::app
