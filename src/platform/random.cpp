/*
 * Builds the text of a version-4 UUID from 16 bytes, either given by the caller or drawn from the
 * system's random source.
 */
#include "platform/random.hpp"

#include <cstddef>

namespace orvane::platform {

std::string uuid_v4_text(std::array<std::uint8_t, 16> bytes) {
    // The low four bits survive: 0xFF becomes 0x4F here and 0xBF in byte 8.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(kHex[bytes[i] >> 4]);
        out.push_back(kHex[bytes[i] & 0x0F]);
    }
    return out;
}

Result<std::string> random_uuid_v4() {
    auto bytes = random_bytes_16();
    if (!bytes) return std::move(bytes).take_error();
    return uuid_v4_text(*bytes);
}

}  // namespace orvane::platform
