/*
 * Decodes Deflate64 streams written bit by bit and compares the output or the error text with what
 * is expected. The tests write symbols through BitWriter and grow the expected string in step with
 * expand, then inflate64 feeds the stream to the decoder in chunks and collects the output through
 * a buffer. Chunk and buffer sizes are varied because they decide which of the decoder's paths is
 * taken. Broken streams are run twice where possible, bare and with bytes added after them.
 */
#include "archive/deflate64.hpp"

#include <gtest/gtest.h>

#include "support.hpp"

namespace orvane::archive {
namespace {

using namespace orvane::test;

// Hands out a byte string in chunks of a fixed size.
class ChunkedBytes final : public ChunkInput {
public:
    ChunkedBytes(std::string bytes, std::size_t chunk) : bytes_(std::move(bytes)), chunk_(chunk) {}
    Result<std::span<const std::uint8_t>> next_chunk() override {
        // Once the bytes are used up this is 0, and the empty chunk tells the decoder that the
        // input has ended.
        const std::size_t n = std::min(chunk_, bytes_.size() - pos_);
        // Points into the object's own string, so a chunk is valid only as long as this input
        // lives.
        std::span<const std::uint8_t> s(reinterpret_cast<const std::uint8_t*>(bytes_.data()) + pos_, n);
        pos_ += n;
        return s;
    }

private:
    std::string bytes_;
    std::size_t chunk_;
    std::size_t pos_ = 0;
};

constexpr std::uint8_t code_length_order[] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Reads until the decoder returns 0 bytes, then asks whether the final block was really reached,
// so a stream that stops early can't pass as complete. The small defaults make symbols straddle
// chunk borders.
Result<std::string> inflate64(const std::string& stream, std::size_t chunk = 3, std::size_t buffer = 1000) {
    ChunkedBytes input(stream, chunk);
    Deflate64Decoder decoder(input);
    std::string out;
    std::vector<std::uint8_t> buf(buffer);
    for (;;) {
        auto got = decoder.read(buf.data(), buf.size());
        if (!got) return std::move(got).take_error();
        if (*got == 0) break;
        out.append(reinterpret_cast<const char*>(buf.data()), *got);
    }
    if (!decoder.finished()) return fail("not finished");
    return out;
}

void stored_block(BitWriter& w, const std::string& data, bool last) {
    w.bits(last ? 1 : 0, 1);
    w.bits(0, 2);
    w.align();
    // The length field has 16 bits, so a block holds at most 65535 bytes; longer data has to be
    // split by the caller. Its complement follows, for example 5 and 0xFFFA.
    w.bits(static_cast<std::uint32_t>(data.size()), 16);
    w.bits(static_cast<std::uint32_t>(data.size()) ^ 0xFFFF, 16);
    for (char c : data) w.byte(static_cast<std::uint8_t>(c));
}

std::string expand(std::string out, std::size_t length, std::size_t distance) {
    // Appends one byte at a time, so a match may read bytes it has just written: "abc" with length
    // 4 and distance 3 gives "abcabca". The distance must lie between 1 and the current size.
    for (std::size_t i = 0; i < length; ++i) out += out[out.size() - distance];
    return out;
}

TEST(Deflate64, LengthCode285CarriesSixteenExtraBits) {
    BitWriter w;
    w.bits(1, 1);  // final
    w.bits(1, 2);  // fixed codes
    for (char c : std::string("abc")) w.literal(static_cast<unsigned char>(c));
    w.literal(285);
    w.bits(65535, 16);  // length 3 + 65535 = 65538
    w.distance(2);      // distance 3
    w.literal(285);
    w.bits(0, 16);      // length 3
    w.distance(0);      // distance 1
    w.literal(256);
    const std::string expected = expand(expand("abc", 65538, 3), 3, 1);
    for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
        // With a buffer of 777 bytes the match of 65538 runs over more than 80 reads, so the
        // decoder has to resume it where it stopped.
        auto got = inflate64(w.finish(), chunk, 777);
        ASSERT_TRUE(got.ok()) << got.error();
        EXPECT_TRUE(*got == expected);
    }
}

TEST(Deflate64, DistanceCodes30And31ReachBack64KiB) {
    // More than 65536 bytes, so the longest distance is valid. Noise makes a copy from a wrong
    // place show up.
    const std::string history = noise_block(70000);
    BitWriter w;
    stored_block(w, history.substr(0, 60000), false);
    stored_block(w, history.substr(60000), false);
    w.bits(1, 1);
    w.bits(1, 2);
    w.literal(264);          // length 10
    w.distance(30);
    // Code 30 starts at 32769, so the extra bits hold 7231 and the copy starts at byte 30000.
    w.bits(40000 - 32769, 14);
    w.literal(258);          // length 4
    w.distance(31);
    // 16383 is the largest value of 14 bits and gives the full distance of 65536. Counted back
    // from 70010 bytes, the copy starts at byte 4474.
    w.bits(65536 - 49153, 14);
    w.literal(256);
    const std::string expected = expand(expand(history, 10, 40000), 4, 65536);
    auto got = inflate64(w.finish(), 5000, 4096);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_TRUE(*got == expected);
}

TEST(Deflate64, RefusesBrokenStreams) {
    // `whole`: the fault lies inside the stream, so bytes after it change
    // nothing; with them the symbols are decoded by the fast path.
    struct Case { const char* what; std::string stream; const char* error; bool whole = true; };
    std::vector<Case> cases;
    {
        BitWriter w;
        w.bits(1, 1); w.bits(1, 2);
        w.literal('a'); w.literal(257); w.distance(1);  // distance 2 after one byte
        w.literal(256);
        cases.push_back({"too far back", w.finish(), "invalid distance too far back"});
    }
    {
        BitWriter w;
        w.bits(1, 1); w.bits(3, 2);
        cases.push_back({"block type 3", w.finish(), "invalid block type"});
    }
    {
        BitWriter w;
        w.bits(1, 1); w.bits(1, 2);
        // The fixed codes include this symbol, but it stands for no length, so the refusal has to
        // come after decoding it.
        w.literal(286);
        cases.push_back({"literal 286", w.finish(), "invalid literal/length code"});
    }
    {
        BitWriter w;
        w.bits(1, 1); w.bits(0, 2); w.align();
        // The second length should be the complement of the first, 0xFFFA, and not the same 5
        // again.
        w.bits(5, 16); w.bits(5, 16);
        cases.push_back({"stored lengths", w.finish(), "invalid stored block lengths"});
    }
    {
        BitWriter w;
        stored_block(w, "hello", true);
        std::string s = w.finish();
        s.pop_back();
        cases.push_back({"truncated stored", s, "unexpected end of compressed data", false});
    }
    {
        BitWriter w;
        // The block is well formed but not marked as final, so the decoder needs another one and
        // runs out of input.
        w.bits(0, 1); w.bits(1, 2);
        w.literal('a'); w.literal(256);
        cases.push_back({"no final block", w.finish(), "unexpected end of compressed data", false});
    }
    cases.push_back({"empty", "", "unexpected end of compressed data", false});
    {
        // Dynamic codes: 'a' is 0 and end-of-block 10; 11 is no code.
        BitWriter w;
        w.bits(1, 1); w.bits(2, 2);
        w.bits(0, 5); w.bits(0, 5); w.bits(14, 4);  // 257 + 1 lengths, 18 code length codes
        for (unsigned symbol : code_length_order) {
            // Symbol 1 is the eighteenth in the order and so the last length sent. It is written
            // after the loop, which leaves out the one for 15.
            if (symbol == 1) break;
            w.bits(symbol == 18 || symbol == 0 || symbol == 2 ? 2 : 0, 3);
        }
        w.bits(2, 3);  // symbol 1; the codes: 0 -> 00, 1 -> 01, 2 -> 10, 18 -> 11
        w.code(3, 2); w.bits(97 - 11, 7);  // 97 zeros
        w.code(1, 2);                      // 'a': 1
        w.code(3, 2); w.bits(138 - 11, 7);
        w.code(3, 2); w.bits(20 - 11, 7);  // 158 zeros
        w.code(2, 2);                      // end of block: 2
        w.code(0, 2);                      // the one distance: none
        w.code(0, 1);                      // 'a'
        // The bits 11, which the literal/length code above doesn't assign.
        w.code(3, 2);
        cases.push_back({"no such code", w.finish(), "invalid Huffman code"});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto got = inflate64(c.stream);
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error(), c.error);
        // For these cases the error is the end of input itself, and added bytes would change it.
        if (!c.whole) continue;
        auto padded = inflate64(c.stream + std::string(64, '\0'), 4096, 4096);
        ASSERT_FALSE(padded.ok());
        EXPECT_EQ(padded.error(), c.error);
    }
}

