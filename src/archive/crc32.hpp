#pragma once
// The CRC-32 of ZIP entries (reflected, polynomial 0xEDB88320, as zlib's
// crc32): ISA-L's carry-less multiply version where the build has ISA-L,
// zlib's otherwise.

#include <cstddef>
#include <cstdint>

namespace orvane::archive {

// The CRC of the bytes seen so far (`crc`, 0 to start) extended by `size` more.
std::uint32_t crc32_update(std::uint32_t crc, const std::uint8_t* data, std::size_t size);

}  // namespace orvane::archive
