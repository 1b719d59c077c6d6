/*
 * Checks ZipArchive and its entry readers without the extraction on top: opening an archive,
 * decoding names, reading entries and refusing damaged input. Data goes from a FileSource or
 * MemorySource into ZipArchive::open, then through open_entry to a reader whose read is called
 * until it returns 0 or an error. Faults are expected at a fixed stage: those of the directory and
 * overlaps on open, those of a local header, method or encryption on open_entry, and those of the
 * data during read. Fixtures cover archives from real tools, while ZipWriter, BitWriter and
 * patched produce the damaged ones byte by byte. Many tests repeat a read with different buffer
 * sizes, since a decoder has to stop and resume wherever the caller's buffer ends.
 */
#include "archive/zip_reader.hpp"

#include <gtest/gtest.h>

#include <map>

#include "support.hpp"

namespace orvane::archive {
namespace {

using namespace orvane::test;
namespace fs = std::filesystem;

// An error from opening the file is passed on as it is. On success the source is moved into the
// archive, which reads from it from then on.
Result<ZipArchive> open_path(const fs::path& path) {
    auto file = FileSource::open(path);
    if (!file) return std::move(file).take_error();
    return ZipArchive::open(std::move(*file));
}

// The source is handed a pointer and a length into the caller's string. The callers here keep that
// string in a variable that outlives the archive, so do not pass a temporary.
Result<ZipArchive> open_bytes(const std::string& bytes) {
    return ZipArchive::open(std::make_unique<MemorySource>(bytes.data(), bytes.size()));
}

// Reads one entry to its end, which read signals by returning 0. A read may fill less than the
// buffer, so only the returned count is appended. On an error the bytes collected so far are
// dropped; tests that need them run their own loop.
Result<std::string> read_entry(ZipArchive& archive, std::size_t index, std::size_t buffer_size = 64 * 1024) {
    auto reader = archive.open_entry(index);
    if (!reader) return std::move(reader).take_error();
    std::string out;
    std::vector<std::uint8_t> buffer(buffer_size);
    for (;;) {
        auto got = (*reader)->read(buffer.data(), buffer.size());
        if (!got) return std::move(got).take_error();
        if (*got == 0) return out;
        out.append(reinterpret_cast<const char*>(buffer.data()), *got);
    }
}

// Every entry by name, folders as "<folder>".
std::map<std::string, std::string> read_all(ZipArchive& archive, std::size_t buffer_size = 64 * 1024) {
    std::map<std::string, std::string> out;
    for (std::size_t i = 0; i < archive.size(); ++i) {
        const auto& e = archive.entry(i);
        // Folders are read as well, so opening and reading them has to succeed even though their
        // data is not used.
        auto data = read_entry(archive, i, buffer_size);
        EXPECT_TRUE(data.ok()) << e.name << ": " << (data.ok() ? "" : data.error());
        // A failed entry still gets a placeholder, so the map differs from the expected one and
        // the other entries are still read. If two entries share a name, the later one wins.
        out[e.name] = e.is_folder() ? "<folder>" : data.ok() ? *data : "<error>";
    }
    return out;
}

TEST(ZipReader, ReadsEveryMethod) {
    const std::map<std::string, std::string> all = {
        {"readme.txt", readme_text},
        {"data/", "<folder>"},
        {"data/lines.txt", lines_text()},
        {"data/empty.bin", ""},
        {"data/noise.bin", noise_block(40000) + noise_block(40000) + noise_block(40000)},
    };
    const std::vector<std::string> tree = {"readme.txt", "data/", "data/lines.txt", "data/empty.bin"};
    struct Case { const char* file; std::uint16_t method; std::vector<std::string> names; };
    const Case cases[] = {
        {"stored.zip", 0, tree},
        {"deflate.zip", 8, tree},
        {"deflate64.zip", 9, {"readme.txt", "data/", "data/lines.txt", "data/empty.bin", "data/noise.bin"}},
        {"bzip2.zip", 12, tree},
        {"lzma.zip", 14, tree},
        {"zstd.zip", 93, tree},
        {"xz.zip", 95, tree},
        {"7z-bzip2.zip", 12, tree},
        {"7z-lzma.zip", 14, tree},
        {"lzma-no-marker-flag.zip", 14, {"data/lines.txt"}},
        {"zip64.zip", 8, {"readme.txt", "data/lines.txt"}},
        {"descriptor.zip", 8, {"readme.txt", "data/lines.txt"}},
        {"windows.zip", 8, tree},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto archive = open_path(fixture(c.file));
        ASSERT_TRUE(archive.ok()) << archive.error();
        // One entry with the expected method is enough, as an archiver may store folders and empty
        // files uncompressed. Without this check, a fixture built with the wrong method would
        // still pass on its contents alone.
        bool method_seen = false;
        for (std::size_t i = 0; i < archive->size(); ++i) method_seen |= archive->entry(i).method == c.method;
        EXPECT_TRUE(method_seen);
        std::map<std::string, std::string> expected;
        for (const auto& name : c.names) expected[name] = all.at(name);
        // Comparing whole maps also catches entries that are present but not expected.
        EXPECT_EQ(read_all(*archive), expected);
    }
}

// With 7 bytes per read, a single line of the text already spans several reads. Each decoder must
// therefore keep its state, including a half-copied match, from one call to the next.
TEST(ZipReader, ResumesAcrossTinyOutputBuffers) {
    for (const char* file : {"deflate.zip", "deflate64.zip", "bzip2.zip", "lzma.zip", "zstd.zip", "xz.zip"}) {
        SCOPED_TRACE(file);
        auto archive = open_path(fixture(file));
        ASSERT_TRUE(archive.ok()) << archive.error();
        for (std::size_t i = 0; i < archive->size(); ++i) {
            if (archive->entry(i).name != "data/lines.txt") continue;
            auto data = read_entry(*archive, i, 7);
            ASSERT_TRUE(data.ok()) << data.error();
            EXPECT_EQ(*data, lines_text());
        }
    }
}

// One entry is stored and the other compressed, so both ways through the reader are exercised. The
// stored one has 17 bytes more than a multiple of the 64 KiB read buffer, which leaves a short
// piece at its end.
TEST(ZipReader, StreamsEntriesLargerThanItsBuffers) {
    // Several MiB per entry: many input chunks and many output reads.
    std::string big = noise_block(3 * 1024 * 1024 + 17);
    std::string text;
    while (text.size() < 5 * 1024 * 1024) text += lines_text();
    ZipWriter w;
    w.add("big.bin", big, false);
    w.add("text.txt", text, true);
    const std::string bytes = w.finish();
    auto archive = open_bytes(bytes);
    ASSERT_TRUE(archive.ok()) << archive.error();
    auto a = read_entry(*archive, 0);
    auto b = read_entry(*archive, 1);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_TRUE(*a == big);
    EXPECT_TRUE(*b == text);
}

TEST(ZipReader, DecodesNamesByTheirFlag) {
    auto archive = open_path(fixture("names.zip"));
    ASSERT_TRUE(archive.ok()) << archive.error();
    ASSERT_EQ(archive->size(), 3u);
    EXPECT_EQ(archive->entry(0).name, "caf\xC3\xA9.txt");          // CP437 0x82 is U+00E9
    EXPECT_EQ(archive->entry(1).name, "na\xC3\xAFve-\xC3\xBC.txt");  // flag bit 11: UTF-8
    EXPECT_EQ(archive->entry(2).name, "bad\xEF\xBF\xBD.txt");        // invalid UTF-8 replaced
    // raw_name keeps the bytes as they are in the archive, even where the decoded name had to
    // replace one.
    EXPECT_EQ(archive->entry(2).raw_name, "bad\xFF.txt");

    // Without the UTF-8 flag each byte is looked up in CP437 and written as UTF-8. The four bytes
    // become U+00C7, U+00A2, U+00DF and U+00A0, two bytes each; ASCII stays as it is.
    EXPECT_EQ(decode_entry_name("\x80\x9B\xE1\xFF", false), "\xC3\x87\xC2\xA2\xC3\x9F\xC2\xA0");
    EXPECT_EQ(decode_entry_name("plain/ascii.txt", false), "plain/ascii.txt");
}

// Such entries do not keep the archive from opening; the refusal comes from open_entry and
// concerns that entry alone. Entry 0 must still open afterwards.
TEST(ZipReader, RefusesEntriesItCannotRead) {
    struct Case { const char* file; std::size_t index; const char* error; };
    const Case cases[] = {
        {"encrypted.zip", 1, "entry is encrypted and no password was given"},
        {"unsupported.zip", 1, "unsupported compression method 6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto archive = open_path(fixture(c.file));
        ASSERT_TRUE(archive.ok()) << archive.error();
        auto reader = archive->open_entry(c.index);
        ASSERT_FALSE(reader.ok());
        EXPECT_EQ(reader.error(), c.error);
        EXPECT_TRUE(archive->open_entry(0).ok());
    }
}

// The archive opens normally because its directory is intact. A wrong checksum can be known only
// once the whole entry has been decoded, so the error comes from read and not from open_entry.
TEST(ZipReader, DetectsDamagedEntryData) {
    struct Case { const char* file; std::size_t index; const char* error; };
    const Case cases[] = {
        {"bad-crc.zip", 1, "invalid checksum"},
        {"truncated-data.zip", 0, "compressed data ends before its stream does"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto archive = open_path(fixture(c.file));
        ASSERT_TRUE(archive.ok()) << archive.error();
        auto data = read_entry(*archive, c.index);
        ASSERT_FALSE(data.ok());
        EXPECT_EQ(data.error(), c.error);
    }
}

// Each stream breaks one rule of Deflate, and the reader must name that rule. A block starts with
// one bit for "final" and two for the type, lowest bit first, so the byte 0x07 appended to a
// flushed stream reads as a final block of the invalid type 3.
TEST(ZipReader, NamesTheFaultsOfDamagedDeflateData) {
    const std::string text = [] {
        std::string t;
        while (t.size() < 300 * 1024) t += lines_text();
        return t;
    }();
    // `good`: what the stream holds before its fault.
    struct Case { const char* what; std::string stream; std::string good; const char* error; };
    std::vector<Case> cases;
    {
        BitWriter w;
        w.bits(1, 1); w.bits(3, 2);
        cases.push_back({"block type 3", w.finish(), "", "invalid Deflate data: invalid block type"});
    }
    {
        BitWriter w;
        w.bits(1, 1); w.bits(0, 2); w.align();
        // A stored block gives its length and then the one's complement of it. For 5 the second
        // field would have to be 0xFFFA, so a repeated 5 does not match.
        w.bits(5, 16); w.bits(5, 16);
        cases.push_back({"stored lengths", w.finish(), "", "invalid Deflate data: invalid stored block lengths"});
    }
    {
        BitWriter w;
        w.bits(1, 1); w.bits(1, 2);
        // Symbol 257 is a match of length 3. One byte has been written, so a distance of 2 points
        // before the start of the output.
        w.literal('a'); w.literal(257); w.distance(1);  // distance 2 after one byte
        w.literal(256);
        cases.push_back({"too far back", w.finish(), "a", "invalid Deflate data: invalid distance too far back"});
    }
    {
        BitWriter w;
        w.bits(1, 1); w.bits(1, 2);
        // The fixed code has a bit pattern for 286, here 0xC6 in 8 bits, but the format gives the
        // symbol no meaning. It can be decoded and must then be refused.
        w.literal(286);
        cases.push_back({"literal 286", w.finish(), "", "invalid Deflate data: invalid literal/length code"});
    }
    {
        BitWriter w;
        w.bits(1, 1); w.bits(2, 2);
        // The three zero fields stand for their minimum counts: 257 literal/length codes, 1
        // distance code and 4 code length codes.
        w.bits(0, 5); w.bits(0, 5); w.bits(0, 4);
        // One bit can tell two codes apart, so three codes of length 1 cannot all exist.
        for (unsigned len : {1, 1, 1, 0}) w.bits(len, 3);  // three 1-bit codes
        cases.push_back({"code lengths", w.finish(), "", "invalid Deflate data: invalid code lengths set"});
    }
    // Damage and truncation after hundreds of KiB of good blocks.
    cases.push_back({"block type 3 after data", deflate_raw(text, true) + "\x07", text,
                     "invalid Deflate data: invalid block type"});
    // The second argument leaves the stream without a final block. Its data is complete, but the
    // decoder still waits for another block when the input ends.
    cases.push_back({"no final block", deflate_raw(text, true), text, "compressed data ends before its stream does"});
    const std::string whole = deflate_raw(text);
    // Half of the stream cannot give the whole text, but what it gives is a beginning of it, and
    // the check at the end of the loop accepts a beginning.
    cases.push_back({"cut short", whole.substr(0, whole.size() / 2), text,
                     "compressed data ends before its stream does"});

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZipWriter w;
        // The recorded checksum and size belong to text, whatever the stream holds. The fault in
        // the stream stops decoding before they matter, so the expected error is the one about the
        // stream.
        w.add_raw("x.txt", 8, c.stream, crc_of(text), static_cast<std::uint32_t>(text.size()));
        const std::string bytes = w.finish();
        auto archive = open_bytes(bytes);
        ASSERT_TRUE(archive.ok()) << archive.error();
        for (std::size_t buffer : {std::size_t{7}, std::size_t{256 * 1024}}) {
            auto reader = archive->open_entry(0);
            ASSERT_TRUE(reader.ok()) << reader.error();
            std::string got;
            std::vector<std::uint8_t> out(buffer);
            for (;;) {
                auto n = (*reader)->read(out.data(), out.size());
                if (!n) {
                    EXPECT_EQ(n.error(), c.error);
                    break;
                }
                // A return of 0 would mean the entry ended properly, which none of these streams
                // may do.
                ASSERT_NE(*n, 0u) << "read to the end";
                got.append(reinterpret_cast<const char*>(out.data()), *n);
            }
            // What came before the fault is the stream's good beginning.
            EXPECT_TRUE(got.size() <= c.good.size() && c.good.compare(0, got.size(), got) == 0);
        }
    }
}

TEST(ZipReader, FinishesMatchesAcrossEveryReadSize) {
    // The streams end in long matches whose last bytes come after all the
    // input has been taken in, when a read ends inside them.
    for (const std::string& data : {noise_block(100) + std::string(300, 'x'),
                                    lines_text().substr(0, 1000) + std::string(3000, 'x')}) {
        ZipWriter w;
        w.add("x.bin", data, true);
        const std::string bytes = w.finish();
        auto archive = open_bytes(bytes);
        ASSERT_TRUE(archive.ok()) << archive.error();
        // Deflate matches are at most 258 bytes long, so sizes up to 600 cover reads that end
        // inside a match as well as reads that span a whole one. The first string has 400 bytes,
        // so the larger sizes also take it in a single read.
        for (std::size_t size = 1; size <= 600; ++size) {
            auto got = read_entry(*archive, 0, size);
            ASSERT_TRUE(got.ok()) << "read size " << size << ": " << got.error();
            ASSERT_TRUE(*got == data) << "read size " << size;
        }
    }
}

// Patches a little-endian field of the generated archive.
std::string patched(std::string bytes, std::size_t at, std::uint32_t value, int width) {
    for (int k = 0; k < width; ++k) bytes.at(at + k) = static_cast<char>((value >> (8 * k)) & 0xFF);
    return bytes;
}

TEST(ZipReader, ChecksRecordedSizesAgainstTheData) {
    ZipWriter w;
    w.add("a.txt", lines_text(), true);
    const std::string good = w.finish();
    // Counts back from the end: 22 bytes of end record without a comment, then one central record
    // of 46 fixed bytes plus the 5 of "a.txt".
    const std::size_t cd = good.size() - 22 - 46 - 5;  // the one central record
    struct Case { std::uint32_t usize; const char* error; };
    const Case cases[] = {
        {static_cast<std::uint32_t>(lines_text().size() - 1), "entry data is longer than its recorded size"},
        {static_cast<std::uint32_t>(lines_text().size() + 1), "entry data is shorter than its recorded size"},
    };
    for (const auto& c : cases) {
        // Offset 24 of a central record is the uncompressed size. The local header keeps the true
        // value, so the test also shows that the reader goes by the central one.
        auto bytes = patched(good, cd + 24, c.usize, 4);
        auto archive = open_bytes(bytes);
        ASSERT_TRUE(archive.ok()) << archive.error();
        auto data = read_entry(*archive, 0);
        ASSERT_FALSE(data.ok());
        EXPECT_EQ(data.error(), c.error);
    }
}

TEST(ZipReader, RefusesDirectoriesThatDoNotFit) {
    ZipWriter w;
    w.add("a.txt", "hello", false);
    const std::string good = w.finish();
    // In the end record, offsets 8 and 10 hold the entry counts for this disk and in total, 12 the
    // directory size, 16 its position and 20 the comment length.
    const std::size_t end = good.size() - 22;
    const std::size_t cd = end - 46 - 5;
    // Each row changes as little as it can to reach one check. A total of 9 against 1 on this disk
    // looks like a split archive, so the row for a directory that is too small sets both counts to
    // 2: the directory has 51 bytes, and two records need at least 92.
    struct Case { std::string bytes; const char* error; };
    const Case cases[] = {
        {"", "file is too small to be a zip archive"},
        {std::string(100, 'x'), "end of central directory record not found"},
        {patched(good, end + 16, 0x7FFFFFF0, 4), "central directory lies outside the file"},
        {patched(good, end + 12, 0x1000, 4), "central directory lies outside the file"},
        {patched(good, end + 10, 9, 2), "multi-disk zip archives are not supported"},
        {patched(patched(good, end + 8, 2, 2), end + 10, 2, 2), "central directory is too small for its entry count"},
        {patched(good, cd, 0x11111111, 4), "invalid central directory entry #0"},
        {patched(good, cd + 28, 400, 2), "invalid central directory entry #0"},
        // The comment length must fit in the file.
        {patched(good, end + 20, 5, 2), "end of central directory record not found"},
    };
    for (const auto& c : cases) {
        auto archive = open_bytes(c.bytes);
        ASSERT_FALSE(archive.ok());
        EXPECT_EQ(archive.error(), c.error);
    }

    // Local headers and entry data are checked when the entry is opened.
    const Case entry_cases[] = {
        {patched(good, cd + 42, 0x7FFFFFF0, 4), "local file header lies outside the file"},
        {patched(good, 0, 0x22222222, 4), "invalid local file header signature"},
        {patched(good, 28, 0xFFF0, 2), "entry data lies outside the file"},
    };
    // Offset 42 of the central record is the position of the local header, and offset 28 of the
    // local header is the length of its extra field, which pushes the data start past the end of
    // the file. The archive itself must still open in these cases.
    for (const auto& c : entry_cases) {
        auto archive = open_bytes(c.bytes);
        ASSERT_TRUE(archive.ok()) << archive.error();
        auto reader = archive->open_entry(0);
        ASSERT_FALSE(reader.ok());
        EXPECT_EQ(reader.error(), c.error);
    }
}

TEST(ZipReader, RefusesEntriesThatShareBytes) {
    // Entry 0's recorded compressed size reaches into entry 1's local header.
    ZipWriter w;
    w.add("a.txt", "hello", false);
    w.add("b.txt", "world", false);
    const std::string two = w.finish();
    // Two central records lie before the end record here, 51 bytes each, so entry 1's record
    // starts at cd + 51.
    const std::size_t cd = two.size() - 22 - 2 * (46 + 5);
    // Entry 1 reads the very bytes of entry 0.
    ZipWriter same;
    same.add("a.txt", "hello", false);
    // Both entries have the same content, so entry 1 would still decode with a matching checksum
    // when pointed at entry 0's bytes. The overlap is then what gives it away.
    same.add("b.txt", "hello", false);
    const std::string shared = same.finish();
    const std::size_t shared_cd = shared.size() - 22 - 2 * (46 + 5);
    // The patches raise a stored size from 5 to 6, so an entry reaches a single byte into what
    // follows it. For entry 0 the sizes in the central record and the compressed size in the local
    // header are changed together. In the last row entry 1's local header position becomes 0,
    // where entry 0 starts.
    struct Case { const char* name; std::string bytes; const char* error; };
    const Case cases[] = {
        {"one local record for ten names", read_file(fixture("overlap.zip")), "entries #0 and #1 overlap"},
        {"data reaching into the central directory", read_file(fixture("overlap-directory.zip")),
         "entry #1 overlaps the central directory"},
        {"data reaching into the next header",
         patched(patched(patched(two, cd + 20, 6, 4), cd + 24, 6, 4), 18, 6, 4), "entries #0 and #1 overlap"},
        {"the last entry's data reaching into the central directory", patched(two, cd + 46 + 5 + 20, 6, 4),
         "entry #1 overlaps the central directory"},
        {"a second record for the same local header", patched(shared, shared_cd + 46 + 5 + 42, 0, 4),
         "entries #0 and #1 overlap"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto archive = open_bytes(c.bytes);
        ASSERT_FALSE(archive.ok());
        EXPECT_EQ(archive.error(), c.error);
    }

    // Entries listed in another order than they lie in the file are apart.
    ZipWriter w3;
    w3.add("a.txt", "first", false);
    w3.add("b.txt", "second", false);
    std::string reordered = w3.finish();
    const std::size_t cd3 = reordered.size() - 22 - (46 + 5) - (46 + 5);
    const std::string rec0 = reordered.substr(cd3, 46 + 5), rec1 = reordered.substr(cd3 + 46 + 5, 46 + 5);
    // Swaps the two central records and leaves the local data in place. Each record still points
    // at its own local header, so the archive is sound, and an overlap check that relied on the
    // listed order would refuse it wrongly.
    reordered.replace(cd3, 2 * (46 + 5), rec1 + rec0);
    auto archive = open_bytes(reordered);
    ASSERT_TRUE(archive.ok()) << archive.error();
    EXPECT_EQ((read_all(*archive)), (std::map<std::string, std::string>{{"a.txt", "first"}, {"b.txt", "second"}}));
}

// The source reports just the system's text. The path is added further up, in the "failed to open
// zip" message of the extraction.
TEST(ZipReader, ReportsAMissingFileWithTheSystemText) {
    TempDir dir;
    auto file = FileSource::open(dir.path() / "missing.zip");
    ASSERT_FALSE(file.ok());
    EXPECT_EQ(file.error(), "No such file or directory (os error 2)");
}

// For the reader an archive without entries is valid; it is the extraction that turns it into an
// error.
TEST(ZipReader, EmptyArchiveHasNoEntries) {
    auto archive = open_path(fixture("empty.zip"));
    ASSERT_TRUE(archive.ok()) << archive.error();
    EXPECT_EQ(archive->size(), 0u);
}

}  // namespace
}  // namespace orvane::archive
