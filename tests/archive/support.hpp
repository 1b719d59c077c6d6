#pragma once
// Helpers shared by the archive tests: temporary folders, file contents, the
// fixtures' known contents and a small ZIP writer for generated archives.

#include <zlib.h>

#include "support/temp_dir.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace orvane::archive::testing {

namespace fs = std::filesystem;

inline fs::path fixture(const std::string& name) { return fs::path(ORVANE_ARCHIVE_FIXTURES) / name; }

using orvane::test::TempDir;

inline std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const fs::path& p, const std::string& data) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << data;
}

// The contents the fixture script puts into its archives.
inline const std::string readme_text = "Voxhollow nightly build\n";

inline std::string lines_text() {
    std::string out;
    for (int i = 0; i < 2000; ++i) out += "line " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog\n";
    return out;
}

inline std::string noise_block(std::size_t n) {
    std::string out;
    std::uint32_t x = 12345;
    for (std::size_t i = 0; i < n; ++i) {
        x = (x * 1103515245u + 12345u) & 0x7FFFFFFFu;
        out += static_cast<char>((x >> 16) & 0xFF);
    }
    return out;
}

// Raw Deflate (no zlib header) of `data` at level 6; with `flush_only` the
// stream stops after a sync flush, without its final block.
inline std::string deflate_raw(const std::string& data, bool flush_only = false) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string comp(deflateBound(&z, data.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(comp.data());
    z.avail_out = static_cast<uInt>(comp.size());
    ::deflate(&z, flush_only ? Z_SYNC_FLUSH : Z_FINISH);
    comp.resize(z.total_out);
    deflateEnd(&z);
    return comp;
}

inline std::uint32_t crc_of(const std::string& data) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// Writes Deflate bits least significant first; Huffman codes go in most
// significant bit first, as the format wants.
class BitWriter {
public:
    void bits(std::uint32_t value, unsigned count) {
        for (unsigned i = 0; i < count; ++i) put((value >> i) & 1);
    }
    void code(std::uint32_t code, unsigned length) {
        for (unsigned i = length; i-- > 0;) put((code >> i) & 1);
    }
    // A symbol of the fixed literal/length code.
    void literal(unsigned s) {
        if (s < 144) code(0x30 + s, 8);
        else if (s < 256) code(0x190 + s - 144, 9);
        else if (s < 280) code(s - 256, 7);
        else code(0xC0 + s - 280, 8);
    }
    void distance(unsigned d) { code(d, 5); }
    void align() {
        while (count_ % 8 != 0) put(0);
    }
    void byte(std::uint8_t b) { bits(b, 8); }
    std::string finish() {
        align();
        return out_;
    }

private:
    void put(unsigned bit) {
        if (count_ % 8 == 0) out_ += '\0';
        if (bit) out_.back() = static_cast<char>(out_.back() | (1 << (count_ % 8)));
        ++count_;
    }
    std::string out_;
    std::size_t count_ = 0;
};

// Writes ZIP archives of stored and Deflate entries.
class ZipWriter {
public:
    // `unix_mode`: when given, the entry is marked as made on Unix with it.
    void add(const std::string& name, const std::string& data, bool compress, std::optional<std::uint16_t> unix_mode = {}) {
        add_raw(name, compress ? 8 : 0, compress ? deflate_raw(data) : data, crc_of(data),
                static_cast<std::uint32_t>(data.size()), unix_mode);
    }

    // An entry of `method` whose compressed bytes, CRC-32 and size are given
    // as they are, damaged or not.
    void add_raw(const std::string& name, std::uint16_t method, const std::string& comp, std::uint32_t crc,
                 std::uint32_t size, std::optional<std::uint16_t> unix_mode = {}) {
        const auto offset = static_cast<std::uint32_t>(out_.size());
        put32(out_, 0x04034b50); put16(out_, 20); put16(out_, 0); put16(out_, method);
        put16(out_, 0); put16(out_, 0x21); put32(out_, crc);
        put32(out_, static_cast<std::uint32_t>(comp.size())); put32(out_, size);
        put16(out_, static_cast<std::uint16_t>(name.size())); put16(out_, 0);
        out_ += name;
        out_ += comp;
        put32(central_, 0x02014b50); put16(central_, unix_mode ? 0x0314 : 20); put16(central_, 20); put16(central_, 0);
        put16(central_, method); put16(central_, 0); put16(central_, 0x21); put32(central_, crc);
        put32(central_, static_cast<std::uint32_t>(comp.size())); put32(central_, size);
        put16(central_, static_cast<std::uint16_t>(name.size())); put16(central_, 0); put16(central_, 0);
        put16(central_, 0); put16(central_, 0);
        put32(central_, unix_mode ? static_cast<std::uint32_t>(*unix_mode) << 16 : 0); put32(central_, offset);
        central_ += name;
        ++count_;
    }

    std::string finish() const {
        std::string out = out_;
        const auto cd_offset = static_cast<std::uint32_t>(out.size());
        out += central_;
        put32(out, 0x06054b50); put16(out, 0); put16(out, 0);
        put16(out, static_cast<std::uint16_t>(count_)); put16(out, static_cast<std::uint16_t>(count_));
        put32(out, static_cast<std::uint32_t>(central_.size())); put32(out, cd_offset); put16(out, 0);
        return out;
    }

private:
    static void put16(std::string& s, std::uint16_t v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>(v >> 8);
    }
    static void put32(std::string& s, std::uint32_t v) {
        put16(s, static_cast<std::uint16_t>(v & 0xFFFF));
        put16(s, static_cast<std::uint16_t>(v >> 16));
    }
    std::string out_;
    std::string central_;
    std::size_t count_ = 0;
};

}  // namespace orvane::archive::testing
