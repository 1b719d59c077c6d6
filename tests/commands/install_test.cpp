// The main button's state and the nightly download, against a release API
// and asset host played by a loopback server, with the store's data file in
// a temp folder.
#include "commands/install.hpp"

#include <gtest/gtest.h>

#include <mutex>

#include "net/sha256.hpp"
#include "support/clocks.hpp"
#include "support/files.hpp"
#include "support/loopback_server.hpp"
#include "support/poisoned_store.hpp"
#include "support/release_site.hpp"
#include "support/temp_tree.hpp"
#include "support/zip_writer.hpp"

namespace orvane::commands {
namespace {

namespace fs = std::filesystem;
using test::HttpReply;
using test::HttpRequest;
using test::read_file;
using test::ReleaseAsset;
using test::stored_zip;

// One text covers two refusals: a release with no assets at all, and a release whose asset names
// fail the plain file name rule, such as one with a folder or a drive in it. FailureTable expects
// it for both kinds.
constexpr const char* kNoAsset = "no downloadable asset found in nightly release";

// Gives lowercase or uppercase hex just as hex_digest() writes it, so the expected text in the
// digest mismatch case has to come from here rather than from a hand-typed hash.
std::string sha256_hex(std::string_view bytes) {
    net::Sha256 h;
    h.update(bytes);
    return h.hex_digest();
}

// One progress payload taken apart. The total and the progress stay as text so that a test can
// tell null, meaning not known, from a real 0.
struct Event {
    std::string stage;
    std::uint64_t downloaded;
    std::string total;  // JSON text: a number or null
    std::string progress;
    std::string message;
};

// Payloads are checked whole in one test; elsewhere they are taken apart.
std::string field(const std::string& payload, const std::string& key) {
    // The quotes and the colon are part of the search, so a key is not found inside a longer key
    // or in the wording of a message.
    std::string k = "\"" + key + "\":";
    std::size_t at = payload.find(k);
    // A missing key gives a text no payload value here uses, so a comparison fails visibly. For
    // downloadedBytes, std::stoull in events() throws on it.
    if (at == std::string::npos) return "?";
    at += k.size();
    // A string value runs to the next quote. Escapes are not undone, so this suits messages
    // without quotes or backslashes; tests that need the exact text compare the whole payload.
    if (payload[at] == '"') {
        std::size_t end = payload.find('"', at + 1);
        return payload.substr(at + 1, end - at - 1);
    }
    // A number or null ends at the comma before the next key, or at the closing brace when it is
    // the last value.
    std::size_t end = payload.find_first_of(",}", at);
    return payload.substr(at, end - at);
}

// Each test gets its own temp folder, loopback release site and store. A test serves a release,
// sets the launcher's fields if it needs an installation, then calls state() or download(), which
// hand the command a fresh Env. The sink collects the payloads, and launcher() shows what the
// command left in the store. A test that needs other surroundings changes the members before the
// call, since env() copies them at that moment.
class InstallTest : public ::testing::Test {
protected:
    InstallTest() {
        // Only the path is worked out here. The folder itself is left to the download, which lets
        // InstallFolderThatCannotBeCreated put a file in its place.
        install_dir = tree / "games" / "voxhollow";
        {
            // The inner block ends the lock before the constructor goes on, so no guard on the
            // store is left over when a command wants it.
            auto g = store.lock();
            g->data().settings.install_path = install_dir.string();
            g->data().settings.release_api_url = site.url("/release");
        }
        data_dir = [this]() -> Result<fs::path> { return tree / "data"; };
        // Kept short because the stalled body case in FailureTable has to sit through it before
        // the download gives up.
        http.stall_limit = std::chrono::seconds(1);
        // The client finds no environment variable at all, so settings on the machine that runs
        // the tests cannot change how requests are sent.
        http.env = [](const char*) -> std::optional<std::string> { return std::nullopt; };
        sink = [this](std::string_view event, std::string payload) {
            // Checked for every event of every test, which is why the tests themselves look only
            // at the payloads.
            EXPECT_EQ(event, "download-progress");
            payloads.push_back(payload);
        };
    }

    std::vector<Event> events() const {
        std::vector<Event> out;
        // Order is kept, so an index into the result is also an index into payloads. Several tests
        // use both side by side.
        for (const auto& p : payloads)
            out.push_back({field(p, "stage"), std::stoull(field(p, "downloadedBytes")), field(p, "totalBytes"),
                           field(p, "progress"), field(p, "message")});
        return out;
    }
    // Runs of one stage are folded into a single entry, because the number of "downloading" events
    // depends on timing. Events prepare, start, downloading, downloading, completed give four
    // stages. A stage that came back after another would be listed again.
    std::vector<std::string> stages() const {
        std::vector<std::string> out;
        for (const auto& e : events())
            if (out.empty() || out.back() != e.stage) out.push_back(e.stage);
        return out;
    }

    // Returns a copy and lets the lock go, so a test can keep the state from before a command and
    // compare it with the state after.
    LauncherState launcher() {
        auto g = store.lock();
        return g->data().launcher;
    }
    // The change runs under the store's lock, so it must not call launcher() or a command, which
    // would ask for the same lock again.
    void set_launcher(const std::function<void(LauncherState&)>& change) {
        auto g = store.lock();
        change(g->data().launcher);
    }
    void set_release_api_url(const std::string& url) {
        auto g = store.lock();
        g->data().settings.release_api_url = url;
    }

