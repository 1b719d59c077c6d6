// Semantic version reading and precedence.
#include "update/version.hpp"

#include <gtest/gtest.h>

namespace orvane::update {
namespace {

// Checks how version texts are parsed, ordered and refused. The ordering tests go through this
// helper, which parses both texts and compares the results; a text that does not parse is recorded
// as a failure under its own name.
std::strong_ordering order(std::string_view a, std::string_view b) {
    auto va = parse_version(a);
    auto vb = parse_version(b);
    EXPECT_TRUE(va.ok()) << a;
    EXPECT_TRUE(vb.ok()) << b;
    return compare(*va, *vb);
}

TEST(Version, ReadsEveryPart) {
    // Only the first hyphen opens the pre-release, so "x-y" stays one identifier. The pre-release
    // is split at its dots, while the build text is kept whole.
    auto v = parse_version("12.0.345-rc.1.x-y+build.7");
    ASSERT_TRUE(v.ok()) << v.error();
    EXPECT_EQ(v->major, 12u);
    EXPECT_EQ(v->minor, 0u);
    EXPECT_EQ(v->patch, 345u);
    EXPECT_EQ(v->pre_release, (std::vector<std::string>{"rc", "1", "x-y"}));
    EXPECT_EQ(v->build, "build.7");
}

TEST(Version, PrecedenceInAscendingOrder) {
    // Each entry is lower than the next.
    const char* ascending[] = {"0.9.99",          "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta",
                               "1.0.0-beta",      "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",
                               "1.0.0",           "1.0.2",        "1.0.3",         "1.0.4-beta",
                               "1.0.4",           "1.0.10",       "1.1.0",         "2.0.0",
                               "10.0.0",          "18446744073709551615.0.0"};
    // Neighbours are compared in both directions. Numeric parts count as numbers, so beta.2 is
    // below beta.11 and 1.0.4 below 1.0.10, where a text comparison would say the opposite.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        EXPECT_EQ(order(ascending[i], ascending[i + 1]), std::strong_ordering::less)
            << ascending[i] << " < " << ascending[i + 1];
        EXPECT_EQ(order(ascending[i + 1], ascending[i]), std::strong_ordering::greater);
    }
}

TEST(Version, BuildMetadataDoesNotCount) {
    EXPECT_EQ(order("1.0.3+win64", "1.0.3"), std::strong_ordering::equal);
    EXPECT_EQ(order("1.0.3-rc.1+a", "1.0.3-rc.1+b"), std::strong_ordering::equal);
}

TEST(Version, RefusesMalformedTexts) {
    // The last entry is one above the largest unsigned 64-bit number, which the ascending list
    // accepts, so overflow must be refused and not wrap to 0.
    const char* bad[] = {"",        "1",          "1.0",     "1.0.3.4",  "v1.0.3",    "01.0.3",
                         "1.0.03",  "1.0.3-",     "1.0.3-01", "1.0.3-a..b", "1.0.3+",   "1.0.3 ",
                         "1.-1.0",  "1.0.x",      "1.0.3-é", "18446744073709551616.0.0"};
    for (const char* text : bad) {
        auto v = parse_version(text);
        ASSERT_FALSE(v.ok()) << "'" << text << "' accepted";
        EXPECT_TRUE(v.error().starts_with("invalid version '" + std::string(text) + "': ")) << v.error();
    }
}

}  // namespace
}  // namespace orvane::update