// A match with the fixed codes: length 3 to 258, or up to 65538 through
// symbol 285; distance 1 to 65536.
void match(BitWriter& w, unsigned length, unsigned distance) {
    constexpr unsigned length_base[] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23,
                                        27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227};
    constexpr unsigned length_extra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                         2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
    constexpr unsigned distance_base[] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193,
                                          257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193,
                                          12289, 16385, 24577, 32769, 49153};
    if (length > 258) {
        w.literal(285);
        w.bits(length - 3, 16);
    } else {
        // Walks down to the largest base not above the length; the rest goes into the extra bits.
        // Length 100 gives base 99, symbol 279 and a 1 in 4 bits. Length 258 gives base 227 and 31
        // in 5 bits.
        unsigned i = 27;
        while (length_base[i] > length) --i;
        w.literal(257 + i);
        w.bits(length - length_base[i], length_extra[i]);
    }
    unsigned d = 31;
    while (distance_base[d] > distance) --d;
    w.distance(d);
    // From code 4 on, the number of extra bits grows by one with every second code. Distance 1000
    // has base 769 at code 19, so 231 is written in 8 bits.
    w.bits(distance - distance_base[d], d < 4 ? 0 : d / 2 - 1);
}

TEST(Deflate64, CopiesMatchesOfEveryDistanceAndLength) {
    std::string expected = noise_block(70000);
    BitWriter w;
    stored_block(w, expected.substr(0, 60000), false);
    stored_block(w, expected.substr(60000), false);
    w.bits(1, 1);
    w.bits(1, 2);
    for (unsigned distance : {1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 24, 31, 32, 33, 100, 1000, 32768, 40000, 65536}) {
        for (unsigned length : {3, 4, 7, 8, 9, 15, 16, 17, 31, 32, 33, 100, 258, 259, 1000, 65538}) {
            match(w, length, distance);
            expected = expand(expected, length, distance);
            // A literal after each match, with a value that changes with the pair, so a copy that
            // ends too early or too late shifts the bytes that follow.
            const unsigned byte = (distance + length) & 0xFF;
            w.literal(byte);
            expected += static_cast<char>(byte);
        }
    }
    w.literal(256);
    const std::string stream = w.finish();
    // Small pieces go symbol by symbol and through the ring; large ones
    // take the fast path, with matches inside the output.
    const std::pair<std::size_t, std::size_t> sizes[] = {{3, 777}, {64, 100000}, {4096, 65543}, {4096, 4u << 20}};
    for (const auto& [chunk, buffer] : sizes) {
        SCOPED_TRACE(std::to_string(chunk) + " / " + std::to_string(buffer));
        auto got = inflate64(stream, chunk, buffer);
        ASSERT_TRUE(got.ok()) << got.error();
        EXPECT_TRUE(*got == expected);
    }
}

