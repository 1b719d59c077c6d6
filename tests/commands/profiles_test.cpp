/*
 * Exercises the list, create, update, activate and delete profile commands against a data file and
 * a game folder in a temporary tree. Each test builds an AppData value and hands it to start(),
 * which saves it and puts it in a shared store; the commands then reach that store through env().
 * Outcomes are checked in the command's result, the store in memory, the data file and the
 * username.txt beside the game executable. start() has to run before a command, memory() or
 * expect_saved(), because the store pointer is null until then. The last test sends the same
 * commands by name through the dispatcher and compares the JSON replies.
 */
#include "commands/profiles.hpp"

#include <functional>
#include <memory>
#include <regex>

#include <gtest/gtest.h>

#include "app/dispatch.hpp"
#include "common/clock.hpp"
#include "support/fake_app.hpp"
#include "support/poisoned_store.hpp"
#include "support/temp_tree.hpp"

namespace orvane::commands {
namespace {

namespace fs = std::filesystem;
using orvane::test::read_file;
using orvane::test::TempTree;

// The creation date is fixed, so two profiles built from the same arguments compare equal and can
// serve as whole expected values. An avatar of nullopt means none, which the tests keep apart from
// an empty string.
Profile profile(std::string id, std::string name, std::optional<std::string> avatar = std::nullopt) {
    return Profile{std::move(id), std::move(name), std::move(avatar), "2026-01-02"};
}

// A store over a real data folder and a real installed game: `game/` holds
// the executable and is the folder username.txt goes to.
class ProfileCommands : public ::testing::Test {
protected:
    // Must stay the first member: the paths below are built from it in their own initializers,
    // which run in declaration order.
    TempTree t;
    fs::path data_folder = t / "data";
    // Computed once. A test that later repoints data_folder moves where saves go, but file_text()
    // and on_disk() go on reading this original file.
    fs::path data_file = data_folder / store::kDataFileName;
    fs::path game_dir = t.dir("game");
    fs::path username_file = game_dir / kUsernameFileName;
    // Captures this and not a copy of the path, so the folder is looked up at each call and a
    // later change to data_folder takes effect.
    store::DataDirResolver resolver = [this]() -> Result<fs::path> { return data_folder; };
    // Null until start() runs, and null again once the command table test has moved it into the
    // app handle.
    std::shared_ptr<store::AppStore> app;

    // What the bodies reach: the store and the data folder.
    Env env() const {
        // Built afresh on each call, so a test that calls start() again gets the new store without
        // further steps.
        Env e;
        e.store = app;
        e.data_dir = resolver;
        return e;
    }

    // Runs after the member initializers, when game/ is already there. The script gives that
    // folder an executable, which marks it as the place for username.txt.
    ProfileCommands() { t.script("game/game.exe", "exit 0"); }

    // Two profiles, the older one active, the game installed in game/.
    AppData installed_two() {
        // Begins from the defaults and replaces only what the tests depend on. Repeated calls give
        // equal values, so comparing memory() with a fresh installed_two() shows that a refused
        // command changed nothing.
        AppData data = store::default_app_data();
        // The newer profile is at index 0 and the older at index 1. The active one is not the
        // first, so a test can tell "the active profile" from "the first profile".
        data.profiles = {profile("p-new", "Nova"), profile("p-old", "Olin", "/img/o.png")};
        data.launcher.active_profile_id = "p-old";
        data.launcher.installed_file_path = game_dir.native();
        return data;
    }

    // Saves `data` as the data file and makes the store hold it.
    void start(AppData data) {
        // The save must come before the move in the next statement, which gives the contents of
        // data away. A failing ASSERT_TRUE returns from start() only; the calling test carries on.
        ASSERT_TRUE(store::save_app_data(resolver, data));
        app = std::make_shared<store::AppStore>(std::move(data));
    }

    AppData memory() {
        // The returned copy is made before guard is destroyed, so the caller gets a consistent
        // snapshot and the lock is free again for the next command.
        auto guard = app->lock();
        EXPECT_TRUE(guard);
        return guard->data();
    }

    AppData on_disk() {
        // Parsing the file checks what a later load would see, not just its text. A parse error
        // marks the test as failed and yields an empty AppData, since ASSERT macros cannot be used
        // in a function that returns a value.
        auto data = app_data_from_json(read_file(data_file));
        EXPECT_TRUE(data) << data.error();
        return data ? *data : AppData{};
    }

