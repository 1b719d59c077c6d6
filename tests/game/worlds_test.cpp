/*
 * Checks the steps of a world backup on real folders: finding the worlds folder below a root,
 * copying a tree, and choosing an unused name for the copy. The lookup ignores letter case and is
 * bounded by a depth limit. Both walks follow folder links but must notice when a link leads back
 * into what they are already walking.
 */
#include "game/worlds.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <map>

#include "platform/os_error.hpp"
#include "support/temp_tree.hpp"

namespace orvane::game {
namespace {

namespace fs = std::filesystem;
using orvane::test::snapshot;
using orvane::test::TempTree;

TEST(FindGameHddDir, DepthLimitAndCase) {
    TempTree t;
    t.dir("five/a/b/c/d/gamehdd/world");
    // The match itself counts as a level: a, b, c, d are 1 to 4 and gamehdd is 5, so a limit of 4
    // just misses it.
    EXPECT_EQ(find_gamehdd_dir(t / "five", 5), t / "five/a/b/c/d/gamehdd");
    EXPECT_EQ(find_gamehdd_dir(t / "five", 4), std::nullopt);

    t.dir("six/a/b/c/d/e/GameHDD");
    EXPECT_EQ(find_gamehdd_dir(t / "six", 5), std::nullopt);
    EXPECT_EQ(find_gamehdd_dir(t / "six", 6), t / "six/a/b/c/d/e/GameHDD");

    t.dir("one/GAMEHDD");
    EXPECT_EQ(find_gamehdd_dir(t / "one", 1), t / "one/GAMEHDD");
    // A limit of 0 does not even look at the root's direct children.
    EXPECT_EQ(find_gamehdd_dir(t / "one", 0), std::nullopt);
    EXPECT_EQ(find_gamehdd_dir(t / "missing", 5), std::nullopt);

    // A file of that name is no worlds folder; a folder link is.
    t.file("file/GameHDD", "x");
    EXPECT_EQ(find_gamehdd_dir(t / "file", 5), std::nullopt);
    t.link("linked/GameHDD", t / "one/GAMEHDD");
    EXPECT_EQ(find_gamehdd_dir(t / "linked", 5), t / "linked/GameHDD");
}

TEST(FindGameHddDir, LinkBackToAnAncestorIsNotFollowed) {
    TempTree t;
    t.dir("g/a/b");
    t.link("g/a/b/up", t / "g");
    t.link("g/a/loop", t / "g/a");
    // So large a limit would not stop the walk in practical time, as two links branch it again on
    // every round; the loop check has to.
    EXPECT_EQ(find_gamehdd_dir(t / "g", 255), std::nullopt);
    t.dir("g/z/Windows64/GameHDD");
    EXPECT_EQ(find_gamehdd_dir(t / "g", 255), t / "g/z/Windows64/GameHDD");
}

TEST(CopyDirRecursive, CopiesEveryFolderAndFile) {
    TempTree t;
    // The length is given because the text starts with a zero byte: three control bytes plus six
    // letters make 9.
    t.file("src/level.dat", std::string("\0\1\2binary", 9));
    t.file("src/World One/region/r.0.0.mca", "region data");
    t.dir("src/empty");
    t.file("src/caf\xc3\xa9.txt", "name in UTF-8");
    t.file("outside/shared.txt", "reached through a link");
    t.link("src/shared", t / "outside");
    t.link("src/dangling", t / "nowhere");
    t.link("src/World One/back", t / "src");  // a loop

    // None of the destination's folders exist yet, so the parents are made as well.
    ASSERT_TRUE(copy_dir_recursive(t / "src", t / "backup/deep/copy"));
    const auto copy = snapshot(t / "backup/deep/copy");
    // Folders map to "/" and files to their bytes. As the whole map is compared, the dangling link
    // and the loop link are shown to leave no entry.
    const std::map<std::string, std::string> expected{
        {"level.dat", std::string("\0\1\2binary", 9)},
        {"World One", "/"},
        {"World One/region", "/"},
        {"World One/region/r.0.0.mca", "region data"},
        {"empty", "/"},
        {"caf\xc3\xa9.txt", "name in UTF-8"},
        {"shared", "/"},
        {"shared/shared.txt", "reached through a link"},
    };
    EXPECT_EQ(copy, expected);
}

TEST(CopyDirRecursive, ALinkIntoTheCopyBeingMadeEnds) {
    TempTree t;
    t.file("src/w.dat", "w");
    t.link("src/to-dest", t / "dest");
    t.dir("dest");
    // The destination lies inside the folder that to-dest points at, so following the link
    // unchecked would copy backup into itself again and again.
    ASSERT_TRUE(copy_dir_recursive(t / "src", t / "dest/backup"));
    const auto copy = snapshot(t / "dest/backup");
    // The destination is copied as it was, without the backup inside it.
    EXPECT_EQ(copy.at("w.dat"), "w");
    EXPECT_EQ(copy.at("to-dest"), "/");
    EXPECT_EQ(copy.count("to-dest/backup"), 0u);
}

TEST(CopyDirRecursive, ReplacesExistingFilesAndSkipsSockets) {
    TempTree t;
    t.file("src/a.txt", "new");
    // Longer than the new text, so a copy that did not cut the old file would leave a visible
    // tail.
    t.file("dst/a.txt", "old and longer");
    const auto sock_path = t / "src/sock";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path is a small fixed array; the strict comparison keeps the copy below within it and
    // leaves a zero byte at the end.
    ASSERT_LT(sock_path.native().size(), sizeof addr.sun_path);
    std::copy(sock_path.native().begin(), sock_path.native().end(), addr.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_TRUE(copy_dir_recursive(t / "src", t / "dst"));
    ::close(fd);
    EXPECT_EQ(test::read_file(t / "dst/a.txt"), "new");
    EXPECT_FALSE(fs::exists(fs::symlink_status(t / "dst/sock")));
}

TEST(CopyDirRecursive, ErrorTexts) {
    TempTree t;
    t.file("src/a.txt", "a");
    const auto blocker = t.file("blocker", "a file where a folder should go");
    auto created = copy_dir_recursive(t / "src", blocker / "copy");
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error(), "failed to create export dir '" + (blocker / "copy").native() +
                                   "': " + platform::os_error_text(ENOTDIR));

    auto listed = copy_dir_recursive(t / "missing", t / "out");
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error(), "failed to read source worlds dir '" + (t / "missing").native() + "': " +
                                  platform::os_error_text(ENOENT));

