/*
 * Drives the launch, terminate, uninstall and status commands against real processes, with small
 * shell scripts or a Windows test program standing in for the game. A launch stores the playing
 * state, saves it, sends an event and leaves a watcher thread that later reports the exit through
 * the same store and event log. Because that thread runs beside the test, the tests wait for a
 * number of events before they read the state. Tests that poison the store do so after their last
 * use of live() or change(), since both need a usable lock. The restart tests at the end give a
 * second launcher run its own store, read from the first run's data file.
 */
#include "commands/game.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <spawn.h>

#include <functional>

#include "game/run_record.hpp"
#include "game_fixture.hpp"
#include "json/value.hpp"
#include "platform/os_error.hpp"
#include "platform/windows_program.hpp"
#include "store/data_file.hpp"
#include "support/eventually.hpp"
#include "support/processes.hpp"
#include "support/windows_game.hpp"

namespace orvane::commands {
namespace {

namespace fs = std::filesystem;
using test::Event;
using test::EventLog;
using test::state_event;

// Adds a scripted game and process cleanup to the shared fixture. A test that leaves a process
// running puts its id in strays, and TearDown ends it even when an assertion has cut the test
// short.
class GameTest : public test::GameCommandTest {
protected:
    // An installed build: install/build/game.exe, a script that runs `body`.
    fs::path install(const std::string& body) {
        // The script lies one level below the recorded folder, so a launch has to search for the
        // .exe. Calling this again replaces the script, which lets one test run games with
        // different exit codes.
        const auto exe = tree.script("install/build/game.exe", body);
        change([&](AppData& d) { d.launcher.installed_file_path = (tree / "install").native(); });
        return exe;
    }
    // Launches and answers the started game's id.
    std::uint32_t launch(const std::optional<LaunchRequest>& req = std::nullopt) {
        // The id is read from the store after the launch. A game that exits at once may already
        // have been cleared by its watcher, in which case this answers 0, so tests that use the id
        // install a script that keeps running.
        auto result = launch_game_mock(env, req);
        EXPECT_TRUE(result) << result.error();
        return live().launcher.running_pid.value_or(0);
    }
    void TearDown() override {
        // The result is dropped because a stray may already have ended by the time the test is
        // over.
        for (const auto pid : strays) (void)platform::kill_process_tree(pid);
    }
    std::vector<std::uint32_t> strays;  // processes a test leaves to be ended
};

TEST_F(GameTest, LaunchAnswersRecordsAndTellsThePage) {
    install("sleep 1000");
    auto result = launch_game_mock(env, std::nullopt);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, (LaunchResult{true, "Playing with profile Tobrin..."}));
    EXPECT_EQ(json::to_text(*result), R"({"launched":true,"status":"Playing with profile Tobrin..."})");

    const auto state = live().launcher;
    ASSERT_TRUE(state.running_pid);
    // Registered before the remaining checks, so that a failed assertion further down cannot leave
    // the sleep running.
    strays.push_back(*state.running_pid);
    EXPECT_TRUE(state.is_playing);
    EXPECT_EQ(state.status, "Playing with profile Tobrin...");
    // Comparing the whole launcher record shows that the file was written after the last change to
    // the state, not somewhere in between.
    EXPECT_EQ(saved().launcher, state);
    EXPECT_EQ(events.all(), (std::vector<Event>{{"game-state-changed", state_event(true, "Playing with profile Tobrin...")}}));
    EXPECT_TRUE(test::process_alive(*state.running_pid));

    // The second launch is refused because the first one left the state as playing.
    auto again = launch_game_mock(env, std::nullopt);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "game is already running");
}

TEST_F(GameTest, TheWatcherReportsTheExitAndClearsTheState) {
    for (const int code : {0, 3}) {
        install("exit " + std::to_string(code));
        // Each round adds two events, the launch and the exit. Counting from the current size
        // keeps the events of the round with code 0 from satisfying the wait of the round with
        // code 3.
        const auto before = events.all().size();
        launch();
        const auto seen = events.wait_for(before + 2);
        const std::string text = "Game closed (exit code " + std::to_string(code) + ")";
        EXPECT_EQ(seen.back(), (Event{"game-state-changed", state_event(false, text)}));
        // No further waiting is needed here: the watcher stores and saves the state before it
        // sends the event that has just been seen.
        const auto state = live().launcher;
        EXPECT_FALSE(state.is_playing);
        EXPECT_EQ(state.running_pid, std::nullopt);
        EXPECT_EQ(state.status, text);
        EXPECT_EQ(saved().launcher, state);
    }
}

