// Extraction of a game build, the launcher's against its peers on the same
// archives: bsdtar and a bare ISA-L loop on an Info-ZIP (-6) Deflate
// archive, 7-Zip on an Enhanced Deflate (Deflate64) archive of the same tree.
//
// The tree is generated here, the same on every run: thousands of small
// text and data files, tens of large moderately compressible ones (textures,
// level data, programs, sound banks) and some already compressed media that
// the archivers store. Every program unpacks into a fresh folder on the same
// file system, after the previous output has been removed and synced, and
// writes into the page cache as it would on a player's machine. One warm-up
// round checks that every program's output equals the tree; then ours and
// the peers alternate over the rounds (the order reversed every other
// round), and the median of the per-round time ratios is printed.
//
// The ISA-L floor is the least any extractor can do on this archive: each
// entry's compressed bytes read in 128 KiB pieces (which measured a little
// faster than one read of the whole entry, or a mapping of the archive),
// inflated by ISA-L into a 256 KiB buffer, its CRC-32 taken and the bytes
// written to the entry's file, created with its folder. Where the entries
// lie is read before the clock starts. It writes the files because
// extraction is that work, which no extractor can skip; the same loop
// without the files is shown beside it, for where the time goes.
//
// Usage: bench_archive_extract [rounds (at least 5, default 7)] [work folder]

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#ifdef ORVANE_HAVE_ISAL
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "archive/extract.hpp"
#include "bench/support/median.hpp"
#include "support/files.hpp"
#include "support/zip_writer.hpp"

namespace fs = std::filesystem;

// The benchmark first writes a seeded tree, packs it into two archives and deletes it, so the
// sizes and CRCs kept in `Tree` are what outputs are later checked against. Each contender is a
// `Runner`, a function from an output folder to a `Timing`, whether it starts a child process or
// works in this one. They share one output folder, so `fresh_folder` has to come before a run, or
// files left by the last contender would be counted for the next. A failed run travels as a
// negative wall time and ends the program. Times are appended once per round, which lets the final
// ratios pair two contenders by index.
extern char** environ;

