// Zstandard through libzstd.

#include "archive/codec_stream.hpp"

#include <zstd.h>

#include <string>

namespace orvane::archive {
namespace {

// Each pass of read refills the cursor if needed and makes one decoder call, until the caller's
// buffer is full or the input ends. Input after a finished frame goes into the next call, so
// consecutive frames decode as one stream.
class ZstdStream final : public CodecStream {
public:
    explicit ZstdStream(ChunkInput& input) : input_(input) {}
    // Also runs when init() failed: libzstd accepts a null stream here.
    ~ZstdStream() override { ZSTD_freeDStream(d_); }
    Status init() {
        d_ = ZSTD_createDStream();
        if (!d_ || ZSTD_isError(ZSTD_initDStream(d_))) return fail("cannot set up the Zstandard decoder");
        return {};
    }
    Result<std::size_t> read(std::uint8_t* out, std::size_t capacity) override {
        ZSTD_outBuffer ob{out, capacity, 0};
        while (ob.pos < ob.size) {
            auto more = input_.ensure();
            if (!more) return std::move(more).take_error();
            if (!*more) {
                // All input consumed: the data ends cleanly only after a
                // complete frame whose output has been flushed.
                if (frame_complete_) break;
                // The decoder may still hold output of the last block.
                ZSTD_inBuffer empty{nullptr, 0, 0};
                const std::size_t before = ob.pos;
                const std::size_t rc = ZSTD_decompressStream(d_, &ob, &empty);
                if (ZSTD_isError(rc)) return fail(std::string("invalid Zstandard data: ") + ZSTD_getErrorName(rc));
                frame_complete_ = rc == 0;
                // Neither output nor a finished frame means the input was cut short. Bytes already
                // decoded in this call go out first; the next read gets here with ob.pos at 0 and
                // fails.
                if (ob.pos == before && !frame_complete_) {
                    if (ob.pos > 0) break;
                    return fail(truncated_text);
                }
                continue;
            }
            ZSTD_inBuffer ib{input_.next, input_.avail, 0};
            const std::size_t rc = ZSTD_decompressStream(d_, &ob, &ib);
            // With 100 bytes available and 60 taken, the next pass offers the other 40.
            input_.next += ib.pos;
            input_.avail -= ib.pos;
            if (ZSTD_isError(rc)) return fail(std::string("invalid Zstandard data: ") + ZSTD_getErrorName(rc));
            // 0 means a frame is decoded and flushed; once another frame has begun, a nonzero
            // result makes this false again.
            frame_complete_ = rc == 0;
        }
        return ob.pos;
    }

private:
    InputCursor input_;
    ZSTD_DStream* d_ = nullptr;
    bool frame_complete_ = false;
};

}  // namespace

CodecStreamResult open_zstd_stream(ChunkInput& input) {
    auto stream = std::make_unique<ZstdStream>(input);
    if (auto st = stream->init(); !st) return std::move(st).take_error();
    return std::unique_ptr<CodecStream>(std::move(stream));
}

}  // namespace orvane::archive
