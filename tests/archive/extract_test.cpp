/*
 * Runs extract_nightly_zip on fixture archives and on archives built in the test, then checks
 * three things together: the returned status, the progress events and what lies on disk. The
 * extract helper feeds the callback's reports into an Outcome, so a test can compare the exact
 * order of events as well as the error text. Tests work in their own TempDir, and many place the
 * target below it so that stray output beside the target can be seen. Two tests call the name
 * rules directly, enclosed_path for where an entry may go and is_preserved_save_path for which
 * existing files stay, and the others see those rules through their effect on a whole extraction.
 */
#include "archive/extract.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>

#include "support.hpp"

namespace orvane::archive {
namespace {

using namespace orvane::test;
namespace fs = std::filesystem;
using ::testing::StartsWith;

// One progress report, held by value so that it can still be compared after the extraction has
// returned. Positions start at 1, and count is the number of entries in the archive, skipped ones
// included.
struct Event {
    std::uint64_t position;
    std::uint64_t count;
    std::string message;
    bool operator==(const Event&) const = default;
};

// GoogleTest finds this operator through the namespace of Event and uses it to print mismatches,
// so a failed comparison shows text like {2/12 message} instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Event& e) {
    return os << "{" << e.position << "/" << e.count << " " << e.message << "}";
}

// Events stay in the list when the extraction fails, which lets tests check how far it got before
// the error.
struct Outcome {
    Status status;
    std::vector<Event> events;
};

Outcome extract(const fs::path& archive, const fs::path& target) {
    Outcome run;
    // The lambda captures run by reference and appends during the call, so events are in the order
    // in which they were reported.
    run.status = extract_nightly_zip(archive, target, [&](const ExtractProgress& p) {
        run.events.push_back({p.position, p.count, p.message});
    });
    return run;
}

// Builds the expected text of an ordinary event: progress(2, 12) gives "Extracting files...
// (2/12)". Entries at a kept save path carry another message, so tests spell that one out.
std::string progress(std::uint64_t i, std::uint64_t n) {
    return "Extracting files... (" + std::to_string(i) + "/" + std::to_string(n) + ")";
}

// Every path below `root`, relative, folders with a trailing slash.
std::set<std::string> listing(const fs::path& root) {
    std::set<std::string> out;
    // The iterator throws when root does not exist, so call this only after the folder is known to
    // be there. It does not descend into symlinked folders by default.
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        out.insert(fs::relative(e.path(), root).generic_string() + (e.is_directory() ? "/" : ""));
    }
    return out;
}

// Returns the path it was given so that the call can stand directly as the archive argument of
// extract.
fs::path write_zip(const fs::path& path, const ZipWriter& w) {
    write_file(path, w.finish());
    return path;
}

TEST(Extract, UnpacksEveryMethodWithOneEventPerEntry) {
    for (const char* file : {"stored.zip", "deflate.zip", "deflate64.zip", "bzip2.zip", "lzma.zip", "xz.zip",
                             "zstd.zip"}) {
        SCOPED_TRACE(file);
        TempDir tmp;
        // Neither "install" nor the folder below it exists yet, so the extraction has to create
        // the whole chain.
        const fs::path target = tmp.path() / "install" / "ZKEWindows64";
        const Outcome run = extract(fixture(file), target);
        ASSERT_TRUE(run.status.ok()) << run.status.error();
        EXPECT_EQ(read_file(target / "readme.txt"), readme_text);
        EXPECT_EQ(read_file(target / "data" / "lines.txt"), lines_text());
        EXPECT_TRUE(fs::is_regular_file(target / "data" / "empty.bin"));
        EXPECT_EQ(fs::file_size(target / "data" / "empty.bin"), 0u);
        const std::uint64_t n = run.events.size();
        // The Deflate64 fixture holds data/noise.bin on top of the four common entries. Folders
        // and empty files count as entries too, so they get an event each. This check pins n,
        // which the loop below takes from the events themselves.
        EXPECT_EQ(n, std::string(file) == "deflate64.zip" ? 5u : 4u);
        for (std::uint64_t i = 0; i < n; ++i) EXPECT_EQ(run.events[i], (Event{i + 1, n, progress(i + 1, n)}));
    }
    TempDir tmp;
    ASSERT_TRUE(extract(fixture("deflate64.zip"), tmp.path()).status.ok());
    // The noise repeats after 40000 bytes, beyond the 32 KiB reach of plain Deflate but within the
    // 64 KiB window of Deflate64, so a decoder with the smaller window could not restore it.
    // Comparing inside EXPECT_TRUE keeps 120000 bytes of binary out of a failure message.
    EXPECT_TRUE(read_file(tmp.path() / "data" / "noise.bin") ==
                noise_block(40000) + noise_block(40000) + noise_block(40000));
}