TEST_F(GameTest, TheProfileNamedInTheStatus) {
    // Two profiles share the id p-2. The lookup takes the first in the list, so the status must
    // name "Mira" and not "Second Mira".
    change([](AppData& d) {
        d.profiles.insert(d.profiles.begin(), Profile{"p-2", "Mira", std::nullopt, "2026-03-09"});
        d.profiles.push_back(Profile{"p-2", "Second Mira", std::nullopt, "2026-03-09"});
    });
    // An id in the request wins over the active profile, and a request without one falls back to
    // the active profile. An id that matches nothing gives "default" rather than the active name,
    // and the match is case-sensitive, so "P-2" does not find "p-2".
    const struct {
        std::optional<std::string> active;
        std::optional<LaunchRequest> req;
        std::string name;
    } cases[] = {
        {"p-1", std::nullopt, "Tobrin"},
        {"p-1", LaunchRequest{}, "Tobrin"},
        {"p-1", LaunchRequest{"p-2"}, "Mira"},
        {"p-1", LaunchRequest{"nobody"}, "default"},
        {"p-1", LaunchRequest{"P-2"}, "default"},
        {std::nullopt, std::nullopt, "default"},
        {"gone", std::nullopt, "default"},
    };
    install("exit 0");
    for (const auto& c : cases) {
        change([&](AppData& d) { d.launcher.active_profile_id = c.active; });
        const auto before = events.all().size();
        auto result = launch_game_mock(env, c.req);
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(result->status, "Playing with profile " + c.name + "...");
        // Without this wait the next row's launch could be refused with "game is already running".
        events.wait_for(before + 2);  // the game has exited and been reported
        // The request only chooses the name shown; it must not switch the active profile.
        EXPECT_EQ(live().launcher.active_profile_id, c.active);
    }
    // Written once, by the first launch, with the active profile's name; then
    // left as it is.
    EXPECT_EQ(test::read_file(tree / "install/build/username.txt"), "Tobrin");
}

// A request can be an object or an array with exactly one element, and both forms end in the same
// optional id. Unknown keys such as "other" are skipped.
TEST_F(GameTest, LaunchRequestReader) {
    const auto object = json::from_value<LaunchRequest>(json::Object{{"profileId", "p-2"}, {"other", 5}});
    ASSERT_TRUE(object);
    EXPECT_EQ(object->profile_id, "p-2");
    // A missing key, a null value and an array holding null all mean that no profile was named.
    for (const json::Value& none : {json::Value(json::Object{}), json::Value(json::Object{{"profileId", nullptr}}),
                                    json::Value(json::Array{nullptr})}) {
        const auto read = json::from_value<LaunchRequest>(none);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->profile_id, std::nullopt);
    }
    const auto one = json::from_value<LaunchRequest>(json::Array{"p-3"});
    ASSERT_TRUE(one);
    EXPECT_EQ(one->profile_id, "p-3");
    // An empty array is refused although an empty object is accepted, because the array form must
    // have its one element. A number as id, a bare string and a boolean are refused as well.
    for (const json::Value& bad : {json::Value(json::Array{}), json::Value(json::Array{"a", "b"}),
                                   json::Value(json::Object{{"profileId", 7}}), json::Value("p-1"), json::Value(true)}) {
        EXPECT_FALSE(json::from_value<LaunchRequest>(bad)) << json::to_string(bad);
    }
}

TEST_F(GameTest, LaunchRefusals) {
    auto not_installed = launch_game_mock(env, std::nullopt);
    ASSERT_FALSE(not_installed);
    EXPECT_EQ(not_installed.error(), "game is not installed yet; download nightly first");

    // A path that does not exist, a file that is not an .exe and a folder without one all give the
    // same error, which quotes the recorded path.
    const struct {
        std::string installed;
    } missing[] = {{(tree / "gone").native()}, {tree.file("dl/setup.msi", "x").native()}, {tree.dir("empty").native()}};
    for (const auto& c : missing) {
        change([&](AppData& d) { d.launcher.installed_file_path = c.installed; });
        auto result = launch_game_mock(env, std::nullopt);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "no executable .exe found in '" + c.installed + "'");
    }

    // An executable that cannot be started: nothing changes.
    const auto exe = tree.file("plain/game.exe", "#!/bin/sh\nexit 0\n");
    change([&](AppData& d) { d.launcher.installed_file_path = exe.native(); });
    const auto before = live();
    auto refused = launch_game_mock(env, std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "failed to launch executable '" + exe.native() + "': " + platform::os_error_text(EACCES));
    // The comparison covers the whole document, so a launch that fails to start must leave neither
    // a playing flag nor a new status. That no data file exists shows that nothing was saved
    // either.
    EXPECT_EQ(live(), before);
    EXPECT_TRUE(events.all().empty());
    EXPECT_FALSE(saved_exists());

    // A stored playing state, as after a restart of the launcher, comes first.
    change([](AppData& d) {
        d.launcher.is_playing = true;
        d.launcher.running_pid = 1234;
        // Clearing the install path as well proves the order of the checks: if the install were
        // looked at first, the error would be "game is not installed yet".
        d.launcher.installed_file_path.reset();
    });
    auto running = launch_game_mock(env, std::nullopt);
    ASSERT_FALSE(running);
    EXPECT_EQ(running.error(), "game is already running");

    // Poisoning comes last because live() and change() cannot use the store afterwards.
    test::poison(store);
    auto locked = launch_game_mock(env, std::nullopt);
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error(), test::kPoisonedStore);
}