    // A folder in the copy where the source has a file.
    t.dir("out2/a.txt");
    auto copied = copy_dir_recursive(t / "src", t / "out2");
    ASSERT_FALSE(copied);
    // rfind from position 0 tests for a prefix; the system's reason after it is left open.
    EXPECT_EQ(copied.error().rfind("failed to copy world file '" + (t / "src/a.txt").native() + "' to '" +
                                       (t / "out2/a.txt").native() + "': ",
                                   0),
              0u)
        << copied.error();
}

TEST(BackupNames, TimestampNameAndCounter) {
    // 2026-03-09 07:05:04 UTC
    const auto when = std::chrono::system_clock::time_point(std::chrono::seconds(1773039904));
    EXPECT_EQ(backup_timestamp(when), "20260309-070504");
    // Counter 0 means no suffix.
    EXPECT_EQ(backup_folder_name("20260309-070504", 0), "WorldsBackup-20260309-070504");
    EXPECT_EQ(backup_folder_name("20260309-070504", 12), "WorldsBackup-20260309-070504-12");

    TempTree t;
    const auto d = t.dir("dest");
    // The call only picks a name and creates nothing, so the test itself must take each name to
    // move the counter on.
    EXPECT_EQ(choose_backup_folder(d, "S"), d / "WorldsBackup-S");
    t.dir("dest/WorldsBackup-S");
    EXPECT_EQ(choose_backup_folder(d, "S"), d / "WorldsBackup-S-1");
    t.file("dest/WorldsBackup-S-1", "a file takes the name too");
    EXPECT_EQ(choose_backup_folder(d, "S"), d / "WorldsBackup-S-2");
}

}  // namespace
}  // namespace orvane::game
