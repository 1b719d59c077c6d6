// The launcher update commands: their replies, their progress events and
// their error texts, first at the service's seam with scripted downloads,
// then end to end against a real update site on 127.0.0.1.
#include "commands/launcher_update.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "common/progress.hpp"
#include "support/clocks.hpp"
#include "support/eventually.hpp"
#include "support/temp_dir.hpp"
#include "support/update_site.hpp"

namespace orvane::commands {
namespace {

namespace fs = std::filesystem;
using test::HttpReply;

// Every event sent, in order.
struct Events {
    // The sink takes this for each event, but the tests read payloads without it, so they must
    // read only after the command has returned.
    std::mutex mutex;
    std::vector<std::string> payloads;
    // The returned callable captures this object's address, so an Events has to outlive each Env
    // that carries its sink. The name of the event is checked on every send, so the tests compare
    // payloads alone.
    events::Sink sink() {
        return [this](std::string_view event, std::string payload) {
            EXPECT_EQ(event, "launcher-update-progress");
            std::lock_guard lock(mutex);
            payloads.push_back(std::move(payload));
        };
    }
};

// Builds the expected text by hand instead of through json::to_text, so that the writer is checked
// too. The total and progress go in as raw JSON, which lets "null" and "28.57142857142857" stand
// without quotes. The message is not escaped, so it must hold no quote or backslash.
std::string event(std::uint64_t downloaded, std::string_view total, std::string_view progress,
                  std::string_view message) {
    return "{\"downloadedBytes\":" + std::to_string(downloaded) + ",\"totalBytes\":" + std::string(total) +
           ",\"progress\":" + std::string(progress) + ",\"message\":\"" + std::string(message) + "\"}";
}
std::string chunk_event(std::uint64_t downloaded, std::string_view total, std::string_view progress) {
    return event(downloaded, total, progress, "Downloading launcher update...");
}
// The opening event has a count of 0 and two nulls even when the download later announces a total,
// because it goes out before the first piece.
std::string first_event(std::string_view version) {
    return event(0, "null", "null", "Downloading launcher update " + std::string(version));
}
// The closing event repeats the final count, but its total and progress are null whatever the
// chunk events carried.
std::string finish_event(std::uint64_t downloaded) {
    return event(downloaded, "null", "null", "Launcher update downloaded. Installing...");
}

TEST(LauncherUpdateRecords, WrittenInOrderWithNulls) {
    // Unset optionals are written as null, not left out, so the page finds the same keys in each
    // reply.
    EXPECT_EQ(json::to_text(LauncherUpdateCheck{false, "1.0.3", std::nullopt, std::nullopt}),
              R"({"available":false,"currentVersion":"1.0.3","version":null,"notes":null})");
    // The quotes inside the notes have to come out escaped, or the reply would not parse.
    EXPECT_EQ(json::to_text(LauncherUpdateCheck{true, "1.0.3", "1.1.0", "Faster \"start\""}),
              R"({"available":true,"currentVersion":"1.0.3","version":"1.1.0","notes":"Faster \"start\""})");
    EXPECT_EQ(json::to_text(LauncherUpdateResult{false, "Launcher is already up to date"}),
              R"({"updated":false,"status":"Launcher is already up to date"})");
    EXPECT_EQ(json::to_text(events::LauncherUpdateProgressPayload{7, std::nullopt, std::nullopt, "m"}),
              R"({"downloadedBytes":7,"totalBytes":null,"progress":null,"message":"m"})");
    // The percentage is a floating point value, so a whole one keeps its decimal: 7 of 14 is
    // written 50.0, not 50.
    EXPECT_EQ(json::to_text(events::LauncherUpdateProgressPayload{7, 14, 50.0, "m"}),
              R"({"downloadedBytes":7,"totalBytes":14,"progress":50.0,"message":"m"})");
}

TEST(LauncherUpdateProgress, PercentageFromTheTwoCounts) {
    struct Case {
        std::uint64_t downloaded;
        std::optional<std::uint64_t> total;
        std::string total_text, progress_text;
    };
    // Each row gives the two counts and the exact text expected for the total and the percentage.
    // For 1000 of 3500 that is 100000 / 3500 = 28.57142857142857. The last row has both counts at
    // the top of the 64-bit range, where multiplying by 100 in integers would overflow before the
    // division.
    const Case cases[] = {
        {0, std::nullopt, "null", "null"},
        {512, std::nullopt, "null", "null"},
        {512, 0, "0", "null"},  // a total of 0 is sent, with no percentage
        {0, 3500, "3500", "0.0"},
        {1000, 3500, "3500", "28.57142857142857"},
        {3000, 3500, "3500", "85.71428571428571"},
        {3500, 3500, "3500", "100.0"},
        {9000, 3500, "3500", "100.0"},  // more than announced stays at 100
        {UINT64_MAX, UINT64_MAX, "18446744073709551615", "100.0"},
    };
    for (const auto& c : cases) {
        // A new recorder for each row, so the size check below proves that one send makes exactly
        // one event.
        Events events;
        events::send(events.sink(), events::launcher_update_progress(c.downloaded, c.total, "m"));
        ASSERT_EQ(events.payloads.size(), 1u);
        EXPECT_EQ(events.payloads[0], event(c.downloaded, c.total_text, c.progress_text, "m"));
    }
    // Without a page to send to, nothing happens.
    events::send(events::Sink{}, events::launcher_update_progress(1, 2, "m"));
}

// --------------------------------------------------------- at the seam

// A service whose check and download follow a script. Without arrival
// times each piece comes a whole progress interval after the one before, so
// that each is a chunk of its own.
struct ScriptedUpdater final : update::Updater {
    // By default a successful check that found nothing. A test puts an update here to offer one,
    // or a fail() to make the check itself go wrong.
    Result<std::optional<update::Update>> offered = std::optional<update::Update>{};
    // The size of each piece in bytes, not a running count: {1000, 2000, 500} has to be reported
    // as 1000, 3000 and 3500.
    std::vector<std::uint64_t> pieces;
    std::vector<int> gaps_ms;  // before each piece: the time since the one before (or the start)
    // Handed over unchanged with each piece; nullopt plays a server that announces no length.
    std::optional<std::uint64_t> total;
    bool complete = true;  // the download reaches its end
    // Returned only after on_finish has been called, so a failure here plays an installer that
    // arrived whole and was then refused.
    Status outcome;        // after the finish
    // The updater moves this clock and the command reads it through Env::now. The updater is a
    // copy of the script while now comes from the original, so copies of the clock have to share
    // one time; otherwise the command would never see an interval pass.
    test::ManualClock clock;

