// A process killed at any moment of a save leaves a data file that loads,
// and the temporary files of the saves it did not finish do not pile up.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "records/records.hpp"
#include "store/data_file.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace orvane::store {
namespace {

namespace fs = std::filesystem;

// ".launcher_data.json." and the six letters or digits of a temporary file.
std::size_t temporary_files(const fs::path& dir) {
    const std::string prefix = std::string(".") + kDataFileName + ".";
    std::size_t count = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0) ++count;
    }
    return count;
}

TEST(DataFileCrash, KilledMidSaveLeavesAWholeDocumentAndNoPileOfTemporaryFiles) {
    test::TempDir temp;
    const std::string dir = temp.path().string();
    DataDirResolver resolver = [&]() -> Result<fs::path> { return temp.path(); };
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> delay_us(200, 20000);
    std::size_t left_behind = 0;  // temporary files found before the loads, over all rounds
    for (int round = 0; round < 150; ++round) {
        // The child says when its first save is done (one byte on its
        // standard output); the kill comes at a random moment after that, so
        // that it lands in the save loop however slowly the child starts.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ready[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, ready[0]);
        pid_t pid;
        char* args[] = {const_cast<char*>(SAVE_LOOP_CHILD), const_cast<char*>(dir.c_str()), nullptr};
        const int spawned = posix_spawn(&pid, SAVE_LOOP_CHILD, &actions, nullptr, args, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ready[1]);
        ASSERT_EQ(spawned, 0);
        char byte = 0;
        const ssize_t got = ::read(ready[0], &byte, 1);
        ::close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_EQ(got, 1) << "round " << round << ": the child ended before its first save";
        left_behind += temporary_files(temp.path());

        std::ifstream in(temp.path() / kDataFileName, std::ios::binary);
        ASSERT_TRUE(in) << "round " << round;
        std::ostringstream text;
        text << in.rdbuf();
        auto data = app_data_from_json(text.str());
        ASSERT_TRUE(data) << "round " << round << ": " << data.error();

        // The next start loads the file and clears what the killed saves left.
        auto store = load_or_init_app_data(resolver);
        ASSERT_TRUE(store) << "round " << round << ": " << store.error();
        ASSERT_LE(temporary_files(temp.path()), 1u) << "round " << round;
        EXPECT_EQ(temporary_files(temp.path()), 0u) << "round " << round;
    }
    RecordProperty("temporary_files_left_by_killed_saves", static_cast<int>(left_behind));
    EXPECT_GT(left_behind, 0u) << "no round killed a save before its rename";
}

}  // namespace
}  // namespace orvane::store