    // The data file holds exactly what the store holds.
    void expect_saved() { EXPECT_EQ(on_disk(), memory()); }

    std::string file_text() { return read_file(data_file); }
};

// ---- list_profiles -----------------------------------------------------

TEST_F(ProfileCommands, ListGivesStoredOrderAndWritesNothing) {
    start(installed_two());
    // Deleting the file makes an unwanted save visible: if listing wrote anything, the file would
    // be there again.
    fs::remove(data_file);
    auto list = list_profiles(env());
    ASSERT_TRUE(list) << list.error();
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].id, "p-new");
    EXPECT_EQ((*list)[1].id, "p-old");
    EXPECT_EQ((*list)[1].avatar_path, "/img/o.png");
    EXPECT_FALSE(fs::exists(data_file));
    EXPECT_FALSE(fs::exists(username_file));
}

TEST_F(ProfileCommands, PoisonedLockFailsEveryCommandAndChangesNothing) {
    start(installed_two());
    // From here on locking the store fails, so memory() is of no use in this test and the text of
    // the data file stands in for it.
    test::poison(*app);
    const std::string before = file_text();
    // The commands return different result types. Wrapping each in a lambda that yields only the
    // error text lets one loop check them all, with the name to tell which one failed.
    const std::vector<std::pair<const char*, std::function<std::string()>>> calls = {
        {"list", [&] { return list_profiles(env()).error(); }},
        {"create", [&] { return create_profile(env(), {"Mira", std::nullopt}).error(); }},
        {"update", [&] { return update_profile(env(), {"p-new", "X", std::nullopt}).error(); }},
        {"set active", [&] { return set_active_profile(env(), "p-new").error(); }},
        {"delete", [&] { return delete_profile(env(), "p-new").error(); }},
    };
    for (const auto& [name, call] : calls) EXPECT_EQ(call(), test::kPoisonedStore) << name;
    EXPECT_EQ(file_text(), before);
    EXPECT_FALSE(fs::exists(username_file));
}

// ---- create_profile ----------------------------------------------------

TEST_F(ProfileCommands, CreateTrimsPutsFirstActivatesAndWritesName) {
    start(installed_two());
    auto created = create_profile(env(), {"  Mira  ", std::nullopt});
    ASSERT_TRUE(created) << created.error();

    EXPECT_EQ(created->name, "Mira");
    EXPECT_EQ(created->avatar_path, std::nullopt);
    EXPECT_EQ(created->created_at, clock::utc_now("%Y-%m-%d"));
    // The form of a version 4 UUID in lower case after the "p-" prefix: the third group starts
    // with 4, the fourth with 8, 9, a or b. The length is 2 + 36 = 38.
    static const std::regex id_form("p-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    EXPECT_TRUE(std::regex_match(created->id, id_form)) << created->id;
    EXPECT_EQ(created->id.size(), 38u);

    // Creation does three things at once: the new profile goes to index 0, the others keep their
    // order behind it, and the active id moves from p-old to the new one.
    const AppData data = memory();
    ASSERT_EQ(data.profiles.size(), 3u);
    EXPECT_EQ(data.profiles[0], *created);
    EXPECT_EQ(data.profiles[1].id, "p-new");
    EXPECT_EQ(data.profiles[2].id, "p-old");
    EXPECT_EQ(data.launcher.active_profile_id, created->id);
    EXPECT_EQ(read_file(username_file), "Mira");
    expect_saved();
}

TEST_F(ProfileCommands, CreateTrimsUnicodeWhiteSpaceOnlyAtTheEnds) {
    start(installed_two());
    // The ends carry multi-byte Unicode white space as well as a tab. The two spaces between the
    // words are not at an end, so both survive and the name stays seven characters long.
    auto created = create_profile(env(), {"\xE3\x80\x80\tAna  Lu\xC2\xA0\xE2\x80\xA8", std::nullopt});
    ASSERT_TRUE(created) << created.error();
    EXPECT_EQ(created->name, "Ana  Lu");
    EXPECT_EQ(read_file(username_file), "Ana  Lu");
    expect_saved();
}

TEST_F(ProfileCommands, CreateRefusesBlankNamesAndChangesNothing) {
    start(installed_two());
    const std::string before = file_text();
    // Covers the empty text, spaces, tabs, other ASCII white space and Unicode white space alone.
    // The avatar passed along shows that a picture does not make up for a blank name.
    for (const char* blank : {"", "   ", " \t \t", "\n\r\v\f", "\xC2\x85\xE1\x9A\x80\xE2\x80\xAF\xE3\x80\x80"}) {
        auto created = create_profile(env(), {blank, "/img/x.png"});
        ASSERT_FALSE(created);
        EXPECT_EQ(created.error(), "profile name cannot be empty");
    }
    EXPECT_EQ(memory(), installed_two());
    EXPECT_EQ(file_text(), before);
    EXPECT_FALSE(fs::exists(username_file));
}

TEST_F(ProfileCommands, LaterProfileGetsAnotherIdAndStandsFirst) {
    start(installed_two());
    auto first = create_profile(env(), {"One", std::nullopt});
    // Each creation puts its profile in front, so the final order is Two, One, Nova, Olin, and the
    // last one created is the active one.
    auto second = create_profile(env(), {"Two", std::nullopt});
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->id, second->id);
    EXPECT_EQ(first->id.substr(0, 2), "p-");
    EXPECT_EQ(second->id.size(), 38u);
    const AppData data = memory();
    EXPECT_EQ(data.profiles[0].id, second->id);
    EXPECT_EQ(data.profiles[1].id, first->id);
    EXPECT_EQ(data.launcher.active_profile_id, second->id);
    EXPECT_EQ(read_file(username_file), "Two");
    expect_saved();
}