    Result<std::optional<update::Update>> check() override { return offered; }
    // Plays the script: the pieces, then either a failure without a finish, or the finish followed
    // by the outcome. The update passed in is ignored.
    Status download_and_install(const update::Update&, const update::ChunkCallback& on_chunk,
                                const update::FinishCallback& on_finish) override {
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            // The clock moves before the piece is handed over, so that the callback reads the time
            // of arrival. A gaps_ms shorter than pieces times just the first ones, and the others
            // get 100 ms each.
            clock.advance(std::chrono::milliseconds(i < gaps_ms.size() ? gaps_ms[i] : 100));
            on_chunk(pieces[i], total);
        }
        // Returns before on_finish, so a broken download can be told from a refused one by the
        // missing finish event.
        if (!complete) return fail("request or response body error for url (http://x/installer)");
        on_finish();
        return outcome;
    }
};

// An update as a check would find it, with 1.0.3 as the running version, the same one the site
// tests report.
update::Update offer(std::string version, std::optional<std::string> notes = std::nullopt) {
    update::Update u;
    u.version = std::move(version);
    u.current_version = "1.0.3";
    u.notes = std::move(notes);
    return u;
}

// The script is captured by value, so a test must finish setting it up before this call; later
// changes need a new Env. The events are held by address and must outlive the Env.
Env scripted_env(const ScriptedUpdater& script, Events& events) {
    Env env;
    env.updater = [script]() -> Result<std::unique_ptr<update::Updater>> {
        // Each call of the factory makes a fresh copy of the script, so an Env can serve several
        // commands and each plays the pieces from the start.
        return std::unique_ptr<update::Updater>(new ScriptedUpdater(script));
    };
    env.events = events.sink();
    env.now = script.clock.source();
    return env;
}

