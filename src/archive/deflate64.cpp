// Enhanced Deflate decoding (deflate64.hpp). Kept in one file although it
// runs a little past 500 lines: the code tables, the block header reader and
// the careful and fast symbol loops share one bit buffer and one window, and
// each is read against the others.

#include "archive/deflate64.hpp"

#include <algorithm>
#include <cstring>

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

// A table entry: bits 0-3 the code's length, 4-6 its kind, 8-12 the number
// of extra bits after it, 16-31 its value (a literal byte, the base of a
// length or distance, a plain symbol, or where a second-level table starts).
enum Kind : std::uint32_t {
    literal = 0,       // value: the byte
    with_extra = 1,    // a length or a distance: value + the extra bits
    end_of_block = 2,
    second_level = 3,  // value: the second-level table's first entry
    no_code = 4,       // no code of the set starts with these bits
    bad_symbol = 5,    // literal/length symbols 286 and 287
    symbol = 6,        // value: the symbol (code length code)
};

constexpr std::uint32_t meaning(Kind kind, std::uint32_t value = 0, std::uint32_t extra = 0) {
    return (value << 16) | (extra << 8) | (static_cast<std::uint32_t>(kind) << 4);
}
constexpr unsigned code_length(std::uint32_t e) { return e & 15; }
constexpr Kind kind_of(std::uint32_t e) { return static_cast<Kind>((e >> 4) & 7); }
constexpr unsigned extra_of(std::uint32_t e) { return (e >> 8) & 31; }
constexpr std::uint32_t value_of(std::uint32_t e) { return e >> 16; }

struct Meanings {
    std::array<std::uint32_t, 288> literals{};
    std::array<std::uint32_t, 32> distances{};
    std::array<std::uint32_t, 19> code_lengths{};
};

constexpr Meanings make_meanings() {
    Meanings m;
    for (std::uint32_t s = 0; s < 256; ++s) m.literals[s] = meaning(literal, s);
    m.literals[256] = meaning(end_of_block);
    for (std::uint32_t s = 257; s < 286; ++s) {
        m.literals[s] = meaning(with_extra, length_base[s - 257], length_extra[s - 257]);
    }
    m.literals[286] = m.literals[287] = meaning(bad_symbol);
    for (std::uint32_t s = 0; s < 32; ++s) m.distances[s] = meaning(with_extra, distance_base[s], distance_extra[s]);
    for (std::uint32_t s = 0; s < 19; ++s) m.code_lengths[s] = meaning(symbol, s);
    return m;
}
constexpr Meanings meanings = make_meanings();

unsigned reverse_bits(unsigned code, unsigned length) {
    unsigned out = 0;
    for (unsigned i = 0; i < length; ++i) {
        out = (out << 1) | (code & 1);
        code >>= 1;
    }
    return out;
}

std::uint64_t load_le64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

// Copies a match that lies wholly in `dst`'s buffer: `length` bytes from
// `distance` back, the copy overlapping itself when the distance is short.
// May write up to 15 bytes past the match's end.
inline void copy_within(std::uint8_t* dst, std::uint32_t distance, std::uint32_t length) {
    const std::uint8_t* src = dst - distance;
    std::uint8_t* const end = dst + length;
    if (distance >= 16) {
        do {
            std::memcpy(dst, src, 16);
            dst += 16;
            src += 16;
        } while (dst < end);
    } else if (distance >= 8) {
        do {
            std::memcpy(dst, src, 8);
            dst += 8;
            src += 8;
        } while (dst < end);
    } else if (distance == 1) {
        std::memset(dst, *src, length);
    } else {
        while (dst < end) *dst++ = *src++;
    }
}

}  // namespace

Deflate64Decoder::Deflate64Decoder(ChunkInput& input)
    : input_(input), buffers_(std::make_unique_for_overwrite<Buffers>()) {}

bool Deflate64Decoder::fail_with(const char* text) {
    if (error_.empty()) error_ = text;
    return false;
}

