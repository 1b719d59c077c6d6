#include "platform/process.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <fstream>
#include <thread>

#include "platform/os_error.hpp"
#include "platform/path_text.hpp"
#include "platform/path_within.hpp"
#include "temp_tree.hpp"

namespace orvane::platform {
namespace {

namespace fs = std::filesystem;
using orvane::testing::TempTree;

// Waits (without a deadline that a slow machine could miss) until `done`.
template <class F>
bool eventually(F done) {
    for (int i = 0; i < 3000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Gone, or ended and waiting only to be collected by its parent.
bool has_ended(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return true;
    const auto close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

int read_pid_file(const fs::path& p) {
    int pid = 0;
    EXPECT_TRUE(eventually([&] {
        std::ifstream in(p);
        return static_cast<bool>(in >> pid) && pid > 0;
    }));
    return pid;
}

TEST(StartProgram, ReportsTheExitCode) {
    TempTree t;
    for (const int code : {0, 3, 255}) {
        const auto exe = t.script("game.exe", "exit " + std::to_string(code));
        auto child = start_program(exe);
        ASSERT_TRUE(child) << child.error();
        EXPECT_GT(child->id(), 0u);
        auto status = child->wait();
        ASSERT_TRUE(status) << status.error();
        EXPECT_EQ(*status, code);
        fs::remove(exe);
    }
}

TEST(StartProgram, AProcessEndedByASignalGivesTheNegatedSignal) {
    TempTree t;
    auto child = start_program(t.script("game.exe", "kill -KILL $$"));
    ASSERT_TRUE(child) << child.error();
    auto status = child->wait();
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(*status, -SIGKILL);
}

TEST(StartProgram, InheritsWorkingFolderAndEnvironmentWithoutArguments) {
    TempTree t;
    const auto out = t / "seen.txt";
    ::setenv("ORVANE_TEST_MARK", "mark-42", 1);
    const auto exe = t.script("game/game.exe",
                              "printf '%s|%s|%s' \"$(pwd)\" \"$ORVANE_TEST_MARK\" \"$#\" > '" +
                                  out.native() + "'");
    auto child = start_program(exe);
    ASSERT_TRUE(child) << child.error();
    ASSERT_TRUE(child->wait());
    EXPECT_EQ(testing::read_file(out), fs::current_path().native() + "|mark-42|0");
}

TEST(StartProgram, PassesOnlyTheStandardHandles) {
    TempTree t;
    const auto out = t / "fd.txt";
    const int fd = ::open("/dev/null", O_RDONLY);  // inheritable on purpose
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::dup2(fd, 57), 57);
    ::close(fd);
    auto child = start_program(t.script(
        "game.exe", "if [ -e /proc/$$/fd/57 ]; then echo open; else echo closed; fi > '" + out.native() +
                        "'; [ -e /proc/$$/fd/2 ] && echo err >> '" + out.native() + "'"));
    ::close(57);
    ASSERT_TRUE(child) << child.error();
    ASSERT_TRUE(child->wait());
    EXPECT_EQ(testing::read_file(out), "closed\nerr\n");
}

TEST(StartProgram, FailuresCarryTheSystemText) {
    TempTree t;
    auto missing = start_program(t / "nothing.exe");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), os_error_text(ENOENT));

    const auto no_run_bit = t.file("plain.exe", "#!/bin/sh\nexit 0\n");
    auto refused = start_program(no_run_bit);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), os_error_text(EACCES));
}

TEST(ExitCode, FromWaitStatus) {
    EXPECT_EQ(exit_code_from_wait_status(0), 0);
    EXPECT_EQ(exit_code_from_wait_status(5 << 8), 5);
    EXPECT_EQ(exit_code_from_wait_status(SIGSEGV), -SIGSEGV);
}