TEST(LauncherUpdateSeam, ThreePiecesOfAnnouncedTotal) {
    ScriptedUpdater script;
    script.offered = std::optional(offer("1.1.0"));
    // With no gaps given, the pieces are 100 ms apart and each has its own event. The counts run
    // 1000, 3000 and 3500 of 3500, which ends at 100.0 before the finish.
    script.pieces = {1000, 2000, 500};
    script.total = 3500;
    Events events;
    auto result = install_launcher_update(scripted_env(script, events));
    ASSERT_TRUE(result.ok()) << result.error();
    // The install returned without ending the process.
    EXPECT_EQ(json::to_text(*result), R"({"updated":true,"status":"Launcher update installed"})");
    EXPECT_EQ(events.payloads, (std::vector<std::string>{
                                   first_event("1.1.0"),
                                   chunk_event(1000, "3500", "28.57142857142857"),
                                   chunk_event(3000, "3500", "85.71428571428571"),
                                   chunk_event(3500, "3500", "100.0"),
                                   finish_event(3500),
                               }));
}

TEST(LauncherUpdateSeam, TotalsOfZeroNoneAndTooFew) {
    struct Case {
        std::optional<std::uint64_t> total;
        std::vector<std::string> chunks;
    };
    // The pieces are the same in all three rows and just the announced total differs. A total of 0
    // is passed on but gives no percentage. With 400 announced, 300 is 75.0, and 600 is held at
    // 100.0 while the count still shows what really arrived.
    const Case cases[] = {
        {0, {chunk_event(300, "0", "null"), chunk_event(600, "0", "null")}},
        {std::nullopt, {chunk_event(300, "null", "null"), chunk_event(600, "null", "null")}},
        {400, {chunk_event(300, "400", "75.0"), chunk_event(600, "400", "100.0")}},
    };
    for (const auto& c : cases) {
        ScriptedUpdater script;
        script.offered = std::optional(offer("2.0.0"));
        script.pieces = {300, 300};
        script.total = c.total;
        Events events;
        ASSERT_TRUE(install_launcher_update(scripted_env(script, events)).ok());
        // The opening and the finish do not depend on the total, so each row lists just its chunk
        // events and they are put in between.
        std::vector<std::string> expected = {first_event("2.0.0")};
        expected.insert(expected.end(), c.chunks.begin(), c.chunks.end());
        expected.push_back(finish_event(600));
        EXPECT_EQ(events.payloads, expected);
    }
}

