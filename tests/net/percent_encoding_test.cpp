/*
 * Checks form encoding: spaces become +, reserved and non-ASCII bytes become upper-case %XX, and *
 * - . _ stay as they are.
 */
#include "net/percent_encoding.hpp"

#include <gtest/gtest.h>

namespace orvane::net {
namespace {

TEST(Url, FormUrlencoded) {
    EXPECT_EQ(form_urlencode({{"state", "closed"}, {"per_page", "100"}}), "state=closed&per_page=100");
    EXPECT_EQ(form_urlencode({{"a b", "c&d=e"}, {"x", "*-._~!ü"}}), "a+b=c%26d%3De&x=*-._%7E%21%C3%BC");
    EXPECT_EQ(form_urlencode({}), "");
}

}  // namespace
}  // namespace orvane::net