TEST_F(ProfileCommands, CreateStoresAvatarExactlyAsGiven) {
    start(installed_two());
    // An empty avatar stays an empty string and does not turn into nullopt. The check on the data
    // file below shows that the difference also survives the trip through JSON.
    auto empty = create_profile(env(), {"E", ""});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->avatar_path, std::optional<std::string>(""));

    // A picture of several megabytes as a data: URL is kept whole.
    const std::string big = "data:image/png;base64," + std::string(4 * 1024 * 1024, 'A');
    // The text holds 4 * 1024 * 1024 = 4,194,304 characters after the prefix, so a length limit
    // below that would show up here.
    auto pictured = create_profile(env(), {"P", big});
    ASSERT_TRUE(pictured);
    EXPECT_EQ(pictured->avatar_path, big);

    // P was created after E, so P is at index 0 and E at index 1.
    const AppData disk = on_disk();
    EXPECT_EQ(disk.profiles[0].avatar_path, big);
    EXPECT_EQ(disk.profiles[1].avatar_path, std::optional<std::string>(""));
    expect_saved();
}

// ---- update_profile ----------------------------------------------------

TEST_F(ProfileCommands, UpdateRenamesInPlaceAndSetsAvatarAsGiven) {
    start(installed_two());
    // p-old is active; change its name and drop its avatar (none given).
    auto changed = update_profile(env(), {"p-old", " Olinda\t", std::nullopt});
    ASSERT_TRUE(changed) << changed.error();
    // Comparing the whole value also proves that id and creation date are untouched. A nullopt
    // avatar in an update clears the stored one, unlike an absent field in a settings patch, which
    // leaves the value alone.
    EXPECT_EQ(*changed, profile("p-old", "Olinda"));

    // Starting from the initial state and replacing only entry 1 means that a shift in order,
    // active id or launcher data would fail the comparison too.
    AppData expected = installed_two();
    expected.profiles[1] = profile("p-old", "Olinda");
    EXPECT_EQ(memory(), expected);
    EXPECT_EQ(read_file(username_file), "Olinda");
    expect_saved();

    auto pictured = update_profile(env(), {"p-old", "Olinda", "data:image/png;base64,AA=="});
    ASSERT_TRUE(pictured);
    EXPECT_EQ(on_disk().profiles[1].avatar_path, "data:image/png;base64,AA==");
}

