/*
 * Builds small folder trees on disk and checks how a path becomes a game executable or a game
 * folder. The search walks a folder in listing order and finishes each sub-folder before the next
 * entry, so tests that depend on order first hunt for a tree the file system lists the needed way.
 * Resolving gives the folder that holds the executable and falls back to an existing folder when
 * none turns up.
 */
#include "game/lookup.hpp"

#include <gtest/gtest.h>

#include "support/temp_tree.hpp"

namespace orvane::game {
namespace {

namespace fs = std::filesystem;
using orvane::test::TempTree;

// A folder whose listing gives the sub-folder `sub` (holding deep/inner.exe)
// before the file `top.exe`. Listing order is the file system's; names are
// tried until one pair comes out in that order.
fs::path folder_listed_before_exe(const TempTree& t) {
    // The sub-folder name changes with i, giving the file system a new name to place on each try.
    for (int i = 0; i < 200; ++i) {
        const auto d = t.dir("case" + std::to_string(i));
        t.file(d / "top.exe", "x");
        t.dir(d / ("sub" + std::to_string(i)) / "deep");
        t.file(d / ("sub" + std::to_string(i)) / "deep" / "inner.exe", "x");
        // A fresh iterator stands on the first listed entry, and d holds two, so it is not at the
        // end.
        if (fs::directory_iterator(d)->is_directory()) return d;
    }
    ADD_FAILURE() << "no listing put the folder first";
    return {};
}

TEST(ExeExtension, Table) {
    const struct {
        const char* name;
        bool exe;
    } cases[] = {
        {"game.exe", true},   {"GAME.EXE", true},  {"Game.ExE", true}, {"a.b.exe", true},
        {"..exe", true},      {".exe", false},     {"exe", false},     {"game.exe.bak", false},
        {"game.msi", false},  {"game.", false},    {"game.ex\xff", false},
        {"dir.exe/game", false},
    };
    // Only a last dot that is not the name's first character starts an extension: "..exe" passes,
    // ".exe" does not, and in "dir.exe/game" just the last part counts.
    for (const auto& c : cases) EXPECT_EQ(has_exe_extension(c.name), c.exe) << c.name;
}

TEST(FindGameExecutable, FilesAndMissingPaths) {
    TempTree t;
    const auto upper = t.file("dl/GAME.EXE", "x");
    const auto msi = t.file("dl/setup.msi", "x");
    const auto dotfile = t.file("dl/.exe", "x");

    EXPECT_EQ(find_game_executable(upper.native()), upper);
    EXPECT_EQ(find_game_executable(msi.native()), std::nullopt);
    EXPECT_EQ(find_game_executable(dotfile.native()), std::nullopt);
    EXPECT_EQ(find_game_executable((t / "gone").native()), std::nullopt);
    EXPECT_EQ(find_game_executable(""), std::nullopt);

    // A folder named like an executable is searched, not taken.
    const auto dir_exe = t.dir("odd/folder.exe");
    EXPECT_EQ(find_game_executable(dir_exe.native()), std::nullopt);
    // A file named ".exe" is no executable when searching either.
    t.file("onlydot/.exe", "x");
    EXPECT_EQ(find_game_executable((t / "onlydot").native()), std::nullopt);
}

TEST(FindGameExecutable, FollowsLinks) {
    TempTree t;
    const auto real = t.file("real/game.exe", "x");
    const auto link = t.link("linked.exe", real);
    // The answer keeps the link's own path rather than the target's.
    EXPECT_EQ(find_game_executable(link.native()), link);
    t.link("tree/build", t / "real");
    EXPECT_EQ(find_game_executable((t / "tree").native()), t / "tree/build/game.exe");
    t.link("broken/game.exe", t / "nowhere.exe");
    // The name fits, but no file stands behind the link.
    EXPECT_EQ(find_game_executable((t / "broken").native()), std::nullopt);
}

TEST(FindExeInDir, SubFolderListedFirstIsSearchedWholeFirst) {
    TempTree t;
    const auto d = folder_listed_before_exe(t);
    const auto sub = fs::directory_iterator(d)->path();
    // The search goes two levels down to inner.exe although top.exe lies directly in d.
    EXPECT_EQ(find_exe_in_dir(d), sub / "deep" / "inner.exe");
    EXPECT_EQ(resolve_game_dir(d.native()), sub / "deep");
}

TEST(FindExeInDir, AFileListedFirstWins) {
    TempTree t;
    for (int i = 0; i < 200; ++i) {
        const auto d = t.dir("case" + std::to_string(i));
        const std::string top = "top" + std::to_string(i) + ".exe";
        t.dir(d / "sub" / "x");
        t.file(d / "sub" / "x" / "inner.exe", "x");
        t.file(d / top, "x");
        if (!fs::directory_iterator(d)->is_directory()) {
            // Listing order decides, so the shallower file wins here because it comes first, not
            // because it is nearer.
            EXPECT_EQ(find_exe_in_dir(d), d / top);
            return;
        }
    }
    ADD_FAILURE() << "no listing put the file first";
}

TEST(FindExeInDir, SkipsWhatIsNoExecutableFile) {
    TempTree t;
    t.file("g/readme.txt", "x");
    t.file("g/setup.msi", "x");
    t.file("g/.exe", "x");
    t.dir("g/empty");
    t.file("g/data/deeper/game.Exe", "x");
    EXPECT_EQ(find_exe_in_dir(t / "g"), t / "g/data/deeper/game.Exe");
    EXPECT_EQ(find_exe_in_dir(t / "missing"), std::nullopt);
}

TEST(FindExeInDir, LinkLoopsEnd) {
    TempTree t;
    t.dir("g/a/b");
    t.link("g/a/b/up", t / "g");          // back to an ancestor
    t.link("g/a/self", t / "g/a");        // to its own folder
    t.link("g/a/b/side", t / "g/a/b");
    // Each link leads back to a folder already being searched; following them unchecked would only
    // keep lengthening the path.
    EXPECT_EQ(find_exe_in_dir(t / "g"), std::nullopt);
    EXPECT_EQ(resolve_game_dir((t / "g").native()), t / "g");

    // With an executable somewhere after the loop it is still found.
    t.file("g/z/game.exe", "x");
    // Only presence is checked, since the same file can also be reached as g/a/b/up/z/game.exe.
    EXPECT_TRUE(find_exe_in_dir(t / "g").has_value());
}

TEST(ResolveGameDir, Table) {
    TempTree t;
    const auto exe = t.file("inst/build/bin/Game.EXE", "x");
    const auto msi = t.file("dl/setup.msi", "x");
    t.dir("plain/saves");
    EXPECT_EQ(resolve_game_dir(exe.native()), t / "inst/build/bin");
    // An existing file that is no executable still gives its folder, though find_game_executable
    // gives nothing for it.
    EXPECT_EQ(resolve_game_dir(msi.native()), t / "dl");
    EXPECT_EQ(resolve_game_dir((t / "inst").native()), t / "inst/build/bin");
    // No executable inside, so the folder itself is the answer.
    EXPECT_EQ(resolve_game_dir((t / "plain").native()), t / "plain");
    EXPECT_EQ(resolve_game_dir((t / "gone").native()), std::nullopt);
    EXPECT_EQ(resolve_game_dir(""), std::nullopt);
}

}  // namespace
}  // namespace orvane::game