// The game is started and the state set in memory before the save is tried. When the save fails
// the command answers with the error, but the process runs on, the playing state stays and no
// event is sent.
TEST_F(GameTest, AFailedSaveLeavesTheGameRunningUnwatched) {
    install("sleep 1000");
    break_saving();
    auto result = launch_game_mock(env, std::nullopt);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "failed to resolve app data dir: unknown path");
    const auto state = live().launcher;
    EXPECT_TRUE(state.is_playing);
    EXPECT_EQ(state.status, "Playing with profile Tobrin...");
    ASSERT_TRUE(state.running_pid);
    // Nothing else would end this game, so the test has to do it.
    strays.push_back(*state.running_pid);
    EXPECT_TRUE(test::process_alive(*state.running_pid));
    EXPECT_TRUE(events.all().empty());
}

TEST_F(GameTest, TerminateEndsTheGameTree) {
    const auto child_pid_file = tree / "child.pid";
    // The script starts a child, writes the child's id to a file and then waits, so the tree has
    // two live processes when Stop is called.
    install("sleep 1000 & echo $! > '" + child_pid_file.native() + "'\nwait");
    const auto pid = launch();
    // The game's own child process.
    const auto child = static_cast<std::uint32_t>(test::read_pid_file(child_pid_file));
    // A zero would mean that no child id was read, and the checks on the child below would then
    // prove nothing.
    ASSERT_NE(child, 0u);

    auto result = terminate_game_instance(env);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, (LaunchResult{false, "Game termination requested"}));

    // The launch event, then the termination's and the watcher's in either order.
    const auto seen = events.wait_for(3);
    ASSERT_EQ(seen.size(), 3u);
    const Event terminated{"game-state-changed", state_event(false, "Game termination requested")};
    // Death by a signal is reported as the negated signal number, so SIGKILL, which is 9, shows as
    // exit code -9.
    const Event closed{"game-state-changed", state_event(false, "Game closed (exit code -9)")};
    EXPECT_TRUE((seen[1] == terminated && seen[2] == closed) || (seen[1] == closed && seen[2] == terminated));

    const auto state = live().launcher;
    EXPECT_FALSE(state.is_playing);
    EXPECT_EQ(state.running_pid, std::nullopt);
    // The command and the watcher each store their own status, and whichever writes last is the
    // one that stays.
    EXPECT_TRUE(state.status == "Game termination requested" || state.status == "Game closed (exit code -9)");
    // The child is not a process the launcher started itself, so it may still be visible for a
    // moment after the game's exit was reported. The result of the wait is ignored because the
    // next line does the check.
    test::eventually([&] { return !test::process_alive(child); });
    EXPECT_FALSE(test::process_alive(child));
    EXPECT_FALSE(test::process_alive(pid));
}

TEST_F(GameTest, TerminateAGameOfAnEarlierRun) {
    // Started before a restart: no watcher, only the stored id and the run
    // record beside the data file.
    const auto exe = install("sleep 1000");
    // Starting the game directly instead of through the command means that no watcher exists. The
    // test then stores by hand the two things a restarted launcher would have: the run record and
    // the id.
    auto game = platform::start_game(exe, std::nullopt);
    ASSERT_TRUE(game) << game.error();
    strays.push_back((*game)->id());
    ASSERT_TRUE(game::write_run_record(tree / "appdata", (*game)->run()));
    change([&](AppData& d) {
        d.launcher.is_playing = true;
        d.launcher.running_pid = (*game)->id();
    });
    // The stored playing flag alone is enough to block an uninstall, even though this run never
    // started the game.
    auto uninstall = uninstall_game(env);
    ASSERT_FALSE(uninstall);
    EXPECT_EQ(uninstall.error(), "cannot uninstall while game is running");
    EXPECT_TRUE(fs::exists(exe));

    auto result = terminate_game_instance(env);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->status, "Game termination requested");
    // With no watcher the test collects the exit itself. The exact event list after it confirms
    // that only the command reported anything.
    EXPECT_EQ(*(*game)->wait(), -SIGKILL);
    EXPECT_EQ(saved().launcher.is_playing, false);
    EXPECT_EQ(events.all(), (std::vector<Event>{{"game-state-changed", state_event(false, "Game termination requested")}}));
}