TEST_F(ProfileCommands, UpdateOfAnInactiveProfileWritesTheActiveName) {
    start(installed_two());
    auto changed = update_profile(env(), {"p-new", "Nova Prime", std::nullopt});
    ASSERT_TRUE(changed) << changed.error();
    EXPECT_EQ(memory().launcher.active_profile_id, "p-old");
    // username.txt did not exist after start(), so finding "Olin" in it shows that the update
    // wrote the name of the active profile, not of the edited one.
    EXPECT_EQ(read_file(username_file), "Olin");
    EXPECT_EQ(on_disk().profiles[0].name, "Nova Prime");
    expect_saved();
}

TEST_F(ProfileCommands, UpdateTestsTheNameBeforeTheId) {
    start(installed_two());
    const std::string before = file_text();
    // The first row has both a blank name and an unknown id, and the blank name is what gets
    // reported. The last three rows have a usable name, so they reach the id lookup, which wants
    // an exact match.
    const struct {
        const char* id;
        const char* name;
        const char* error;
    } cases[] = {
        {"p-missing", "  ", "profile name cannot be empty"},
        {"p-new", "\t", "profile name cannot be empty"},
        {"p-missing", "Name", "profile not found"},
        {"P-NEW", "Name", "profile not found"},  // ids: case matters
        {" p-new", "Name", "profile not found"},  // ids: nothing trimmed
    };
    for (const auto& c : cases) {
        auto changed = update_profile(env(), {c.id, c.name, std::nullopt});
        ASSERT_FALSE(changed) << c.id;
        EXPECT_EQ(changed.error(), c.error) << c.id << " / " << c.name;
    }
    EXPECT_EQ(memory(), installed_two());
    EXPECT_EQ(file_text(), before);
    EXPECT_FALSE(fs::exists(username_file));
}

TEST_F(ProfileCommands, UpdateChangesOnlyTheFirstOfSharedIds) {
    AppData data = installed_two();
    // The twin lands at index 2, behind p-new and p-old, so the lookup meets index 0 first and
    // stops there. Deletion differs: it removes all entries that share the id.
    data.profiles.push_back(profile("p-new", "Twin"));
    start(data);
    ASSERT_TRUE(update_profile(env(), {"p-new", "First", std::nullopt}));
    const AppData now = memory();
    EXPECT_EQ(now.profiles[0].name, "First");
    EXPECT_EQ(now.profiles[2].name, "Twin");
    expect_saved();
}

// ---- set_active_profile ------------------------------------------------

TEST_F(ProfileCommands, SetActiveSwitchesWritesAndSaves) {
    start(installed_two());
    ASSERT_TRUE(set_active_profile(env(), "p-new"));
    EXPECT_EQ(memory().launcher.active_profile_id, "p-new");
    EXPECT_EQ(read_file(username_file), "Nova");
    expect_saved();
}

TEST_F(ProfileCommands, SetActiveToTheActiveProfileWritesAndSavesAgain) {
    start(installed_two());
    // With the file gone, on_disk() below can only succeed if the command saved again. Choosing
    // the profile that is already active is therefore not skipped as a no-op.
    fs::remove(data_file);
    ASSERT_TRUE(set_active_profile(env(), "p-old"));
    EXPECT_EQ(read_file(username_file), "Olin");
    EXPECT_EQ(on_disk(), installed_two());
}

TEST_F(ProfileCommands, SetActiveRefusesAnUnknownId) {
    start(installed_two());
    const std::string before = file_text();
    // Another case, a trailing space and the empty id are all refused, because ids are compared as
    // given.
    for (const char* id : {"p-missing", "P-OLD", "p-old ", ""}) {
        auto st = set_active_profile(env(), id);
        ASSERT_FALSE(st) << id;
        EXPECT_EQ(st.error(), "profile not found");
    }
    EXPECT_EQ(memory(), installed_two());
    EXPECT_EQ(file_text(), before);
    EXPECT_FALSE(fs::exists(username_file));
}

// ---- delete_profile ----------------------------------------------------