namespace {

using orvane::bench::median;
using orvane::test::crc_of;

// ---- the tree --------------------------------------------------------------

class Rng {
public:
    // The seed fixes the whole sequence, so the order of draws is part of the generated data: one
    // draw added or removed changes everything generated after it from the same object.
    explicit Rng(std::uint64_t seed) : s_(seed) {}
    std::uint64_t next() {  // splitmix64
        // The state moves on by a fixed odd step and wraps at 64 bits; the shifts and
        // multiplications only mix a copy of it, so the output never feeds back into the state.
        std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1, so n must not be 0. The remainder favours low values slightly, which is
    // negligible for the small ranges used here against 64 random bits.
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
    // Log-uniform in [lo, hi].
    std::size_t log_size(std::size_t lo, std::size_t hi) {
        // Dropping 11 bits leaves 53, as many as a double holds exactly, and the divisor is 2^53,
        // so u lies in [0, 1).
        const double u = static_cast<double>(next() >> 11) / 9007199254740992.0;
        // Interpolates between the logarithms, so small sizes are as well represented as large
        // ones. With lo = 200, hi = 65536 and u = 0.5 the result is the geometric mean, about
        // 3620, not the arithmetic middle of 32868. lo must be above 0.
        return static_cast<std::size_t>(std::exp(std::log(double(lo)) + u * (std::log(double(hi)) - std::log(double(lo)))));
    }

private:
    std::uint64_t s_;
};

// Built on the first call and kept for the life of the process. It has its own generator with a
// fixed seed, so that first call takes no draws from the caller's sequence. The same word can
// occur more than once in the list.
const std::vector<std::string>& vocabulary() {
    static const std::vector<std::string> words = [] {
        const char* syllables[] = {"ka", "ro", "vex", "lin", "dor", "ma", "thu", "el", "qua", "ni", "sor", "ban",
                                   "tri", "mo", "zel", "ur", "pa", "gri", "on", "fe", "ash", "wyn", "cor", "ti"};
        Rng r(7);
        std::vector<std::string> out;
        for (int i = 0; i < 400; ++i) {
            std::string w;
            const int n = 1 + static_cast<int>(r.below(3));
            for (int k = 0; k < n; ++k) w += syllables[r.below(24)];
            out.push_back(w);
        }
        return out;
    }();
    return words;
}

// Skewed towards the first words, as words in real text are.
const std::string& word(Rng& r) {
    const auto& v = vocabulary();
    const std::uint32_t a = r.below(static_cast<std::uint32_t>(v.size()));
    const std::uint32_t b = r.below(static_cast<std::uint32_t>(v.size()));
    // The product of two uniform draws leans towards 0: with 400 words, a = 200 and b = 200 pick
    // word 100, not 200. The largest index is 399 * 399 / 400 = 398, so the access stays in range.
    return v[static_cast<std::size_t>(a) * b / v.size()];
}

// Configuration, localisation and script text.
std::string text_data(Rng& r, std::size_t size) {
    std::string out;
    out.reserve(size + 128);
    while (out.size() < size) {
        // Values 2 and 3 both reach the default case, so about half of the pieces are plain
        // sentences of 4 to 15 words and a quarter each are settings and JSON-like lines.
        switch (r.below(4)) {
            case 0:
                out += word(r) + "." + word(r) + "." + word(r) + " = " + std::to_string(r.below(5000)) + "\n";
                break;
            case 1:
                out += "{\"id\": " + std::to_string(r.below(100000)) + ", \"name\": \"" + word(r) + " " + word(r) +
                       "\", \"weight\": " + std::to_string(r.below(1000)) + "." + std::to_string(r.below(100)) + "},\n";
                break;
            default: {
                const int n = 4 + static_cast<int>(r.below(12));
                for (int k = 0; k < n; ++k) out += word(r) + (k + 1 < n ? " " : ".\n");
            }
        }
    }
    // The loop stops at or past the wanted size, so the last line is usually cut short here. The
    // other generators that append whole pieces end the same way; the exact size matters because
    // it is recorded in the tree.
    out.resize(size);
    return out;
}

// Low byte first, whatever the byte order of the host, so the tree is the same on different
// machines.
void put16(std::string& s, std::uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}

// Meshes and level data: records whose fields drift a little from one to
// the next.
std::string record_data(Rng& r, std::size_t size) {
    std::string out;
    out.reserve(size + 32);
    std::uint16_t x = 0, y = 0, z = 0, u = 0, v = 0, id = 0;
    std::uint16_t normal = static_cast<std::uint16_t>(r.next());
    std::uint32_t colour = static_cast<std::uint32_t>(r.next());
    while (out.size() < size) {
        // The steps run from -8 to 7 for x and z and from -2 to 1 for y. The cast keeps the low 16
        // bits, so going below zero wraps: 0 with a step of -8 becomes 65528.
        x = static_cast<std::uint16_t>(x + r.below(16) - 8);
        y = static_cast<std::uint16_t>(y + r.below(4) - 2);
        z = static_cast<std::uint16_t>(z + r.below(16) - 8);
        u = static_cast<std::uint16_t>(u + r.below(4));
        v = static_cast<std::uint16_t>(v + r.below(2));
        // The normal and the colour stay the same over long runs, changing on average once in 128
        // and once in 200 records, which gives the compressor matches at the record distance.
        if (r.below(128) == 0) normal = static_cast<std::uint16_t>(r.next());
        if (r.below(200) == 0) colour = static_cast<std::uint32_t>(r.next());
        // Eight 16-bit fields make a 16-byte record. The id goes up by one each time and wraps
        // after 65535.
        put16(out, x); put16(out, y); put16(out, z); put16(out, normal);
        put16(out, u); put16(out, v); put16(out, static_cast<std::uint16_t>(colour)); put16(out, ++id);
    }
    out.resize(size);
    return out;
}

// Uncompressed textures: smooth colours with noise in the low bits, and
// flat areas.
std::string texture_data(Rng& r, std::size_t size) {
    std::string out;
    out.reserve(size + 4096);
    const std::size_t width = 1024;
    std::size_t row = 0;
    while (out.size() < size) {
        // Rows come in bands of 64, and of five bands the last two are flat: rows 0 to 191 carry
        // noise, 192 to 319 do not, then it repeats. A flat band takes no draws from the generator
        // and still keeps its colour gradient.
        const bool flat = (row / 64) % 5 >= 3;
        for (std::size_t col = 0; col < width; ++col) {
            const std::uint64_t noise = flat ? 0 : r.next();
            for (int c = 0; c < 3; ++c) {
                // A gradient that runs at a different slope in each channel and wraps at 256. At
                // col = 80 and row = 8 the three channels get 104 / 8 = 13, 176 / 8 = 22 and 248 /
                // 8 = 31.
                const auto base = static_cast<std::uint8_t>((col * (c + 1) + row * (3 - c)) / 8);
                // Each channel takes its three noise bits from a different byte of the one draw,
                // so the noise adds 0 to 7 and the channels vary independently.
                out += static_cast<char>(base + ((noise >> (8 * c)) & 0x07));
            }
            out += static_cast<char>(0xFF);
        }
        ++row;
    }
    out.resize(size);
    return out;
}

// Program code: short skewed instruction bytes, repeated sequences, string
// tables.
std::string code_data(Rng& r, std::size_t size) {
    std::string out;
    out.reserve(size + 256);
    while (out.size() < size) {
        const std::uint32_t kind = r.below(10);
        if (kind < 4) {
            const int n = 8 + static_cast<int>(r.below(56));
            for (int k = 0; k < n; ++k) {
                const std::uint32_t a = r.below(256), b = r.below(256);
                // Scaled product of two draws, as in `word`: low byte values are the most
                // frequent, 64 and 64 giving 16, and 254 is the highest possible. The skew leaves
                // something for Huffman coding to gain.
                out += static_cast<char>(a * b / 256);
            }
        } else if (kind < 9 && out.size() > 4096) {
            const std::size_t from = out.size() - 1 - r.below(4000);
            const std::size_t n = 8 + r.below(120);
            // Byte by byte on purpose, because the source may run into bytes this loop has just
            // appended. Starting 3 bytes before the end, a copy of 9 repeats those 3 bytes three
            // times, like an overlapping Deflate match.
            for (std::size_t k = 0; k < n; ++k) out += out[from + k];
        } else {
            out += text_data(r, 16 + r.below(200));
            out += '\0';
        }
    }
    out.resize(size);
    return out;
}

// Already compressed media and sound banks: no redundancy left.
std::string noise_data(Rng& r, std::size_t size) {
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; i += 8) {
        const std::uint64_t v = r.next();
        // The last draw may be used in part: a size of 20 takes 8, 8 and then 4 bytes, so nothing
        // is written past the end.
        std::memcpy(out.data() + i, &v, std::min<std::size_t>(8, size - i));
    }
    return out;
}

// Sound banks: noise with quiet stretches.
std::string bank_data(Rng& r, std::size_t size) {
    std::string out;
    out.reserve(size + 65536);
    while (out.size() < size) {
        const std::size_t n = 4096 + r.below(60000);
        if (r.below(2) == 0) {
            // About four bytes in five are zero and the rest lie between 0 and 6, so quiet
            // stretches compress well while the noise between them does not.
            for (std::size_t k = 0; k < n; ++k) out += static_cast<char>(r.below(5) == 0 ? r.below(7) : 0);
        } else {
            out += noise_data(r, n);
        }
    }
    out.resize(size);
    return out;
}

// The reference the outputs are compared with. Keys are paths relative to the root with forward
// slashes, the form `same_as_tree` builds from an unpacked folder.
struct Tree {
    std::map<std::string, std::pair<std::uint64_t, std::uint32_t>> files;  // path -> size, CRC-32
    std::size_t small = 0, large = 0, media = 0;
    std::uint64_t bytes = 0;
};

// One generator feeds all files in turn, so changing the count, size range or kind of an early
// group changes the contents of the later ones too.
Tree write_tree(const fs::path& root) {
    Tree tree;
    Rng r(2025);
    // Records the size and CRC from memory, not from the file read back. The paths must be unique:
    // a repeated one would replace its map entry but still add to the byte total. The running
    // number in each name sees to that.
    auto put = [&](const std::string& rel, const std::string& data) {
        orvane::test::write_file(root / rel, data);
        tree.files[rel] = {data.size(), crc_of(data)};
        tree.bytes += data.size();
    };
    auto num = [](std::size_t i) {
        char b[8];
        std::snprintf(b, sizeof b, "%04zu", i);
        return std::string(b);
    };

    // Thousands of small files in about a hundred folders.
    const char* small_dirs[] = {"Windows64/Data/Localisation", "Windows64/Data/Scripts", "Common/Res/UI",
                                "Common/Res/Models", "Common/Res/Config", "Windows64/Data/Levels"};
    for (std::size_t i = 0; i < 4200; ++i) {
        // 6 and 17 have no common factor, so the pairs run through all 6 * 17 = 102 folders before
        // repeating, with about 41 files in each.
        const std::string dir = std::string(small_dirs[i % 6]) + "/set" + std::to_string(i % 17);
        const std::size_t size = r.log_size(200, 64 * 1024);
        switch (i % 3) {
            case 0: put(dir + "/text_" + num(i) + ".txt", text_data(r, size)); break;
            case 1: put(dir + "/conf_" + num(i) + ".json", text_data(r, size)); break;
            default: put(dir + "/mesh_" + num(i) + ".bin", record_data(r, size)); break;
        }
        ++tree.small;
    }
    // Tens of large, moderately compressible files.
    for (std::size_t i = 0; i < 28; ++i) {
        const std::size_t size = r.log_size(3 << 20, 16 << 20);
        switch (i % 4) {
            case 0: put("Windows64/Media/Textures/atlas_" + num(i) + ".tex", texture_data(r, size)); break;
            case 1: put("Windows64/Data/Worlds/world_" + num(i) + ".dat", record_data(r, size)); break;
            case 2: put("Windows64/Bin/module_" + num(i) + ".dll", code_data(r, size)); break;
            default: put("Common/Media/Sound/bank_" + num(i) + ".bnk", bank_data(r, size)); break;
        }
        ++tree.large;
    }
    // Already compressed media, stored by the archivers.
    for (std::size_t i = 0; i < 48; ++i) {
        const std::size_t size = r.log_size(64 << 10, 2 << 20);
        put((i % 2 ? "Common/Media/Music/track_" : "Common/Media/Art/splash_") + num(i) + (i % 2 ? ".ogg" : ".png"),
            noise_data(r, size));
        ++tree.media;
    }
    return tree;
}

// ---- running ---------------------------------------------------------------

struct Timing {
    double wall = -1;  // seconds; negative when the run failed
    double cpu = 0;    // user + system seconds
};

double seconds_of(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// Searches PATH for args[0] and runs it to its end. The result keeps its negative wall time if the
// program cannot be started, is killed by a signal or exits with a non-zero status.
Timing run_program(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // The pointers refer to the strings in `args`, which must stay alive and unchanged until the
    // spawn. The cast is there because the spawn call takes pointers to non-const characters.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is discarded; error messages of the program still reach the terminal.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Taken before the spawn, so loading and starting the program count towards its wall time.
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    Timing t;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage ru{};
        // wait4 hands back the resource usage of this one child, so CPU time of earlier runs is
        // not mixed in.
        if (wait4(pid, &status, 0, &ru) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            t.cpu = seconds_of(ru.ru_utime) + seconds_of(ru.ru_stime);
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return t;
}

// Counterpart of `run_program` for work inside this process. The usage counters cover the process
// since its start, all threads included, so the CPU time is a difference of two readings and can
// exceed the wall time when several threads work.
Timing run_here(const std::function<bool()>& work) {
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    const bool ok = work();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    getrusage(RUSAGE_SELF, &after);
    Timing t;
    if (ok) {
        t.wall = wall;
        t.cpu = seconds_of(after.ru_utime) + seconds_of(after.ru_stime) - seconds_of(before.ru_utime) -
                seconds_of(before.ru_stime);
    }
    return t;
}

// Removes the previous output and writes all dirty pages back, untimed, so
// every program starts from the same state.
void fresh_folder(const fs::path& dir) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    // syncfs needs an open descriptor on the file system to flush, and the new folder itself
    // serves as one. The sync comes after the removal, so the deletion is written back outside the
    // measured time too.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

// An unknown path, a wrong size or a wrong CRC fails at once, while a missing file shows up only
// in the final count. Directories are not compared, so additional empty ones do not matter.
bool same_as_tree(const fs::path& dir, const Tree& tree) {
    std::size_t seen = 0;
    std::vector<char> buffer(1 << 20);
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        const std::string rel = fs::relative(e.path(), dir).generic_string();
        const auto it = tree.files.find(rel);
        if (it == tree.files.end()) return false;
        std::ifstream in(e.path(), std::ios::binary);
        uLong crc = crc32(0, nullptr, 0);
        std::uint64_t size = 0;
        // The last read normally comes up short and puts the stream in a failed state, but gcount
        // still tells how many bytes arrived, so they are counted before the loop ends. A file
        // that cannot be opened skips the loop and fails on its size.
        while (in) {
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            const auto n = static_cast<std::size_t>(in.gcount());
            crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(n));
            size += n;
        }
        if (size != it->second.first || crc != it->second.second) return false;
        ++seen;
    }
    return seen == tree.files.size();
}

// ---- the ISA-L floor -------------------------------------------------------

#ifdef ORVANE_HAVE_ISAL

struct RawEntry {
    std::string name;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t data = 0, packed = 0, size = 0;
};

// Put together from single bytes, because ZIP fields are little-endian and may lie at unaligned
// addresses.
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const std::uint8_t* p) { return le16(p) | (static_cast<std::uint32_t>(le16(p + 2)) << 16); }