TEST(KillProcessTree, EndsTheProcessAndItsDescendants) {
    TempTree t;
    const auto pid_file = t / "grandchild.pid";
    // The game starts a helper that starts another one; all three must end.
    const auto exe = t.script("game.exe", "sh -c 'sleep 1000 & echo $! > \"" + pid_file.native() +
                                              "\"; wait' &\nwait");
    auto child = start_program(exe);
    ASSERT_TRUE(child) << child.error();
    const int grandchild = read_pid_file(pid_file);
    ASSERT_FALSE(has_ended(grandchild));

    auto code = kill_process_tree(child->id());
    ASSERT_TRUE(code) << code.error();
    EXPECT_EQ(*code, 0);
    auto status = child->wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, -SIGKILL);
    EXPECT_TRUE(eventually([&] { return has_ended(grandchild); }));
}

TEST(KillProcessTree, NoSuchProcessFollowsTheToolsNotFoundStatus) {
    // Ids that would address process groups or every process must never be
    // passed on: 0, and values that are negative as a signed id.
    for (const ProcessId pid : {0u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        auto code = kill_process_tree(pid);
        ASSERT_TRUE(code);
        EXPECT_EQ(*code, 128) << pid;
    }
    // A process that has ended and been collected.
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    auto code = kill_process_tree(static_cast<ProcessId>(gone));
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 128);
}

TEST(ProcessRunsFrom, TellsTheGameFromOtherPrograms) {
    TempTree t;
    const auto game_dir = t.dir("install/game");
    auto child = start_program(t.script("install/game/bin/game.exe", "sleep 1000"));
    ASSERT_TRUE(child) << child.error();
    ASSERT_TRUE(eventually([&] {
        // The script is running once the shell has replaced the spawned image.
        return process_runs_from(child->id(), game_dir);
    }));
    EXPECT_TRUE(process_runs_from(child->id(), t / "install"));
    EXPECT_TRUE(process_runs_from(child->id(), t.root() / "install/./game/"));
    EXPECT_FALSE(process_runs_from(child->id(), t.dir("install/gam")));
    EXPECT_FALSE(process_runs_from(child->id(), t.dir("elsewhere")));

    // This test program itself is a binary image.
    const auto self = fs::read_symlink("/proc/self/exe");
    EXPECT_TRUE(process_runs_from(static_cast<ProcessId>(::getpid()), self.parent_path()));
    EXPECT_FALSE(process_runs_from(static_cast<ProcessId>(::getpid()), game_dir));

    ASSERT_EQ(*kill_process_tree(child->id()), 0);
    // Ended but not yet collected: no longer the game.
    EXPECT_TRUE(eventually([&] { return !process_runs_from(child->id(), game_dir); }));
    ASSERT_TRUE(child->wait());
    EXPECT_FALSE(process_runs_from(child->id(), game_dir));
    EXPECT_FALSE(process_runs_from(0, "/"));
}

TEST(StartDetached, RunsTheBody) {
    std::promise<int> done;
    auto seen = done.get_future();
    ASSERT_TRUE(start_detached([&done] { done.set_value(7); }));
    EXPECT_EQ(seen.get(), 7);
}

TEST(PathText, ReplacesInvalidSequences) {
    EXPECT_EQ(path_text(fs::path("/games/caf\xc3\xa9/game.exe")), "/games/caf\xc3\xa9/game.exe");
    EXPECT_EQ(path_text(fs::path("/games/bad\xff/game.exe")), "/games/bad\xef\xbf\xbd/game.exe");
}

TEST(PathWithin, ComparesWholeComponentsOfResolvedPaths) {
    TempTree t;
    t.dir("worlds/GameHDD/sub");
    t.link("alias", t / "worlds");
    const auto worlds = t / "worlds";
    EXPECT_TRUE(path_within(worlds, worlds));
    EXPECT_TRUE(path_within(t / "worlds/GameHDD/sub", worlds));
    EXPECT_TRUE(path_within(t / "worlds/not-yet/made", worlds));
    EXPECT_TRUE(path_within(t / "alias/GameHDD", worlds));
    EXPECT_TRUE(path_within(t / "worlds/GameHDD/../x", worlds));
    EXPECT_FALSE(path_within(t / "worlds/../elsewhere", worlds));
    EXPECT_FALSE(path_within(t / "worldsX", worlds));
    EXPECT_FALSE(path_within(t.root(), worlds));
}

}  // namespace
}  // namespace orvane::platform