TEST_F(ProfileCommands, DeleteOfTheLastProfileIsRefusedWhateverTheId) {
    AppData data = installed_two();
    // Keeps index 0 only, which is p-new, so the active id has to be moved to it for the data to
    // stay consistent.
    data.profiles.resize(1);
    data.launcher.active_profile_id = "p-new";
    start(data);
    const std::string before = file_text();
    // The unknown id gets the same message as the existing one, so the number of profiles is
    // tested before the id is looked up. With two profiles, p-missing gives "profile not found"
    // instead.
    for (const char* id : {"p-new", "p-missing"}) {
        auto st = delete_profile(env(), id);
        ASSERT_FALSE(st);
        EXPECT_EQ(st.error(), "cannot delete the last remaining profile") << id;
    }
    EXPECT_EQ(memory(), data);
    EXPECT_EQ(file_text(), before);
}

TEST_F(ProfileCommands, DeleteOfTheActiveProfileActivatesTheFirstLeft) {
    AppData data = installed_two();
    // The order is now p-newest, p-new, p-old with the active one in the middle. After the
    // deletion the choice falls on index 0, p-newest, and not on p-old, which moved into the freed
    // place.
    data.profiles.insert(data.profiles.begin(), profile("p-newest", "Nia"));
    data.launcher.active_profile_id = "p-new";
    start(data);
    ASSERT_TRUE(delete_profile(env(), "p-new"));
    const AppData now = memory();
    ASSERT_EQ(now.profiles.size(), 2u);
    EXPECT_EQ(now.profiles[0].id, "p-newest");
    EXPECT_EQ(now.profiles[1].id, "p-old");
    EXPECT_EQ(now.launcher.active_profile_id, "p-newest");
    EXPECT_EQ(read_file(username_file), "Nia");
    expect_saved();
}

TEST_F(ProfileCommands, DeleteOfAnotherProfileKeepsTheActiveOne) {
    AppData data = installed_two();
    data.profiles.insert(data.profiles.begin(), profile("p-newest", "Nia"));
    start(data);
    ASSERT_TRUE(delete_profile(env(), "p-new"));
    const AppData now = memory();
    ASSERT_EQ(now.profiles.size(), 2u);
    EXPECT_EQ(now.profiles[0].id, "p-newest");
    EXPECT_EQ(now.profiles[1].id, "p-old");
    EXPECT_EQ(now.launcher.active_profile_id, "p-old");
    // The active profile did not change, yet username.txt was written: it did not exist before the
    // deletion and now holds the active name.
    EXPECT_EQ(read_file(username_file), "Olin");
    expect_saved();
}

TEST_F(ProfileCommands, DeleteOfAnUnknownIdIsRefusedAndNotSaved) {
    start(installed_two());
    // The file is removed so that its absence at the end proves that the refused deletion did not
    // save.
    fs::remove(data_file);
    auto st = delete_profile(env(), "p-missing");
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error(), "profile not found");
    EXPECT_EQ(memory(), installed_two());
    EXPECT_FALSE(fs::exists(data_file));
    EXPECT_FALSE(fs::exists(username_file));
}

TEST_F(ProfileCommands, DeleteRemovesEveryProfileThatSharesTheId) {
    AppData data = installed_two();
    // The check for the last profile counts entries, not distinct ids. Two entries pass it, both
    // match the id, and the list ends up empty.
    data.profiles = {profile("p-twin", "A"), profile("p-twin", "B")};
    data.launcher.active_profile_id = "p-twin";
    start(data);
    t.file("game/username.txt", "before");

    ASSERT_TRUE(delete_profile(env(), "p-twin"));
    AppData now = memory();
    EXPECT_TRUE(now.profiles.empty());
    // With no profile left there is none to activate, so the active id is cleared and username.txt
    // keeps its former text.
    EXPECT_EQ(now.launcher.active_profile_id, std::nullopt);
    EXPECT_EQ(read_file(username_file), "before");
    expect_saved();

    // The refusal covers zero profiles as well as one, and again comes before the id lookup.
    auto again = delete_profile(env(), "p-twin");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "cannot delete the last remaining profile");
    // Reading an empty list does not fail either.
    auto list = list_profiles(env());
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->empty());
}

