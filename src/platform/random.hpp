#pragma once
// Random values from the operating system's cryptographic random source.
// The source is read in random_posix.cpp on POSIX systems; the UUID text is
// made the same way everywhere (random.cpp).

#include <array>
#include <cstdint>
#include <string>

#include "common/result.hpp"

namespace orvane::platform {

// 16 bytes from the system's cryptographic generator. Fails with the
// system's reason when the generator cannot be read.
Result<std::array<std::uint8_t, 16>> random_bytes_16();

// A random version-4 UUID in lower-case hyphenated form (36 characters):
// 16 random bytes with the version nibble set to 4 and the top bits of the
// variant byte set to 1 and 0.
Result<std::string> random_uuid_v4();

// The UUID text of 16 given bytes, with version and variant bits applied.
std::string uuid_v4_text(std::array<std::uint8_t, 16> bytes);

}  // namespace orvane::platform
