/*
 * Runs the loading and saving of the data file against real files in a temporary folder. The
 * fixture supplies a resolver for a folder that does not exist at first; a test puts bytes there
 * or lets a load create them, calls load_or_init_app_data or save_app_data, and then compares file
 * content, error text or folder entries. Loaded data is reached through the guard that the store's
 * lock() returns. Together the tests pin down that a failed call leaves what stood on disk as it
 * was, and that a load migrates the old default profile but not near matches.
 */
#include "store/data_file.hpp"

#include <set>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/clock.hpp"
#include "common/text.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace orvane::store {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

class DataFile : public testing::Test {
protected:
    // Members are initialised in this order and dir and file build on the ones before them, so
    // temp has to stay first. It is also destroyed last, when nothing else in the fixture needs
    // the folder.
    TempDir temp;
    fs::path dir = temp.path() / "roaming" / kAppIdentifier;
    fs::path file = dir / kDataFileName;
    DataDirResolver resolver = [this]() -> Result<fs::path> { return dir; };

    // Returns the default document with its profiles array swapped for the given text, which goes
    // in unparsed and so may hold invalid bytes.
    std::string file_with_profile(const std::string& profiles) {
        AppData data = default_app_data();
        std::string text = app_data_to_json(data, json::Style::Indented);
        const auto begin = text.find("\"profiles\": [");
        // Finds the bracket that closes the array by the comma behind it. The replaced range of
        // end + 1 - begin characters includes that bracket but not the comma, so the rest of the
        // document still follows on. A default profile holding "]," itself would end the range too
        // early.
        const auto end = text.find("],", begin);
        return text.replace(begin, end + 1 - begin, "\"profiles\": " + profiles);
    }
};

TEST_F(DataFile, FirstStartCreatesFolderAndDefaults) {
    auto store = load_or_init_app_data(resolver);
    ASSERT_TRUE(store) << store.error();
    const std::string text = read_file(file);
    EXPECT_EQ(text.back(), '}');
    auto on_disk = app_data_from_json(text);
    ASSERT_TRUE(on_disk);
    auto guard = (*store)->lock();
    ASSERT_TRUE(guard);
    EXPECT_EQ(*on_disk, guard->data());
    const AppData& d = guard->data();
    ASSERT_EQ(d.profiles.size(), 1u);
    EXPECT_EQ(d.profiles[0].id, "p-1");
    EXPECT_EQ(d.profiles[0].name, "Tobrin");
    EXPECT_EQ(d.profiles[0].created_at, clock::utc_now("%Y-%m-%d"));
    EXPECT_EQ(d.launcher.active_profile_id, "p-1");
    EXPECT_EQ(d.settings.release_api_url.size(), 77u);
    EXPECT_EQ(d.settings.update_url.size(), 80u);
    ASSERT_EQ(d.news.size(), 2u);
    EXPECT_EQ(d.news[1].excerpt.size(), 75u);
}

TEST_F(DataFile, UnreadableFilesStopTheLoadAndStayAsTheyWere) {
    struct Case { std::string bytes, error; };
    // Columns count from 1: in {"profiles": [} the brace standing where a value should be is
    // character 15. The second case passes its length, 6, because the bytes include NULs, at the
    // first of which a plain C string would end. \xC3 opens a two-byte sequence that the quote
    // behind it breaks off, and \xED\xA0\x80 encodes a surrogate, which UTF-8 forbids.
    const Case cases[] = {
        {"", "failed to parse data file: EOF while parsing a value at line 1 column 0"},
        {std::string("\xFF\xFE{\0}\0", 6), "failed to read data file: stream did not contain valid UTF-8"},
        {"{\"profiles\": [}", "failed to parse data file: expected value at line 1 column 15"},
        // Bytes that are not UTF-8 make the file unreadable wherever they
        // stand: in a string of a document that would read, in a value that
        // is read over, behind a syntax error, behind the document.
        {file_with_profile("[{\"id\":\"p-1\",\"name\":\"Ana\xC3\",\"avatarPath\":null,\"createdAt\":\"d\"}]"),
         "failed to read data file: stream did not contain valid UTF-8"},
        {file_with_profile("[{\"id\":\"p-1\",\"name\":\"Ana\",\"x\":[\"\xED\xA0\x80\"],\"createdAt\":\"d\"}]"),
         "failed to read data file: stream did not contain valid UTF-8"},
        {"{\"profiles\": [} \"\xFF\"", "failed to read data file: stream did not contain valid UTF-8"},
        {file_with_profile("[]") + "\xFF", "failed to read data file: stream did not contain valid UTF-8"},
    };
    for (const auto& c : cases) {
        write_file(file, c.bytes);
        auto store = load_or_init_app_data(resolver);
        ASSERT_FALSE(store);
        EXPECT_EQ(store.error(), c.error);
        // A load that fails must not put defaults in place of the user's file.
        EXPECT_EQ(read_file(file), c.bytes);
    }
}