    // What the bodies reach.
    Env env(const clock::MonotonicClock& now = clock::steady()) const {
        // Built anew for each call, so a data_dir replaced inside a test body is the one the next
        // command sees. The store is shared, not copied, so its changes last from one call to the
        // next.
        Env e;
        e.store = shared_store;
        e.data_dir = data_dir;
        e.events = sink;
        e.http = http;
        e.now = now;
        return e;
    }
    Result<PrimaryActionState> state() { return get_primary_action_state(env()); }
    Result<NightlyDownloadResult> download(const clock::MonotonicClock& now = clock::steady()) {
        return download_nightly_release(env(now));
    }

    test::TempTree tree;
    test::ReleaseSite site;
    // Must stay above the reference below: members are initialised in the order they are declared,
    // and the reference is bound by dereferencing this pointer.
    std::shared_ptr<store::AppStore> shared_store = std::make_shared<store::AppStore>(store::default_app_data());
    store::AppStore& store = *shared_store;
    fs::path install_dir;
    store::DataDirResolver data_dir;
    net::ClientOptions http;
    events::Sink sink;
    std::vector<std::string> payloads;
};

// --- the main button ---------------------------------------------------

TEST_F(InstallTest, NothingInstalledOffersDownload) {
    site.release(42, "nightly", {{"ZKEWindows64.zip", "/a.zip", 10}});
    auto s = state();
    ASSERT_TRUE(s) << s.error();
    // The fields stand in the order of the JSON below: action, label, installed, updateAvailable,
    // installedVersion, latestVersion.
    EXPECT_EQ(*s, (PrimaryActionState{"download", "download", false, false, std::nullopt, "nightly"}));
    EXPECT_EQ(json::to_text(*s),
              R"({"action":"download","label":"download","installed":false,"updateAvailable":false,"installedVersion":null,"latestVersion":"nightly"})");
    // Asking for the state costs one request, for the release only. The asset is not touched, and
    // no progress event goes out.
    EXPECT_EQ(site.requests().size(), 1u);
    EXPECT_TRUE(payloads.empty());
}

// Walks through how the button is chosen. An installed path that no longer exists means download;
// a stored marker that differs from the release's means update; without a marker the tags are
// compared. A release that cannot be read leaves an installed game playable, and a running game
// overrides the label and action while updateAvailable still tells the truth.
TEST_F(InstallTest, PrimaryActionTable) {
    // The folder has to exist on disk: the recorded path counts as installed only while something
    // is there, as the "path deleted" case shows.
    const fs::path game_dir = tree.dir("games/voxhollow/ZKEWindows64");
    const std::vector<ReleaseAsset> assets = {{"ZKEWindows64.zip", "/a.zip", 1048576}};
    // The parts are release id, tag, publication time, asset name, asset size and asset change
    // time, the last one empty here. Any part that differs makes an update: id 43 in place of 42
    // does, although the tag is still "nightly", and so does a size of 7 in place of 1048576.
    const std::string marker = "42|nightly|2025-01-02T03:04:05Z|ZKEWindows64.zip|1048576|";
    // The three optionals and the flag go into the launcher's fields, serve sets what the release
    // address answers, and expected is the state both commands are measured against.
    struct Case {
        const char* name;
        std::optional<std::string> path, version, stored_marker;
        bool playing;
        std::function<void()> serve;
        PrimaryActionState expected;
    } cases[] = {
        {"path deleted", (tree / "gone").string(), "nightly", marker, false, [&] { site.release(42, "nightly", assets); },
         {"download", "download", false, false, "nightly", "nightly"}},
        {"same marker", game_dir.string(), "nightly", marker, false, [&] { site.release(42, "nightly", assets); },
         {"play", "play", true, false, "nightly", "nightly"}},
        {"republished under a new id", game_dir.string(), "nightly", marker, false,
         [&] { site.release(43, "nightly", assets); }, {"update", "update", true, true, "nightly", "nightly"}},
        {"new publication time", game_dir.string(), "nightly", marker, false,
         [&] { site.release(42, "nightly", assets, "2025-02-01T00:00:00Z"); },
         {"update", "update", true, true, "nightly", "nightly"}},
        {"asset of a new size", game_dir.string(), "nightly", marker, false,
         [&] { site.release(42, "nightly", {{"ZKEWindows64.zip", "/a.zip", 7}}); },
         {"update", "update", true, true, "nightly", "nightly"}},
        {"asset with a change time", game_dir.string(), "nightly", marker, false,
         [&] { site.release(42, "nightly", {{"ZKEWindows64.zip", "/a.zip", 1048576, "2025-01-05T00:00:00Z"}}); },
         {"update", "update", true, true, "nightly", "nightly"}},
        {"no marker, same tag", game_dir.string(), "nightly", std::nullopt, false,
         [&] { site.release(99, "nightly", assets); }, {"play", "play", true, false, "nightly", "nightly"}},
        {"no marker, new tag", game_dir.string(), "v1", std::nullopt, false, [&] { site.release(99, "v2", assets); },
         {"update", "update", true, true, "v1", "v2"}},
        {"release without assets", game_dir.string(), "nightly", marker, false,
         [&] { site.release(42, "nightly", {}); }, {"update", "update", true, true, "nightly", "nightly"}},
        {"api answers 404", game_dir.string(), "nightly", marker, false,
         [&] { site.route("/release", HttpReply::text(404, "{}")); }, {"play", "play", true, false, "nightly", std::nullopt}},
        {"api answers 500", game_dir.string(), "nightly", marker, false,
         [&] { site.route("/release", HttpReply::text(500, "{}")); }, {"play", "play", true, false, "nightly", std::nullopt}},
        {"unreadable release", game_dir.string(), "nightly", marker, false,
         [&] { site.route("/release", HttpReply::text(200, R"({"id": 1, "tag_name": "x", "assets": [{"name": "a", "browser_download_url": "u", "size": null}]})")); },
         {"play", "play", true, false, "nightly", std::nullopt}},
        {"playing, nothing installed", std::nullopt, std::nullopt, std::nullopt, true,
         [&] { site.release(42, "nightly", assets); }, {"play", "playing", false, false, std::nullopt, "nightly"}},
        {"playing with an update", game_dir.string(), "nightly", marker, true,
         [&] { site.release(43, "nightly", assets); }, {"play", "playing", true, true, "nightly", "nightly"}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        set_launcher([&](LauncherState& l) {
            l.installed_file_path = tc.path;
            l.installed_version = tc.version;
            l.installed_build_marker = tc.stored_marker;
            l.is_playing = tc.playing;
        });
        // Each case replaces what the previous one served at the same address, so the order of the
        // cases does not matter.
        tc.serve();
        auto s = state();
        ASSERT_TRUE(s) << s.error();
        EXPECT_EQ(*s, tc.expected) << json::to_text(*s);
        // The check answers the same when it could read the release, and
        // says so when it could not (the texts: CheckForUpdatesSaysWhen...).
        auto c = check_for_updates(env());
        // A null latest version in the expected state marks the cases where the release could not
        // be read. The button hides that failure, while the check has to return it as an error.
        if (tc.expected.latest_version) {
            ASSERT_TRUE(c) << c.error();
            EXPECT_EQ(*c, tc.expected);
        } else {
            EXPECT_FALSE(c);
        }
    }
}

TEST_F(InstallTest, CheckForUpdatesSaysWhenTheReleaseCannotBeFetched) {
    const fs::path game_dir = tree.dir("games/voxhollow/ZKEWindows64");
    set_launcher([&](LauncherState& l) {
        l.installed_file_path = game_dir.string();
        l.installed_version = "nightly";
        l.installed_build_marker = "42|nightly|2025-01-02T03:04:05Z|ZKEWindows64.zip|1048576|";
    });
    // Compared after each round: neither the failed check nor the button's state may change what
    // is recorded about the installation.
    const LauncherState before = launcher();
    std::string closed_port;
    {
        // The server lives only inside this block. Its address is kept, so by the time it is used
        // nothing listens on that port any more and the connection is refused.
        test::LoopbackServer gone([](const HttpRequest&) { return HttpReply::text(200, "{}"); });
        closed_port = gone.url("/release");
    }
    // A refusal with a long explanation in its body and headers. The expected error holds the
    // status and the address only, so none of that text reaches the user.
    HttpReply rate_limited = HttpReply::text(
        403, R"x({"message":"API rate limit exceeded for 203.0.113.7. (But here's the good news: Authenticated )x"
             R"x(requests get a higher rate limit. Check out the documentation for more details.)","documentation_url":)x"
             R"x("https://docs.github.com/rest/overview/resources-in-the-rest-api#rate-limiting"})x");
    rate_limited.headers = {{"Content-Type", "application/json; charset=utf-8"}, {"X-RateLimit-Limit", "60"},
                            {"X-RateLimit-Remaining", "0"}, {"X-RateLimit-Reset", "1735732800"}};
    // Errors from sending and from a bad status end with the address. The error for a body that
    // does not parse has no address, so that case does not use this helper.
    auto at = [&](const std::string& url) { return " for url (" + url + ")"; };
    struct Case {
        const char* name;
        std::function<void()> serve;
        std::string url;
        std::string error;
    };
    // The address is part of each case because the closed port case points away from the site. It
    // is set again every round, so the cases after it return to the site.
    const Case cases[] = {
        {"404", [&] { site.route("/release", HttpReply::text(404, R"({"message":"Not Found"})")); }, site.url("/release"),
         "release endpoint returned error: HTTP status client error (404 Not Found)" + at(site.url("/release"))},
        {"500", [&] { site.route("/release", HttpReply::text(500, "")); }, site.url("/release"),
         "release endpoint returned error: HTTP status server error (500 Internal Server Error)" + at(site.url("/release"))},
        {"403, rate limit", [&] { site.route("/release", rate_limited); }, site.url("/release"),
         "release endpoint returned error: HTTP status client error (403 Forbidden)" + at(site.url("/release"))},
        {"closed port", [] {}, closed_port, "failed to fetch release metadata: error sending request" + at(closed_port)},
        {"not a release", [&] { site.route("/release", HttpReply::text(200, "<html>")); }, site.url("/release"),
         "failed to parse release metadata: error decoding response body"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        tc.serve();
        set_release_api_url(tc.url);
        auto checked = check_for_updates(env());
        // The message on the right is evaluated only when the assertion fails, which is when
        // checked holds a value. On the expected path it is not dereferenced.
        ASSERT_FALSE(checked) << json::to_text(*checked);
        EXPECT_EQ(checked.error(), tc.error);
        // The main button still counts it as no release.
        auto s = state();
        ASSERT_TRUE(s) << s.error();
        EXPECT_EQ(*s, (PrimaryActionState{"play", "play", true, false, "nightly", std::nullopt}));
        EXPECT_EQ(launcher(), before);
    }
    EXPECT_TRUE(payloads.empty());
}

// Here the address itself is the trouble: none at all, a path without scheme and host, a scheme
// without host, and a port that refuses. All of them leave the installed game playable, with no
// latest version, and the site sees no request.
TEST_F(InstallTest, UnreachableOrUnusableAddressCountsAsNoRelease) {
    const fs::path game_dir = tree.dir("games/voxhollow/ZKEWindows64");
    set_launcher([&](LauncherState& l) {
        l.installed_file_path = game_dir.string();
        l.installed_version = "nightly";
    });
    for (const char* url : {"", "/repos/a/b/releases/tags/nightly", "http://", "http://127.0.0.1:1/release"}) {
        set_release_api_url(url);
        auto s = state();
        ASSERT_TRUE(s) << s.error();
        EXPECT_EQ(*s, (PrimaryActionState{"play", "play", true, false, "nightly", std::nullopt})) << url;
    }
    EXPECT_TRUE(site.requests().empty());
}

TEST_F(InstallTest, PoisonedStoreFailsBothCommands) {
    test::poison(store);
    EXPECT_EQ(state().error(), test::kPoisonedStore);
    EXPECT_EQ(check_for_updates(env()).error(), test::kPoisonedStore);
    // The store is read before the release is asked for, so a store that cannot be locked ends
    // both commands without any network traffic.
    EXPECT_TRUE(site.requests().empty());
}

// --- the download --------------------------------------------------------

TEST_F(InstallTest, ZipAssetIsUnpackedRecordedAndRemoved) {
    // Four entries, chosen for four treatments: a folder, an ordinary file, a save file that
    // already exists locally, and a name that leads out of the target. The total of 4 in the
    // extraction events counts all of them.
    const std::string zip = stored_zip({{"Windows64/", ""},
                                      {"Windows64/Game.exe", "MZ game"},
                                      {"Windows64/GameHDD/world.bin", "fresh world"},
                                      {"../escape.txt", "no"}});
    site.release(42, "nightly", {{"ZKEWindows64.zip", "/dl/ZKEWindows64.zip", zip.size()}});
    HttpReply asset = HttpReply::text(200, zip);
    // Sends the archive in pieces of 40 bytes, so the body does not arrive in a single write.
    asset.write_size = 40;
    site.route("/dl/ZKEWindows64.zip", asset);
    // A save the player already has is kept.
    tree.file("games/voxhollow/ZKEWindows64/Windows64/GameHDD/world.bin", "my world");

    auto r = download();
    ASSERT_TRUE(r) << r.error();
    const std::string build = (install_dir / "ZKEWindows64").string();
    const std::string status = "Nightly nightly downloaded, extracted and cleaned in " + build;
    EXPECT_EQ(*r, (NightlyDownloadResult{true, "nightly", build, status}));
    EXPECT_EQ(json::to_text(*r),
              "{\"downloaded\":true,\"version\":\"nightly\",\"filePath\":\"" + build + "\",\"status\":\"" + status + "\"}");

    EXPECT_EQ(read_file(install_dir / "ZKEWindows64/Windows64/Game.exe"), "MZ game");
    EXPECT_EQ(read_file(install_dir / "ZKEWindows64/Windows64/GameHDD/world.bin"), "my world");
    EXPECT_FALSE(fs::exists(install_dir / "ZKEWindows64.zip"));
    EXPECT_FALSE(fs::exists(install_dir / "ZKEWindows64.zip.part"));
    EXPECT_FALSE(fs::exists(tree / "games/escape.txt"));

    // Events: prepare, start, one per chunk, extracting, one per entry, completed.
    auto ev = events();
    // The smallest possible run is prepare, start, one downloading, extracting, three entry events
    // and completed, which makes 8. It is an ASSERT because the lines below index into the list.
    ASSERT_GE(ev.size(), 8u);
    EXPECT_EQ(payloads.front(), "{\"stage\":\"prepare\",\"downloadedBytes\":0,\"totalBytes\":null,\"progress\":null,"
                                "\"message\":\"Install path ready: " + install_dir.string() + "\"}");
    EXPECT_EQ(payloads[1], R"({"stage":"start","downloadedBytes":0,"totalBytes":null,"progress":null,"message":"Downloading asset ZKEWindows64.zip"})");
    EXPECT_EQ(stages(), (std::vector<std::string>{"prepare", "start", "downloading", "extracting", "completed"}));
    std::uint64_t last = 0;
    std::size_t i = 2;
    // Accepts any number of chunk events, as long as each reports more bytes than the one before.
    // The loop leaves i at the first event of the next stage, and the checks below count from
    // there.
    for (; ev[i].stage == "downloading"; ++i) {
        EXPECT_GT(ev[i].downloaded, last);
        last = ev[i].downloaded;
        EXPECT_EQ(ev[i].total, std::to_string(zip.size()));
        EXPECT_EQ(ev[i].message, "Downloading ZKEWindows64.zip...");
    }
    EXPECT_EQ(last, zip.size());
    EXPECT_EQ(payloads[i], R"({"stage":"extracting","downloadedBytes":0,"totalBytes":null,"progress":null,"message":"Extracting ZKEWindows64.zip..."})");
    const std::string world = (install_dir / "ZKEWindows64/Windows64/GameHDD/world.bin").string();
    // From i on come the extraction notice, the events for entries 1 to 3, and completed: five in
    // all. The fourth entry, "../escape.txt", sends none.
    ASSERT_EQ(ev.size(), i + 5);
    // During extraction the byte fields carry entry counts: 1 of 4 entries gives a progress of
    // 25.0.
    EXPECT_EQ(payloads[i + 1], R"j({"stage":"extracting","downloadedBytes":1,"totalBytes":4,"progress":25.0,"message":"Extracting files... (1/4)"})j");
    EXPECT_EQ(ev[i + 2].message, "Extracting files... (2/4)");
    EXPECT_EQ(ev[i + 3].message, "Preserving local save file: " + world);
    // The preserved save takes the place of the usual "Extracting files..." message, but still
    // counts as the third entry.
    EXPECT_EQ(ev[i + 3].downloaded, 3u);
    // The last event goes back to bytes: both figures are the size of the archive, not the entry
    // counts of the extraction.
    EXPECT_EQ(payloads.back(), "{\"stage\":\"completed\",\"downloadedBytes\":" + std::to_string(zip.size()) +
                                   ",\"totalBytes\":" + std::to_string(zip.size()) +
                                   ",\"progress\":100.0,\"message\":\"" + status + "\"}");

    // The store and the data file.
    auto l = launcher();
    EXPECT_EQ(l.status, status);
    EXPECT_EQ(l.installed_version, "nightly");
    EXPECT_EQ(l.installed_file_path, build);
    // Built from the release just installed, so the state asked for at the end finds equal markers
    // and answers "play".
    EXPECT_EQ(l.installed_build_marker, "42|nightly|2025-01-02T03:04:05Z|ZKEWindows64.zip|" + std::to_string(zip.size()) + "|");
    const std::string saved = read_file(tree / "data/launcher_data.json");
    EXPECT_NE(saved.find("\"installedBuildMarker\": \"42|nightly|"), std::string::npos) << saved;

    // Requests: the release with the API headers, the asset with the user agent only.
    auto reqs = site.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].header("Accept"), "application/vnd.github+json");
    EXPECT_EQ(reqs[1].target, "/dl/ZKEWindows64.zip");
    EXPECT_EQ(reqs[1].header("User-Agent"), "OrvaneLauncher/0.1");
    EXPECT_EQ(reqs[1].header("Accept"), "*/*");

    // Now the button reads "play".
    auto s = state();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->action, "play");
}

TEST_F(InstallTest, ExecutableAssetStaysAsDownloaded) {
    // The readme comes first in the list and its address has no route, so the test passes only if
    // the choice goes by the kind of file, not by position. The size 11 is the length of the body
    // served below.
    site.release(7, "v3", {{"readme.md", "/readme"}, {"setup.exe", "/dl/setup", 11}});
    // The byte \x90 is not valid text in UTF-8, so the comparison further down also shows that the
    // body is stored byte for byte.
    site.route("/dl/setup", HttpReply::text(200, "MZ\x90setup!!!"));
    // An older file of the same name is already there and has to be replaced, not treated as an
    // obstacle.
    tree.file("games/voxhollow/setup.exe", "older installer");
    auto r = download();
    ASSERT_TRUE(r) << r.error();
    const std::string file = (install_dir / "setup.exe").string();
    EXPECT_EQ(*r, (NightlyDownloadResult{true, "v3", file, "Nightly v3 downloaded to " + file}));
    EXPECT_EQ(read_file(install_dir / "setup.exe"), "MZ\x90setup!!!");
    EXPECT_EQ(stages(), (std::vector<std::string>{"prepare", "start", "downloading", "completed"}));
    EXPECT_EQ(launcher().installed_file_path, file);
}

TEST_F(InstallTest, AssetWithoutContentLength) {
    site.release(7, "v3", {{"setup.exe", "/dl/setup"}});
    HttpReply reply = HttpReply::text(200, std::string(300000, 'x'));
    // The body comes without an announced length, so the client cannot know the total while it is
    // receiving.
    reply.framing = HttpReply::Framing::none;
    site.route("/dl/setup", reply);
    auto r = download();
    ASSERT_TRUE(r) << r.error();
    auto ev = events();
    for (const auto& e : ev) {
        if (e.stage != "downloading") continue;
        EXPECT_EQ(e.total, "null");
        EXPECT_EQ(e.progress, "null");
    }
    EXPECT_EQ(ev.back().stage, "completed");
    EXPECT_EQ(ev.back().downloaded, 300000u);
    // Once the body has ended, the number of bytes received serves as the total. 300000 of 300000
    // then gives 100.0, although every earlier event had null.
    EXPECT_EQ(ev.back().total, "300000");
    EXPECT_EQ(ev.back().progress, "100.0");
}

TEST_F(InstallTest, ABodyInManySmallPiecesOverTime) {
    // 42 pieces of 1000 bytes, each 30 ms after the one before on the
    // command's clock: each piece is in the file before the next is sent,
    // and a "downloading" event goes out with every fourth piece and for the
    // last two at the end of the body, whatever the framing.
    std::string body;
    // Each byte depends on its position, so a lost, doubled or swapped piece would show when the
    // file is compared with the body.
    for (int i = 0; i < 42000; ++i) body += HttpReply::pattern_byte(i);
    const fs::path part = install_dir / "setup.exe.part";
    for (const auto& tc : test::every_framing(42000)) {
        SCOPED_TRACE(tc.name);
        // The fixture collects payloads for the whole test, so each framing has to start from an
        // empty list for the exact comparison below.
        payloads.clear();
        site.release(7, "v3", {{"setup.exe", "/dl/setup"}});
        test::PacedClock clock(std::chrono::milliseconds(30));
        // The hook is run by the server while the download is still in progress, so the list it
        // fills is guarded.
        std::mutex written_mutex;
        std::vector<std::uint64_t> written;  // the file's size before each write
        HttpReply reply = HttpReply::text(200, body);
        reply.framing = tc.framing;
        reply.write_size = 1000;
        reply.before_write = [&, pace = clock.pace()](std::size_t index) {
            pace(index);
            std::error_code ec;
            const auto size = fs::file_size(part, ec);
            std::lock_guard lock(written_mutex);
            // The part file may not exist yet before the first piece. On an error file_size
            // returns the largest possible value, so the error code decides and 0 is recorded.
            written.push_back(ec ? 0 : size);
        };
        site.route("/dl/setup", reply);

        auto r = download(clock.source());
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(read_file(install_dir / "setup.exe"), body);
        ASSERT_EQ(written.size(), 42u);
        // Before piece i goes out, the i pieces before it must be on disk: 0 bytes before the
        // first, 41000 before the last.
        for (std::size_t i = 0; i < written.size(); ++i) EXPECT_EQ(written[i], i * 1000) << i;

        std::vector<std::string> expected = {
            json::to_text(events::download_progress(
                "prepare", 0, std::nullopt, "Install path ready: " + install_dir.string())),
            json::to_text(
                events::download_progress("start", 0, std::nullopt, "Downloading asset setup.exe")),
        };
        // Three pieces take 90 ms and four take 120 ms, so the 100 ms limit is first passed at
        // every fourth piece: 4000, 8000 and so on to 40000. The two pieces left over are reported
        // together at 42000.
        for (std::uint64_t n : {4000, 8000, 12000, 16000, 20000, 24000, 28000, 32000, 36000, 40000, 42000})
            expected.push_back(json::to_text(
                events::download_progress("downloading", n, tc.total, "Downloading setup.exe...")));
        expected.push_back(json::to_text(events::download_progress(
            "completed", 42000, 42000, "Nightly v3 downloaded to " + (install_dir / "setup.exe").string())));
        EXPECT_EQ(payloads, expected);
        // At most one "downloading" event per 100 ms, plus the one at the end.
        EXPECT_LE(expected.size() - 3, clock.elapsed() / std::chrono::milliseconds(100) + 1);
    }
}

TEST_F(InstallTest, EmptyAsset) {
    site.release(7, "v3", {{"setup.exe", "/dl/setup"}});
    site.route("/dl/setup", HttpReply::text(200, ""));
    auto r = download();
    ASSERT_TRUE(r) << r.error();
    // No bytes arrive, so no "downloading" event is sent, yet the download counts as completed and
    // leaves an empty file.
    EXPECT_EQ(stages(), (std::vector<std::string>{"prepare", "start", "completed"}));
    auto ev = events();
    EXPECT_EQ(ev.back().downloaded, 0u);
    EXPECT_EQ(ev.back().total, "0");
    // The total is known to be 0, and no percentage can be formed from 0 of 0, so progress is null
    // rather than 100.0.
    EXPECT_EQ(ev.back().progress, "null");
    EXPECT_TRUE(fs::exists(install_dir / "setup.exe"));
    EXPECT_EQ(fs::file_size(install_dir / "setup.exe"), 0u);
}

TEST_F(InstallTest, AssetBehindRedirectsAndMatchingDigest) {
    const std::string body(100000, 'q');
    // The digest is given as "sha256:" followed by the hex text, and is checked against the body
    // that arrives after the last redirect.
    site.release(7, "v3", {{"setup.exe", "/dl/1", body.size(), std::nullopt, "sha256:" + sha256_hex(body)}});
    // The first hop is a bare path, to be resolved against the current address; the second is a
    // full address with status 307. Both forms have to be followed.
    site.route("/dl/1", HttpReply::redirect("/dl/2"));
    site.route("/dl/2", HttpReply::redirect(site.url("/cdn/setup.exe"), 307));
    site.route("/cdn/setup.exe", HttpReply::text(200, body));
    auto r = download();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(read_file(install_dir / "setup.exe"), body);
}

// Every failure after the install folder exists: its text, the events sent
// before it, and an earlier installation left as it was.
TEST_F(InstallTest, FailureTable) {
    const std::string old_marker = "1|old|||setup.exe|3|";
    const std::string asset_body(200000, 'a');
    struct Case {
        const char* name;
        std::function<void()> serve;
        std::function<std::string()> error;
        std::vector<std::string> stages;
    };
    // The size given is that of asset_body even when a case serves something else, since the error
    // is expected from the transfer and not from a comparison with this number.
    auto release_with = [&](std::string name) {
        site.release(7, "v3", {{name, "/dl/asset", asset_body.size()}});
    };
    auto serve_asset = [&](HttpReply reply) { site.route("/dl/asset", reply); };
    // Three ways for a body to end early: the connection drops after 70000 of 200000 bytes, only 4
    // of 1000 declared bytes come, or the sender falls silent after 1000 bytes. All must give the
    // same error, with the bytes before the break already reported.
    HttpReply cut = HttpReply::text(200, asset_body);
    cut.cut_after = 70000;
    HttpReply short_body = HttpReply::text(200, "tiny");
    short_body.declared_length = 1000;
    HttpReply stalled = HttpReply::text(200, asset_body);
    stalled.cut_after = 1000;
    stalled.stall = true;
    // The text is both incomplete JSON and shorter than declared. The expected error is the one
    // for the broken body, so the transfer has to be judged before the parsing.
    HttpReply cut_release = HttpReply::text(200, R"({"id": 1, "tag_name": "t", "assets": [)");
    cut_release.declared_length = 500;
    // The stages sent show how far a run got: a bad release or asset name stops after "prepare", a
    // refused asset after "start", and a broken or mismatching body after "downloading".
    std::vector<std::string> prepare = {"prepare"}, started = {"prepare", "start"},
                             streaming = {"prepare", "start", "downloading"};
    auto addr = [&](const std::string& path) { return " for url (" + site.url(path) + ")"; };

    std::vector<Case> cases = {
        {"release 404", [&] { site.route("/release", HttpReply::text(404, "{}")); },
         [&] { return "release endpoint returned error: HTTP status client error (404 Not Found)" + addr("/release"); },
         prepare},
        {"release 500", [&] { site.route("/release", HttpReply::text(500, "{}")); },
         [&] { return "release endpoint returned error: HTTP status server error (500 Internal Server Error)" + addr("/release"); },
         prepare},
        {"release not json", [&] { site.route("/release", HttpReply::text(200, "<html>")); },
         [&] { return std::string("failed to parse release metadata: error decoding response body"); }, prepare},
        {"release body cut", [&] { site.route("/release", cut_release); },
         [&] { return std::string("failed to parse release metadata: request or response body error"); }, prepare},
        {"release redirect loop", [&] { site.route("/release", HttpReply::redirect("/release")); },
         [&] { return "failed to fetch release metadata: error following redirect" + addr("/release"); }, prepare},
        {"release without assets", [&] { site.release(7, "v3", {}); }, [&] { return std::string(kNoAsset); }, prepare},
        {"asset climbing out", [&] { release_with("..\\\\evil.exe"); }, [&] { return std::string(kNoAsset); }, prepare},
        {"asset in a folder", [&] { release_with("sub/file.zip"); }, [&] { return std::string(kNoAsset); }, prepare},
        {"asset with a drive", [&] { release_with("C:evil.exe"); }, [&] { return std::string(kNoAsset); }, prepare},
        {"asset named ..", [&] { release_with(".."); }, [&] { return std::string(kNoAsset); }, prepare},
        {"asset 404", [&] { release_with("setup.exe"); serve_asset(HttpReply::text(404, "")); },
         [&] { return "asset download returned error: HTTP status client error (404 Not Found)" + addr("/dl/asset"); },
         started},
        {"asset 503", [&] { release_with("setup.exe"); serve_asset(HttpReply::text(503, "")); },
         [&] { return "asset download returned error: HTTP status server error (503 Service Unavailable)" + addr("/dl/asset"); },
         started},
        {"asset host unreachable",
         [&] { site.release(7, "v3", {{"setup.exe", "/x"}}); site.route("/release", HttpReply::text(200, R"({"id":7,"tag_name":"v3","assets":[{"name":"setup.exe","browser_download_url":"http://127.0.0.1:1/setup.exe"}]})")); },
         [&] { return std::string("failed to download nightly asset: error sending request for url (http://127.0.0.1:1/setup.exe)"); },
         started},
        {"asset redirect loop", [&] { release_with("setup.exe"); serve_asset(HttpReply::redirect("/dl/asset")); },
         [&] { return "failed to download nightly asset: error following redirect" + addr("/dl/asset"); }, started},
        {"connection cut", [&] { release_with("setup.exe"); serve_asset(cut); },
         [&] { return std::string("failed while streaming nightly asset: request or response body error"); }, streaming},
        {"body shorter than declared", [&] { release_with("setup.exe"); serve_asset(short_body); },
         [&] { return std::string("failed while streaming nightly asset: request or response body error"); }, streaming},
        {"stalled body", [&] { release_with("setup.exe"); serve_asset(stalled); },
         [&] { return std::string("failed while streaming nightly asset: request or response body error"); }, streaming},
        {"digest mismatch",
         [&] {
             site.release(7, "v3", {{"setup.exe", "/dl/asset", asset_body.size(), std::nullopt,
                                     "sha256:" + std::string(64, '0')}});
             // The body arrives whole, so only the digest can fail this case. As the old setup.exe
             // must survive, the check has to come before the new file takes its place.
             serve_asset(HttpReply::text(200, asset_body));
         },
         [&] {
             // The message names the final file, although the bytes are still in the part file
             // when the digest is compared.
             return "failed to verify nightly file '" + (install_dir / "setup.exe").string() +
                    "': sha256 digest mismatch (expected " + std::string(64, '0') + ", got " + sha256_hex(asset_body) + ")";
         },
         streaming},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        payloads.clear();
        // The old file and the launcher's fields are set anew each round, so one case that damages
        // them does not make the later ones fail too.
        tree.file("games/voxhollow/setup.exe", "old");
        set_launcher([&](LauncherState& l) {
            l.status = "Ready to launch";
            l.installed_version = "old";
            l.installed_file_path = (install_dir / "setup.exe").string();
            l.installed_build_marker = old_marker;
        });
        const LauncherState before = launcher();
        tc.serve();
        auto r = download();
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), tc.error());
        EXPECT_EQ(stages(), tc.stages);
        EXPECT_EQ(launcher(), before);
        EXPECT_EQ(read_file(install_dir / "setup.exe"), "old");
        // The partly written file is cleaned up after a failure as well, not only after a success.
        EXPECT_FALSE(fs::exists(install_dir / "setup.exe.part"));
        EXPECT_FALSE(fs::exists(tree / "games/evil.exe"));
        EXPECT_FALSE(fs::exists(install_dir / "sub"));
        // The data file is written only for a finished installation, so no failed run may create
        // it.
        EXPECT_FALSE(fs::exists(tree / "data/launcher_data.json"));
    }
}

TEST_F(InstallTest, InstallFolderThatCannotBeCreated) {
    // A plain file where the folder should be makes creating the folder fail.
    tree.file("games/voxhollow", "a file in the way");
    auto r = download();
    ASSERT_FALSE(r);
    // Only the beginning is compared, because the rest is the operating system's own wording.
    EXPECT_TRUE(r.error().starts_with("failed to create install path '" + install_dir.string() + "': ")) << r.error();
    // The "prepare" event announces that the install path is ready, so it must not go out when the
    // folder could not be made. The release is not requested either.
    EXPECT_TRUE(payloads.empty());
    EXPECT_TRUE(site.requests().empty());
}

TEST_F(InstallTest, DownloadFileThatCannotBeCreated) {
    site.release(7, "v3", {{"setup.exe", "/dl/setup"}});
    site.route("/dl/setup", HttpReply::text(200, "x"));
    // A folder with the part file's name stops that file from being opened. The error again gives
    // the final name, not the one with ".part".
    tree.dir("games/voxhollow/setup.exe.part");
    auto r = download();
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("failed to create nightly file '" + (install_dir / "setup.exe").string() + "': "))
        << r.error();
    EXPECT_EQ(stages(), (std::vector<std::string>{"prepare", "start"}));
}

TEST_F(InstallTest, BrokenZipFailsWithTheExtractionText) {
    site.release(7, "v3", {{"game.zip", "/dl/game.zip"}});
    site.route("/dl/game.zip", HttpReply::text(200, "this is no archive"));
    auto r = download();
    ASSERT_FALSE(r);
    const std::string zip = (install_dir / "game.zip").string();
    EXPECT_TRUE(r.error().starts_with("failed to read zip '" + zip + "': ")) << r.error();
    EXPECT_TRUE(fs::exists(zip));  // kept for inspection, as the extraction failed
    // "extracting" is announced before the archive is opened, so it appears even though nothing
    // could be unpacked.
    EXPECT_EQ(stages(), (std::vector<std::string>{"prepare", "start", "downloading", "extracting"}));
    EXPECT_EQ(launcher().installed_file_path, std::nullopt);
}

TEST_F(InstallTest, EmptyZip) {
    site.release(7, "v3", {{"game.zip", "/dl/game.zip"}});
    // A valid archive with no entries. It gets an error text of its own, and the target folder is
    // not created for it.
    site.route("/dl/game.zip", HttpReply::text(200, stored_zip({})));
    auto r = download();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "downloaded zip is empty");
    EXPECT_FALSE(fs::exists(install_dir / "game"));
}

TEST_F(InstallTest, SaveFailureKeepsTheChangeInMemory) {
    site.release(7, "v3", {{"setup.exe", "/dl/setup"}});
    site.route("/dl/setup", HttpReply::text(200, "x"));
    // Only saving needs this folder, so the download itself goes through and the failure comes at
    // the very end.
    data_dir = []() -> Result<fs::path> { return fail("unknown path"); };
    auto r = download();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "failed to resolve app data dir: unknown path");
    // The store is changed first and saved afterwards, and a failed save does not undo the change.
    // The "completed" event comes after the save, so it is missing from the stages.
    EXPECT_EQ(launcher().installed_version, "v3");
    EXPECT_EQ(stages(), (std::vector<std::string>{"prepare", "start", "downloading"}));
}