TEST(LauncherUpdateSeam, FailuresAndWhatWasSentBefore) {
    // One recorder and one script serve the whole test. Each stage clears the payloads and changes
    // the script, and builds its Env afterwards because the script is copied into it.
    Events events;
    ScriptedUpdater script;
    script.offered = std::optional(offer("1.0.4"));
    script.pieces = {10, 20};
    script.total = 100;
    script.complete = false;
    auto broken = install_launcher_update(scripted_env(script, events));
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(broken.error(),
              "failed to install launcher update: request or response body error for url (http://x/installer)");
    // The two pieces are reported as 10 and 30 of 100, and then the list ends: a download that
    // fails has no finish event.
    EXPECT_EQ(events.payloads, (std::vector<std::string>{first_event("1.0.4"), chunk_event(10, "100", "10.0"),
                                                         chunk_event(30, "100", "30.0")}));

    events.payloads.clear();
    script.complete = true;
    // Here the download is complete and the refusal comes afterwards, so the page has already been
    // told "Installing..." when the command fails.
    script.outcome = fail("signature verification failed");
    auto refused = install_launcher_update(scripted_env(script, events));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "failed to install launcher update: signature verification failed");
    EXPECT_EQ(events.payloads.back(), finish_event(30));

    events.payloads.clear();
    // When the check fails, both commands answer with the same text, because the install does its
    // own check first. No event may go out, as the opening one needs a version to name.
    script.offered = fail("error sending request for url (https://u/latest.json)");
    const std::string unreachable =
        "failed to check launcher update: error sending request for url (https://u/latest.json)";
    auto failed_check = check_launcher_update(scripted_env(script, events));
    ASSERT_FALSE(failed_check.ok());
    EXPECT_EQ(failed_check.error(), unreachable);
    auto failed_install = install_launcher_update(scripted_env(script, events));
    ASSERT_FALSE(failed_install.ok());
    EXPECT_EQ(failed_install.error(), unreachable);
    EXPECT_TRUE(events.payloads.empty());

    Env no_service;
    // The factory itself fails here, so neither command gets an updater to ask. This has a prefix
    // of its own, which keeps a bad configuration apart from a failed check.
    no_service.updater = []() -> Result<std::unique_ptr<update::Updater>> { return fail("invalid public key: x"); };
    no_service.events = events.sink();
    auto check = check_launcher_update(no_service);
    ASSERT_FALSE(check.ok());
    EXPECT_EQ(check.error(), "failed to initialize launcher updater: invalid public key: x");
    auto install = install_launcher_update(no_service);
    ASSERT_FALSE(install.ok());
    EXPECT_EQ(install.error(), "failed to initialize launcher updater: invalid public key: x");
    EXPECT_TRUE(events.payloads.empty());
}

TEST(LauncherUpdateSeam, PiecesOfOneIntervalShareOneEvent) {
    // Ten pieces, 30 ms apart: a chunk closes with the first piece 100 ms
    // after the last report, and the end reports the rest.
    ScriptedUpdater script;
    script.offered = std::optional(offer("1.1.0"));
    script.pieces = std::vector<std::uint64_t>(10, 1000);
    script.gaps_ms = std::vector<int>(10, 30);
    script.total = 10000;
    Events events;
    ASSERT_TRUE(install_launcher_update(scripted_env(script, events)).ok());
    // The pieces arrive at 30, 60, 90 and 120 ms, so the fourth is the first one past 100 ms and
    // reports 4000. The interval then runs from 120, and the piece at 240 ms reports 8000. The
    // last two come by 300 ms, just 60 ms later, so the end of the download has to report them as
    // 10000.
    EXPECT_EQ(events.payloads, (std::vector<std::string>{
                                   first_event("1.1.0"),
                                   chunk_event(4000, "10000", "40.0"),
                                   chunk_event(8000, "10000", "80.0"),
                                   chunk_event(10000, "10000", "100.0"),
                                   finish_event(10000),
                               }));

    // A download that breaks off reports what arrived, and no finish.
    events.payloads.clear();
    script.pieces = {10, 20};
    // No time passes at all, so neither piece closes an interval. The failure still reports both
    // as a single event of 30, where the same pieces 100 ms apart gave 10 and 30.
    script.gaps_ms = {0, 0};
    script.total = 100;
    script.complete = false;
    ASSERT_FALSE(install_launcher_update(scripted_env(script, events)).ok());
    EXPECT_EQ(events.payloads, (std::vector<std::string>{first_event("1.1.0"), chunk_event(30, "100", "30.0")}));
}

TEST(LauncherUpdateSeam, EachCallHasItsOwnCounter) {
    ScriptedUpdater script;
    script.offered = std::optional(offer("1.0.4"));
    script.pieces = {5};
    Events events;
    // The same Env is used twice on purpose: a byte counter kept in it would carry over into the
    // second install.
    const auto env = scripted_env(script, events);
    ASSERT_TRUE(install_launcher_update(env).ok());
    ASSERT_TRUE(install_launcher_update(env).ok());
    // Each install sends three events, the opening, one chunk and the finish, so the chunks stand
    // at 1 and 4. A counter shared by the calls would show 10 in the second.
    EXPECT_EQ(events.payloads[1], chunk_event(5, "null", "null"));
    EXPECT_EQ(events.payloads[4], chunk_event(5, "null", "null"));
}

