/*
 * Exercises reading, writing and replacing files on real files in a temporary folder that each
 * test makes for itself. Writing goes through a part file: it is created empty, filled, and then
 * committed over its target in one call, after which the part file is gone. Failures are compared
 * with the exact system text and number, so these expectations are tied to Linux.
 */
#include "platform/file.hpp"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "platform/whole_file.hpp"
#include "support/temp_dir.hpp"

namespace orvane::platform {
namespace {

namespace fs = std::filesystem;

// What the file holds now (read_whole_file has tests of its own).
std::string content(const fs::path& p) {
    // A failed read becomes part of the text, so a comparison shows the reason instead of stopping
    // at an empty result.
    auto bytes = read_whole_file(p);
    return bytes ? *bytes : "<unreadable: " + bytes.error() + ">";
}

unsigned mode_of(const fs::path& p) {
    // The mask drops the file type and keeps the permission bits. A path that cannot be examined
    // gives 0, which none of the expected modes equals.
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(InputFile, ReadsInOrderAndAtOffsets) {
    test::TempDir temp;
    const fs::path file = temp.path() / "f.bin";
    std::ofstream(file, std::ios::binary) << "0123456789";
    auto in = InputFile::open(file);
    ASSERT_TRUE(in) << in.error();
    EXPECT_EQ(in->length(), std::optional<std::uint64_t>(10));
    char buf[8] = {};
    // Eight bytes are asked for and four are left after offset 6: a short read is a success that
    // tells its count.
    auto at = in->read_at(6, buf, sizeof buf);
    ASSERT_TRUE(at);
    EXPECT_EQ(std::string(buf, *at), "6789");
    // Reads at offsets leave the position of reads in order alone.
    auto first = in->read(buf, 3);
    ASSERT_TRUE(first);
    EXPECT_EQ(std::string(buf, *first), "012");
    // Reading at the very end is no error either; it gives zero bytes.
    auto past = in->read_at(10, buf, sizeof buf);
    ASSERT_TRUE(past);
    EXPECT_EQ(*past, 0u);

    auto missing = InputFile::open(temp.path() / "none");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
    // Linux lets a folder be opened for reading, so the refusal at this point is a rule of
    // InputFile::open.
    auto folder = InputFile::open(temp.path());
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), "Is a directory (os error 21)");
}

TEST(OutputFile, CreateEmptiesAndCommitReplacesTheTarget) {
    test::TempDir temp;
    const fs::path part = temp.path() / "game.zip.part";
    const fs::path target = temp.path() / "game.zip";
    // Longer than the new content on purpose: if create did not empty the file, the tail of these
    // 19 bytes would follow the 9 new ones.
    std::ofstream(part, std::ios::binary) << "old, longer content";
    std::ofstream(target, std::ios::binary) << "previous download";
    auto out = OutputFile::create(part);
    ASSERT_TRUE(out) << out.error();
    ASSERT_TRUE(out->write("new "));
    ASSERT_TRUE(out->write("bytes"));
    auto committed = out->commit(target);
    ASSERT_TRUE(committed) << committed.error();
    EXPECT_FALSE(out->is_open());
    EXPECT_FALSE(fs::exists(part));
    EXPECT_EQ(content(target), "new bytes");
}

TEST(OutputFile, AFailedCommitLeavesTheTargetAndTheFile) {
    test::TempDir temp;
    const fs::path part = temp.path() / "a.part";
    auto out = OutputFile::create(part);
    ASSERT_TRUE(out);
    ASSERT_TRUE(out->write("bytes"));
    auto committed = out->commit(temp.path() / "no-folder" / "a");
    ASSERT_FALSE(committed);
    EXPECT_EQ(committed.error(), "No such file or directory (os error 2)");
    // The file stays open after the failure, so the caller still decides what becomes of the
    // written bytes.
    EXPECT_TRUE(out->is_open());
    EXPECT_TRUE(out->close());
    EXPECT_EQ(content(part), "bytes");
}

TEST(OutputFile, APrivateFileIsNewAndTheUsersAlone) {
    test::TempDir temp;
    const fs::path file = temp.path() / "download";
    auto out = OutputFile::create_private(file);
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(mode_of(file), 0600u);
    ASSERT_TRUE(out->close());
    // The name is taken now, and a private file does not reuse an existing one, even its own
    // closed one.
    auto again = OutputFile::create_private(file);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "File exists (os error 17)");
}

TEST(CreatePrivateFolder, MakesANewFolderOnlyTheUserEnters) {
    test::TempDir temp;
    auto a = create_private_folder(temp.path(), "orvane-update-");
    auto b = create_private_folder(temp.path(), "orvane-update-");
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    for (const fs::path& folder : {*a, *b}) {
        EXPECT_EQ(folder.parent_path(), temp.path());
        EXPECT_TRUE(folder.filename().string().starts_with("orvane-update-"));
        // Six characters follow the prefix; they are what tells apart two folders made with the
        // same prefix.
        EXPECT_EQ(folder.filename().string().size(), std::string("orvane-update-").size() + 6);
        EXPECT_EQ(mode_of(folder), 0700u);
    }
    auto none = create_private_folder(temp.path() / "missing", "x-");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace orvane::platform
