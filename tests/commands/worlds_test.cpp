/*
 * Tests the export of a game's saved worlds into backup folders. The fixture lays out installs in
 * a temporary tree, points the installed path and the configured folders at them, and exports with
 * a fixed time so that the names of the backup folders are known. An export finds the GameHDD
 * folder of the installed game, gathers the destinations, refuses those inside the source, copies
 * into each one, and then sets a status and saves. The tests pin down this order by which error
 * comes first and by what is left on disk.
 */
#include "commands/worlds.hpp"

#include <map>

#include "game_fixture.hpp"
#include "platform/os_error.hpp"

namespace orvane::commands {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using orvane::test::snapshot;

// 2026-03-09 07:05:04 UTC
const auto kNow = std::chrono::system_clock::time_point(std::chrono::seconds(1773039904));
// The same moment as kNow in the form used for backup folder names; the two have to be changed
// together.
const std::string kStamp = "20260309-070504";

class WorldsTest : public test::GameCommandTest {
protected:
    // An unpacked build with saves under Windows64/GameHDD.
    fs::path install_build() {
        tree.file("install/build/Windows64/game.exe", "MZ");
        // The content starts with a null byte, so the length of 7 must be given: a plain C string
        // would end there and leave the file empty.
        tree.file("install/build/Windows64/GameHDD/World A/level.dat", std::string("\0\1level", 7));
        tree.file("install/build/Windows64/GameHDD/World A/region/r.0.0.mcr", "region");
        // This loose file and the empty folder below show that the whole of GameHDD is copied, not
        // just folders that hold a world.
        tree.file("install/build/Windows64/GameHDD/options.txt", "fov=70");
        tree.dir("install/build/Windows64/GameHDD/empty");
        set_installed(tree / "install/build");
        return tree / "install/build/Windows64/GameHDD";
    }
    void set_installed(const fs::path& p) {
        change([&](AppData& d) { d.launcher.installed_file_path = p.native(); });
    }
    void set_configured(Strings folders) {
        change([&](AppData& d) { d.settings.world_export_paths = std::move(folders); });
    }
    Result<ExportWorldsResult> run(std::optional<std::string> destination) {
        return export_worlds_at(env, destination, kNow);
    }
};

TEST(ExportDestinations, Table) {
    // The picked folder comes first and blank entries drop out. A configured folder is skipped if
    // it equals an earlier one with ASCII case ignored, and the earlier spelling stays:
    // "/b/picked" keeps "/b/Picked" out.
    const struct {
        std::optional<std::string> picked;
        Strings configured;
        Strings expected;
    } cases[] = {
        {std::nullopt, {}, {}},
        {"  /b/picked \t", {"/b/Picked", "/b/other"}, {"/b/picked", "/b/other"}},
        {"\xe2\x80\x83/b/x\xc2\xa0", {}, {"/b/x"}},  // Unicode white space trimmed
        {"   ", {"", " \n", "/b/one"}, {"/b/one"}},
        {"/b/same", {"/b/same"}, {"/b/same"}},
        {std::nullopt, {"/b/dup", "/B/DUP", " /b/dup "}, {"/b/dup"}},
        {std::nullopt, {"/b/d", "/b/d/"}, {"/b/d", "/b/d/"}},  // a trailing separator is another text
        {std::nullopt, {"/b/caf\xc3\xa9", "/B/CAF\xc3\x89"}, {"/b/caf\xc3\xa9", "/B/CAF\xc3\x89"}},  // ASCII folding only
        {"/b/dup", {"/b/dup"}, {"/b/dup"}},
    };
    for (const auto& c : cases) EXPECT_EQ(export_destinations(c.picked, c.configured), c.expected);
    // The picked folder is added without comparison, even twice over.
    EXPECT_EQ(export_destinations("/b/dup", {"/B/dup"}), (Strings{"/b/dup"}));
}

TEST_F(WorldsTest, CopiesTheWorldsIntoEachDestination) {
    const auto source = install_build();
    const auto picked = tree / "picked";
    const auto other = tree / "other/deeper";
    // The picked folder is configured as well, so three entries give two destinations. Neither
    // folder exists yet; the export has to create them, including the nested one.
    set_configured({picked.native(), "  " + other.native() + " "});
    auto result = run("  " + picked.native() + "  ");
    ASSERT_TRUE(result) << result.error();

    const auto a = picked / ("WorldsBackup-" + kStamp);
    const auto b = other / ("WorldsBackup-" + kStamp);
    EXPECT_EQ(result->exported_paths, (Strings{a.native(), b.native()}));
    EXPECT_EQ(result->source_path, source.native());
    EXPECT_EQ(result->status, "Worlds exported to 2 folder(s)");
    EXPECT_EQ(snapshot(a), snapshot(source));
    EXPECT_EQ(snapshot(b), snapshot(source));
    EXPECT_EQ(snapshot(a).at("World A/level.dat"), std::string("\0\1level", 7));
    EXPECT_EQ(live().launcher.status, "Worlds exported to 2 folder(s)");
    EXPECT_EQ(saved().launcher.status, "Worlds exported to 2 folder(s)");
    EXPECT_TRUE(events.all().empty());
    // The last raw string needs the delimiter x, because its text contains a closing parenthesis
    // followed by a quote, which would end a plain raw string early.
    EXPECT_EQ(json::to_text(*result),
              R"({"exportedPaths":[")" + a.native() + R"(",")" + b.native() + R"("],"sourcePath":")" +
                  source.native() + R"x(","status":"Worlds exported to 2 folder(s)"})x");
}