// The entries of an archive without ZIP64 or comment, where each one's data
// lies; read before the timing starts.
std::vector<RawEntry> list_entries(const fs::path& zip) {
    const std::string bytes = orvane::test::read_file(zip);
    const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.data());
    // Without an archive comment the end record is exactly the last 22 bytes, so it is not
    // searched for.
    const std::uint8_t* end = b + bytes.size() - 22;
    std::vector<RawEntry> out;
    if (bytes.size() < 22 || le32(end) != 0x06054b50) return out;
    const std::uint8_t* c = b + le32(end + 16);
    for (unsigned i = 0; i < le16(end + 10); ++i) {
        RawEntry e;
        e.method = le16(c + 10);
        e.crc = le32(c + 16);
        e.packed = le32(c + 20);
        e.size = le32(c + 24);
        e.name.assign(reinterpret_cast<const char*>(c + 46), le16(c + 28));
        const std::uint8_t* local = b + le32(c + 42);
        // The local header has its own name and extra lengths, and the extra field may differ from
        // the one in the central directory, so both are read here. A header at 1000 with a 9-byte
        // name and no extra field puts the data at 1000 + 30 + 9 = 1039.
        e.data = static_cast<std::uint64_t>(local - b) + 30 + le16(local + 26) + le16(local + 28);
        out.push_back(std::move(e));
        c += 46 + le16(c + 28) + le16(c + 30) + le16(c + 32);
    }
    return out;
}