TEST_F(GameTest, StopEndsAScriptThatBecameAnotherProgram) {
    // exec replaces the shell but keeps its process id, so the running program no longer lies in
    // the game folder while the id is still the game's. Stop must not decide by the program's path
    // alone.
    install("exec /bin/sleep 1000");
    const auto pid = launch();
    strays.push_back(pid);
    // The game's process now runs /bin/sleep, an image outside the game folder.
    test::eventually(
        [&] { return test::read_file("/proc/" + std::to_string(pid) + "/cmdline").rfind("/bin/sleep", 0) == 0; });
    // The exec must have happened before Stop is called, otherwise the test would only end an
    // ordinary script. The file under /proc starts with the program name, so a prefix check is
    // enough.
    ASSERT_EQ(test::read_file("/proc/" + std::to_string(pid) + "/cmdline").rfind("/bin/sleep", 0), 0u);

    auto result = terminate_game_instance(env);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, (LaunchResult{false, "Game termination requested"}));
    const auto seen = events.wait_for(3);
    // The whole list is searched, because the closing event may come before or after the one sent
    // by the command.
    EXPECT_TRUE(std::count(seen.begin(), seen.end(), Event{"game-state-changed", state_event(false, "Game closed (exit code -9)")}));
    test::eventually([&] { return !test::process_alive(pid); });
    EXPECT_FALSE(test::process_alive(pid));
    EXPECT_FALSE(live().launcher.is_playing);
}

TEST_F(GameTest, TheFirstPlayWritesAMissingUsernameFile) {
    change([](AppData& d) {
        d.profiles.insert(d.profiles.begin(), Profile{"p-2", "  Mira \t", std::nullopt, "2026-03-09"});
        d.profiles.push_back(Profile{"p-blank", " ", std::nullopt, "2026-03-09"});
    });
    const auto file = tree / "install/build/username.txt";
    // Only a missing file is written, and only when the active profile has a name left after
    // trimming: "  Mira \t" becomes "Mira", while " " becomes nothing and leaves no file behind.
    // An existing file is kept even when it is empty.
    const struct {
        std::string what;
        std::optional<std::string> active;
        std::optional<std::string> before;  // the file's content before the launch, none: missing
        std::optional<std::string> after;
    } cases[] = {
        {"missing: the active profile's trimmed name", "p-2", std::nullopt, "Mira"},
        {"present: left as it is", "p-2", "Someone else", "Someone else"},
        {"present and empty: left as it is", "p-2", "", ""},
        {"blank active name: nothing written", "p-blank", std::nullopt, std::nullopt},
        {"no active profile: nothing written", std::nullopt, std::nullopt, std::nullopt},
    };
    install("exit 0");
    for (const auto& c : cases) {
        // Removing a file that is not there is no error, so each row starts from the same state
        // whatever the row before left behind.
        fs::remove(file);
        if (c.before) tree.file("install/build/username.txt", *c.before);
        change([&](AppData& d) { d.launcher.active_profile_id = c.active; });
        const auto before = events.all().size();
        // The request names another profile: it only serves the status.
        auto result = launch_game_mock(env, LaunchRequest{"p-1"});
        ASSERT_TRUE(result) << c.what << ": " << result.error();
        events.wait_for(before + 2);
        // A missing file reads as no value and an empty file as an empty string, so the row with
        // the empty file cannot pass by mistake.
        EXPECT_EQ(fs::exists(file) ? std::optional(test::read_file(file)) : std::nullopt, c.after) << c.what;
    }
}

TEST_F(GameTest, AWindowsGameWithoutWineIsNotStarted) {
    const auto exe = orvane::test::install_windows_game(tree / "install/ZKEWindows64/Game.exe", {});
    change([&](AppData& d) { d.launcher.installed_file_path = (tree / "install").native(); });
    const auto before = live();
    // PATH belongs to the whole process, so it is kept here and put back right after the launch,
    // before any assertion can leave the test early.
    const std::string path = std::getenv("PATH");
    ::setenv("PATH", (tree / "no-wine-here").c_str(), 1);
    auto result = launch_game_mock(env, std::nullopt);
    ::setenv("PATH", path.c_str(), 1);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "failed to launch executable '" + exe.native() +
                                  "': Wine is needed to start Windows programs, but no wine was found on PATH; "
                                  "install Debian's wine package");
    EXPECT_EQ(live(), before);  // nothing stored as running
    EXPECT_TRUE(events.all().empty());
    EXPECT_FALSE(saved_exists());
    // A run record left behind would describe a game that never started, so a refused launch must
    // not write one.
    EXPECT_FALSE(fs::exists(tree / "appdata" / game::kRunRecordFileName));
}

