#include "archive/deflate64.hpp"

#include <gtest/gtest.h>

#include "support.hpp"

namespace orvane::archive {
namespace {

using namespace orvane::archive::testing;

// Hands out a byte string in chunks of a fixed size.
class ChunkedBytes final : public ChunkInput {
public:
    ChunkedBytes(std::string bytes, std::size_t chunk) : bytes_(std::move(bytes)), chunk_(chunk) {}
    Result<std::span<const std::uint8_t>> next_chunk() override {
        const std::size_t n = std::min(chunk_, bytes_.size() - pos_);
        std::span<const std::uint8_t> s(reinterpret_cast<const std::uint8_t*>(bytes_.data()) + pos_, n);
        pos_ += n;
        return s;
    }

private:
    std::string bytes_;
    std::size_t chunk_;
    std::size_t pos_ = 0;
};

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
    w.bits(static_cast<std::uint32_t>(data.size()), 16);
    w.bits(static_cast<std::uint32_t>(data.size()) ^ 0xFFFF, 16);
    for (char c : data) w.byte(static_cast<std::uint8_t>(c));
}

std::string expand(std::string out, std::size_t length, std::size_t distance) {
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
        auto got = inflate64(w.finish(), chunk, 777);
        ASSERT_TRUE(got.ok()) << got.error();
        EXPECT_TRUE(*got == expected);
    }
}

TEST(Deflate64, DistanceCodes30And31ReachBack64KiB) {
    const std::string history = noise_block(70000);
    BitWriter w;
    stored_block(w, history.substr(0, 60000), false);
    stored_block(w, history.substr(60000), false);
    w.bits(1, 1);
    w.bits(1, 2);
    w.literal(264);          // length 10
    w.distance(30);
    w.bits(40000 - 32769, 14);
    w.literal(258);          // length 4
    w.distance(31);
    w.bits(65536 - 49153, 14);
    w.literal(256);
    const std::string expected = expand(expand(history, 10, 40000), 4, 65536);
    auto got = inflate64(w.finish(), 5000, 4096);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_TRUE(*got == expected);
}

TEST(Deflate64, RefusesBrokenStreams) {
    struct Case { const char* what; std::string stream; const char* error; };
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
        w.literal(286);
        cases.push_back({"literal 286", w.finish(), "invalid literal/length code"});
    }
    {
        BitWriter w;
        w.bits(1, 1); w.bits(0, 2); w.align();
        w.bits(5, 16); w.bits(5, 16);
        cases.push_back({"stored lengths", w.finish(), "invalid stored block lengths"});
    }
    {
        BitWriter w;
        stored_block(w, "hello", true);
        std::string s = w.finish();
        s.pop_back();
        cases.push_back({"truncated stored", s, "unexpected end of compressed data"});
    }
    {
        BitWriter w;
        w.bits(0, 1); w.bits(1, 2);
        w.literal('a'); w.literal(256);
        cases.push_back({"no final block", w.finish(), "unexpected end of compressed data"});
    }
    cases.push_back({"empty", "", "unexpected end of compressed data"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto got = inflate64(c.stream);
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error(), c.error);
    }
}

}  // namespace
}  // namespace orvane::archive
