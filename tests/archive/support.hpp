#pragma once
// Helpers of the archive tests: the fixtures and their known contents, and
// Deflate bits written by hand. Temporary folders, files and the ZIP writer
// are the shared ones of tests/support.

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/files.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_writer.hpp"

namespace orvane::test {

inline std::filesystem::path fixture(const std::string& name) {
    return std::filesystem::path(ORVANE_ARCHIVE_FIXTURES) / name;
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

}  // namespace orvane::test
