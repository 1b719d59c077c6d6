/*
 * Checks that uuid_v4_text sets the version and variant bits over whatever bytes it gets, then
 * that random_uuid_v4 gives text of that same form without a repeat in 64 draws.
 */
#include "platform/random.hpp"

#include <regex>
#include <set>

#include <gtest/gtest.h>

namespace orvane::platform {
namespace {

TEST(Uuid, VersionAndVariantBitsAreSet) {
    std::array<std::uint8_t, 16> zeros{}, ones{};
    ones.fill(0xFF);
    EXPECT_EQ(uuid_v4_text(zeros), "00000000-0000-4000-8000-000000000000");
    EXPECT_EQ(uuid_v4_text(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
    // Byte 6 turns from 0x66 into 0x46, while byte 8 stays 0x88 since its top two bits are already
    // 10.
    const std::array<std::uint8_t, 16> counting{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                                0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    EXPECT_EQ(uuid_v4_text(counting), "00112233-4455-4677-8899-aabbccddeeff");
}

TEST(Uuid, RandomOnesHaveTheFormAndDiffer) {
    static const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        auto id = random_uuid_v4();
        ASSERT_TRUE(id) << id.error();
        EXPECT_TRUE(std::regex_match(*id, form)) << *id;
        seen.insert(*id);
    }
    EXPECT_EQ(seen.size(), 64u);
}

}  // namespace
}  // namespace orvane::platform