// The profile here has an old default name together with the id p-1 and the old avatar path. The
// load gives it the new name, clears the avatar, keeps the id and creation date, and saves the
// result.
TEST_F(DataFile, OldDefaultProfileIsMigratedAndSaved) {
    for (const char* old : kOldDefaultNames) {
        const std::string text = file_with_profile(std::string(R"([{"id":"p-1","name":")") + old +
                                                   R"(","avatarPath":"/images/orvanecover.png","createdAt":"2025-01-02"}])");
        write_file(file, text);
        auto store = load_or_init_app_data(resolver);
        ASSERT_TRUE(store) << store.error();
        auto on_disk = app_data_from_json(read_file(file));
        ASSERT_TRUE(on_disk);
        EXPECT_EQ(on_disk->profiles[0], (Profile{"p-1", "Tobrin", std::nullopt, "2025-01-02"}));
        EXPECT_EQ((*store)->lock()->data(), *on_disk);
    }
}

TEST_F(DataFile, LookalikesAreNotMigratedAndTheFileIsUntouched) {
    const std::string old = kOldDefaultNames[0];
    // Each entry differs from the old default in one trait: a second profile beside it, no avatar
    // path, the name in lower case, the id p-2. One difference is enough to keep the load from
    // migrating.
    const std::string lookalikes[] = {
        R"([{"id":"p-1","name":")" + old + R"(","avatarPath":"/images/orvanecover.png","createdAt":"d"},)"
            R"({"id":"p-2","name":"B","avatarPath":null,"createdAt":"d"}])",
        R"([{"id":"p-1","name":")" + old + R"(","avatarPath":null,"createdAt":"d"}])",
        R"([{"id":"p-1","name":")" + text::ascii_lower(old) + R"(","avatarPath":"/images/orvanecover.png","createdAt":"d"}])",
        R"([{"id":"p-2","name":")" + old + R"(","avatarPath":"/images/orvanecover.png","createdAt":"d"}])",
    };
    for (const auto& profiles : lookalikes) {
        const std::string text = file_with_profile(profiles);
        write_file(file, text);
        auto store = load_or_init_app_data(resolver);
        ASSERT_TRUE(store) << store.error();
        // The profiles stand in this file without indentation, so even a save of unchanged data
        // would show up as a difference.
        EXPECT_EQ(read_file(file), text);
        EXPECT_NE((*store)->lock()->data().profiles[0].name, "Tobrin");
    }
}

TEST_F(DataFile, LongAndNonAsciiTextsComeBackWhole) {
    AppData data = default_app_data();
    std::string avatar = "data:image/png;base64,";
    while (avatar.size() < 3 * 1024 * 1024) avatar += "iVBORw0KGgoAAAANSUhEUgAAAAEAAAAB+/=";
    data.profiles[0].avatar_path = avatar;
    data.profiles[0].name = "Zo\xC3\xAB \xF0\x9F\x8E\xAE \xD0\x96\xD0\xB5\xD0\xBD\xD1\x8F";
    NewsItem item;
    item.id = "n3";
    item.title = "\"Quotes\" and \\backslashes\\";
    item.date = "2026-03-10";
    item.excerpt = "tab\there";
    for (int i = 0; i < 2000; ++i) item.pr_body_markdown += "line " + std::to_string(i) + "\r\n\x01\x1f \xE2\x82\xAC\n";
    data.news.push_back(item);
    ASSERT_TRUE(save_app_data(resolver, data));
    const std::string text = read_file(file);
    EXPECT_EQ(text, app_data_to_json(data, json::Style::Indented));
    // Control characters have to be written as escapes while the three-byte character stays raw
    // UTF-8; reading the file back would not show which form was used.
    EXPECT_NE(text.find("\\r\\n\\u0001\\u001f \xE2\x82\xAC\\n"), std::string::npos);
    auto store = load_or_init_app_data(resolver);
    ASSERT_TRUE(store) << store.error();
    EXPECT_EQ((*store)->lock()->data(), data);
}