// An archive without entries is well formed, yet extraction treats it as an error. The check has
// to come before the target folder is created, since the test demands that no folder is left
// behind.
TEST(Extract, EmptyArchiveFailsBeforeCreatingTheTarget) {
    TempDir tmp;
    const Outcome run = extract(fixture("empty.zip"), tmp.path() / "build");
    ASSERT_FALSE(run.status.ok());
    EXPECT_EQ(run.status.error(), "downloaded zip is empty");
    EXPECT_FALSE(fs::exists(tmp.path() / "build"));
    EXPECT_TRUE(run.events.empty());
}

// The two failures have different prefixes: "failed to open" when the file itself cannot be
// opened, and "failed to read" when it opens but its bytes are no ZIP archive. Both name the
// archive path, and neither may create the target.
TEST(Extract, ArchiveThatCannotBeOpenedOrRead) {
    TempDir tmp;
    const fs::path missing = tmp.path() / "missing.zip";
    Outcome run = extract(missing, tmp.path() / "build");
    ASSERT_FALSE(run.status.ok());
    EXPECT_EQ(run.status.error(), "failed to open zip '" + missing.string() + "': No such file or directory (os error 2)");

    const fs::path junk = tmp.path() / "junk.zip";
    write_file(junk, std::string(5000, 'j'));
    run = extract(junk, tmp.path() / "build");
    ASSERT_FALSE(run.status.ok());
    EXPECT_EQ(run.status.error(),
              "failed to read zip '" + junk.string() + "': end of central directory record not found");
    EXPECT_FALSE(fs::exists(tmp.path() / "build"));
}

