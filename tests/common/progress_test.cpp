// The pacer that groups the pieces of a transfer into reported chunks, on a
// clock the test moves by hand.
#include "common/progress.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/clocks.hpp"

namespace orvane {
namespace {

using std::chrono::milliseconds;

// Pieces arrive at the given times (ms after the pacer was made); the
// answer lists which of them closed a chunk ("x") and whether the end still
// had something to report.
TEST(ProgressPacer, PiecesOfOneIntervalShareOneReport) {
    struct Case {
        const char* name;
        std::vector<int> arrivals;
        std::string closes;
        bool end_reports;
    } cases[] = {
        {"no piece", {}, "", false},
        {"one piece at once", {0}, ".", true},
        {"a burst within one interval", {1, 2, 3, 50, 99}, ".....", true},
        {"the first piece after an interval", {100}, "x", false},
        {"a steady flow, ten pieces per interval", {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 150, 199, 200, 205},
         ".........x...x.", true},
        {"a trickle slower than the interval", {150, 400, 900}, "xxx", false},
        {"a stall within the body", {10, 20, 5000, 5010}, "..x.", true},
        {"the interval runs from the last report", {100, 150, 199, 200}, "x..x", false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        test::ManualClock clock;
        ProgressPacer pacer(clock.source());
        std::string closes;
        int at = 0;
        for (int t : tc.arrivals) {
            clock.advance(milliseconds(t - at));
            at = t;
            closes += pacer.piece() ? "x" : ".";
        }
        EXPECT_EQ(closes, tc.closes);
        EXPECT_EQ(pacer.end(), tc.end_reports);
        EXPECT_FALSE(pacer.end());  // the end is reported once
    }
}

TEST(ProgressPacer, AtMostOneReportPerIntervalPlusTheEnd) {
    // 200 MB in 16 KiB pieces over 2 s: the pieces of a fast download.
    test::ManualClock clock;
    ProgressPacer pacer(clock.source());
    const int pieces = 200 * 1000 * 1000 / 16384;
    int reports = 0;
    for (int i = 0; i < pieces; ++i) {
        if (i % 6 == 0) clock.advance(milliseconds(1));  // about 6 pieces per ms
        reports += pacer.piece() ? 1 : 0;
    }
    reports += pacer.end() ? 1 : 0;
    const int elapsed_ms = (pieces + 5) / 6;
    EXPECT_LE(reports, elapsed_ms / 100 + 1);
    EXPECT_GE(reports, elapsed_ms / 100);
}

TEST(ProgressPacer, AnotherInterval) {
    test::ManualClock clock;
    ProgressPacer pacer(clock.source(), milliseconds(10));
    clock.advance(milliseconds(9));
    EXPECT_FALSE(pacer.piece());
    clock.advance(milliseconds(1));
    EXPECT_TRUE(pacer.piece());
    EXPECT_FALSE(pacer.end());
}

}  // namespace
}  // namespace orvane
