/*
 * Compares crc32_update with a known check value and with crc_of, over sizes around 16, 64 and 256
 * bytes, in one call and in two, where the first result is the second call's start value.
 */
#include "archive/crc32.hpp"

#include <gtest/gtest.h>

#include "support.hpp"

namespace orvane::archive {
namespace {

using namespace orvane::test;

TEST(Crc32, MatchesZlibInAnyPieces) {
    const auto* check = reinterpret_cast<const std::uint8_t*>("123456789");
    EXPECT_EQ(crc32_update(0, check, 9), 0xCBF43926u);
    EXPECT_EQ(crc32_update(0, nullptr, 0), 0u);
    const std::string data = noise_block(1 << 20);
    const auto* p = reinterpret_cast<const std::uint8_t*>(data.data());
    for (std::size_t size : {1, 3, 15, 16, 17, 63, 64, 65, 255, 256, 1000, 4103, 1 << 20}) {
        const std::uint32_t expected = crc_of(data.substr(0, size));
        EXPECT_EQ(crc32_update(0, p, size), expected) << size;
        for (std::size_t cut : {std::size_t{1}, size / 3, size - 1}) {
            // Size 1 gives no cut with two nonempty pieces, so it is skipped.
            if (cut == 0 || cut >= size) continue;
            EXPECT_EQ(crc32_update(crc32_update(0, p, cut), p + cut, size - cut), expected) << size << " cut " << cut;
        }
    }
}

}  // namespace
}  // namespace orvane::archive