// ------------------------------------------------ against a real site

struct LauncherUpdateSite : ::testing::Test {
    test::UpdateSite site;
    test::TempDir dir;
    Events events;

    // What the commands get, with an updater for the site as set up by the fixture. On the default
    // steady clock the number of chunk events depends on how fast the body arrives, so tests that
    // compare the full list of a larger body pass a clock of their own. The sink points into the
    // fixture.
    Env env(clock::MonotonicClock now = clock::steady()) {
        Env e;
        e.updater = updater_from(site.settings(dir.path()));
        e.events = events.sink();
        e.now = std::move(now);
        return e;
    }
};

TEST_F(LauncherUpdateSite, NothingNewer) {
    // The same version as the running one. The manifest does carry notes, yet the reply below has
    // null for both version and notes.
    site.publish("1.0.3", "same", "x");
    auto check = check_launcher_update(env());
    ASSERT_TRUE(check.ok()) << check.error();
    EXPECT_EQ(json::to_text(*check),
              R"({"available":false,"currentVersion":"1.0.3","version":null,"notes":null})");
    auto install = install_launcher_update(env());
    ASSERT_TRUE(install.ok()) << install.error();
    EXPECT_EQ(json::to_text(*install),
              R"({"updated":false,"status":"Launcher is already up to date"})");
    EXPECT_TRUE(events.payloads.empty());
    // Both commands stop at the manifest: the installer is not downloaded when nothing is newer.
    for (const auto& r : site.requests()) EXPECT_EQ(r.target, "/latest.json");
}

TEST_F(LauncherUpdateSite, UpdateWithAndWithoutNotes) {
    site.publish("1.1.0", std::nullopt, "x");
    auto check = check_launcher_update(env());
    ASSERT_TRUE(check.ok()) << check.error();
    EXPECT_EQ(json::to_text(*check),
              R"({"available":true,"currentVersion":"1.0.3","version":"1.1.0","notes":null})");
    // Published again on the same site, so the second check must read the manifest anew to see
    // 1.1.1 and its notes.
    site.publish("1.1.1", "Fixes", "x");
    check = check_launcher_update(env());
    ASSERT_TRUE(check.ok()) << check.error();
    EXPECT_EQ(json::to_text(*check),
              R"({"available":true,"currentVersion":"1.0.3","version":"1.1.1","notes":"Fixes"})");
}

TEST_F(LauncherUpdateSite, TheConfiguredVersionIsReportedWhenNothingIsNewer) {
    // An older version than the running one counts as nothing newer, and current_version must not
    // be taken from the manifest.
    site.publish("0.1.0", std::nullopt, "x");
    auto e = env();
    auto check = check_launcher_update(e);
    ASSERT_TRUE(check.ok()) << check.error();
    EXPECT_EQ(check->current_version, "1.0.3");
}

TEST_F(LauncherUpdateSite, ASuccessfulInstallEndsTheProcess) {
    const fs::path marker = dir.path() / "installed";
    // The installer is a real shell script that leaves a file behind, which proves that the
    // downloaded bytes were run and not merely saved.
    const std::string script = "#!/bin/sh\necho 1.1.0 > '" + marker.string() + "'\n";
    site.publish("1.1.0", std::nullopt, script);
    auto result = install_launcher_update(env());
    // The process would have ended here; the injected exit returns instead.
    EXPECT_EQ(site.exit_codes(), std::vector<int>{0});
    ASSERT_TRUE(result.ok()) << result.error();
    // The installer runs as a process of its own, so its file may appear after the command has
    // returned.
    test::eventually([&] { return fs::exists(marker); });
    std::ifstream in(marker);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "1.1.0");
    const auto n = script.size();
    ASSERT_GE(events.payloads.size(), 3u);
    EXPECT_EQ(events.payloads.front(), first_event("1.1.0"));
    // How many chunk events come before this one depends on timing, so only the opening, the last
    // chunk and the finish are compared. The last chunk must have reached the full size of the
    // script.
    EXPECT_EQ(events.payloads[events.payloads.size() - 2], chunk_event(n, std::to_string(n), "100.0"));
    EXPECT_EQ(events.payloads.back(), finish_event(n));
}