TEST_F(InstallTest, PoisonedStoreSendsNothing) {
    test::poison(store);
    auto r = download();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), test::kPoisonedStore);
    EXPECT_TRUE(payloads.empty());
    EXPECT_TRUE(site.requests().empty());
}

TEST_F(InstallTest, SecondDownloadOverwrites) {
    const std::string first = stored_zip({{"game/a.txt", "one"}});
    const std::string second = stored_zip({{"game/a.txt", "two"}});
    // The name has a suffix and an upper-case extension, and is still treated as a zip and
    // unpacked into the fixed folder ZKEWindows64.
    site.release(7, "nightly", {{"zkewindows64-build.ZIP", "/dl/z", first.size()}});
    site.route("/dl/z", HttpReply::text(200, first));
    ASSERT_TRUE(download());
    // The release stays the same and only the body changes. "one" and "two" are equally long, so
    // the size announced for the first archive fits the second too. The download must run again
    // even though the marker would not differ.
    site.route("/dl/z", HttpReply::text(200, second));
    auto r = download();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->file_path, (install_dir / "ZKEWindows64").string());
    // Ordinary files are replaced by the new archive. Only save files, like world.bin in the zip
    // test above, keep their local content.
    EXPECT_EQ(read_file(install_dir / "ZKEWindows64/game/a.txt"), "two");
}