TEST_F(DataFile, RunningStateSurvivesTheLoad) {
    AppData data = default_app_data();
    data.launcher.is_playing = true;
    data.launcher.running_pid = 1234;
    write_file(file, app_data_to_json(data, json::Style::Indented));
    auto store = load_or_init_app_data(resolver);
    ASSERT_TRUE(store);
    EXPECT_TRUE((*store)->lock()->data().launcher.is_playing);
    EXPECT_EQ((*store)->lock()->data().launcher.running_pid, 1234u);
}

TEST_F(DataFile, SaveRecreatesARemovedFolder) {
    auto store = load_or_init_app_data(resolver);
    ASSERT_TRUE(store);
    // The load has already made the folder, so after this the save has to create it again by
    // itself.
    fs::remove_all(dir);
    auto guard = (*store)->lock();
    guard->data().settings.auto_update = false;
    ASSERT_TRUE(save_app_data(resolver, guard->data()));
    EXPECT_FALSE(app_data_from_json(read_file(file))->settings.auto_update);
}

TEST_F(DataFile, SaveErrorsNameTheStepAndKeepTheOldFile) {
    // The folder cannot be made: a file stands where it would go.
    write_file(temp.path() / "blocker", "x");
    DataDirResolver blocked = [&]() -> Result<fs::path> { return temp.path() / "blocker" / "sub"; };
    auto st = save_app_data(blocked, default_app_data());
    ASSERT_FALSE(st);
    // rfind with start 0 matches at the beginning alone, so whatever detail follows the prefix may
    // vary.
    EXPECT_EQ(st.error().rfind("failed to create data dir: Not a directory", 0), 0u) << st.error();

    // The file cannot be replaced: the folder is there, the target is a folder.
    fs::create_directories(file / "inside");
    st = save_app_data(resolver, default_app_data());
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().rfind("failed to write data file: ", 0), 0u) << st.error();
    EXPECT_TRUE(fs::is_directory(file / "inside"));
    // The one entry expected is the folder standing in the file's place.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 1u) << "no temporary file is left behind";

    DataDirResolver unknown = []() -> Result<fs::path> { return fail("unknown path"); };
    EXPECT_EQ(save_app_data(unknown, default_app_data()).error(), "failed to resolve app data dir: unknown path");
    EXPECT_EQ(load_or_init_app_data(unknown).error(), "failed to resolve app data dir: unknown path");
}

