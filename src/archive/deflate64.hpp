#pragma once
// Inflater for Enhanced Deflate (ZIP method 9): Deflate with a 64 KiB window,
// length code 285 carrying 16 extra bits over a base of 3, and the distance
// codes 30 and 31 (14 extra bits each). No packaged library decodes it.
//
// It decodes straight into the caller's buffer and keeps the last 64 KiB of
// output in a ring for matches that reach back past the current call. While
// enough input and output room are at hand, symbols are decoded from a
// 64-bit bit buffer refilled eight bytes at a time and matches are copied in
// blocks; near the ends it goes symbol by symbol.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "archive/codec_stream.hpp"
#include "common/result.hpp"

namespace orvane::archive {

// The codec stream of Enhanced Deflate (open_deflate64_stream makes one).
class Deflate64Decoder final : public CodecStream {
public:
    explicit Deflate64Decoder(ChunkInput& input);

    // Decodes up to `capacity` bytes into `out`. Returns the number written;
    // 0 means the final block has ended (or capacity was 0).
    Result<std::size_t> read(std::uint8_t* out, std::size_t capacity) override;

    bool finished() const noexcept { return state_ == State::done; }

private:
    // A decoding table: one entry for each value of the next root_bits input
    // bits, and for codes longer than that, second-level tables indexed by
    // the following sub_bits. Each entry packs the code's length, its kind
    // and its value (see deflate64.cpp).
    static constexpr unsigned root_bits = 10;
    static constexpr unsigned sub_bits = 5;
    static constexpr std::size_t table_size = (std::size_t{1} << root_bits) + 288 * (std::size_t{1} << sub_bits);
    using Table = std::array<std::uint32_t, table_size>;
    enum class State { header, stored, codes, done };

    bool fill();
    bool take_bits(unsigned count, std::uint32_t& value);
    bool decode(const Table& table, std::uint32_t& entry);
    bool build(Table& table, const std::uint8_t* lengths, unsigned count, const std::uint32_t* meaning);
    bool read_header();
    bool read_dynamic_tables();
    bool copy_stored(std::uint8_t* out, std::size_t& n, std::size_t capacity);
    bool decode_symbol(std::uint8_t* out, std::size_t& n);
    bool decode_fast(std::uint8_t* out, std::size_t& n, std::size_t capacity);
    void copy_match(std::uint8_t* out, std::size_t& n, std::size_t capacity);
    void keep_history(const std::uint8_t* out, std::size_t n);
    bool fail_with(const char* text);

    ChunkInput& input_;
    const std::uint8_t* next_ = nullptr;
    const std::uint8_t* end_ = nullptr;
    bool input_done_ = false;
    // Bits above bit_count_ are either zero or the low bits of the bytes at
    // next_, which fill() would put there anyway.
    std::uint64_t bit_buffer_ = 0;
    unsigned bit_count_ = 0;

    State state_ = State::header;
    bool last_block_ = false;
    std::uint32_t stored_left_ = 0;

    std::uint64_t total_out_ = 0;  // bytes handed out by earlier calls
    std::uint32_t copy_left_ = 0;  // of a match that did not fit the last output
    std::uint32_t copy_distance_ = 0;

    std::string error_;

    // Large and not cleared: every entry looked up, and every byte of the
    // ring read, has been written first.
    struct Buffers {
        Table literals;
        Table distances;  // also the code length code while a header is read
        std::array<std::uint8_t, std::size_t{1} << 16> window;
    };
    std::unique_ptr<Buffers> buffers_;
};

}  // namespace orvane::archive
