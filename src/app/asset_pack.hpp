#pragma once
// Builds an asset table from files: one brotli stream per distinct content,
// a perfect hash over the keys, and the C++ source that embeds the result.
// Used by the build's asset generator and by tests that need a table.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/assets.hpp"
#include "common/result.hpp"

namespace orvane::app {

struct AssetFile {
    std::string key;    // an asset key, as asset_key() makes it
    std::string bytes;  // the file's exact content
};

struct PackedAssets {
    std::vector<std::string> streams;                      // brotli streams
    std::vector<std::pair<std::string, std::uint32_t>> slots;  // key, stream
    std::vector<std::uint32_t> seeds;                      // one per bucket

    // A view for lookups; valid while this object lives and is unchanged.
    AssetTable table() const;

private:
    mutable std::vector<AssetEntry> entries_;
    mutable std::vector<std::string_view> views_;
};

// Brotli-compresses one buffer (quality 0..11).
Result<std::string> brotli_compress(const std::string& bytes, int quality);

// Packs the files; files with identical bytes share one stream. Fails on a
// repeated key or when compression fails.
Result<PackedAssets> pack_assets(std::vector<AssetFile> files);

// C++ source defining orvane::app::embedded_assets() over the packed table.
std::string emit_asset_source(const PackedAssets& packed);

}  // namespace orvane::app
