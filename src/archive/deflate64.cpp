#include "archive/deflate64.hpp"

namespace orvane::archive {
namespace {

constexpr std::uint32_t window_size = 1u << 16;
constexpr std::uint32_t window_mask = window_size - 1;
constexpr unsigned max_code_bits = 15;

// Length symbols 257..285. Symbol 285 differs from plain Deflate: base 3 with
// 16 extra bits, so lengths run up to 65538.
constexpr std::array<std::uint16_t, 29> length_base = {
    3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31,
    35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr std::array<std::uint8_t, 29> length_extra = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
    3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};

// Distance symbols 0..31; 30 and 31 reach back up to 64 KiB.
constexpr std::array<std::uint32_t, 32> distance_base = {
    1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193,
    257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577,
    32769, 49153};
constexpr std::array<std::uint8_t, 32> distance_extra = {
    0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6,
    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

constexpr std::array<std::uint8_t, 19> code_length_order = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

unsigned reverse_bits(unsigned code, unsigned length) {
    unsigned out = 0;
    for (unsigned i = 0; i < length; ++i) {
        out = (out << 1) | (code & 1);
        code >>= 1;
    }
    return out;
}

}  // namespace

Deflate64Decoder::Deflate64Decoder(ChunkInput& input) : input_(input), window_(window_size) {}

bool Deflate64Decoder::fail_with(const char* text) {
    if (error_.empty()) error_ = text;
    return false;
}

// Tops the bit buffer up to at least 57 bits while input lasts. Returns false
// only on a read error; running out of input is not an error here.
bool Deflate64Decoder::fill() {
    while (bit_count_ <= 56) {
        if (next_ == end_) {
            if (input_done_) return true;
            auto chunk = input_.next_chunk();
            if (!chunk) {
                error_ = chunk.error();
                return false;
            }
            if (chunk->empty()) {
                input_done_ = true;
                return true;
            }
            next_ = chunk->data();
            end_ = next_ + chunk->size();
        }
        bit_buffer_ |= static_cast<std::uint64_t>(*next_++) << bit_count_;
        bit_count_ += 8;
    }
    return true;
}

bool Deflate64Decoder::take_bits(unsigned count, std::uint32_t& value) {
    if (bit_count_ < count) {
        if (!fill()) return false;
        if (bit_count_ < count) return fail_with("unexpected end of compressed data");
    }
    value = static_cast<std::uint32_t>(bit_buffer_ & ((std::uint64_t{1} << count) - 1));
    bit_buffer_ >>= count;
    bit_count_ -= count;
    return true;
}

bool Deflate64Decoder::decode(const Huffman& code, unsigned& symbol) {
    if (bit_count_ < code.bits && !fill()) return false;
    const std::uint16_t entry = code.table[bit_buffer_ & ((1u << code.bits) - 1)];
    const unsigned length = entry & 15;
    if (length == 0) return fail_with("invalid Huffman code");
    if (length > bit_count_) return fail_with("unexpected end of compressed data");
    bit_buffer_ >>= length;
    bit_count_ -= length;
    symbol = entry >> 4;
    return true;
}

// Builds a lookup table indexed by the next `bits` input bits (least
// significant first). Over-subscribed code sets are refused; incomplete ones
// are allowed, and their unused slots decode as errors.
bool Deflate64Decoder::build(Huffman& code, const std::uint8_t* lengths, unsigned count) {
    std::array<unsigned, max_code_bits + 1> per_length{};
    for (unsigned s = 0; s < count; ++s) ++per_length[lengths[s]];
    per_length[0] = 0;
    int left = 1;
    unsigned longest = 0;
    for (unsigned len = 1; len <= max_code_bits; ++len) {
        left <<= 1;
        left -= static_cast<int>(per_length[len]);
        if (left < 0) return fail_with("invalid Huffman code lengths");
        if (per_length[len] != 0) longest = len;
    }
    code.bits = longest == 0 ? 1 : longest;
    code.table.assign(std::size_t{1} << code.bits, 0);
    std::array<unsigned, max_code_bits + 2> next_code{};
    unsigned c = 0;
    for (unsigned len = 1; len <= max_code_bits; ++len) {
        c = (c + per_length[len - 1]) << 1;
        next_code[len] = c;
    }
    for (unsigned s = 0; s < count; ++s) {
        const unsigned len = lengths[s];
        if (len == 0) continue;
        const unsigned reversed = reverse_bits(next_code[len]++, len);
        const auto entry = static_cast<std::uint16_t>((s << 4) | len);
        for (std::size_t i = reversed; i < code.table.size(); i += std::size_t{1} << len) {
            code.table[i] = entry;
        }
    }
    return true;
}

bool Deflate64Decoder::read_dynamic_tables() {
    std::uint32_t hlit, hdist, hclen;
    if (!take_bits(5, hlit) || !take_bits(5, hdist) || !take_bits(4, hclen)) return false;
    hlit += 257;
    hdist += 1;
    hclen += 4;
    if (hlit > 286) return fail_with("too many length or distance symbols");

    std::array<std::uint8_t, 19> code_lengths{};
    for (unsigned i = 0; i < hclen; ++i) {
        std::uint32_t v;
        if (!take_bits(3, v)) return false;
        code_lengths[code_length_order[i]] = static_cast<std::uint8_t>(v);
    }
    Huffman lengths_code;
    if (!build(lengths_code, code_lengths.data(), 19)) return false;

    std::array<std::uint8_t, 286 + 32> lengths{};
    const unsigned total = hlit + hdist;
    unsigned i = 0;
    while (i < total) {
        unsigned symbol;
        if (!decode(lengths_code, symbol)) return false;
        if (symbol < 16) {
            lengths[i++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        std::uint32_t repeat;
        std::uint8_t value = 0;
        if (symbol == 16) {
            if (i == 0) return fail_with("invalid bit length repeat");
            value = lengths[i - 1];
            if (!take_bits(2, repeat)) return false;
            repeat += 3;
        } else if (symbol == 17) {
            if (!take_bits(3, repeat)) return false;
            repeat += 3;
        } else {
            if (!take_bits(7, repeat)) return false;
            repeat += 11;
        }
        if (i + repeat > total) return fail_with("invalid bit length repeat");
        while (repeat-- > 0) lengths[i++] = value;
    }
    if (lengths[256] == 0) return fail_with("missing end-of-block code");
    return build(literals_, lengths.data(), hlit) && build(distances_, lengths.data() + hlit, hdist);
}

bool Deflate64Decoder::read_header() {
    if (last_block_) {
        state_ = State::done;
        return true;
    }
    std::uint32_t final_bit, type;
    if (!take_bits(1, final_bit) || !take_bits(2, type)) return false;
    last_block_ = final_bit != 0;
    if (type == 0) {
        const unsigned skip = bit_count_ % 8;
        bit_buffer_ >>= skip;
        bit_count_ -= skip;
        std::uint32_t len, nlen;
        if (!take_bits(16, len) || !take_bits(16, nlen)) return false;
        if ((len ^ 0xFFFF) != nlen) return fail_with("invalid stored block lengths");
        stored_left_ = len;
        state_ = State::stored;
    } else if (type == 1) {
        std::array<std::uint8_t, 288 + 32> lengths{};
        for (unsigned s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        for (unsigned s = 288; s < 320; ++s) lengths[s] = 5;
        if (!build(literals_, lengths.data(), 288) || !build(distances_, lengths.data() + 288, 32)) return false;
        state_ = State::codes;
    } else if (type == 2) {
        if (!read_dynamic_tables()) return false;
        state_ = State::codes;
    } else {
        return fail_with("invalid block type");
    }
    return true;
}

bool Deflate64Decoder::stored_byte(std::uint8_t& byte) {
    if (bit_count_ >= 8) {
        byte = static_cast<std::uint8_t>(bit_buffer_);
        bit_buffer_ >>= 8;
        bit_count_ -= 8;
        return true;
    }
    if (next_ == end_) {
        if (!fill()) return false;
        if (bit_count_ < 8) return fail_with("unexpected end of compressed data");
        return stored_byte(byte);
    }
    byte = *next_++;
    return true;
}

Result<std::size_t> Deflate64Decoder::read(std::uint8_t* out, std::size_t capacity) {
    if (!error_.empty()) return fail(error_);
    std::size_t n = 0;
    while (n < capacity) {
        if (copy_left_ > 0) {
            while (copy_left_ > 0 && n < capacity) {
                const std::uint8_t b = window_[(window_pos_ - copy_distance_) & window_mask];
                window_[window_pos_++ & window_mask] = b;
                out[n++] = b;
                --copy_left_;
            }
            continue;
        }
        bool ok = true;
        switch (state_) {
            case State::done:
                return n;
            case State::header:
                ok = read_header();
                break;
            case State::stored:
                if (stored_left_ == 0) {
                    state_ = State::header;
                    break;
                }
                while (stored_left_ > 0 && n < capacity) {
                    std::uint8_t b;
                    if (!stored_byte(b)) {
                        ok = false;
                        break;
                    }
                    window_[window_pos_++ & window_mask] = b;
                    out[n++] = b;
                    --stored_left_;
                    ++total_out_;
                }
                break;
            case State::codes: {
                unsigned symbol;
                if (!decode(literals_, symbol)) {
                    ok = false;
                    break;
                }
                if (symbol < 256) {
                    window_[window_pos_++ & window_mask] = static_cast<std::uint8_t>(symbol);
                    out[n++] = static_cast<std::uint8_t>(symbol);
                    ++total_out_;
                    break;
                }
                if (symbol == 256) {
                    state_ = State::header;
                    break;
                }
                const unsigned index = symbol - 257;
                if (index >= length_base.size()) {
                    ok = fail_with("invalid literal/length code");
                    break;
                }
                std::uint32_t extra = 0;
                if (!take_bits(length_extra[index], extra)) {
                    ok = false;
                    break;
                }
                const std::uint32_t length = length_base[index] + extra;
                unsigned dsym;
                if (!decode(distances_, dsym)) {
                    ok = false;
                    break;
                }
                if (!take_bits(distance_extra[dsym], extra)) {
                    ok = false;
                    break;
                }
                const std::uint32_t distance = distance_base[dsym] + extra;
                if (distance > total_out_ || distance > window_size) {
                    ok = fail_with("invalid distance too far back");
                    break;
                }
                copy_left_ = length;
                copy_distance_ = distance;
                total_out_ += length;
                break;
            }
        }
        if (!ok) {
            if (error_.empty()) error_ = "invalid compressed data";
            if (n > 0) return n;  // the error is reported by the next call
            return fail(error_);
        }
    }
    return n;
}

}  // namespace orvane::archive