TEST_F(LauncherUpdateSite, ASignatureThatDoesNotMatch) {
    const fs::path marker = dir.path() / "ran";
    const std::string script = "#!/bin/sh\ntouch '" + marker.string() + "'\n";
    // A well-formed signature by the site's own key, but over other text, so the failure comes
    // from comparing it with the download and not from reading it.
    site.publish("1.1.0", std::nullopt, script, site.key.sign("something else"));
    auto result = install_launcher_update(env());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "failed to install launcher update: signature verification failed");
    // A refused installer must neither run nor end the launcher.
    EXPECT_TRUE(site.exit_codes().empty());
    EXPECT_FALSE(fs::exists(marker));
    ASSERT_GE(events.payloads.size(), 3u);
    EXPECT_EQ(events.payloads.front(), first_event("1.1.0"));
    // The signature is judged once the whole body is there, so the finish event has already gone
    // out with the full size.
    EXPECT_EQ(events.payloads.back(), finish_event(script.size()));
}

TEST_F(LauncherUpdateSite, NoContentLength) {
    const std::string body(3500, 'z');
    // This publishes the manifest with a signature for the body; serve() below then changes just
    // the way the installer is sent. The order matters, since the signature has to fit the bytes
    // served.
    site.publish("1.1.0", std::nullopt, body);
    HttpReply reply = HttpReply::text(200, body);
    // With no length and no chunked encoding, the end of the body is the close of the connection,
    // so the total stays null throughout.
    reply.framing = HttpReply::Framing::none;
    reply.write_size = 1000;
    site.serve(reply);
    auto result = install_launcher_update(env());
    ASSERT_FALSE(result.ok());  // verified, but no program
    EXPECT_TRUE(result.error().starts_with("failed to install launcher update: failed to start the installer: "))
        << result.error();
    ASSERT_GE(events.payloads.size(), 3u);
    std::uint64_t last = 0;
    // Leaves out the opening and the finish. The writes may be joined on the way, so the loop does
    // not expect certain counts, only that they grow and end at 3500.
    for (std::size_t i = 1; i + 1 < events.payloads.size(); ++i) {
        const std::string& p = events.payloads[i];
        // The count follows the first colon of the payload, and stoull stops at the comma after
        // it: {"downloadedBytes":1000,"totalBytes"... gives 1000.
        const auto value = std::stoull(p.substr(p.find(':') + 1));
        EXPECT_GT(value, last);
        last = value;
        EXPECT_EQ(p, chunk_event(value, "null", "null"));
    }
    EXPECT_EQ(last, 3500u);
    EXPECT_EQ(events.payloads.back(), finish_event(3500));
}

TEST_F(LauncherUpdateSite, ABodyInManySmallPiecesOverTime) {
    // 42 pieces of 1000 bytes, each 30 ms after the one before on the
    // clock of the command: a chunk event with every fourth piece and one
    // for the last two, whatever the framing.
    const std::string body(42000, 'z');
    for (const auto& tc : test::every_framing(42000)) {
        SCOPED_TRACE(tc.name);
        // The fixture's recorder is shared by all framings, so each round has to start empty.
        events.payloads.clear();
        site.publish("1.1.0", std::nullopt, body);
        test::PacedClock clock(std::chrono::milliseconds(30));
        HttpReply reply = HttpReply::text(200, body);
        reply.framing = tc.framing;
        reply.write_size = 1000;
        // The server side moves the clock before each write, and the command reads the same clock.
        // The expected events therefore do not depend on the speed of the machine.
        reply.before_write = clock.pace();
        site.serve(reply);
        auto result = install_launcher_update(env(clock.source()));
        ASSERT_FALSE(result.ok());  // verified, but no program
        EXPECT_TRUE(result.error().starts_with("failed to install launcher update: failed to start the installer: "))
            << result.error();
        std::vector<std::string> expected = {first_event("1.1.0")};
        // Three pieces make 90 ms and four make 120, so an event comes every 4000 bytes. Forty
        // pieces give ten events, and the two left over are reported at the end as 42000.
        for (std::uint64_t n : {4000, 8000, 12000, 16000, 20000, 24000, 28000, 32000, 36000, 40000, 42000})
            expected.push_back(json::to_text(events::LauncherUpdateProgressPayload{
                n, tc.total, progress_percent(n, tc.total), "Downloading launcher update..."}));
        expected.push_back(finish_event(42000));
        EXPECT_EQ(events.payloads, expected);
        // Leaving out the opening and the finish, there may be at most one event per 100 ms and
        // one for the end. For 42 pieces at 30 ms that is 1260 / 100 + 1 = 13, and 11 are sent.
        EXPECT_LE(events.payloads.size() - 2, clock.elapsed() / std::chrono::milliseconds(100) + 1);
    }
}

