/*
 * Starts, watches and ends real processes, with shell scripts standing in for native games and
 * small Windows programs run through Wine. A started program is waited for through its handle,
 * which also collects it; ending it is a separate step, so the tests end first and then expect
 * wait() to give the negated kill signal. Games add a process group and a recorded identity, which
 * decide what may be ended later. Environment variables are shared by the whole test process, so
 * changes to them are mostly wrapped in a guard that puts them back.
 */
#include "platform/process.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>

#include "platform/os_error.hpp"
#include "platform/path_text.hpp"
#include "platform/path_within.hpp"
#include "platform/windows_program.hpp"
#include "support/eventually.hpp"
#include "support/processes.hpp"
#include "support/temp_tree.hpp"
#include "support/windows_game.hpp"

namespace orvane::platform {
namespace {

namespace fs = std::filesystem;
using test::eventually;
using test::TempTree;

// Gone, or ended and waiting only to be collected by its parent.
bool has_ended(int pid) { return !test::process_alive(pid); }

int read_pid_file(const fs::path& p) {
    // The helper answers 0 when it has no id to give. The check names the file, which tells more
    // than a later failure on process 0.
    const int pid = test::read_pid_file(p);
    EXPECT_NE(pid, 0) << p;
    return pid;
}

TEST(StartProgram, ReportsTheExitCode) {
    TempTree t;
    // 255 is the largest code that an exit status of 8 bits can carry.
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
    // "$$" is the shell's own id, so the started process itself dies by the signal. The result is
    // -9, which cannot be mistaken for an exit code from 0 to 255.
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
    // The script lies in a folder of its own but must report the folder of this test process:
    // starting a program does not change into the program's folder. "$#" counts the arguments and
    // has to be 0.
    const auto exe = t.script("game/game.exe",
                              "printf '%s|%s|%s' \"$(pwd)\" \"$ORVANE_TEST_MARK\" \"$#\" > '" +
                                  out.native() + "'");
    auto child = start_program(exe);
    ASSERT_TRUE(child) << child.error();
    ASSERT_TRUE(child->wait());
    EXPECT_EQ(test::read_file(out), fs::current_path().native() + "|mark-42|0");
}

TEST(StartProgram, PassesOnlyTheStandardHandles) {
    TempTree t;
    const auto out = t / "fd.txt";
    const int fd = ::open("/dev/null", O_RDONLY);  // inheritable on purpose
    ASSERT_GE(fd, 0);
    // dup2 gives the copy a known number that the script can look up, and the copy does not carry
    // a close-on-exec flag. Without further care by start_program the child would inherit it.
    ASSERT_EQ(::dup2(fd, 57), 57);
    ::close(fd);
    // The second check looks for handle 2, so that closing everything would not pass: the output
    // has to hold both "closed" and "err".
    auto child = start_program(t.script(
        "game.exe", "if [ -e /proc/$$/fd/57 ]; then echo open; else echo closed; fi > '" + out.native() +
                        "'; [ -e /proc/$$/fd/2 ] && echo err >> '" + out.native() + "'"));
    ::close(57);
    ASSERT_TRUE(child) << child.error();
    ASSERT_TRUE(child->wait());
    EXPECT_EQ(test::read_file(out), "closed\nerr\n");
}

TEST(StartProgram, FailuresCarryTheSystemText) {
    TempTree t;
    // A program that cannot be run is reported by start_program itself, not later as an exit code
    // of the child.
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
    // On Linux the exit code lies in the second byte of the status and the signal in the low bits:
    // 5 << 8 is 1280 and gives 5, while a plain 11 is SIGSEGV and gives -11.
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
    // The script writes this file after the helper has been started, so reading it also waits
    // until the whole tree is up.
    const int grandchild = read_pid_file(pid_file);
    ASSERT_FALSE(has_ended(grandchild));

    auto code = kill_process_tree(child->id());
    ASSERT_TRUE(code) << code.error();
    EXPECT_EQ(*code, 0);
    // Ending the tree does not collect the child. Its status is still there for wait(), which
    // shows the signal it died by.
    auto status = child->wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, -SIGKILL);
    // The grandchild is not a child of this process, so it cannot be waited for; its end is polled
    // instead.
    EXPECT_TRUE(eventually([&] { return has_ended(grandchild); }));
}

TEST(KillProcessTree, NoSuchProcessFollowsTheToolsNotFoundStatus) {
    // Ids that would address process groups or every process must never be
    // passed on: 0, and values that are negative as a signed id.
    for (const ProcessId pid : {0u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        // 0xFFFFFFFF would become -1, which kill() takes as every process it may signal.
        // 0x7FFFFFFF stays positive but lies above the ids Linux hands out. An unknown process is
        // an answer with the value 128, not an error.
        auto code = kill_process_tree(pid);
        ASSERT_TRUE(code);
        EXPECT_EQ(*code, 128) << pid;
    }
    // A process that has ended and been collected.
    const pid_t gone = ::fork();
    // _exit skips the exit handlers and buffered output that the child copied from the test
    // program.
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    auto code = kill_process_tree(static_cast<ProcessId>(gone));
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 128);
}

TEST(PathText, ReplacesInvalidSequences) {
    EXPECT_EQ(path_text(fs::path("/games/caf\xc3\xa9/game.exe")), "/games/caf\xc3\xa9/game.exe");
    // The single byte that is not UTF-8 becomes U+FFFD, written as three bytes; the valid "é"
    // above passes through unchanged.
    EXPECT_EQ(path_text(fs::path("/games/bad\xff/game.exe")), "/games/bad\xef\xbf\xbd/game.exe");
}

// Links and ".." are resolved before the comparison, and a path need not exist yet. A folder
// counts as within itself.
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
    // As plain text this path begins with the folder, but ".." leads out of it again. "worldsX"
    // below shares the letters of the folder name without being the same component.
    EXPECT_FALSE(path_within(t / "worlds/../elsewhere", worlds));
    EXPECT_FALSE(path_within(t / "worldsX", worlds));
    EXPECT_FALSE(path_within(t.root(), worlds));
}

