/*
 * Compares the SHA-256 digests of no input and of "abc", fed in three pieces with one empty, with
 * their known values.
 */
#include "net/sha256.hpp"

#include <gtest/gtest.h>

namespace orvane::net {
namespace {

TEST(Sha256, KnownDigestsInPieces) {
    Sha256 empty;
    EXPECT_EQ(empty.hex_digest(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    Sha256 abc;
    abc.update("a");
    abc.update("");
    abc.update("bc");
    EXPECT_EQ(abc.hex_digest(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace orvane::net