// A write may take fewer bytes than asked, so it goes on from where the last one stopped. A result
// of 0 counts as failure, which keeps the loop from spinning without progress.
bool write_all(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const ssize_t k = ::write(fd, p, n);
        if (k <= 0) return false;
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

// Inflates and checks every entry; writes the files when `dir` is given.
bool isal_floor(const fs::path& zip, const std::vector<RawEntry>& entries, const fs::path* dir) {
    const int archive = ::open(zip.c_str(), O_RDONLY | O_CLOEXEC);
    if (archive < 0) return false;
    std::vector<std::uint8_t> in(128 * 1024);
    std::vector<std::uint8_t> out(256 * 1024);
    auto state = std::make_unique<inflate_state>();
    std::set<std::string> folders;
    bool ok = true;
    for (const RawEntry& e : entries) {
        const bool folder = !e.name.empty() && e.name.back() == '/';
        int fd = -1;
        if (dir) {
            const std::string path = dir->string() + "/" + e.name;
            const std::string parent = folder ? path : path.substr(0, path.rfind('/'));
            // The set remembers the folders already made, so thousands of files in about a hundred
            // folders do not each cost a create_directories call.
            if (folders.insert(parent).second) fs::create_directories(parent);
            if (folder) continue;
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0) {
                ok = false;
                break;
            }
        } else if (folder) {
            continue;
        }
        std::uint64_t offset = e.data;
        std::uint64_t left = e.packed;
        // Reads the next piece of the current entry and moves `offset` and `left` on. It never
        // asks for more than the entry has left, so a shorter result from pread means an error or
        // a truncated archive; `ok` then turns false and ends the caller's loop.
        auto read_piece = [&](std::uint8_t* to, std::size_t size) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, left));
            if (::pread(archive, to, n, static_cast<off_t>(offset)) != static_cast<ssize_t>(n)) ok = false;
            offset += n;
            left -= n;
            return n;
        };
        std::uint32_t crc = 0;
        if (e.method == 0) {
            while (ok && left > 0) {
                // Stored data goes straight through the output buffer: 600000 bytes take pieces of
                // 262144, 262144 and 75712.
                const std::size_t n = read_piece(out.data(), out.size());
                crc = crc32_gzip_refl(crc, out.data(), n);
                if (fd >= 0 && !write_all(fd, out.data(), n)) ok = false;
            }
        } else {
            // Resets the state for a raw Deflate stream, which is what a ZIP entry holds, and
            // drops input left over from the entry before.
            isal_inflate_init(state.get());
            while (ok && state->block_state != ISAL_BLOCK_FINISH) {
                // New input is read only once the old is used up. One piece can fill the output
                // buffer several times, and those extra rounds must go on from the current
                // `next_in`.
                if (state->avail_in == 0 && left > 0) {
                    state->avail_in = static_cast<std::uint32_t>(read_piece(in.data(), in.size()));
                    state->next_in = in.data();
                }
                state->next_out = out.data();
                state->avail_out = static_cast<std::uint32_t>(out.size());
                if (isal_inflate(state.get()) != ISAL_DECOMP_OK) ok = false;
                const std::size_t n = out.size() - state->avail_out;
                // No output, no input left and no final block means the stream is cut short.
                // Without this test the loop would call the inflater forever.
                if (n == 0 && left == 0 && state->block_state != ISAL_BLOCK_FINISH) ok = false;
                crc = crc32_gzip_refl(crc, out.data(), n);
                if (ok && fd >= 0 && !write_all(fd, out.data(), n)) ok = false;
            }
        }
        // A failed close can report a write error that came late, so it fails the entry. It also
        // runs after an error inside the entry, so the descriptor is not leaked.
        if (fd >= 0 && ::close(fd) != 0) ok = false;
        if (!ok || crc != e.crc) {
            ok = false;
            break;
        }
    }
    ::close(archive);
    return ok;
}

