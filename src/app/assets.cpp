/*
 * Answers a request path from a table of compressed files and holds the string helpers that this
 * needs. serve_asset decodes the path and tries candidate names through AssetTable::get, which
 * normalizes the name with asset_key, locates its slot with find and unpacks the stream. Lookups
 * read the table without changing it, and a table works only if its keys were placed with the same
 * asset_hash that find uses.
 */
#include "app/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

#include "common/text.hpp"

namespace orvane::app {

std::uint64_t asset_hash(std::string_view key, std::uint64_t seed) noexcept {
    // Seed 0 leaves the starting constant unchanged. Changing any constant or step here moves keys
    // to other slots, so tables already built stop matching.
    std::uint64_t h = 0xcbf29ce484222325ULL ^ (seed * 0x9e3779b97f4a7c15ULL);
    // Reading bytes as unsigned keeps non-ASCII keys hashing alike whether plain char is signed or
    // not.
    for (unsigned char c : key) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    // Final mix so that nearby seeds give unrelated slots.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

const AssetEntry* AssetTable::find(std::string_view key) const noexcept {
    // Either size being zero would make the modulo below divide by zero.
    if (slots.empty() || seeds.empty()) return nullptr;
    // The hash with seed 0 picks a bucket, and that bucket's seed then picks the slot, so a lookup
    // costs two hashes and one comparison.
    const std::uint32_t seed = seeds[asset_hash(key, 0) % seeds.size()];
    const AssetEntry& slot = slots[asset_hash(key, seed) % slots.size()];
    // A key that is not in the table still lands on some slot, so only the comparison tells a hit
    // from a miss.
    return slot.key == key ? &slot : nullptr;
}

std::optional<std::string> AssetTable::get(std::string_view path) const {
    // The temporary key dies after this statement; the entry stays usable because it points into
    // slots.
    const AssetEntry* entry = find(asset_key(path));
    if (entry == nullptr || entry->stream >= streams.size()) return std::nullopt;
    return brotli_decompress(streams[entry->stream]);
}

std::string asset_key(std::string_view path) {
    std::string key;
    std::size_t i = 0;
    // Splits on either separator, so "a//b\c/" becomes "/a/b/c". Parts such as ".." are kept as
    // ordinary text.
    while (i <= path.size()) {
        std::size_t end = path.find_first_of("/\\", i);
        if (end == std::string_view::npos) end = path.size();
        if (end > i) {
            key += '/';
            key.append(path.substr(i, end - i));
        }
        i = end + 1;
    }
    if (key.empty()) key = "/";
    return key;
}

namespace {

int hex_value(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Needs two characters after the percent sign, so a trailing "%4" is copied as it is.
        // Decoded output is not scanned again: "%2541" gives "%41".
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = hex_value(s[i + 1]);
            const int lo = hex_value(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    // Runs after all the decoding because one character may span several escapes, as in "%C3%A9".
    return text::to_valid_utf8(out);
}

std::optional<std::string> brotli_decompress(std::string_view stream) {
    constexpr std::size_t buffer_size = 4096;
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder) return std::nullopt;

    std::string out;
    out.reserve(stream.size());
    std::array<std::uint8_t, buffer_size> input{};
    std::array<std::uint8_t, buffer_size> output{};
    std::size_t offset = 0;
    std::size_t available_in = 0;
    const std::uint8_t* next_in = input.data();
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
    for (;;) {
        // Refills only when the decoder asks for input; when it merely needs output room, the loop
        // calls it again with an emptied buffer. A 5,000-byte stream is read as 4,096 and then 904
        // bytes.
        if (available_in == 0 && result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) {
            if (offset >= stream.size()) return std::nullopt;  // truncated
            available_in = std::min(buffer_size, stream.size() - offset);
            std::copy_n(stream.data() + offset, available_in, input.data());
            offset += available_in;
            next_in = input.data();
        }
        std::size_t available_out = output.size();
        std::uint8_t* next_out = output.data();
        result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                               &available_out, &next_out, nullptr);
        // Appended before the result is checked, since the call that reports success may also have
        // produced the last bytes.
        out.append(reinterpret_cast<const char*>(output.data()), output.size() - available_out);
        if (result == BROTLI_DECODER_RESULT_SUCCESS) break;
        if (result == BROTLI_DECODER_RESULT_ERROR) return std::nullopt;
    }
    // A stream followed by more bytes is not one of ours.
    if (available_in != 0 || offset != stream.size()) return std::nullopt;
    return out;
}

std::string_view content_type_for(std::string_view key) {
    struct Type {
        std::string_view extension;
        std::string_view content_type;
    };
    static constexpr Type types[] = {
        {".html", "text/html"},        {".htm", "text/html"},
        {".js", "text/javascript"},    {".mjs", "text/javascript"},
        {".css", "text/css"},          {".json", "application/json"},
        {".map", "application/json"},  {".txt", "text/plain"},
        {".svg", "image/svg+xml"},     {".png", "image/png"},
        {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},         {".webp", "image/webp"},
        {".avif", "image/avif"},       {".ico", "image/vnd.microsoft.icon"},
        {".otf", "font/otf"},          {".ttf", "font/ttf"},
        {".woff", "font/woff"},        {".woff2", "font/woff2"},
        {".mp4", "video/mp4"},         {".webm", "video/webm"},
        {".wasm", "application/wasm"}, {".xml", "application/xml"},
    };
    const std::size_t slash = key.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
    for (const Type& t : types) {
        // The length test leaves a file named just ".html" with the default type. Table order does
        // not matter, as no extension listed is a suffix of another.
        if (text::iends_with_ascii(name, t.extension) && name.size() > t.extension.size()) {
            return t.content_type;
        }
    }
    return "application/octet-stream";
}

std::string path_of_uri(std::string_view uri) {
    std::string_view rest = uri;
    const std::size_t scheme_end = rest.find("://");
    if (scheme_end != std::string_view::npos) {
        rest.remove_prefix(scheme_end + 3);
        const std::size_t path_start = rest.find_first_of("/?#");
        // An address with no path, query or fragment after its host ends up as "/".
        rest = path_start == std::string_view::npos ? std::string_view{} : rest.substr(path_start);
    }
    const std::size_t end = rest.find_first_of("?#");
    if (end != std::string_view::npos) rest = rest.substr(0, end);
    if (rest.empty() || rest.front() != '/') return "/" + std::string(rest);
    return std::string(rest);
}

std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path) {
    std::string_view raw = request_path;
    // Drops one trailing slash so that "/docs/" can also match "docs.html"; "/" becomes empty and
    // selects the index page.
    if (!raw.empty() && raw.back() == '/') raw.remove_suffix(1);
    std::string path = percent_decode(raw);
    if (path.empty()) {
        path = "index.html";
    } else if (path.front() == '/') {
        path.erase(0, 1);
    }

    const std::string candidates[] = {path, path + ".html", path + "/index.html", "index.html"};
    for (const std::string& candidate : candidates) {
        // A stream that fails to unpack counts as a miss, so the next candidate is tried.
        if (auto body = table.get(candidate)) {
            std::string key = asset_key(candidate);
            // Refers to static text, not to key, so it stays valid after key is moved.
            const std::string_view type = content_type_for(key);
            return ServedAsset{std::move(key), std::move(*body), type};
        }
    }
    return std::nullopt;
}

}  // namespace orvane::app
