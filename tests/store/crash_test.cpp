// A process killed at any moment of a save leaves a data file that loads.
#include <csignal>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "records/records.hpp"
#include "store/data_file.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace orvane::store {
namespace {

TEST(DataFileCrash, KilledMidSaveLeavesAWholeDocument) {
    test::TempDir temp;
    const std::string dir = temp.path().string();
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> delay_us(200, 20000);
    for (int round = 0; round < 40; ++round) {
        pid_t pid;
        char* args[] = {const_cast<char*>(SAVE_LOOP_CHILD), const_cast<char*>(dir.c_str()), nullptr};
        ASSERT_EQ(posix_spawn(&pid, SAVE_LOOP_CHILD, nullptr, nullptr, args, environ), 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);

        std::ifstream in(temp.path() / kDataFileName, std::ios::binary);
        if (!in) continue;  // killed before the first save completed
        std::ostringstream text;
        text << in.rdbuf();
        auto data = app_data_from_json(text.str());
        ASSERT_TRUE(data) << "round " << round << ": " << data.error();
    }
}

}  // namespace
}  // namespace orvane::store