// The overlap is found while the archive is being opened, before the first entry is handled. That
// is why there is no target folder and no event, unlike the failures of single entries, which come
// after earlier files were written.
TEST(Extract, OverlappingEntriesAreRefusedBeforeAnythingIsWritten) {
    struct Case { const char* file; const char* cause; };
    const Case cases[] = {
        {"overlap.zip", "entries #0 and #1 overlap"},
        {"overlap-directory.zip", "entry #1 overlaps the central directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir tmp;
        const Outcome run = extract(fixture(c.file), tmp.path() / "build");
        ASSERT_FALSE(run.status.ok());
        EXPECT_EQ(run.status.error(), "failed to read zip '" + fixture(c.file).string() + "': " + c.cause);
        EXPECT_FALSE(fs::exists(tmp.path() / "build"));
        EXPECT_TRUE(run.events.empty());
    }
}

// The archivers people make game builds with, run on a small tree: their
// archives unpack whole, with the layouts they write (data descriptors when
// streaming, ZIP64 records when asked for).
TEST(Extract, ArchivesOfTheCommonArchiversUnpack) {
    TempDir tmp;
    const fs::path tree = tmp.path() / "tree";
    const std::string noise = noise_block(300000);
    const std::map<std::string, std::string> files = {
        {"readme.txt", readme_text},
        {"data/lines.txt", lines_text()},
        {"data/empty.bin", ""},
        {"data/noise.bin", noise},
        {"Windows64/GameHDD/world/level.dat", "level"},
    };
    for (const auto& [name, data] : files) write_file(tree / name, data);
    // The commands run inside the tree and write to ../out.zip, so the archive does not pack
    // itself and its names are relative to the tree.
    const std::string in = "cd '" + tree.string() + "' && ";
    struct Tool { const char* name; std::string command; };
    const Tool tools[] = {
        {"7-Zip, Deflate", "7z a -tzip -bd -bso0 -mm=Deflate ../out.zip ."},
        {"7-Zip, Deflate64", "7z a -tzip -bd -bso0 -mm=Deflate64 ../out.zip ."},
        {"Info-ZIP", "zip -q -r ../out.zip ."},
        {"Info-ZIP to a pipe (data descriptors)", "zip -q -r - . | cat > ../out.zip"},
        {"Info-ZIP, ZIP64 forced", "zip -q -r -fz ../out.zip ."},
        {"libarchive (data descriptors)", "bsdtar --format zip -cf ../out.zip ."},
        {"libarchive, ZIP64 forced", "bsdtar --format zip --options zip:zip64 -cf ../out.zip ."},
    };
    for (const auto& tool : tools) {
        SCOPED_TRACE(tool.name);
        // Info-ZIP and 7-Zip add to an archive that already exists, so the one from the previous
        // tool has to go first. Removing a missing file is no error, which covers the first round.
        fs::remove(tmp.path() / "out.zip");
        // Files left from the previous tool could hide a failed unpack. This holds above all for
        // Windows64/GameHDD/world/level.dat, which lies at a save path and would be kept instead
        // of written again.
        fs::remove_all(tmp.path() / "build");
        // A tool that is not installed makes the shell return a nonzero status, so the test fails
        // here with the command in its message.
        ASSERT_EQ(std::system((in + tool.command).c_str()), 0) << tool.command;
        const Outcome run = extract(tmp.path() / "out.zip", tmp.path() / "build");
        ASSERT_TRUE(run.status.ok()) << run.status.error();
        for (const auto& [name, data] : files) {
            EXPECT_TRUE(read_file(tmp.path() / "build" / name) == data) << name;
        }
    }
}

// Entry numbers in these errors count from 0 while event positions count from 1. The entry before
// the failing one is already unpacked and stays on disk, so readme.txt and one event remain; the
// failing entry reports no event.
TEST(Extract, EntriesThatCannotBeOpenedEndTheExtraction) {
    struct Case { const char* file; const char* error; };
    const Case cases[] = {
        {"encrypted.zip", "failed to read zip entry #1: entry is encrypted and no password was given"},
        {"unsupported.zip", "failed to read zip entry #1: unsupported compression method 6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir tmp;
        const Outcome run = extract(fixture(c.file), tmp.path());
        ASSERT_FALSE(run.status.ok());
        EXPECT_EQ(run.status.error(), c.error);
        EXPECT_EQ(listing(tmp.path()), std::set<std::string>{"readme.txt"});
        ASSERT_EQ(run.events.size(), 1u);
    }
}

// A name that leads outside the target is not an error: the entry is passed over without a message
// and the extraction still succeeds.
TEST(Extract, SkipsUnsafeNamesSilently) {
    TempDir tmp;
    const fs::path target = tmp.path() / "deep" / "build";
    const Outcome run = extract(fixture("unsafe.zip"), target);
    ASSERT_TRUE(run.status.ok()) << run.status.error();
    // Positions keep counting the skipped entries; the last entry is unsafe,
    // so no event reaches 12/12.
    const std::vector<Event> expected = {
        {2, 12, progress(2, 12)},
        {6, 12, progress(6, 12)},
        {11, 12, progress(11, 12)},
    };
    EXPECT_EQ(run.events, expected);
    EXPECT_EQ(listing(target), (std::set<std::string>{"ok1.txt", "a/", "b.txt", "ok2.txt"}));
    EXPECT_EQ(read_file(target / "b.txt"), "b\n");
    // Listing the whole temporary folder, and not just the target, would show a file that had
    // climbed out through "..". The target lies two levels deep to leave room for such a climb.
    EXPECT_EQ(listing(tmp.path()), (std::set<std::string>{"deep/", "deep/build/", "deep/build/ok1.txt",
                                                           "deep/build/a/", "deep/build/b.txt",
                                                           "deep/build/ok2.txt"}));
}

// A name is refused when it climbs above its start at some point, even if it comes back later.
// "a/b/../../c" goes through depths 1, 2, 1, 0, 1 and passes, while "a/../../evil.txt" goes 1, 0,
// -1 and is refused. Backslashes count as separators, and absolute names, drive prefixes and
// embedded NULs are refused. An accepted name comes back unchanged, dots and doubled slashes
// included, and an empty name gives an empty path rather than no path.
TEST(Extract, EnclosedPathFollowsTheSafeNameRule) {
    // The name is a std::string because one row holds a NUL byte, which would end a plain C string
    // early.
    struct Case { std::string name; std::optional<std::string> path; };
    const Case cases[] = {
        {"readme.txt", "readme.txt"},
        {"data/", "data/"},
        {"a/../b.txt", "a/../b.txt"},
        {"a/b/../../c", "a/b/../../c"},
        {"./x/./y", "./x/./y"},
        {"a//b", "a//b"},
        {"..", std::nullopt},
        {"../evil.txt", std::nullopt},
        {"a/../../evil.txt", std::nullopt},
        {"a\\..\\..\\evil.txt", std::nullopt},
        {"..\\evil.txt", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"\\root.txt", std::nullopt},
        {"\\\\server\\share\\x", std::nullopt},
        {"C:/x", std::nullopt},
        {"c:x", std::nullopt},
        {"C:", std::nullopt},
        {std::string("a\0b", 3), std::nullopt},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = enclosed_path(c.name);
        // Stops the test on a mismatch, so that further down c.path is known to hold a value
        // whenever got does.
        ASSERT_EQ(got.has_value(), c.path.has_value());
        if (got) {
            EXPECT_EQ(got->string(), *c.path);
        }
    }
}

// A path is preserved when a component equal to Windows64 is directly followed by one equal to
// GameHDD, ignoring case. The pair may stand anywhere, and a later Windows64 does not cancel it.
// Components are compared whole and as written, so "Windows64x" does not match, and a "." or ".."
// between the two breaks the pair.
TEST(Extract, PreservationTestLooksForGameHDDDirectlyUnderWindows64) {
    struct Case { const char* path; bool preserved; };
    const Case cases[] = {
        {"/i/b/Windows64/GameHDD/myworld/data.bin", true},
        {"/i/b/windows64/gamehdd/x", true},
        {"/i/b/Windows64/GameHDD", true},
        {"/i/Windows64/GameHDD/b/Windows64/x", true},
        {"/i/b/Windows64/sub/GameHDD/x", false},
        {"/i/b/GameHDD/x", false},
        {"/i/b/GameHDD/Windows64/x", false},
        {"/i/b/Windows64/./GameHDD/x", false},
        {"/i/b/Windows64/../GameHDD/x", false},
        {"/Windows64x/GameHDD/x", false},
        {"Windows64/GameHDD/x", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(is_preserved_save_path(c.path), c.preserved);
    }
}

TEST(Extract, KeepsExistingSavesAndRewritesEverythingElse) {
    TempDir tmp;
    const fs::path target = tmp.path() / "ZKEWindows64";
    // The first two files lie at save paths and must survive. The other three are longer than what
    // replaces them, so a rewrite that did not truncate would leave the old tail behind and fail
    // the comparison.
    write_file(target / "Windows64/GameHDD/myworld/data.bin", "old world\n");
    write_file(target / "windows64/gamehdd/lower.dat", "old lower\n");
    write_file(target / "Windows64/sub/GameHDD/x.dat", "old sub, longer than the new one\n");
    write_file(target / "GameHDD/x.dat", "old top, longer than the new one\n");
    write_file(target / "game.exe", "old exe, longer than the new one\n");

    const Outcome run = extract(fixture("saves.zip"), target);
    ASSERT_TRUE(run.status.ok()) << run.status.error();

    EXPECT_EQ(read_file(target / "Windows64/GameHDD/myworld/data.bin"), "old world\n");
    EXPECT_EQ(read_file(target / "windows64/gamehdd/lower.dat"), "old lower\n");
    // The save rule protects what is already there and does not block the folder: a save that had
    // no local counterpart is written like other files.
    EXPECT_EQ(read_file(target / "Windows64/GameHDD/fresh/data.bin"), "fresh world\n");
    EXPECT_EQ(read_file(target / "Windows64/sub/GameHDD/x.dat"), "new sub\n");
    EXPECT_EQ(read_file(target / "GameHDD/x.dat"), "new top\n");
    EXPECT_EQ(read_file(target / "game.exe"), "new exe\n");
    EXPECT_TRUE(fs::is_directory(target / "Windows64/GameHDD/sub"));

    // A kept file still uses up its position and reports an event, with the "Preserving" message
    // and its full path in place of the counter text.
    const std::vector<Event> expected = {
        {1, 9, progress(1, 9)},
        {2, 9, progress(2, 9)},
        {3, 9, "Preserving local save file: " + (target / "Windows64/GameHDD/myworld/data.bin").string()},
        {4, 9, progress(4, 9)},
        {5, 9, "Preserving local save file: " + (target / "windows64/gamehdd/lower.dat").string()},
        {6, 9, progress(6, 9)},
        {7, 9, progress(7, 9)},
        {8, 9, progress(8, 9)},
        {9, 9, progress(9, 9)},
    };
    EXPECT_EQ(run.events, expected);
}

TEST(Extract, ProgramsPackedOnUnixKeepTheRightToRun) {
    TempDir tmp;
    ZipWriter zip;
    zip.add("game.exe", "#!/bin/sh\n", true, 0100755);
    zip.add("notes.txt", "text\n", true, 0100644);
    zip.add("suid.exe", "x", false, 04755);
    zip.add("plain.exe", "MZ", false);  // made on Windows: no mode
    write_file(tmp.path() / "build.zip", zip.finish());
    const fs::path target = tmp.path() / "out";
    ASSERT_TRUE(extract(tmp.path() / "build.zip", target).status.ok());

    auto runnable = [](const fs::path& p) { return (fs::status(p).permissions() & fs::perms::owner_exec) != fs::perms::none; };
    EXPECT_TRUE(runnable(target / "game.exe"));
    EXPECT_FALSE(runnable(target / "notes.txt"));
    EXPECT_FALSE(runnable(target / "plain.exe"));
    EXPECT_TRUE(runnable(target / "suid.exe"));
    // The entry's mode 04755 asks for set-user-ID as well as execute. The execute bit is carried
    // over and the set-user-ID bit is dropped.
    EXPECT_EQ(fs::status(target / "suid.exe").permissions() & fs::perms::set_uid, fs::perms::none);
}

// Whatever occupies a save path counts as an existing save, be it a folder or a link. Outside the
// save paths a folder in the place of a file is an error, as the "file over a folder" case of
// FileSystemFailuresNameTheirPath shows.
TEST(Extract, AnythingAtASavePathIsKept) {
    TempDir tmp;
    const fs::path target = tmp.path() / "build";
    fs::create_directories(target / "Windows64/GameHDD/folder-in-the-way");
    fs::create_directories(target / "Windows64/GameHDD/w");
    // The link points at nothing, so an existence check that follows links would report the path
    // as free. Writing to it would then create "nowhere" outside the target, which is what the
    // check further down rules out.
    fs::create_symlink(tmp.path() / "nowhere", target / "Windows64/GameHDD/w/dangling");
    ZipWriter w;
    w.add("Windows64/GameHDD/folder-in-the-way", "x", false);
    w.add("Windows64/GameHDD/w/dangling", "y", true);
    const Outcome run = extract(write_zip(tmp.path() / "a.zip", w), target);
    ASSERT_TRUE(run.status.ok()) << run.status.error();
    EXPECT_TRUE(fs::is_directory(target / "Windows64/GameHDD/folder-in-the-way"));
    EXPECT_FALSE(fs::exists(tmp.path() / "nowhere"));
    ASSERT_EQ(run.events.size(), 2u);
    EXPECT_THAT(run.events[0].message, StartsWith("Preserving local save file: "));
    EXPECT_THAT(run.events[1].message, StartsWith("Preserving local save file: "));
}

TEST(Extract, FileSystemFailuresNameTheirPath) {
    // prepare puts the obstacle in place, entries become the archive, and prefix builds the start
    // of the expected error from the target that was finally used.
    struct Case {
        const char* what;
        std::function<void(const fs::path& target)> prepare;
        std::vector<std::pair<std::string, std::string>> entries;
        std::function<std::string(const fs::path& target)> prefix;
    };
    const std::vector<Case> cases = {
        {"target under a file", [](const fs::path& t) { write_file(t.parent_path() / "blocker", "f"); },
         {{"a.txt", "a"}},
         [](const fs::path& t) { return "failed to create extract dir '" + t.string() + "': "; }},
        {"folder entry over a file", [](const fs::path& t) { write_file(t / "data", "f"); },
         {{"data/", ""}},
         [](const fs::path& t) { return "failed to create directory from zip '" + (t / "data/").string() + "': "; }},
        {"parent over a file", [](const fs::path& t) { write_file(t / "x", "f"); },
         {{"x/y.txt", "y"}},
         [](const fs::path& t) { return "failed to create parent directory '" + (t / "x").string() + "': "; }},
        {"file over a folder", [](const fs::path& t) { fs::create_directories(t / "readme.txt"); },
         {{"readme.txt", "r"}},
         [](const fs::path& t) { return "failed to create extracted file '" + (t / "readme.txt").string() + "': "; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        fs::path target = tmp.path() / "build";
        fs::create_directories(target);
        c.prepare(target);
        // prepare has written a file named "blocker" beside the original target. Pointing the
        // target below that file makes creating the extract folder itself fail.
        if (std::string(c.what) == "target under a file") target = tmp.path() / "blocker" / "build";
        ZipWriter w;
        for (const auto& [name, data] : c.entries) w.add(name, data, false);
        const Outcome run = extract(write_zip(tmp.path() / "a.zip", w), target);
        ASSERT_FALSE(run.status.ok());
        const std::string prefix = c.prefix(target);
        EXPECT_THAT(run.status.error(), StartsWith(prefix));
        // The system's reason follows the prefix. Its wording is left open, but it must not be
        // missing.
        EXPECT_GT(run.status.error().size(), prefix.size());
        EXPECT_TRUE(run.events.empty());
    }
}

// These faults show up while data is being decoded, after the output file was created, so the
// error names the output path instead of an entry number. What was written is not removed.
TEST(Extract, DamagedDataLeavesThePartialFile) {
    struct Case { const char* file; const char* cause; };
    const Case cases[] = {
        {"bad-crc.zip", "invalid checksum"},
        {"truncated-data.zip", "compressed data ends before its stream does"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir tmp;
        const Outcome run = extract(fixture(c.file), tmp.path());
        const fs::path out = tmp.path() / "data" / "lines.txt";
        ASSERT_FALSE(run.status.ok());
        EXPECT_EQ(run.status.error(), "failed to extract file '" + out.string() + "': " + c.cause);
        ASSERT_TRUE(fs::exists(out));
        const std::string partial = read_file(out);
        EXPECT_GT(partial.size(), 0u);
        // The partial file must be a beginning of the real content. Were it longer than the
        // original, substr would give the whole text and the comparison would fail.
        EXPECT_EQ(partial, lines_text().substr(0, partial.size()));
    }
}

TEST(Extract, WorksWithoutAProgressCallback) {
    TempDir tmp;
    EXPECT_TRUE(extract_nightly_zip(fixture("deflate.zip"), tmp.path(), nullptr).ok());
    EXPECT_EQ(read_file(tmp.path() / "readme.txt"), readme_text);
}

}  // namespace
}  // namespace orvane::archive