#endif

// One contender and its results. `times` gets one element per measured round and none for the
// warm-up, so the same index means the same round in all runners.
struct Runner {
    Runner(std::string n, std::function<Timing(const fs::path&)> r, bool c = true)
        : name(std::move(n)), run(std::move(r)), check(c) {}
    std::string name;
    std::function<Timing(const fs::path&)> run;  // unpacks into the folder given
    bool check;                                  // its output must equal the tree
    std::vector<Timing> times;
};

}  // namespace

int main(int argc, char** argv) {
    // A first argument that is not a number counts as 0 and is raised to 5 as well.
    const int rounds = std::max(5, argc > 1 ? std::atoi(argv[1]) : 7);
    const fs::path work = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "orvane-bench-archive";
    // The work folder is deleted with all its contents here and again at the end, so a folder
    // given on the command line must not hold anything worth keeping.
    fs::remove_all(work);
    fs::create_directories(work);
    const fs::path source = work / "tree";
    const fs::path deflate_zip = work / "deflate.zip";
    const fs::path deflate64_zip = work / "deflate64.zip";
    const fs::path out = work / "out";

    std::printf("generating the tree...\n");
    std::fflush(stdout);
    const Tree tree = write_tree(source);
    const std::string quoted_source = "'" + source.string() + "'";
    // Both archivers run from inside the tree, so entry names are relative to its root and match
    // the keys of `Tree`. For zip, -n lists the suffixes to store uncompressed and -X leaves out
    // extra file attributes.
    if (std::system(("cd " + quoted_source + " && zip -6 -r -q -X -n .ogg:.png '" + deflate_zip.string() + "' .").c_str()) != 0 ||
        std::system(("cd " + quoted_source + " && 7z a -tzip -mm=Deflate64 -bd -bso0 -bsp0 '" + deflate64_zip.string() +
                     "' .").c_str()) != 0) {
        std::fprintf(stderr, "zip or 7z failed or missing\n");
        return 1;
    }
    fs::remove_all(source);
    const double mb = static_cast<double>(tree.bytes) / 1e6;
    std::printf("tree: %zu files, %.1f MB (%zu small of 200 B to 64 KiB, %zu large of 3 to 16 MiB, %zu stored media)\n",
                tree.files.size(), mb, tree.small, tree.large, tree.media);
    std::printf("Info-ZIP -6 archive %.1f MB, 7-Zip Deflate64 archive %.1f MB\n",
                static_cast<double>(fs::file_size(deflate_zip)) / 1e6,
                static_cast<double>(fs::file_size(deflate64_zip)) / 1e6);
#ifdef ORVANE_HAVE_ISAL
    std::printf("ours inflates with ISA-L\n");
#else
    std::printf("ours inflates with zlib (built without ISA-L: no floor)\n");
#endif

    // Makes the run function for one archive. The path is captured by value because the returned
    // function outlives this call. The progress callback counts events, so the cost of reporting
    // progress is part of the measured time.
    auto ours = [](const fs::path& zip) {
        return [zip](const fs::path& dir) {
            std::size_t events = 0;
            return run_here([&] {
                auto st = orvane::archive::extract_nightly_zip(zip, dir, [&](const orvane::archive::ExtractProgress&) {
                    ++events;
                });
                if (!st) std::fprintf(stderr, "extract failed: %s\n", st.error().c_str());
                return st.ok();
            });
        };
    };
    std::vector<Runner> runners;
    runners.emplace_back("ours, Deflate", ours(deflate_zip));
    runners.emplace_back("bsdtar, Deflate", [&](const fs::path& dir) {
                           return run_program({"bsdtar", "-xf", deflate_zip.string(), "-C", dir.string()});
                       });
#ifdef ORVANE_HAVE_ISAL
    // Listed once, outside the measured work; the two runners below hold a reference to it.
    const auto entries = list_entries(deflate_zip);
    runners.emplace_back("ISA-L floor, Deflate", [&](const fs::path& dir) {
                           return run_here([&] { return isal_floor(deflate_zip, entries, &dir); });
                       });
    // Writes nothing and leaves the folder empty, hence the false at the end: a comparison with
    // the tree would always fail.
    runners.emplace_back("ISA-L inflate+CRC only", [&](const fs::path&) {
                           return run_here([&] { return isal_floor(deflate_zip, entries, nullptr); });
                       },
                       false);
#endif
    runners.emplace_back("ours, Deflate64", ours(deflate64_zip));
    runners.emplace_back("7-Zip, Deflate64", [&](const fs::path& dir) {
                           return run_program({"7z", "x", "-y", "-bd", "-bso0", "-bsp0", "-o" + dir.string(),
                                               deflate64_zip.string()});
                       });

    // Warm-up: brings the archives into the page cache and checks the output.
    for (auto& r : runners) {
        fresh_folder(out);
        const Timing t = r.run(out);
        if (t.wall < 0 || (r.check && !same_as_tree(out, tree))) {
            std::fprintf(stderr, "%s: failed, or its output differs from the tree\n", r.name.c_str());
            return 1;
        }
    }
    std::printf("%d rounds, wall seconds (CPU seconds):\n", rounds);
    for (int round = 0; round < rounds; ++round) {
        std::printf("  round %d:", round + 1);
        for (std::size_t k = 0; k < runners.size(); ++k) {
            // Odd values of `round` walk the list backwards: with six runners the second round
            // starts at index 5. A drift in machine speed within a round then does not always hit
            // the same contender.
            Runner& r = runners[round % 2 ? runners.size() - 1 - k : k];
            fresh_folder(out);
            const Timing t = r.run(out);
            if (t.wall < 0) {
                std::fprintf(stderr, "\n%s failed\n", r.name.c_str());
                return 1;
            }
            r.times.push_back(t);
        }
        // Printed in list order, not in the order just run, so the columns mean the same in every
        // round.
        for (const auto& r : runners) std::printf(" %.3f", r.times.back().wall);
        std::printf("\n");
        std::fflush(stdout);
    }
    fresh_folder(out);
    fs::remove_all(work);

    std::printf("medians:\n");
    for (const auto& r : runners) {
        std::vector<double> wall, cpu;
        for (const auto& t : r.times) {
            wall.push_back(t.wall);
            cpu.push_back(t.cpu);
        }
        std::printf("  %-24s %7.3f s (CPU %6.3f s)  %6.0f MB/s unpacked\n", r.name.c_str(), median(wall), median(cpu),
                    mb / median(wall));
    }
    // Divides times from the same round and takes the median of those quotients. A disturbance
    // that slows a whole round mostly cancels out: 1.2 s against 1.0 s and 2.4 s against 2.0 s
    // both give 1.2.
    auto ratio = [&](std::size_t a, std::size_t b, const char* label, double target) {
        std::vector<double> v;
        for (int i = 0; i < rounds; ++i) v.push_back(runners[a].times[i].wall / runners[b].times[i].wall);
        const double m = median(v);
        // The target is compared with the unrounded median, so 0.7504 prints as 0.75x and still
        // counts as not met for 0.75. A missed target does not change the exit status.
        std::printf("  %-34s %.2fx  (target <= %.2f: %s)\n", label, m, target, m <= target ? "met" : "NOT met");
    };
    // Looks a runner up by its exact name, so that the optional ISA-L runners do not shift fixed
    // indices. An unknown name gives runners.size(), which `ratio` must not be passed; a renamed
    // runner has to be renamed in the calls below too.
    auto find = [&](const char* name) {
        for (std::size_t i = 0; i < runners.size(); ++i)
            if (runners[i].name == name) return i;
        return runners.size();
    };
    std::printf("median ratios, ours / peer (time):\n");
    ratio(find("ours, Deflate"), find("bsdtar, Deflate"), "Deflate, ours vs bsdtar", 0.75);
#ifdef ORVANE_HAVE_ISAL
    ratio(find("ours, Deflate"), find("ISA-L floor, Deflate"), "Deflate, ours vs ISA-L floor", 1.10);
#endif
    ratio(find("ours, Deflate64"), find("7-Zip, Deflate64"), "Deflate64, ours vs 7-Zip", 1.00);
    return 0;
}