// ------------------------------------------------------------ games

// Sets (or, with none, unsets) an environment variable for one test.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        // The old value is copied before the change, since setenv may invalidate the pointer from
        // getenv. No value means the variable was unset, and the destructor then unsets it again
        // instead of leaving it empty.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
        else ::unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::optional<std::string> old_;
};

std::string proc_file(int pid, const char* name) {
    return test::read_file("/proc/" + std::to_string(pid) + "/" + name);
}

// The process's group id from /proc/PID/stat.
int group_of(int pid) {
    const std::string stat = proc_file(pid, "stat");
    // The program name stands in parentheses and may itself hold spaces or a ")", so reading
    // starts two characters after the last one. "12 (a b) S 1 12" leaves "S 1 12": state, parent
    // and group.
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string state;
    int parent = 0, group = 0;
    rest >> state >> parent >> group;
    return group;
}

// The environment the process started with.
std::vector<std::string> environment_of(int pid) {
    std::vector<std::string> out;
    // The entries are separated by zero bytes, not line breaks, so a value that contains a line
    // break stays whole.
    std::istringstream in(proc_file(pid, "environ"));
    for (std::string entry; std::getline(in, entry, '\0');) out.push_back(entry);
    return out;
}

// Compares whole entries: "NAME=" finds a variable with an empty value, not one with any value.
bool has_entry(const std::vector<std::string>& env, const std::string& entry) {
    return std::find(env.begin(), env.end(), entry) != env.end();
}