TEST_F(GameTest, AStaleIdIsClearedAndTheOtherProgramSurvives) {
    install("sleep 1000");
    // The stored id now belongs to an unrelated program.
    auto other = platform::start_program(tree.script("elsewhere/tool.exe", "sleep 1000"));
    ASSERT_TRUE(other);
    strays.push_back(other->id());
    // And an id that belongs to no process any more.
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);

    for (const std::uint32_t pid : {other->id(), static_cast<std::uint32_t>(gone)}) {
        change([&](AppData& d) {
            d.launcher.is_playing = true;
            d.launcher.running_pid = pid;
        });
        const auto before = events.all().size();
        auto result = terminate_game_instance(env);
        ASSERT_TRUE(result) << result.error();
        // A stale id is not an error: the command succeeds, clears the state, saves it and sends
        // one event, but ends no process.
        EXPECT_EQ(*result, (LaunchResult{false, "Game is no longer running"}));
        const auto state = live().launcher;
        EXPECT_FALSE(state.is_playing);
        EXPECT_EQ(state.running_pid, std::nullopt);
        EXPECT_EQ(state.status, "Game is no longer running");
        EXPECT_EQ(saved().launcher, state);
        EXPECT_EQ(events.all().size(), before + 1);
        EXPECT_EQ(events.all().back(), (Event{"game-state-changed", state_event(false, "Game is no longer running")}));
    }
    EXPECT_TRUE(test::process_alive(other->id()));
}

TEST_F(GameTest, TerminateRefusals) {
    auto idle = terminate_game_instance(env);
    ASSERT_FALSE(idle);
    EXPECT_EQ(idle.error(), "game is not running");
    // The playing flag decides, so a leftover id without the flag still counts as not running.
    change([](AppData& d) { d.launcher.running_pid = 77; });
    EXPECT_EQ(terminate_game_instance(env).error(), "game is not running");

    // The opposite case, playing but without an id, is refused and leaves the state as it is,
    // because there is nothing to check or end.
    change([](AppData& d) {
        d.launcher.is_playing = true;
        d.launcher.running_pid.reset();
    });
    const auto before = live();
    auto unknown = terminate_game_instance(env);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "game pid is unknown");
    EXPECT_EQ(live(), before);

    test::poison(store);
    EXPECT_EQ(terminate_game_instance(env).error(),
              test::kPoisonedStore);
    EXPECT_TRUE(events.all().empty());
}

// A value with bit 31 set is negative as a 32-bit integer and is printed as unsigned hex, so
// 0xC000013A shows as 0xc000013a and -1 as 0xffffffff. All other values are printed in decimal.
TEST(TerminationStatusText, DecimalOrHexWithBit31) {
    EXPECT_EQ(termination_status_text(128), "exit code: 128");
    EXPECT_EQ(termination_status_text(1), "exit code: 1");
    EXPECT_EQ(termination_status_text(static_cast<std::int32_t>(0xC000013Au)), "exit code: 0xc000013a");
    EXPECT_EQ(termination_status_text(-1), "exit code: 0xffffffff");
}

TEST_F(GameTest, APoisonedLockLeavesTheStateButTheWatcherStillReports) {
    install("sleep 1000");
    const auto pid = launch();
    test::poison(store);
    // The game is ended from outside the command, so the only event after the launch is the
    // watcher's.
    ASSERT_EQ(*platform::kill_process_tree(pid), 0);
    const auto seen = events.wait_for(2);
    EXPECT_EQ(seen.back(), (Event{"game-state-changed", state_event(false, "Game closed (exit code -9)")}));
    // The file still holds the playing state.
    EXPECT_TRUE(saved().launcher.is_playing);
    // saved() reads the file and not the store, so it still works with a poisoned lock. The
    // unchanged id shows that the watcher saved nothing.
    EXPECT_EQ(saved().launcher.running_pid, pid);
}

