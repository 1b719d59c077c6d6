#pragma once
// Inflater for Enhanced Deflate (ZIP method 9): Deflate with a 64 KiB window,
// length code 285 carrying 16 extra bits over a base of 3, and the distance
// codes 30 and 31 (14 extra bits each). No packaged library decodes it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/input.hpp"
#include "common/result.hpp"

namespace orvane::archive {

class Deflate64Decoder {
public:
    explicit Deflate64Decoder(ChunkInput& input);

    // Decodes up to `capacity` bytes into `out`. Returns the number written;
    // 0 means the final block has ended (or capacity was 0).
    Result<std::size_t> read(std::uint8_t* out, std::size_t capacity);

    bool finished() const noexcept { return state_ == State::done; }

private:
    struct Huffman {
        std::vector<std::uint16_t> table;  // (symbol << 4) | length; length 0 = no code
        unsigned bits = 0;
    };
    enum class State { header, stored, codes, done };

    bool fill();
    bool take_bits(unsigned count, std::uint32_t& value);
    bool decode(const Huffman& code, unsigned& symbol);
    bool build(Huffman& code, const std::uint8_t* lengths, unsigned count);
    bool read_header();
    bool read_dynamic_tables();
    bool stored_byte(std::uint8_t& byte);
    bool fail_with(const char* text);

    ChunkInput& input_;
    const std::uint8_t* next_ = nullptr;
    const std::uint8_t* end_ = nullptr;
    bool input_done_ = false;
    std::uint64_t bit_buffer_ = 0;
    unsigned bit_count_ = 0;

    State state_ = State::header;
    bool last_block_ = false;
    std::uint32_t stored_left_ = 0;
    Huffman literals_;
    Huffman distances_;

    std::vector<std::uint8_t> window_;
    std::uint32_t window_pos_ = 0;
    std::uint64_t total_out_ = 0;
    std::uint32_t copy_left_ = 0;
    std::uint32_t copy_distance_ = 0;

    std::string error_;
};

}  // namespace orvane::archive