// The temporary files of saves in a folder: ".launcher_data.json." and six
// letters or digits.
std::set<std::string> entries_of(const fs::path& dir) {
    // Takes in every entry, whatever its kind or name; the set makes comparisons independent of
    // the order in which the directory lists them.
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

TEST_F(DataFile, LoadRemovesTheLeftoversOfKilledSavesAndNothingElse) {
    ASSERT_TRUE(save_app_data(resolver, default_app_data()));
    const std::string document = read_file(file);
    // Both names have the form a killed save leaves: a dot, the file name, a dot and six letters
    // or digits. Their content is the document cut after 100 bytes, like a write broken off
    // midway.
    const std::string leftovers[] = {".launcher_data.json.AbC123", ".launcher_data.json.zzzzzz"};
    for (const auto& name : leftovers) write_file(dir / name, document.substr(0, 100));
    const std::set<std::string> kept = {
        kDataFileName,
        ".launcher_data.json.tmp",      // not six characters
        ".launcher_data.json.AbC1234",  // seven
        ".launcher_data.json.AbC-23",   // not a letter or digit
        "launcher_data.json.AbC123",    // no leading dot
        ".launcher_data.json~",
        ".settings.json.AbC123",        // another file's
        ".launcher_data.json.Dir123",   // a folder
        ".launcher_data.json.Lnk123",   // a link, and what it names
        ".launcher_data.json.Held12",   // locked by a save that is still running
        "notes.txt",
    };
    for (const auto& name : kept) {
        if (name == kDataFileName) continue;
        if (name.find("Dir") != std::string::npos) fs::create_directories(dir / name / "inside");
        else if (name.find("Lnk") != std::string::npos) fs::create_symlink(dir / "notes.txt", dir / name);
        else write_file(dir / name, "keep");
    }
    const int held = ::open((dir / ".launcher_data.json.Held12").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // The lock belongs to this one opening of the file, so an attempt to lock it through another
    // opening conflicts even within the same process. The descriptor has to stay open until the
    // load has returned; closing it releases the lock.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    auto store = load_or_init_app_data(resolver);
    ::close(held);
    ASSERT_TRUE(store) << store.error();
    EXPECT_EQ(entries_of(dir), kept);
    EXPECT_EQ(read_file(dir / "notes.txt"), "keep");
    EXPECT_EQ(read_file(file), document);
}

TEST_F(DataFile, SaveThroughALinkReplacesWhatItNamesAndKeepsTheLink) {
    const fs::path elsewhere = temp.path() / "synced";
    struct Case { const char* name; fs::path link_text; bool chained; bool exists; };
    // A relative link text counts from the folder the link stands in, not from the working
    // directory: two steps up from dir is the temporary folder, which holds synced. Where exists
    // is false the link dangles, and the file it names has to be created without replacing the
    // link.
    const Case cases[] = {
        {"absolute link", elsewhere / "mine.json", false, true},
        {"relative link", fs::path("..") / ".." / "synced" / "mine.json", false, true},
        {"link to a link", elsewhere / "hop.json", true, true},
        {"link to a file not there yet", elsewhere / "mine.json", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::remove_all(elsewhere);
        fs::create_directories(dir);
        fs::create_directories(elsewhere);
        const fs::path real = elsewhere / "mine.json";
        if (c.exists) {
            AppData old = default_app_data();
            old.launcher.status = "old";
            write_file(real, app_data_to_json(old, json::Style::Indented));
            // Mode 0640 differs from both 0600 and the common 0644, so the check below notices a
            // save that gives the new file a default mode.
            fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
            // A leftover of a killed save lies beside the file the link names.
            write_file(elsewhere / ".launcher_data.json.a1B2c3", "{");
        }
        if (c.chained) fs::create_symlink(real, elsewhere / "hop.json");
        fs::create_symlink(c.link_text, file);

        auto store = load_or_init_app_data(resolver);
        ASSERT_TRUE(store) << store.error();
        auto guard = (*store)->lock();
        guard->data().launcher.status = "saved through the link";
        ASSERT_TRUE(save_app_data(resolver, guard->data()));

        EXPECT_TRUE(fs::is_symlink(file));
        EXPECT_EQ(fs::read_symlink(file), c.link_text);
        if (c.chained) {
            EXPECT_TRUE(fs::is_symlink(elsewhere / "hop.json"));
        }
        // symlink_status does not follow links, so this fails if the real file has itself become a
        // link.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(real)));
        EXPECT_EQ(read_file(real), app_data_to_json(guard->data(), json::Style::Indented));
        if (c.exists) {
            EXPECT_EQ(fs::status(real).permissions(),
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        }
        // No temporary file stays behind, in either folder.
        EXPECT_EQ(entries_of(dir), std::set<std::string>{kDataFileName});
        // The leftover written above is not in this set, so it must be gone from the folder the
        // link leads to, not just from dir.
        std::set<std::string> beside = {"mine.json"};
        if (c.chained) beside.insert("hop.json");
        EXPECT_EQ(entries_of(elsewhere), beside);
    }
}

}  // namespace
}  // namespace orvane::store
