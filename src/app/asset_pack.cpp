#include "app/asset_pack.hpp"

#include <brotli/encode.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <set>

namespace orvane::app {

AssetTable PackedAssets::table() const {
    entries_.clear();
    for (const auto& [key, stream] : slots) entries_.push_back(AssetEntry{key, stream});
    views_.assign(streams.begin(), streams.end());
    return AssetTable{entries_, seeds, views_};
}

Result<std::string> brotli_compress(const std::string& bytes, int quality) {
    std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
    std::size_t size = out.size();
    if (out.empty() ||
        !BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                               reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                               reinterpret_cast<std::uint8_t*>(out.data()))) {
        return fail("brotli compression failed");
    }
    out.resize(size);
    return out;
}

namespace {

// Large files (pictures, mostly compressed already) get a quicker setting so
// that the build stays fast; text gets the best.
int quality_for(std::size_t size) { return size > (1u << 20) ? 5 : BROTLI_MAX_QUALITY; }

// Buckets by the seed-0 hash, biggest first; each bucket gets the first seed
// that puts all its keys into free slots.
Result<std::vector<std::uint32_t>> place(const std::vector<std::string>& keys,
                                         std::vector<std::size_t>& slot_of_key) {
    const std::size_t n = keys.size();
    std::vector<std::uint32_t> seeds(n == 0 ? 0 : n, 0);
    slot_of_key.assign(n, 0);
    if (n == 0) return seeds;
    std::vector<std::vector<std::size_t>> buckets(n);
    for (std::size_t i = 0; i < n; ++i) buckets[asset_hash(keys[i], 0) % n].push_back(i);
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return buckets[a].size() > buckets[b].size();
    });
    std::vector<bool> used(n, false);
    for (std::size_t b : order) {
        if (buckets[b].empty()) continue;
        bool placed = false;
        for (std::uint32_t seed = 1; seed < 10'000'000 && !placed; ++seed) {
            std::vector<std::size_t> slots;
            for (std::size_t k : buckets[b]) {
                const std::size_t s = asset_hash(keys[k], seed) % n;
                if (used[s] || std::find(slots.begin(), slots.end(), s) != slots.end()) break;
                slots.push_back(s);
            }
            if (slots.size() != buckets[b].size()) continue;
            for (std::size_t j = 0; j < slots.size(); ++j) {
                used[slots[j]] = true;
                slot_of_key[buckets[b][j]] = slots[j];
            }
            seeds[b] = seed;
            placed = true;
        }
        if (!placed) return fail("no perfect hash found for the asset keys");
    }
    return seeds;
}

}  // namespace

Result<PackedAssets> pack_assets(std::vector<AssetFile> files) {
    std::sort(files.begin(), files.end(),
              [](const AssetFile& a, const AssetFile& b) { return a.key < b.key; });
    PackedAssets packed;
    std::vector<std::string> keys;
    std::vector<std::uint32_t> stream_of_key;
    std::map<std::string, std::uint32_t> stream_of_content;
    for (AssetFile& file : files) {
        if (!keys.empty() && keys.back() == file.key) return fail("repeated asset key " + file.key);
        auto found = stream_of_content.find(file.bytes);
        if (found == stream_of_content.end()) {
            auto stream = brotli_compress(file.bytes, quality_for(file.bytes.size()));
            if (!stream) return std::move(stream).take_error();
            const auto index = static_cast<std::uint32_t>(packed.streams.size());
            packed.streams.push_back(std::move(*stream));
            found = stream_of_content.emplace(std::move(file.bytes), index).first;
        }
        keys.push_back(file.key);
        stream_of_key.push_back(found->second);
    }
    std::vector<std::size_t> slot_of_key;
    auto seeds = place(keys, slot_of_key);
    if (!seeds) return std::move(seeds).take_error();
    packed.seeds = std::move(*seeds);
    packed.slots.resize(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        packed.slots[slot_of_key[i]] = {keys[i], stream_of_key[i]};
    }
    return packed;
}

namespace {

// Bytes as the body of a C++ string literal: printable ASCII as it is,
// everything else as three-digit octal escapes (which never run into a
// following digit).
void append_literal(std::string& out, std::string_view bytes) {
    constexpr std::size_t per_line = 96;
    for (std::size_t start = 0; start < bytes.size(); start += per_line) {
        out += "    \"";
        for (unsigned char c : bytes.substr(start, per_line)) {
            if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
                out.push_back(static_cast<char>(c));
            } else {
                const char octal[] = {'\\', static_cast<char>('0' + (c >> 6)),
                                      static_cast<char>('0' + ((c >> 3) & 7)),
                                      static_cast<char>('0' + (c & 7)), '\0'};
                out += octal;
            }
        }
        out += "\"\n";
    }
    if (bytes.empty()) out += "    \"\"\n";
}

}  // namespace

std::string emit_asset_source(const PackedAssets& packed) {
    std::string out;
    out += "// Generated by the asset packer from the front end's build. Do not edit.\n";
    out += "#include \"app/assets.hpp\"\n\n#include <cstdint>\n\nnamespace orvane::app {\nnamespace {\n\n";
    for (std::size_t i = 0; i < packed.streams.size(); ++i) {
        out += "const char stream_" + std::to_string(i) + "[] =\n";
        append_literal(out, packed.streams[i]);
        out += "    ;\n\n";
    }
    out += "constexpr std::string_view streams[] = {\n";
    for (std::size_t i = 0; i < packed.streams.size(); ++i) {
        out += "    {stream_" + std::to_string(i) + ", " + std::to_string(packed.streams[i].size()) + "},\n";
    }
    if (packed.streams.empty()) out += "    {},\n";
    out += "};\n\nconstexpr AssetEntry slots[] = {\n";
    for (const auto& [key, stream] : packed.slots) {
        std::string literal;
        append_literal(literal, key);
        // Keys are short: keep each on one line.
        literal.erase(0, 4);
        literal.pop_back();
        out += "    {" + literal + ", " + std::to_string(stream) + "},\n";
    }
    if (packed.slots.empty()) out += "    {},\n";
    out += "};\n\nconstexpr std::uint32_t seeds[] = {";
    for (std::uint32_t seed : packed.seeds) out += std::to_string(seed) + ", ";
    if (packed.seeds.empty()) out += "0";
    out += "};\n\n}  // namespace\n\n";
    out += "const AssetTable& embedded_assets() {\n";
    out += "    static const AssetTable table{\n";
    out += "        std::span<const AssetEntry>(slots, " + std::to_string(packed.slots.size()) + "),\n";
    out += "        std::span<const std::uint32_t>(seeds, " + std::to_string(packed.seeds.size()) + "),\n";
    out += "        std::span<const std::string_view>(streams, " + std::to_string(packed.streams.size()) + ")};\n";
    out += "    return table;\n}\n\n}  // namespace orvane::app\n";
    return out;
}

}  // namespace orvane::app