TEST_F(LauncherUpdateSite, AContentLengthOfZero) {
    site.publish("1.1.0", std::nullopt, "");
    auto result = install_launcher_update(env());
    ASSERT_FALSE(result.ok());  // an empty file is no program
    EXPECT_TRUE(result.error().starts_with("failed to install launcher update: failed to start the installer: "))
        << result.error();
    // No piece arrives, so there is no chunk event either, but the download still counts as
    // complete and finishes with 0.
    EXPECT_EQ(events.payloads, (std::vector<std::string>{first_event("1.1.0"), finish_event(0)}));
}

TEST_F(LauncherUpdateSite, ABrokenTransferSendsNoFinish) {
    const std::string body(3500, 'z');
    site.publish("1.1.0", std::nullopt, body);
    HttpReply reply = HttpReply::text(200, body);
    // The connection ends after 1000 of the 3500 bytes. How many chunk events come of that depends
    // on timing, so the test just looks for the text of the finish.
    reply.cut_after = 1000;
    site.serve(reply);
    auto result = install_launcher_update(env());
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().starts_with("failed to install launcher update: request or response body error"))
        << result.error();
    for (std::size_t i = 1; i < events.payloads.size(); ++i)
        EXPECT_EQ(events.payloads[i].find("Installing"), std::string::npos);
}

TEST_F(LauncherUpdateSite, TheInstallChecksAgain) {
    site.publish("1.1.0", std::nullopt, "x");
    auto check = check_launcher_update(env());
    ASSERT_TRUE(check.ok());
    EXPECT_EQ(check->version, "1.1.0");
    // The manifest goes back to the running version. An install that relied on the earlier check
    // would still fetch 1.1.0; this one must answer that nothing was updated.
    site.publish("1.0.3", std::nullopt, "x");  // withdrawn in between
    auto install = install_launcher_update(env());
    ASSERT_TRUE(install.ok()) << install.error();
    EXPECT_FALSE(install->updated);
    EXPECT_TRUE(events.payloads.empty());
}

TEST_F(LauncherUpdateSite, AManifestThatCannotBeFetched) {
    site.set_manifest("not json");
    auto check = check_launcher_update(env());
    ASSERT_FALSE(check.ok());
    EXPECT_TRUE(check.error().starts_with("failed to check launcher update: invalid update manifest: "))
        << check.error();
    auto e = env();
    auto settings = site.settings(dir.path());
    // The site has nothing at this path, so the fetch itself fails with a 404. The first half of
    // the test covers a manifest that arrives but does not parse.
    settings.endpoint = site.url("/nothing.json");
    e.updater = updater_from(settings);
    auto install = install_launcher_update(e);
    ASSERT_FALSE(install.ok());
    EXPECT_EQ(install.error(),
              "failed to check launcher update: HTTP status client error (404 Not Found) for url (" +
                  site.url("/nothing.json") + ")");
    EXPECT_TRUE(events.payloads.empty());
}

}  // namespace
}  // namespace orvane::commands