TEST_F(WorldsTest, CaseFoldedDuplicatesAreOneDestination) {
    install_build();
    // The file system tells these names apart; the list does not.
    const auto dest = tree.dir("dest");
    // Three names give two destinations: "DEST" equals "dest" with case ignored, so it is dropped
    // and never created, even where the file system would keep them apart.
    set_configured({dest.native(), (tree / "DEST").native(), tree.dir("second").native()});
    auto result = run(std::nullopt);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->exported_paths.size(), 2u);
    EXPECT_FALSE(fs::exists(tree / "DEST"));
}

TEST_F(WorldsTest, TheCounterKeepsBackupsOfOneSecondApart) {
    install_build();
    const auto dest = tree.dir("dest");
    // Both entries lead to one folder. The first takes the plain name, and the second finds it
    // taken and appends -1.
    set_configured({dest.native(), dest.native() + "/"});
    auto first = run(std::nullopt);
    ASSERT_TRUE(first) << first.error();
    // The same folder named with a trailing separator is a second destination.
    EXPECT_EQ(first->exported_paths,
              (Strings{(dest / ("WorldsBackup-" + kStamp)).native(), dest.native() + "/WorldsBackup-" + kStamp + "-1"}));
    // The time is the same as in the first run, so the counter goes on with -2 and -3.
    auto second = run(std::nullopt);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->exported_paths, (Strings{(dest / ("WorldsBackup-" + kStamp + "-2")).native(),
                                               dest.native() + "/WorldsBackup-" + kStamp + "-3"}));
    // A file that takes a name counts as taken.
    tree.file("dest/WorldsBackup-" + kStamp + "-4", "not a folder");
    set_configured({dest.native()});
    auto third = run(std::nullopt);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->exported_paths, (Strings{(dest / ("WorldsBackup-" + kStamp + "-5")).native()}));
}

TEST_F(WorldsTest, WhereTheWorldsFolderIsFound) {
    const auto dest = tree.dir("dest").native();
    set_configured({dest});

    // The installed path names the game's executable: its folder's GameHDD.
    const auto exe = tree.file("a/game.exe", "MZ");
    tree.dir("a/GameHDD/w");
    set_installed(exe);
    auto direct = run(std::nullopt);
    ASSERT_TRUE(direct) << direct.error();
    EXPECT_EQ(direct->source_path, (tree / "a/GameHDD").native());

    // Found by the search five levels down, not six.
    tree.dir("b/1/2/3/4/gamehdd/w");
    set_installed(tree / "b");
    auto five = run(std::nullopt);
    ASSERT_TRUE(five) << five.error();
    EXPECT_EQ(five->source_path, (tree / "b/1/2/3/4/gamehdd").native());

    tree.dir("c/1/2/3/4/5/GameHDD/w");
    set_installed(tree / "c");
    auto six = run(std::nullopt);
    ASSERT_FALSE(six);
    EXPECT_EQ(six.error(), "unable to locate GameHDD worlds folder from installed game path");

    set_installed(tree / "gone");
    EXPECT_EQ(run(std::nullopt).error(), "unable to locate GameHDD worlds folder from installed game path");
}