// Tops the bit buffer up to at least 56 bits (at most 63) while input
// lasts. Returns false only on a read error; running out of input is not an
// error here.
bool Deflate64Decoder::fill() {
    while (bit_count_ < 56) {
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

bool Deflate64Decoder::decode(const Table& table, std::uint32_t& entry) {
    if (bit_count_ < max_code_bits && !fill()) return false;
    // Bits past the end of the input read as zeros.
    const std::uint64_t bits = bit_buffer_ & ((std::uint64_t{1} << bit_count_) - 1);
    std::uint32_t e = table[bits & ((1u << root_bits) - 1)];
    if (kind_of(e) == second_level) e = table[value_of(e) + ((bits >> root_bits) & ((1u << sub_bits) - 1))];
    if (kind_of(e) == no_code) return fail_with("invalid Huffman code");
    const unsigned length = code_length(e);
    if (length > bit_count_) return fail_with("unexpected end of compressed data");
    bit_buffer_ >>= length;
    bit_count_ -= length;
    entry = e;
    return true;
}

// Builds the table of a canonical code from its code lengths. Over-subscribed
// code sets are refused; incomplete ones are allowed, and their unused bit
// patterns decode as errors.
bool Deflate64Decoder::build(Table& table, const std::uint8_t* lengths, unsigned count, const std::uint32_t* meaning_of) {
    std::array<unsigned, max_code_bits + 1> per_length{};
    for (unsigned s = 0; s < count; ++s) ++per_length[lengths[s]];
    per_length[0] = 0;
    int left = 1;
    for (unsigned len = 1; len <= max_code_bits; ++len) {
        left <<= 1;
        left -= static_cast<int>(per_length[len]);
        if (left < 0) return fail_with("invalid Huffman code lengths");
    }
    std::array<unsigned, max_code_bits + 2> next_code{};
    unsigned c = 0;
    for (unsigned len = 1; len <= max_code_bits; ++len) {
        c = (c + per_length[len - 1]) << 1;
        next_code[len] = c;
    }
    constexpr std::size_t root_size = std::size_t{1} << root_bits;
    constexpr std::size_t sub_size = std::size_t{1} << sub_bits;
    const std::uint32_t none = meaning(no_code);
    std::fill_n(table.begin(), root_size, none);
    std::size_t next_sub = root_size;
    for (unsigned s = 0; s < count; ++s) {
        const unsigned len = lengths[s];
        if (len == 0) continue;
        const unsigned reversed = reverse_bits(next_code[len]++, len);
        const std::uint32_t entry = meaning_of[s] | len;
        if (len <= root_bits) {
            for (std::size_t i = reversed; i < root_size; i += std::size_t{1} << len) table[i] = entry;
            continue;
        }
        // A long code: its first root_bits bits lead to a second-level
        // table, shared by every code that starts with them.
        const unsigned prefix = reversed & (root_size - 1);
        if (kind_of(table[prefix]) != second_level) {
            std::fill_n(table.begin() + static_cast<std::ptrdiff_t>(next_sub), sub_size, none);
            table[prefix] = meaning(second_level, static_cast<std::uint32_t>(next_sub));
            next_sub += sub_size;
        }
        const std::size_t sub = value_of(table[prefix]);
        for (std::size_t i = reversed >> root_bits; i < sub_size; i += std::size_t{1} << (len - root_bits)) {
            table[sub + i] = entry;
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
    Table& lengths_code = buffers_->distances;
    if (!build(lengths_code, code_lengths.data(), 19, meanings.code_lengths.data())) return false;

    std::array<std::uint8_t, 286 + 32> lengths{};
    const unsigned total = hlit + hdist;
    unsigned i = 0;
    while (i < total) {
        std::uint32_t entry;
        if (!decode(lengths_code, entry)) return false;
        const std::uint32_t symbol = value_of(entry);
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
    return build(buffers_->literals, lengths.data(), hlit, meanings.literals.data()) &&
           build(buffers_->distances, lengths.data() + hlit, hdist, meanings.distances.data());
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
        if (!build(buffers_->literals, lengths.data(), 288, meanings.literals.data()) ||
            !build(buffers_->distances, lengths.data() + 288, 32, meanings.distances.data())) {
            return false;
        }
        state_ = State::codes;
    } else if (type == 2) {
        if (!read_dynamic_tables()) return false;
        state_ = State::codes;
    } else {
        return fail_with("invalid block type");
    }
    return true;
}

// The bytes of a stored block: first those already in the bit buffer
// (whole bytes, as the block starts on a byte boundary), then straight from
// the input.
bool Deflate64Decoder::copy_stored(std::uint8_t* out, std::size_t& n, std::size_t capacity) {
    while (stored_left_ > 0 && n < capacity) {
        if (bit_count_ >= 8) {
            out[n++] = static_cast<std::uint8_t>(bit_buffer_);
            bit_buffer_ >>= 8;
            bit_count_ -= 8;
            --stored_left_;
            continue;
        }
        bit_buffer_ = 0;  // the copy below takes the bytes it might hold
        if (next_ == end_) {
            if (!fill()) return false;
            if (bit_count_ < 8) return fail_with("unexpected end of compressed data");
            continue;
        }
        const std::size_t k = std::min({static_cast<std::size_t>(stored_left_), static_cast<std::size_t>(end_ - next_),
                                        capacity - n});
        std::memcpy(out + n, next_, k);
        next_ += k;
        n += k;
        stored_left_ -= static_cast<std::uint32_t>(k);
    }
    if (stored_left_ == 0) state_ = State::header;
    return true;
}

// Copies what fits of the pending match (copy_left_ bytes from
// copy_distance_ back) to out[n...]: from the ring the part that lies before
// this call's output, then from the output itself.
void Deflate64Decoder::copy_match(std::uint8_t* out, std::size_t& n, std::size_t capacity) {
    std::size_t want = std::min<std::size_t>(copy_left_, capacity - n);
    copy_left_ -= static_cast<std::uint32_t>(want);
    if (copy_distance_ > n) {
        const std::uint8_t* window = buffers_->window.data();
        std::size_t from = static_cast<std::size_t>((total_out_ + n - copy_distance_) & window_mask);
        std::size_t k = std::min<std::size_t>(want, copy_distance_ - n);
        want -= k;
        while (k > 0) {
            const std::size_t piece = std::min<std::size_t>(k, window_size - from);
            std::memcpy(out + n, window + from, piece);
            n += piece;
            k -= piece;
            from = 0;
        }
    }
    if (want == 0) return;
    const std::uint8_t* src = out + n - copy_distance_;
    if (copy_distance_ >= want) {
        std::memcpy(out + n, src, want);
    } else {
        for (std::size_t i = 0; i < want; ++i) out[n + i] = src[i];
    }
    n += want;
}

// One symbol of a compressed block, taking its bits as they come.
bool Deflate64Decoder::decode_symbol(std::uint8_t* out, std::size_t& n) {
    std::uint32_t entry;
    if (!decode(buffers_->literals, entry)) return false;
    switch (kind_of(entry)) {
        case literal:
            out[n++] = static_cast<std::uint8_t>(value_of(entry));
            return true;
        case end_of_block:
            state_ = State::header;
            return true;
        case with_extra:
            break;
        default:
            return fail_with("invalid literal/length code");
    }
    std::uint32_t extra = 0;
    if (!take_bits(extra_of(entry), extra)) return false;
    const std::uint32_t length = value_of(entry) + extra;
    std::uint32_t dentry;
    if (!decode(buffers_->distances, dentry)) return false;
    if (!take_bits(extra_of(dentry), extra)) return false;
    const std::uint32_t distance = value_of(dentry) + extra;
    if (distance > total_out_ + n) return fail_with("invalid distance too far back");
    copy_left_ = length;
    copy_distance_ = distance;
    return true;
}

// Decodes symbols while at least 16 bytes of input and 16 bytes of output
// room are left, which lets the bit buffer be refilled eight bytes at a time
// and matches be copied in blocks. Stops at the end of the block, at a
// match that needs the ring or more room than is left, or at a fault.
bool Deflate64Decoder::decode_fast(std::uint8_t* out, std::size_t& n, std::size_t capacity) {
    const Table& lit = buffers_->literals;
    const Table& dist = buffers_->distances;
    const std::uint8_t* in = next_;
    std::uint64_t bits = bit_buffer_;
    unsigned count = bit_count_;
    std::uint8_t* dst = out + n;
    std::uint8_t* const dst_end = out + capacity;
    constexpr std::uint32_t root_mask = (1u << root_bits) - 1;
    constexpr std::uint32_t sub_mask = (1u << sub_bits) - 1;
    auto refill = [&] {
        bits |= load_le64(in) << count;
        in += (63 - count) >> 3;
        count |= 56;
    };
    bool ok = true;
    while (end_ - in >= 16 && dst_end - dst > 16) {
        refill();
        std::uint32_t e = lit[bits & root_mask];
        if (kind_of(e) == second_level) e = lit[value_of(e) + ((bits >> root_bits) & sub_mask)];
        const Kind kind = kind_of(e);
        if (kind == literal) {
            bits >>= code_length(e);
            count -= code_length(e);
            *dst++ = static_cast<std::uint8_t>(value_of(e));
            continue;
        }
        if (kind != with_extra) {
            if (kind == end_of_block) {
                bits >>= code_length(e);
                count -= code_length(e);
                state_ = State::header;
            } else {
                ok = fail_with(kind == no_code ? "invalid Huffman code" : "invalid literal/length code");
            }
            break;
        }
        bits >>= code_length(e);
        count -= code_length(e);
        const std::uint32_t length = value_of(e) + static_cast<std::uint32_t>(bits & ((1u << extra_of(e)) - 1));
        bits >>= extra_of(e);
        count -= extra_of(e);
        refill();
        std::uint32_t d = dist[bits & root_mask];
        if (kind_of(d) == second_level) d = dist[value_of(d) + ((bits >> root_bits) & sub_mask)];
        if (kind_of(d) == no_code) {
            ok = fail_with("invalid Huffman code");
            break;
        }
        bits >>= code_length(d);
        count -= code_length(d);
        const std::uint32_t distance = value_of(d) + static_cast<std::uint32_t>(bits & ((1u << extra_of(d)) - 1));
        bits >>= extra_of(d);
        count -= extra_of(d);
        const auto done = static_cast<std::size_t>(dst - out);
        if (distance > total_out_ + done) {
            ok = fail_with("invalid distance too far back");
            break;
        }
        if (distance > done || length > static_cast<std::size_t>(dst_end - dst) - 16) {
            copy_left_ = length;
            copy_distance_ = distance;
            break;
        }
        copy_within(dst, distance, length);
        dst += length;
    }
    next_ = in;
    bit_buffer_ = bits;
    bit_count_ = count;
    n = static_cast<std::size_t>(dst - out);
    return ok;
}

// Keeps the last 64 KiB of all output in the ring, for the next call.
void Deflate64Decoder::keep_history(const std::uint8_t* out, std::size_t n) {
    std::uint8_t* window = buffers_->window.data();
    const std::size_t keep = std::min<std::size_t>(n, window_size);
    std::size_t to = static_cast<std::size_t>((total_out_ + n - keep) & window_mask);
    const std::uint8_t* from = out + n - keep;
    std::size_t left = keep;
    while (left > 0) {
        const std::size_t piece = std::min<std::size_t>(left, window_size - to);
        std::memcpy(window + to, from, piece);
        from += piece;
        left -= piece;
        to = 0;
    }
    total_out_ += n;
}

Result<std::size_t> Deflate64Decoder::read(std::uint8_t* out, std::size_t capacity) {
    if (!error_.empty()) return fail(error_);
    std::size_t n = 0;
    bool ok = true;
    while (n < capacity && ok) {
        if (copy_left_ > 0) {
            copy_match(out, n, capacity);
            continue;
        }
        switch (state_) {
            case State::done:
                keep_history(out, n);
                return n;
            case State::header:
                ok = read_header();
                break;
            case State::stored:
                ok = copy_stored(out, n, capacity);
                break;
            case State::codes:
                if (end_ - next_ >= 16 && capacity - n > 16) {
                    ok = decode_fast(out, n, capacity);
                } else {
                    ok = decode_symbol(out, n);
                }
                break;
        }
    }
    keep_history(out, n);
    if (!ok) {
        if (error_.empty()) error_ = "invalid compressed data";
        if (n > 0) return n;  // the error is reported by the next call
        return fail(error_);
    }
    return n;
}

CodecStreamResult open_deflate64_stream(ChunkInput& input) {
    return std::unique_ptr<CodecStream>(std::make_unique<Deflate64Decoder>(input));
}

}  // namespace orvane::archive