// A name containing "zkewindows64" in any case gives the fixed folder. Otherwise the last part of
// the path is used without its last extension, so "game.tar.gz" gives "game.tar" and a leading dot
// does not start an extension. If that leaves nothing, "." or "..", the folder is "nightly".
TEST(ExtractFolderForAsset, Names) {
    struct Case {
        const char* name;
        const char* folder;
    } cases[] = {
        {"ZKEWindows64.zip", "ZKEWindows64"}, {"zkewindows64-build.ZIP", "ZKEWindows64"},
        {"my-zkEWINDOWS64", "ZKEWindows64"},  {"game.zip", "game"},
        {"game.tar.gz", "game.tar"},          {".hidden", ".hidden"},
        {"noext", "noext"},                   {"trailing.", "trailing"},
        {"", "nightly"},                      {".", "nightly"},
        {"..", "nightly"},                    {"dir/inner.zip", "inner"},
        {"dir\\inner.zip", "inner"},          {"dir/..", "nightly"},
    };
    for (const auto& tc : cases) EXPECT_EQ(extract_folder_for_asset(tc.name), tc.folder) << tc.name;
}

TEST(PlainFileName, Rule) {
    // Dots are fine inside a name: "a..b" passes, because only the whole names "." and ".." are
    // refused.
    for (const char* ok : {"setup.exe", "ZKEWindows64.zip", ".hidden", "a..b", "my game.msi"})
        EXPECT_TRUE(is_plain_file_name(ok)) << ok;
    // The last name is built with its length of 8, since a plain literal would end at the zero
    // byte and test the harmless "nul" instead. Slashes, backslashes and colons are refused on
    // every platform.
    for (std::string bad : {std::string(""), std::string("."), std::string(".."), std::string("a/b.zip"),
                            std::string("..\\evil.exe"), std::string("C:evil.exe"), std::string("nul\0.zip", 8)})
        EXPECT_FALSE(is_plain_file_name(bad)) << bad;
}

}  // namespace
}  // namespace orvane::commands
