/*
 * Runs a halving function down both paths to show that a Result yields either a value or an error
 * text.
 */
#include "common/result.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

Result<int> half(int n) {
    if (n % 2 != 0) return fail("odd number: " + std::to_string(n));
    return n / 2;
}

TEST(Result, CarriesValueOrText) {
    auto good = half(8);
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(*good, 4);

    auto bad = half(3);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "odd number: 3");

    // Made without arguments, a Status already counts as success.
    Status done;
    EXPECT_TRUE(done.ok());
    Status refused = fail("no");
    EXPECT_EQ(refused.error(), "no");
}

}  // namespace
}  // namespace orvane