// The canonical codes of a set of code lengths.
std::vector<std::uint32_t> canonical_codes(const std::vector<unsigned>& lengths) {
    std::vector<unsigned> per_length(16);
    for (unsigned len : lengths) ++per_length[len];
    // Length 0 marks unused symbols. Counting them would push up the first real code.
    per_length[0] = 0;
    std::vector<std::uint32_t> next(16);
    std::uint32_t code = 0;
    for (unsigned len = 1; len < 16; ++len) {
        // The first code of a length follows the last one of the length before, with a bit
        // appended. Lengths 1, 2 and 2 give the codes 0, 10 and 11.
        code = (code + per_length[len - 1]) << 1;
        next[len] = code;
    }
    std::vector<std::uint32_t> out(lengths.size());
    for (std::size_t s = 0; s < lengths.size(); ++s) {
        if (lengths[s] != 0) out[s] = next[lengths[s]]++;
    }
    return out;
}

TEST(Deflate64, DecodesCodesOfUpTo15Bits) {
    // Literal/length codes of 1 to 15 bits: 'a'..'m' 1 to 13, end of block
    // 14, lengths 3 and 4 15 bits; distance codes 0..15 of 1 to 15 bits.
    std::vector<unsigned> lengths(286 + 32);
    for (unsigned k = 0; k < 13; ++k) lengths['a' + k] = k + 1;
    lengths[256] = 14;
    lengths[257] = lengths[258] = 15;
    // The last two codes share 15 bits, which uses up the code space exactly.
    for (unsigned d = 0; d < 16; ++d) lengths[286 + d] = d < 15 ? d + 1 : 15;
    const std::vector<unsigned> lit_lengths(lengths.begin(), lengths.begin() + 286);
    const std::vector<unsigned> dist_lengths(lengths.begin() + 286, lengths.end());
    const auto lit = canonical_codes(lit_lengths);
    const auto dist = canonical_codes(dist_lengths);

    BitWriter w;
    w.bits(1, 1); w.bits(2, 2);
    w.bits(286 - 257, 5); w.bits(32 - 1, 5); w.bits(19 - 4, 4);
    for (unsigned i = 0; i < 19; ++i) w.bits(5, 3);  // code length symbol s is s in 5 bits
    for (std::size_t i = 0; i < lengths.size();) {
        // Runs of zeros are packed. The 146 zeros between 'm' and end of block become 138 with
        // symbol 18 and 8 with symbol 17. A run shorter than 3 is written one length at a time.
        std::size_t run = 0;
        while (i + run < lengths.size() && lengths[i + run] == 0 && run < 138) ++run;
        if (run >= 11) {
            w.code(18, 5); w.bits(static_cast<std::uint32_t>(run - 11), 7);
        } else if (run >= 3) {
            w.code(17, 5); w.bits(static_cast<std::uint32_t>(run - 3), 3);
        } else {
            run = 1;
            w.code(lengths[i], 5);
        }
        i += run;
    }
    std::string expected;
    std::uint32_t x = 99;
    // 300 letters reach further back than the largest distance used below, 193. The fixed seed
    // gives the same letters each time.
    for (int i = 0; i < 300; ++i) {
        x = x * 1103515245u + 12345u;
        const unsigned letter = 'a' + (x >> 16) % 13;
        w.code(lit[letter], lit_lengths[letter]);
        expected += static_cast<char>(letter);
    }
    constexpr unsigned distance_base[] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193};
    for (unsigned length_symbol : {257u, 258u}) {
        for (unsigned d = 0; d < 16; ++d) {
            w.code(lit[length_symbol], 15);
            w.code(dist[d], dist_lengths[d]);
            // The extra bits are zero, so each distance is exactly the base of its code.
            w.bits(0, d < 4 ? 0 : d / 2 - 1);
            expected = expand(expected, length_symbol - 254, distance_base[d]);
        }
    }
    w.code(lit[256], 14);
    // Bytes after the final block must not appear in the output. They leave the decoder input to
    // look ahead into at the last symbols.
    const std::string stream = w.finish() + std::string(32, '\0');
    for (std::size_t chunk : {std::size_t{3}, std::size_t{4096}}) {
        auto got = inflate64(stream, chunk, 1 << 16);
        ASSERT_TRUE(got.ok()) << got.error();
        EXPECT_TRUE(*got == expected);
    }
}

}  // namespace
}  // namespace orvane::archive
