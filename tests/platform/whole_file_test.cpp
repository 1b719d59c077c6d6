/*
 * Writes files of known content and expects read_whole_file to return the same bytes, then expects
 * the system's own error text for paths it cannot read.
 */
#include "platform/whole_file.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace orvane::platform {
namespace {

namespace fs = std::filesystem;

TEST(ReadWholeFile, ReadsEveryByteWhateverTheLengthTells) {
    test::TempDir temp;
    // Empty, one byte, 64 KiB, and 7 bytes past 3 MiB so that the last piece is no round block.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65536}, std::size_t{3 * 1024 * 1024 + 7}}) {
        std::string bytes;
        // The pattern repeats every 251 bytes, a prime, so a dropped or doubled power-of-two block
        // would shift it and show.
        for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>(i * 7 % 251);
        const fs::path file = temp.path() / ("f" + std::to_string(size));
        std::ofstream(file, std::ios::binary) << bytes;
        auto read = read_whole_file(file);
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(*read, bytes) << size;
    }
    // A file whose length says nothing (the system's own files) is read to its end.
    auto status = read_whole_file("/proc/self/status");
    ASSERT_TRUE(status) << status.error();
    EXPECT_NE(status->find("Pid:"), std::string::npos);
}

TEST(ReadWholeFile, FailuresCarryTheSystemText) {
    test::TempDir temp;
    auto missing = read_whole_file(temp.path() / "none");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
    auto folder = read_whole_file(temp.path());
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), "Is a directory (os error 21)");
}

}  // namespace
}  // namespace orvane::platform