TEST_F(ProfileCommands, DeleteWithSharedIdsAmongOthersKeepsTheOthersInOrder) {
    AppData data = installed_two();
    // Removing indexes 1 and 3 turns A, T1, B, T2 into A, B. The active id pointed at the removed
    // twins, so it moves to the first one left, p-a.
    data.profiles = {profile("p-a", "A"), profile("p-twin", "T1"), profile("p-b", "B"), profile("p-twin", "T2")};
    data.launcher.active_profile_id = "p-twin";
    start(data);
    ASSERT_TRUE(delete_profile(env(), "p-twin"));
    const AppData now = memory();
    ASSERT_EQ(now.profiles.size(), 2u);
    EXPECT_EQ(now.profiles[0].id, "p-a");
    EXPECT_EQ(now.profiles[1].id, "p-b");
    EXPECT_EQ(now.launcher.active_profile_id, "p-a");
    EXPECT_EQ(read_file(username_file), "A");
    expect_saved();
}

// ---- username.txt ------------------------------------------------------

// Runs each changing command once on a store of three profiles; all succeed.
void run_every_changing_command(const Env& env) {
    // Starting from installed_two(), creation gives Mira, Nova, Olin with Mira active. Deletion
    // has to come last: it needs the id from the creation, and by then p-new is active, so
    // removing Mira leaves the active id alone. The end state is p-new and p-old, with p-new
    // active.
    auto created = create_profile(env, {"Mira", std::nullopt});
    ASSERT_TRUE(created) << created.error();
    auto changed = update_profile(env, {"p-old", "Olinda", std::nullopt});
    ASSERT_TRUE(changed) << changed.error();
    auto activated = set_active_profile(env, "p-new");
    ASSERT_TRUE(activated) << activated.error();
    auto deleted = delete_profile(env, created->id);
    ASSERT_TRUE(deleted) << deleted.error();
}

TEST_F(ProfileCommands, WithoutAnInstalledGameNothingIsWritten) {
    AppData data = installed_two();
    // Without an installed path there is no folder for username.txt. That is not an error: the
    // commands still succeed and still save.
    data.launcher.installed_file_path.reset();
    start(data);
    run_every_changing_command(env());
    EXPECT_FALSE(fs::exists(username_file));
    EXPECT_EQ(memory().launcher.active_profile_id, "p-new");
    expect_saved();
}

TEST_F(ProfileCommands, WithTheGameFolderRemovedNothingIsWritten) {
    start(installed_two());
    fs::remove_all(game_dir);
    run_every_changing_command(env());
    // The stored path still names the folder. Its absence afterwards shows that writing the name
    // does not bring a removed game folder back.
    EXPECT_FALSE(fs::exists(game_dir));
    expect_saved();
}

TEST_F(ProfileCommands, AnInstalledFileNamesItsFolder) {
    AppData data = installed_two();
    // The installed path names a file here, not a folder, so username.txt goes to its parent,
    // downloads/. The game/ folder from the constructor plays no part, since the data no longer
    // points to it.
    data.launcher.installed_file_path = t.file("downloads/setup.msi", "x").native();
    start(data);
    ASSERT_TRUE(set_active_profile(env(), "p-new"));
    EXPECT_EQ(read_file(t / "downloads" / kUsernameFileName), "Nova");
    EXPECT_FALSE(fs::exists(username_file));
}

TEST_F(ProfileCommands, AnUnpackedBuildNamesTheExecutablesFolder) {
    AppData data = installed_two();
    const fs::path build = t.dir("install/Build");
    // The executable lies one level below the stored path and is spelled with capitals. It is
    // still found, and username.txt goes beside it and not into the build folder itself.
    t.script("install/Build/Windows64/Game.EXE", "exit 0");
    data.launcher.installed_file_path = build.native();
    start(data);
    ASSERT_TRUE(set_active_profile(env(), "p-new"));
    EXPECT_EQ(read_file(build / "Windows64" / kUsernameFileName), "Nova");
    EXPECT_FALSE(fs::exists(build / kUsernameFileName));
}

TEST_F(ProfileCommands, AnExistingFileIsReplacedWhole) {
    start(installed_two());
    // This text has 27 characters and "Nova" only 4, so a write that did not truncate the file
    // would leave the old tail behind.
    t.file("game/username.txt", "a much longer earlier name\n");
    ASSERT_TRUE(set_active_profile(env(), "p-new"));
    EXPECT_EQ(read_file(username_file), "Nova");
}

