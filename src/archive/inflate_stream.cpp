// Raw Deflate (ZIP method 8) over chunked input: ISA-L's inflater where the
// build has ISA-L, zlib's otherwise. Both give the same bytes and the same
// error texts: a stream that ends early fails with truncated_text, a damaged
// one with "invalid Deflate data: " and zlib's description of the fault.
// Either fails to open with "cannot set up the Deflate decoder".

#include "archive/codec_stream.hpp"

#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#ifdef ORVANE_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#endif

namespace orvane::archive {
namespace {

// The largest output handed to a decoder in one call; both count in 32 bits.
constexpr std::size_t max_step = std::size_t{1} << 30;

class ZlibInflate final : public CodecStream {
public:
    explicit ZlibInflate(ChunkInput& input) : input_(input) {}
    ~ZlibInflate() override {
        if (ready_) inflateEnd(&z_);
    }
    Status init() {
        if (inflateInit2(&z_, -MAX_WBITS) != Z_OK) return fail("cannot set up the Deflate decoder");
        ready_ = true;
        return {};
    }

    Result<std::size_t> read(std::uint8_t* out, std::size_t capacity) override {
        if (done_ || capacity == 0) return std::size_t{0};
        capacity = std::min(capacity, max_step);
        z_.next_out = out;
        z_.avail_out = static_cast<uInt>(capacity);
        while (z_.avail_out > 0 && !done_) {
            if (z_.avail_in == 0 && !input_done_) {
                auto chunk = input_.next_chunk();
                if (!chunk) return std::move(chunk).take_error();
                input_done_ = chunk->empty();
                z_.next_in = const_cast<Bytef*>(chunk->data());
                z_.avail_in = static_cast<uInt>(chunk->size());
            }
            // With the input used up, zlib may still hold the rest of a
            // match that did not fit the last output: it is asked once more.
            const uInt before = z_.avail_out;
            const int rc = inflate(&z_, Z_NO_FLUSH);
            if (rc == Z_STREAM_END) {
                done_ = true;
            } else if (rc == Z_DATA_ERROR) {
                if (z_.avail_out < capacity) break;  // hand out what came, fail on the next call
                return fail(std::string("invalid Deflate data: ") + (z_.msg ? z_.msg : "corrupt stream"));
            } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
                return fail("Deflate decoder failed");
            } else if (input_done_ && z_.avail_in == 0 && z_.avail_out == before) {
                if (z_.avail_out < capacity) break;
                return fail(truncated_text);
            }
        }
        return capacity - z_.avail_out;
    }

private:
    ChunkInput& input_;
    z_stream z_{};
    bool ready_ = false;
    bool input_done_ = false;
    bool done_ = false;
};

#ifdef ORVANE_HAVE_ISAL

// zlib's description of the fault in a damaged stream, from decoding it
// again; the inflaters find the same faults, ISA-L only names them by a code.
std::string describe_fault(ChunkInput& input, int isal_code) {
    std::string fallback = "invalid Deflate data: ";
    fallback += isal_code == ISAL_INVALID_LOOKBACK ? "invalid distance too far back"
                : isal_code == ISAL_INVALID_SYMBOL ? "invalid code"
                                                   : "invalid block";
    if (!input.rewind()) return fallback;
    ZlibInflate again(input);
    if (!again.init()) return fallback;
    std::vector<std::uint8_t> scratch(32 * 1024);
    for (;;) {
        auto got = again.read(scratch.data(), scratch.size());
        if (!got) return got.error();
        if (*got == 0) return fallback;
    }
}

class IsalInflate final : public CodecStream {
public:
    explicit IsalInflate(ChunkInput& input) : input_(input), state_(new inflate_state) {
        isal_inflate_init(state_.get());
        state_->crc_flag = ISAL_DEFLATE;
    }

    Result<std::size_t> read(std::uint8_t* out, std::size_t capacity) override {
        if (!error_.empty()) return fail(error_);
        inflate_state& s = *state_;
        if (s.block_state == ISAL_BLOCK_FINISH || capacity == 0) return std::size_t{0};
        capacity = std::min(capacity, max_step);
        s.next_out = out;
        s.avail_out = static_cast<std::uint32_t>(capacity);
        while (s.avail_out > 0 && s.block_state != ISAL_BLOCK_FINISH) {
            if (s.avail_in == 0 && !input_done_) {
                auto chunk = input_.next_chunk();
                if (!chunk) return std::move(chunk).take_error();
                input_done_ = chunk->empty();
                s.next_in = const_cast<std::uint8_t*>(chunk->data());
                s.avail_in = static_cast<std::uint32_t>(chunk->size());
            }
            const std::uint32_t before = s.avail_out;
            const int rc = isal_inflate(&s);
            if (rc < 0) {
                error_ = describe_fault(input_, rc);
                break;
            }
            if (input_done_ && s.avail_in == 0 && s.avail_out == before && s.block_state != ISAL_BLOCK_FINISH) {
                error_ = truncated_text;
                break;
            }
        }
        const std::size_t produced = capacity - s.avail_out;
        if (produced == 0 && !error_.empty()) return fail(error_);
        return produced;
    }

private:
    ChunkInput& input_;
    std::unique_ptr<inflate_state> state_;
    bool input_done_ = false;
    std::string error_;
};

#endif

}  // namespace

CodecStreamResult open_inflate_stream(ChunkInput& input) {
#ifdef ORVANE_HAVE_ISAL
    return std::unique_ptr<CodecStream>(std::make_unique<IsalInflate>(input));
#else
    auto stream = std::make_unique<ZlibInflate>(input);
    if (auto st = stream->init(); !st) return std::move(st).take_error();
    return std::unique_ptr<CodecStream>(std::move(stream));
#endif
}

}  // namespace orvane::archive