TEST(IsWindowsProgram, TellsThemByTheirHeaders) {
    TempTree t;
    // The smallest file that passes, 128 bytes: "MZ" at the start, and at 0x3C the offset of the
    // signature, here 0x40. The length is given for the signature because its zero bytes would
    // otherwise end the literal.
    std::string pe(0x80, '\0');
    pe[0] = 'M';
    pe[1] = 'Z';
    pe[0x3C] = 0x40;
    pe.replace(0x40, 4, std::string("PE\0\0", 4));
    std::string far = pe;
    far[0x3C] = 0x7C;  // points at the last bytes, which are not the signature
    std::string beyond = pe;
    // The offset is stored with its low byte first, so 0x40 followed by 0x10 reads as 0x1040, far
    // behind the 128 bytes of the file.
    beyond[0x3D] = 0x10;  // past the end of the file
    // The content decides and the ending .exe does not: the script carries it too. "MZ only" has 2
    // + 62 = 64 bytes, just enough to hold the offset field; the offset is 0 and points back at
    // "MZ", which is not the signature.
    const struct {
        std::string name;
        fs::path file;
        bool windows;
    } cases[] = {
        {"built game", orvane::test::windows_game_exe(), true},
        {"minimal header", t.file("min.exe", pe), true},
        {"MZ only", t.file("mz.exe", "MZ" + std::string(0x3E, '\0')), false},
        {"offset elsewhere", t.file("far.exe", far), false},
        {"offset beyond the end", t.file("beyond.exe", beyond), false},
        {"short file", t.file("short.exe", "MZ"), false},
        {"empty file", t.file("empty.exe", ""), false},
        {"script", t.script("game.exe", "exit 0"), false},
        {"native program", fs::read_symlink("/proc/self/exe"), false},
        {"missing", t / "none.exe", false},
        {"folder", t.dir("dir.exe"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_windows_program(c.file), c.windows) << c.name;
}

TEST(FindOnPath, FirstRunnableFileInPathOrder) {
    TempTree t;
    t.file("a/tool", "not runnable");
    t.dir("b/tool");  // a folder
    const auto runnable = t.script("c/tool", "exit 0");
    t.script("d/tool", "exit 0");
    {
        // The search passes over a folder that does not exist, a file without a run bit and a
        // folder named like the tool. The second runnable file in d shows that the first hit wins.
        ScopedEnv path("PATH", (t / "missing").string() + ":" + (t / "a").string() + ":" + (t / "b").string() + ":" +
                                   (t / "c").string() + ":" + (t / "d").string());
        EXPECT_EQ(find_on_path("tool"), runnable);
        EXPECT_EQ(find_on_path("other"), std::nullopt);
    }
    // When the name is found but cannot be run the answer is none, not the unusable file.
    ScopedEnv path("PATH", (t / "a").string());
    EXPECT_EQ(find_on_path("tool"), std::nullopt);
}

TEST(EnvironmentWith, FillsInOnlyWhatIsMissing) {
    ScopedEnv set("ORVANE_SET", std::string("mine"));
    ScopedEnv empty("ORVANE_EMPTY", std::string(""));
    ScopedEnv kept_empty("ORVANE_KEPT_EMPTY", std::string(""));
    ScopedEnv missing("ORVANE_MISSING", std::nullopt);
    // The flag tells whether an empty value counts as missing. With true the empty ORVANE_EMPTY is
    // filled; with false ORVANE_KEPT_EMPTY stays empty. A value that is set wins over the default.
    const auto env = environment_with({{"ORVANE_SET", "default", true},
                                       {"ORVANE_EMPTY", "filled", true},
                                       {"ORVANE_KEPT_EMPTY", "filled", false},
                                       {"ORVANE_MISSING", "added", false}});
    EXPECT_TRUE(has_entry(env, "ORVANE_SET=mine"));
    EXPECT_TRUE(has_entry(env, "ORVANE_EMPTY=filled"));
    // The filled entry has to replace the empty one. With both in the list, the program's lookup
    // could find the empty one first.
    EXPECT_FALSE(has_entry(env, "ORVANE_EMPTY="));
    EXPECT_TRUE(has_entry(env, "ORVANE_KEPT_EMPTY="));
    EXPECT_TRUE(has_entry(env, "ORVANE_MISSING=added"));
    EXPECT_TRUE(has_entry(env, "PATH=" + std::string(std::getenv("PATH"))));
}

TEST(RunAndWait, GivesTheExitCodeInTheGivenEnvironmentOnly) {
    ScopedEnv outside("ORVANE_TEST_OUTSIDE", std::string("this process's"));
    // The argument list includes the program's own name as its first entry. The shell reaches exit
    // 3 when MARK has arrived and the outer variable has not; otherwise the chain of tests ends it
    // with 1.
    auto code = run_and_wait("/bin/sh", {"sh", "-c", "test \"$MARK\" = given && test -z \"$ORVANE_TEST_OUTSIDE\" && exit 3"},
                             {"MARK=given"});
    ASSERT_TRUE(code) << code.error();
    EXPECT_EQ(*code, 3);
    auto missing = run_and_wait("/nonexistent/program", {"program"}, {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

// A process id is handed out again after its process is gone. The start time and the id of the
// current boot make the identity refer to one process.
TEST(RunningIdentity, StaysForTheProcessAndEndsWithIt) {
    const auto self = running_identity(static_cast<ProcessId>(::getpid()));
    ASSERT_TRUE(self);
    EXPECT_GT(self->start_ticks, 0u);
    // The kernel gives the boot id as a UUID in text form: 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(self->boot_id.size(), 36u);
    EXPECT_EQ(running_identity(static_cast<ProcessId>(::getpid())), self);

    const pid_t child = ::fork();
    // The child ends at once and keeps its id as an uncollected process until the waitpid below.
    // That makes the state between ending and being collected testable.
    if (child == 0) ::_exit(0);
    // Ended but not collected: no longer running.
    EXPECT_TRUE(eventually([&] { return !running_identity(static_cast<ProcessId>(child)); }));
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(running_identity(static_cast<ProcessId>(child)), std::nullopt);
    EXPECT_EQ(running_identity(0), std::nullopt);
}

TEST(StartGame, ANativeProgramStartsDirectlyInAGroupOfItsOwn) {
    TempTree t;
    const auto out = t / "seen.txt";
    ScopedEnv mark("ORVANE_TEST_MARK", std::string("mark-7"));
    const auto exe = t.script("game/game.exe", "printf '%s|%s|%s' \"$(pwd)\" \"$ORVANE_TEST_MARK\" \"$#\" > '" +
                                                   out.native() + "'\nsleep 1000");
    auto game = start_game(exe, t / "data");
    ASSERT_TRUE(game) << game.error();
    const auto pid = static_cast<int>((*game)->id());
    EXPECT_EQ((*game)->run().program, exe);
    EXPECT_EQ((*game)->run().private_runtime, std::nullopt);
    EXPECT_EQ((*game)->run().identity, running_identity((*game)->id()));
    // The game leads its own group, so its group id equals its process id. The check against this
    // process's group matters because ending a shared group would also end the launcher.
    EXPECT_EQ(group_of(pid), pid);
    EXPECT_NE(group_of(pid), ::getpgrp());
    // The shell creates the file before printf fills it, so existence alone is not enough to read
    // it.
    ASSERT_TRUE(eventually([&] { return fs::exists(out) && !test::read_file(out).empty(); }));
    EXPECT_EQ(test::read_file(out), fs::current_path().native() + "|mark-7|0");
    EXPECT_FALSE(fs::exists(t / "data"));  // a native game needs no state of its own

    // The result has two layers: no value means there was nothing to end, and a value holds either
    // the status or an error. Hence the two checks before the number is read.
    auto ended = (*game)->end();
    ASSERT_TRUE(ended);
    ASSERT_TRUE(*ended) << ended->error();
    EXPECT_EQ(**ended, 0);
    EXPECT_EQ(*(*game)->wait(), -SIGKILL);
    // Collected: the id may belong to anyone now, so nothing is ended.
    EXPECT_EQ((*game)->end(), std::nullopt);
}

TEST(StartGame, EndTakesTheGroupAndTheTreeAndNothingElse) {
    TempTree t;
    // One helper leaves the group but stays below the game; one leaves the
    // tree (its parent exits) but stays in the group; the game itself then
    // becomes another program.
    const auto exe = t.script("game.exe", "setsid sleep 1000 & echo $! > '" + (t / "tree.pid").native() +
                                              "'\n( sleep 1000 & echo $! > '" + (t / "group.pid").native() +
                                              "' )\nexec sleep 1000");
    // A bystander that shares neither group nor parentage with the game; it has to be alive after
    // the end.
    auto other = start_program(t.script("other.exe", "sleep 1000"));
    ASSERT_TRUE(other);
    auto game = start_game(exe, std::nullopt);
    ASSERT_TRUE(game) << game.error();
    const int in_tree = read_pid_file(t / "tree.pid");
    const int in_group = read_pid_file(t / "group.pid");
    // Until setsid has run, this helper still belongs to the game's group, and the test would not
    // cover a process that is reachable through the tree alone.
    ASSERT_TRUE(eventually([&] { return group_of(in_tree) == in_tree; }));  // setsid has run
    EXPECT_EQ(group_of(in_group), static_cast<int>((*game)->id()));
    // exec keeps the process id but changes the command line. Waiting for it makes sure that the
    // game is ended after it has become another program.
    ASSERT_TRUE(eventually([&] { return proc_file(static_cast<int>((*game)->id()), "cmdline").rfind("sleep", 0) == 0; }));

    auto ended = (*game)->end();
    ASSERT_TRUE(ended && *ended);
    EXPECT_EQ(**ended, 0);
    EXPECT_EQ(*(*game)->wait(), -SIGKILL);
    EXPECT_TRUE(eventually([&] { return has_ended(in_tree) && has_ended(in_group); }));
    EXPECT_FALSE(has_ended(static_cast<int>(other->id())));
    // The bystander sleeps for 1000 seconds, so the test has to end it itself.
    ASSERT_EQ(*kill_process_tree(other->id()), 0);
}

TEST(EndGameRun, EndsOnlyTheRecordedProcess) {
    TempTree t;
    auto game = start_game(t.script("game.exe", "exec sleep 1000"), std::nullopt);
    ASSERT_TRUE(game) << game.error();
    const GameRun run = (*game)->run();

    // Each of the three records differs from the real one in a single field. A mismatch in any of
    // them must give none, and no signal may reach the running game, which is checked right after
    // the loop.
    GameRun later = run;  // the id, as another process that got it would show it
    later.identity.start_ticks += 1;
    GameRun other_boot = run;
    other_boot.identity.boot_id = "00000000-0000-0000-0000-000000000000";
    GameRun gone = run;
    gone.identity.pid = 0x7FFFFFF0;
    for (const GameRun& r : {later, other_boot, gone}) EXPECT_EQ(end_game_run(r), std::nullopt);
    EXPECT_FALSE(has_ended(static_cast<int>(run.identity.pid)));

    auto ended = end_game_run(run);
    ASSERT_TRUE(ended && *ended);
    EXPECT_EQ(**ended, 0);
    EXPECT_EQ(*(*game)->wait(), -SIGKILL);
    // The same record that worked before now ends nothing, because its process has been collected.
    EXPECT_EQ(end_game_run(run), std::nullopt);
}

TEST(StartGame, AWindowsProgramWithoutWineFailsWithTheReason) {
    TempTree t;
    const auto exe = orvane::test::install_windows_game(t / "game/game.exe", {});
    // PATH names a folder that does not exist, so an installed Wine is not found either. The
    // failure comes from start_game itself and there is no process to wait for.
    ScopedEnv path("PATH", (t / "nothing").string());
    auto game = start_game(exe, t / "data");
    ASSERT_FALSE(game);
    EXPECT_EQ(game.error(),
              "Wine is needed to start Windows programs, but no wine was found on PATH; install Debian's wine package");
}

// The game in `folder` runs through Wine until `child.txt` says its
// Windows child is up; answers the child's process id.
int wait_for_windows_child(const fs::path& folder) {
    EXPECT_TRUE(eventually([&] { return fs::exists(folder / "child.txt"); }));
    int child = 0;
    EXPECT_TRUE(eventually([&] {
        // The child is recognised by its command line, which holds the folder in Windows notation.
        // Exactly one hit is accepted; with none or several the search goes on, and 0 is returned
        // if it never settles. Callers check for that.
        const auto found = test::processes_mentioning(test::windows_path(folder) + "\\game.exe child");
        if (found.size() == 1) child = found[0];
        return child != 0;
    }));
    return child;
}

TEST(WineGame, StartsInTheUsersPrefixWithoutARunBit) {
    TempTree t;
    const auto prefix = orvane::test::shared_wine_prefix();
    ScopedEnv user_prefix("WINEPREFIX", prefix.string());
    ScopedEnv debug("WINEDEBUG", std::nullopt);
    const struct {
        // The code the game ends with and the one that arrives. 263 is 256 + 7, and the low 8 bits
        // leave 7.
        long long code;
        std::int32_t seen;
    } codes[] = {{7, 7}, {0, 0}, {263, 7}};  // Wine passes on 8 bits only
    for (const auto& c : codes) {
        const auto exe = orvane::test::install_windows_game(t / "game/game.exe", {c.code, 0, std::nullopt});
        // The file has no run bit for its owner, so it could not be started as a native program;
        // Wine merely reads it.
        ASSERT_EQ(fs::status(exe).permissions() & fs::perms::owner_exec, fs::perms::none);
        auto game = start_game(exe, t / "data");
        ASSERT_TRUE(game) << game.error();
        EXPECT_EQ((*game)->run().private_runtime, std::nullopt);
        auto code = (*game)->wait();
        ASSERT_TRUE(code) << code.error();
        EXPECT_EQ(*code, c.seen) << c.code;
    }
    const auto marker = test::read_marker(t / "game");
    EXPECT_EQ(marker.at("args"), "0");
    // The game sees the launcher's working folder, not its own, just as a native program does.
    EXPECT_EQ(marker.at("cwd"), test::windows_path(fs::current_path()));
    EXPECT_EQ(marker.at("user"), "(none)");
    EXPECT_FALSE(fs::exists(t / "data"));  // the user's prefix is used

    // What the game got: the user's prefix, WINEDEBUG filled in, one argument.
    orvane::test::write_game_config(t / "game", {0, 60000, std::nullopt});
    // The marker of the runs above has to go, or the wait below would be satisfied by the old one.
    fs::remove(t / "game/marker.txt");
    auto game = start_game(t / "game/game.exe", t / "data");
    ASSERT_TRUE(game) << game.error();
    const int pid = static_cast<int>((*game)->id());
    // Waits for a key inside the marker, since the file can exist before its lines have been
    // written.
    ASSERT_TRUE(eventually([&] { return test::read_marker(t / "game").count("user") > 0; }));
    const auto env = environment_of(pid);
    EXPECT_TRUE(has_entry(env, "WINEPREFIX=" + prefix.string()));
    EXPECT_TRUE(has_entry(env, "WINEDEBUG=-all"));
    EXPECT_EQ(group_of(pid), pid);
    ASSERT_TRUE((*game)->end());
    EXPECT_EQ(*(*game)->wait(), -SIGKILL);
}

TEST(WineGame, OwnPrefixWhenTheUserNamesNone) {
    TempTree t;
    const auto prefix = orvane::test::shared_wine_prefix();
    ScopedEnv debug("WINEDEBUG", std::string("err+all"));
    // The launcher's own prefix below its state folder is the shared one.
    t.link("data/" + std::string(kOwnWinePrefix), prefix);
    // An unset WINEPREFIX and an empty one are treated alike: both lead to the launcher's own
    // prefix.
    for (const std::optional<std::string>& user : {std::optional<std::string>(), std::optional<std::string>("")}) {
        ScopedEnv user_prefix("WINEPREFIX", user);
        const auto exe = orvane::test::install_windows_game(t / "game/game.exe", {0, 60000, std::nullopt});
        auto game = start_game(exe, t / "data");
        ASSERT_TRUE(game) << game.error();
        // The run records the prefix as the launcher names it, through the link and not as the
        // folder behind it. It is set when the launcher's own prefix is in use; a run in the
        // user's prefix leaves it empty.
        EXPECT_EQ((*game)->run().private_runtime, t / "data" / kOwnWinePrefix);
        const int pid = static_cast<int>((*game)->id());
        ASSERT_TRUE(eventually([&] { return fs::exists(t / "game/marker.txt"); }));
        const auto env = environment_of(pid);
        EXPECT_TRUE(has_entry(env, "WINEPREFIX=" + (t / "data" / kOwnWinePrefix).string()));
        // In the second round the variable exists with an empty value; it has to be replaced, not
        // joined by a second entry. The user's own WINEDEBUG is kept as it is.
        EXPECT_FALSE(has_entry(env, "WINEPREFIX="));
        EXPECT_TRUE(has_entry(env, "WINEDEBUG=err+all"));
        ASSERT_TRUE((*game)->end());
        EXPECT_EQ(*(*game)->wait(), -SIGKILL);
        fs::remove(t / "game/marker.txt");
    }
}

TEST(WineGame, EndInTheUsersPrefixTakesTheGameAndItsChildOnly) {
    TempTree t;
    const auto prefix = orvane::test::shared_wine_prefix();
    ScopedEnv user_prefix("WINEPREFIX", prefix.string());
    // Another Windows program of the user runs in the same prefix.
    const auto other_exe = orvane::test::install_windows_game(t / "other/game.exe", {0, 60000, std::nullopt});
    // Started without a state folder, which works here because WINEPREFIX already names a prefix.
    auto other = start_game(other_exe, std::nullopt);
    ASSERT_TRUE(other) << other.error();
    ASSERT_TRUE(eventually([&] { return fs::exists(t / "other/marker.txt"); }));

    const auto exe = orvane::test::install_windows_game(t / "game/game.exe", {0, 60000, 60000});
    auto game = start_game(exe, t / "data");
    ASSERT_TRUE(game) << game.error();
    const int child = wait_for_windows_child(t / "game");
    ASSERT_NE(child, 0);
    EXPECT_EQ(group_of(child), static_cast<int>((*game)->id()));  // re-parented, but still in the group

    auto ended = (*game)->end();
    ASSERT_TRUE(ended && *ended);
    EXPECT_EQ(**ended, 0);
    EXPECT_EQ(*(*game)->wait(), -SIGKILL);
    EXPECT_TRUE(eventually([&] { return !test::process_alive(child); }));
    // Sharing the prefix is no reason to be ended: in the user's prefix the end reaches the game's
    // group and tree and leaves other Windows programs running.
    EXPECT_TRUE(test::process_alive(static_cast<int>((*other)->id())));
    // Ended here because the prefix is shared with other tests, one of which expects it to become
    // empty.
    ASSERT_TRUE((*other)->end());
    EXPECT_EQ(*(*other)->wait(), -SIGKILL);
}

TEST(WineGame, EndInTheOwnPrefixLeavesNothingRunningInIt) {
    TempTree t;
    const auto prefix = orvane::test::shared_wine_prefix();
    ScopedEnv user_prefix("WINEPREFIX", std::nullopt);
    t.link("data/" + std::string(kOwnWinePrefix), prefix);
    const auto exe = orvane::test::install_windows_game(t / "game/game.exe", {0, 60000, 60000});
    auto game = start_game(exe, t / "data");
    ASSERT_TRUE(game) << game.error();
    ASSERT_NE(wait_for_windows_child(t / "game"), 0);
    // Makes sure that the search finds the running processes at all. Otherwise the empty result at
    // the end would prove nothing.
    EXPECT_FALSE(test::processes_in_prefix(prefix).empty());

    auto ended = (*game)->end();
    ASSERT_TRUE(ended && *ended) << (ended ? ended->error() : "");
    EXPECT_EQ(*(*game)->wait(), -SIGKILL);
    // In the launcher's own prefix the end goes further than group and tree: whatever still runs
    // in that prefix has to go as well. It is polled, since processes that are not children of
    // this one cannot be waited for.
    EXPECT_TRUE(eventually([&] { return test::processes_in_prefix(prefix).empty(); }));
}

}  // namespace
}  // namespace orvane::platform