TEST_F(GameTest, TheWatchersFailedSaveIsNamedInItsEvent) {
    install("sleep 1000");
    const auto pid = launch();
    // Saving is broken only after the launch, because a launch whose own save fails leaves no
    // watcher to test.
    break_saving();
    ASSERT_EQ(*platform::kill_process_tree(pid), 0);
    const auto seen = events.wait_for(2);
    EXPECT_EQ(seen.back(),
              (Event{"game-state-changed",
                     state_event(false, "Game closed (exit code -9) (save failed: failed to resolve app data dir: unknown path)")}));
    // The note about the failed save goes into the event only; the stored status is the plain text
    // and the playing flag is cleared all the same.
    EXPECT_EQ(live().launcher.status, "Game closed (exit code -9)");
    EXPECT_FALSE(live().launcher.is_playing);
}

TEST_F(GameTest, UninstallRemovesWhatTheRecordNames) {
    const struct {
        std::string what;
        // The three parent_path calls climb from w.dat past GameHDD and Windows64, so the recorded
        // path is inst/build.
        fs::path path;
    } cases[] = {
        {"folder", tree.file("inst/build/Windows64/GameHDD/w.dat", "w").parent_path().parent_path().parent_path()},
        {"file", tree.file("inst/setup.msi", "installer")},
        {"gone", tree / "inst/never-there"},
    };
    // A neighbour of the installed items shows that only the recorded path is removed, never the
    // folder around it.
    tree.file("inst/keep.txt", "stays");
    for (const auto& c : cases) {
        change([&](AppData& d) {
            d.launcher.installed_file_path = c.path.native();
            d.launcher.installed_version = "v1";
            d.launcher.installed_build_marker = "m";
            // An id without the playing flag must not block the uninstall, and it is cleared with
            // the rest.
            d.launcher.running_pid = 5;
        });
        const auto before = events.all().size();
        auto result = uninstall_game(env);
        ASSERT_TRUE(result) << c.what << ": " << result.error();
        EXPECT_EQ(*result, (LaunchResult{false, "Game uninstalled"}));
        // symlink_status does not follow links, so a dangling link left at the path would be
        // noticed too.
        EXPECT_FALSE(fs::exists(fs::symlink_status(c.path))) << c.what;
        const auto state = live().launcher;
        EXPECT_EQ(state.installed_file_path, std::nullopt);
        EXPECT_EQ(state.installed_version, std::nullopt);
        EXPECT_EQ(state.installed_build_marker, std::nullopt);
        EXPECT_EQ(state.running_pid, std::nullopt);
        EXPECT_EQ(state.status, "Game uninstalled");
        EXPECT_EQ(state.active_profile_id, "p-1");
        EXPECT_EQ(saved().launcher, state);
        EXPECT_EQ(events.all().size(), before + 1);
        EXPECT_EQ(events.all().back(), (Event{"game-state-changed", state_event(false, "Game uninstalled")}));
    }
    EXPECT_EQ(test::read_file(tree / "inst/keep.txt"), "stays");

    auto again = uninstall_game(env);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "game is not installed");
}

// Both refusals, for the playing flag and for the poisoned lock, have to come before the first
// file is touched, which is why the file is checked after each of them.
TEST_F(GameTest, UninstallWhilePlayingOrLockedRemovesNothing) {
    const auto build = tree.file("inst/game.exe", "x");
    change([&](AppData& d) {
        d.launcher.installed_file_path = build.native();
        d.launcher.is_playing = true;
    });
    EXPECT_EQ(uninstall_game(env).error(), "cannot uninstall while game is running");
    EXPECT_TRUE(fs::exists(build));
    test::poison(store);
    EXPECT_EQ(uninstall_game(env).error(), test::kPoisonedStore);
    EXPECT_TRUE(fs::exists(build));
    EXPECT_TRUE(events.all().empty());
}

TEST_F(GameTest, UninstallWithAFailedSaveKeepsTheChangeInMemory) {
    const auto build = tree.file("inst/game.exe", "x");
    change([&](AppData& d) { d.launcher.installed_file_path = build.native(); });
    break_saving();
    // The files are removed and the record is cleared in memory before the save is tried, so the
    // error does not mean that the game is still installed. No event goes out in this case.
    EXPECT_EQ(uninstall_game(env).error(), "failed to resolve app data dir: unknown path");
    EXPECT_FALSE(fs::exists(build));
    EXPECT_EQ(live().launcher.installed_file_path, std::nullopt);
    EXPECT_TRUE(events.all().empty());
}