TEST_F(ProfileCommands, AnUnwritableFileFailsEveryChangingCommandBeforeTheSave) {
    // The game's folder, found below the installed path, is named "g\xff"
    // (not valid UTF-8) and holds a folder in place of username.txt: opening
    // it for writing fails, also for root. The stored path itself is UTF-8,
    // as every stored text is.
    const fs::path installed = t.dir("install");
    const fs::path odd = t.dir("install/g\xff");
    t.script("install/g\xff/game.exe", "exit 0");
    t.dir("install/g\xff/username.txt");
    AppData data = installed_two();
    data.launcher.installed_file_path = installed.native();
    start(data);
    const std::string before = file_text();
    // The byte \xff appears in the message as U+FFFD, the replacement character, so the error text
    // is valid UTF-8 although the real folder name is not. The ending is the system's text for
    // EISDIR, which is 21 on Linux.
    const std::string error = "failed to write username file '" + (installed / "g\xEF\xBF\xBD").native() +
                              "/username.txt': Is a directory (os error 21)";

    // Each call changes the store before it fails. The list goes from Nova, Olin to Mira, Nova,
    // Olin, then Olin becomes Olinda, p-new becomes active, and p-old is removed, which leaves
    // Mira and Nova.
    auto created = create_profile(env(), {"Mira", std::nullopt});
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error(), error);
    auto changed = update_profile(env(), {"p-old", "Olinda", std::nullopt});
    ASSERT_FALSE(changed);
    EXPECT_EQ(changed.error(), error);
    auto activated = set_active_profile(env(), "p-new");
    ASSERT_FALSE(activated);
    EXPECT_EQ(activated.error(), error);
    auto deleted = delete_profile(env(), "p-old");
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error(), error);

    // The changes stay in memory; the data file keeps its former content.
    EXPECT_EQ(file_text(), before);
    auto list = list_profiles(env());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].name, "Mira");
    EXPECT_EQ((*list)[1].name, "Nova");
    EXPECT_EQ(memory().launcher.active_profile_id, "p-new");

    // The next successful save writes them all.
    fs::remove(odd / kUsernameFileName);
    ASSERT_TRUE(set_active_profile(env(), "p-new"));
    EXPECT_EQ(read_file(odd / kUsernameFileName), "Nova");
    // The file now shows the creation and the deletion whose own calls returned errors. A failed
    // command is not rolled back, so repeating a failed creation would add a second profile.
    EXPECT_EQ(on_disk().profiles, list.value());
}

TEST_F(ProfileCommands, AFailedSaveKeepsTheChangeAndTheWrittenName) {
    start(installed_two());
    const std::string before = file_text();
    // The data folder's parent is a file, so the folder cannot be made.
    t.file("blocker", "x");
    // Repointed after start(), so the first save went to the usual folder and only the command's
    // own save fails.
    data_folder = t / "blocker" / "data";
    auto st = set_active_profile(env(), "p-new");
    ASSERT_FALSE(st);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // message begins with this text. What follows the prefix is left open.
    EXPECT_EQ(st.error().rfind("failed to create data dir: ", 0), 0u) << st.error();
    // The name is written before the save. When the save fails, username.txt and the store already
    // have the new profile while the data file still has the old one.
    EXPECT_EQ(read_file(username_file), "Nova");
    EXPECT_EQ(memory().launcher.active_profile_id, "p-new");
    EXPECT_EQ(file_text(), before);
}

TEST_F(ProfileCommands, ABlankOrMissingActiveProfileLeavesTheFileAsItWas) {
    // Each row breaks the way from the active id to a usable name at another point: the name is
    // blank once trimmed, the id matches no profile, or there is no id. The command succeeds in
    // all three cases.
    const struct {
        const char* what;
        std::optional<std::string> active;
        std::string active_name;
    } cases[] = {
        {"blank name", "p-old", " \t "},
        {"unknown id", "p-gone", "Olin"},
        {"no active id", std::nullopt, "Olin"},
    };
    for (const auto& c : cases) {
        AppData data = installed_two();
        data.profiles[1].name = c.active_name;
        data.launcher.active_profile_id = c.active;
        // A new store on each pass keeps the rows independent, and the line below resets
        // username.txt to a known text for the same reason.
        start(data);
        t.file("game/username.txt", "as it was");
        // Gives p-new the name and avatar it already has, so what the row tests is only whether
        // username.txt gets touched.
        ASSERT_TRUE(update_profile(env(), {"p-new", "Nova", std::nullopt})) << c.what;
        EXPECT_EQ(read_file(username_file), "as it was") << c.what;
        expect_saved();
        ASSERT_TRUE(create_profile(env(), {"Mira", std::nullopt})) << c.what;
        // create_profile made Mira active; from here the file follows again.
        EXPECT_EQ(read_file(username_file), "Mira") << c.what;
        expect_saved();
    }
}