TEST_F(WorldsTest, RefusalsInOrder) {
    // Not installed comes before a missing destination.
    EXPECT_EQ(run(std::nullopt).error(), "game is not installed yet; worlds export unavailable");
    // The source is looked for before the destinations.
    set_installed(tree.dir("nothing"));
    EXPECT_EQ(run(std::nullopt).error(), "unable to locate GameHDD worlds folder from installed game path");
    install_build();
    set_configured({"  ", ""});
    EXPECT_EQ(run(" \t").error(), "no export destination configured; set at least one folder in Settings");
    // The data file does not even exist at this point, so none of the refusals saved anything.
    EXPECT_FALSE(saved_exists());

    test::poison(store);
    EXPECT_EQ(run("/x").error(), test::kPoisonedStore);
}

TEST_F(WorldsTest, ADestinationInsideTheWorldsFolderIsRefusedBeforeCopying) {
    const auto source = install_build();
    const auto fine = tree.dir("fine");
    // The path alias/x lies inside the worlds folder only after the link is resolved; comparing
    // path texts would miss it. The inner destinations in the loop may also not exist yet, and
    // must be recognised all the same.
    tree.link("alias", source);
    for (const auto& inside : {source.native(), (source / "World A/backups").native(), (tree / "alias/x").native()}) {
        set_configured({fine.native(), inside});
        auto result = run(std::nullopt);
        ASSERT_FALSE(result) << inside;
        EXPECT_EQ(result.error(), "export destination '" + inside + "' lies inside the worlds folder '" +
                                      source.native() + "'");
    }
    // This folder is the first destination in each round and is still empty, so all destinations
    // are checked before the first copy starts.
    EXPECT_TRUE(fs::is_empty(fine));
    EXPECT_FALSE(fs::exists(source / "World A/backups"));
}

TEST_F(WorldsTest, LinksInTheWorldsFolder) {
    const auto source = install_build();
    // Three kinds of link follow: one to nothing, one back to a folder above itself, and one to an
    // ordinary folder elsewhere. The first two are left out of the copy, and the third is
    // followed. Following the loop would copy GameHDD into itself without end.
    tree.link("install/build/Windows64/GameHDD/dangling", tree / "nowhere");
    tree.link("install/build/Windows64/GameHDD/World A/loop", source);
    tree.file("shared/extra.txt", "through a link");
    tree.link("install/build/Windows64/GameHDD/shared", tree / "shared");
    set_configured({tree.dir("dest").native()});
    auto result = run(std::nullopt);
    ASSERT_TRUE(result) << result.error();
    const auto copy = snapshot(fs::path(result->exported_paths.at(0)));
    EXPECT_EQ(copy.count("dangling"), 0u);
    EXPECT_EQ(copy.count("World A/loop"), 0u);
    EXPECT_EQ(copy.at("shared/extra.txt"), "through a link");
    EXPECT_EQ(copy.at("World A/region/r.0.0.mcr"), "region");
}

TEST_F(WorldsTest, AnEmptyWorldsFolderStillCounts) {
    tree.file("g/game.exe", "MZ");
    tree.dir("g/GameHDD");
    set_installed(tree / "g");
    set_configured({(tree / "dest").native()});
    auto result = run(std::nullopt);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->status, "Worlds exported to 1 folder(s)");
    // A backup folder is made even when there is nothing to put in it, and it counts in the
    // status.
    EXPECT_TRUE(fs::is_empty(result->exported_paths.at(0)));
}

TEST_F(WorldsTest, FailuresLeaveEarlierBackups) {
    install_build();
    const auto blocker = tree.file("blocker", "a file");
    const auto first = tree.dir("first");
    // The second destination lies beneath a regular file, so creating it fails with ENOTDIR. By
    // then the first backup is complete, and it is not removed.
    set_configured({first.native(), (blocker / "sub").native()});
    auto result = run(std::nullopt);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "failed to create destination folder '" + (blocker / "sub").native() +
                                  "': " + platform::os_error_text(ENOTDIR));
    EXPECT_TRUE(fs::is_directory(first / ("WorldsBackup-" + kStamp)));
    // The status is still the default one: it changes only once every destination has been copied.
    EXPECT_EQ(live().launcher.status, "Ready to launch");

    // A failed save keeps the status in memory.
    set_configured({first.native()});
    // The copy itself succeeds this time and only the save after it fails, so the new status is in
    // memory but not on disk.
    break_saving();
    auto unsaved = run(std::nullopt);
    ASSERT_FALSE(unsaved);
    EXPECT_EQ(unsaved.error(), "failed to resolve app data dir: unknown path");
    EXPECT_EQ(live().launcher.status, "Worlds exported to 1 folder(s)");
}

}  // namespace
}  // namespace orvane::commands