// The text is stored without trimming, an empty one included, and no event is sent. When the save
// fails the new text stays in memory, as "kept" shows.
TEST_F(GameTest, SetStatusStoresTheTextUnchanged) {
    for (const std::string text : {"", "  spaced  ", "Ready to launch"}) {
        ASSERT_TRUE(set_status(env, text));
        EXPECT_EQ(live().launcher.status, text);
        EXPECT_EQ(saved().launcher.status, text);
    }
    EXPECT_TRUE(events.all().empty());
    break_saving();
    EXPECT_EQ(set_status(env, "kept").error(), "failed to resolve app data dir: unknown path");
    EXPECT_EQ(live().launcher.status, "kept");
    test::poison(store);
    EXPECT_EQ(set_status(env, "x").error(), test::kPoisonedStore);
}

// A program started directly with its arguments, as the user's own tools are.
pid_t spawn(std::vector<std::string> args) {
    // The pointers refer to the strings in args, which this function owns for the length of the
    // call. The list has to end with a null pointer, and argv[0] is looked up on PATH when it
    // holds no slash.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp returns the error number itself instead of setting errno, so 0 means that the
    // program was started.
    EXPECT_EQ(::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    return pid;
}

// After a restart only the id is left (and the run record beside the data
// file); each stored id is tried for real by a new run of the launcher.
class WineRestart : public GameTest {
protected:
    // A run of the launcher: its own store, read from the data file, and no
    // watched games.
    struct Run {
        std::shared_ptr<store::AppStore> store;
        Env env;
    };
    Run new_run(const std::shared_ptr<EventLog>& log) {
        // This resolver does not look at saving_broken, so the test can stop the earlier run from
        // saving while the new run still writes to the same folder.
        store::DataDirResolver dir = [dir = tree / "appdata"]() -> Result<fs::path> { return dir; };
        auto loaded = store::load_or_init_app_data(dir);
        EXPECT_TRUE(loaded) << loaded.error();
        Run run{std::shared_ptr<store::AppStore>(std::move(*loaded)), {}};
        run.env.store = run.store;
        run.env.data_dir = dir;
        run.env.events = [log](std::string_view name, std::string payload) { log->add(name, payload); };
        return run;
    }
    // The data file of a run before: playing, with this id.
    void stored_playing(const std::string& installed, std::uint32_t pid) {
        change([&](AppData& d) {
            d.launcher.installed_file_path = installed;
            d.launcher.is_playing = true;
            d.launcher.running_pid = pid;
            d.launcher.status = "Playing with profile Tobrin...";
        });
        // Saved through the first run's environment, so saving must be working when a row is
        // prepared; the loop below switches it on again after each row.
        ASSERT_TRUE(store::save_app_data(env.data_dir, live()));
    }
    // The record an earlier game with this id left: it started at another time.
    void stale_record(pid_t pid, const fs::path& program) {
        platform::GameRun run;
        // This placeholder with a start value of 1 remains when no process has the id. For a live
        // process the real identity is used with its start moved by 12345 ticks, so the id matches
        // and only the start time gives away that it is another program.
        run.identity = {static_cast<std::uint32_t>(pid), 1, ""};
        if (auto now = platform::running_identity(static_cast<std::uint32_t>(pid))) {
            run.identity = *now;
            run.identity.start_ticks += 12345;
        }
        run.program = program;
        ASSERT_TRUE(game::write_run_record(tree / "appdata", run));
    }
};

// Each row prepares an earlier run's data file and run record, then lets a fresh launcher run call
// terminate. Rows with is_game start the game through the real launch and expect it to end with
// its children. The other rows pair a stored id with a record that does not fit and expect that
// process to survive.
TEST_F(WineRestart, OnlyTheGameOfTheRecordIsEnded) {
    const auto prefix = orvane::test::shared_wine_prefix();
    ::unsetenv("WINEPREFIX");
    // Both runs use the same data folder, so this link gives them the same Wine prefix, the one
    // whose processes are counted below.
    tree.link("appdata/" + std::string(platform::kOwnWinePrefix), prefix);
    const fs::path windows_game = tree / "install/ZKEWindows64/Game.exe";
    orvane::test::install_windows_game(windows_game, {0, 60000, 60000});
    // Here the recorded install is a single file. A helper below the same folder must not be taken
    // for the game just because of where it lies.
    const fs::path single = tree.file("single/Game.exe", "MZ");
    tree.dir("single/tools");
    fs::copy_file("/bin/sleep", tree / "single/tools/sleep-helper");

    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);

    const struct {
        std::string what;
        // Run inside the loop rather than when the table is built, so one row's processes and
        // stored state do not exist before its turn.
        std::function<pid_t()> prepare;  // answers the stored id
        bool is_game;
    } rows[] = {
        {"an unrelated sleep",
         [&] {
             const pid_t p = spawn({"sleep", "1000"});
             stored_playing((tree / "install").native(), p);
             stale_record(p, windows_game);
             return p;
         },
         false},
        {"tail -f on the game's .exe",
         [&] {
             // The game's path stands in this command line although the program is tail, so a
             // search of the arguments alone would pick the wrong process.
             const pid_t p = spawn({"tail", "-f", windows_game.native()});
             stored_playing((tree / "install").native(), p);
             stale_record(p, windows_game);
             return p;
         },
         false},
        {"another program below a single-file install",
         [&] {
             const pid_t p = spawn({(tree / "single/tools/sleep-helper").native(), "1000"});
             stored_playing(single.native(), p);
             stale_record(p, single);
             return p;
         },
         false},
        {"pid 1",
         [&] {
             stored_playing((tree / "install").native(), 1);
             stale_record(1, windows_game);
             return pid_t{1};
         },
         false},
        {"a pid that does not exist",
         [&] {
             stored_playing((tree / "install").native(), static_cast<std::uint32_t>(gone));
             stale_record(gone, windows_game);
             return gone;
         },
         false},
        {"the real native game",
         [&] {
             // The script leaves a child behind, writes down its id and then becomes sleep itself,
             // so the row covers both a changed program and a child that must end with it.
             tree.script("native/game.exe", "( sleep 1000 & echo $! > '" + (tree / "native/child.pid").native() +
                                                "' )\nexec sleep 1000");
             change([&](AppData& d) { d.launcher.installed_file_path = (tree / "native").native(); });
             return static_cast<pid_t>(launch());
         },
         true},
        {"the real Wine game",
         [&] {
             change([&](AppData& d) { d.launcher.installed_file_path = (tree / "install").native(); });
             const auto p = static_cast<pid_t>(launch());
             // The child has to be up before the processes are listed, since at least two are
             // expected.
             test::eventually([&] { return fs::exists(windows_game.parent_path() / "child.txt"); });
             EXPECT_TRUE(fs::exists(windows_game.parent_path() / "child.txt"));
             return p;
         },
         true},
    };

    for (const auto& row : rows) {
        const auto earlier_events = events.all().size();
        const pid_t pid = row.prepare();
        std::vector<int> game_processes;
        // The native game is listed by its two known ids, while for the Wine game every process in
        // the prefix is expected to end.
        if (row.what == "the real native game") {
            game_processes = {pid, test::read_pid_file(tree / "native/child.pid")};
        } else if (row.is_game) {
            game_processes = test::processes_in_prefix(prefix);
        }
        // The earlier run is gone: from here on it saves nothing.
        break_saving();

        auto log = std::make_shared<EventLog>();
        Run run = new_run(log);
        auto result = terminate_game_instance(run.env);
        ASSERT_TRUE(result) << row.what << ": " << result.error();
        const std::string status = row.is_game ? "Game termination requested" : "Game is no longer running";
        EXPECT_EQ(*result, (LaunchResult{false, status})) << row.what;
        // The new run watches no game, so its own log must hold exactly the one event sent by the
        // command.
        EXPECT_EQ(log->all(), (std::vector<Event>{{"game-state-changed", state_event(false, status)}})) << row.what;
        const auto state = run.store->lock()->data().launcher;
        EXPECT_FALSE(state.is_playing) << row.what;
        EXPECT_EQ(state.running_pid, std::nullopt) << row.what;
        EXPECT_EQ(saved().launcher, state) << row.what;

        if (row.is_game) {
            ASSERT_GE(game_processes.size(), 2u) << row.what;  // the game and its child at least
            for (const int p : game_processes) {
                test::eventually([&] { return !test::process_alive(p); });
                EXPECT_FALSE(test::process_alive(p)) << row.what << ": " << p;
            }
            // Waiting here also makes sure that the old watcher is past its save attempt before
            // saving is switched on again; otherwise it could write its state over the file of the
            // next row.
            events.wait_for(earlier_events + 2);  // the earlier run's watcher saw the end
        } else if (pid != gone) {
            EXPECT_TRUE(test::process_alive(pid)) << row.what;
            // Process 1 is kept out of strays because TearDown would try to end it.
            if (pid != 1) strays.push_back(static_cast<std::uint32_t>(pid));
        }
        *saving_broken = false;
        // In the rows without a game the first store still says playing, which would make the
        // launch in a later row be refused.
        change([](AppData& d) {  // the earlier run, ready for the next row
            d.launcher.is_playing = false;
            d.launcher.running_pid.reset();
        });
    }
    EXPECT_TRUE(test::processes_in_prefix(prefix).empty());
}

}  // namespace
}  // namespace orvane::commands