// ---- through the command table ----------------------------------------

TEST_F(ProfileCommands, TheTableRunsTheFiveCommandsWithTheirRepliesAndErrors) {
    start(installed_two());
    auto handle = test::fake_app(data_folder);
    // Ownership passes to the handle and app becomes null. From here memory(), env() and
    // expect_saved() cannot be used; the checks rely on the replies, username.txt and on_disk().
    handle->manage(std::shared_ptr<store::AppStore>(std::move(app)));
    // Runs one command with its arguments as JSON text and returns a copy of the answer. The reply
    // has to be there by the time handle_invoke returns, since it is checked right after.
    auto call = [&](const char* command, const char* args) {
        auto answer = std::make_shared<test::Answer>();
        EXPECT_TRUE(app::handle_invoke(test::make_call(handle, command, args, answer))) << command;
        EXPECT_TRUE(answer->answered) << command;
        return *answer;
    };

    // The exact text fixes the key names and their order, and shows that a missing avatar is
    // written as null and not left out.
    auto listed = call("list_profiles", "{}");
    EXPECT_TRUE(listed.ok);
    EXPECT_EQ(listed.json,
              R"([{"id":"p-new","name":"Nova","avatarPath":null,"createdAt":"2026-01-02"},)"
              R"({"id":"p-old","name":"Olin","avatarPath":"/img/o.png","createdAt":"2026-01-02"}])");

    auto created = call("create_profile", R"({"input":{"name":"  Mira  "}})");
    ASSERT_TRUE(created.ok) << created.json;
    auto reply = json::parse(created.json);
    ASSERT_TRUE(reply);
    // The id differs from run to run, so it is taken from the reply and put back into the expected
    // text. The later deletion needs it too.
    const std::string id = reply->find("id")->as_string();
    EXPECT_EQ(created.json, R"({"id":")" + id + R"(","name":"Mira","avatarPath":null,"createdAt":")" +
                                clock::utc_now("%Y-%m-%d") + R"("})");
    EXPECT_EQ(read_file(username_file), "Mira");

    auto updated = call("update_profile", R"({"input":{"profileId":"p-new","name":"Nova","avatarPath":""}})");
    EXPECT_TRUE(updated.ok);
    EXPECT_EQ(updated.json, R"({"id":"p-new","name":"Nova","avatarPath":"","createdAt":"2026-01-02"})");

    auto activated = call("set_active_profile", R"({"profileId":"p-old"})");
    EXPECT_TRUE(activated.ok);
    EXPECT_EQ(activated.json, "null");
    EXPECT_EQ(read_file(username_file), "Olin");

    // The pointer from c_str() refers to a temporary string that lives until the end of this
    // statement, which is long enough for the call. Mira is no longer active at this point, so the
    // active id stays p-old.
    auto deleted = call("delete_profile", (R"({"profileId":")" + id + R"("})").c_str());
    EXPECT_TRUE(deleted.ok);
    EXPECT_EQ(deleted.json, "null");

    // Two profiles are left, so the check for the last profile passes and the unknown id is what
    // gets reported.
    auto missing = call("delete_profile", R"({"profileId":"p-gone"})");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.json, R"("profile not found")");
    // The input may also be an array with the fields in order: id, name, avatar. As in the direct
    // call, the blank name is reported before the unknown id.
    auto blank = call("update_profile", R"({"input":["p-gone"," ",null]})");
    EXPECT_FALSE(blank.ok);
    EXPECT_EQ(blank.json, R"("profile name cannot be empty")");

    const AppData disk = on_disk();
    ASSERT_EQ(disk.profiles.size(), 2u);
    EXPECT_EQ(disk.profiles[0], profile("p-new", "Nova", ""));
    EXPECT_EQ(disk.launcher.active_profile_id, "p-old");
}

}  // namespace
}  // namespace orvane::commands
