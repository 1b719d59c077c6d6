// bzip2 through libbz2.

#include "archive/codec_stream.hpp"

#include <bzlib.h>

namespace orvane::archive {
namespace {

// Keeps one bz_stream across reads, lends it the cursor's current chunk and takes back the
// position it reached.
class Bzip2Stream final : public CodecStream {
public:
    explicit Bzip2Stream(ChunkInput& input) : input_(input) {}
    ~Bzip2Stream() override {
        // End may only follow a successful init, which ready_ records.
        if (ready_) BZ2_bzDecompressEnd(&bz_);
    }
    Status init() {
        if (BZ2_bzDecompressInit(&bz_, 0, 0) != BZ_OK) return fail("cannot set up the bzip2 decoder");
        ready_ = true;
        return {};
    }
    Result<std::size_t> read(std::uint8_t* out, std::size_t capacity) override {
        if (done_) return std::size_t{0};
        bz_.next_out = reinterpret_cast<char*>(out);
        bz_.avail_out = static_cast<unsigned>(capacity);
        while (bz_.avail_out > 0 && !done_) {
            // Refills the cursor when it is empty; false means the input has run out.
            auto more = input_.ensure();
            if (!more) return std::move(more).take_error();
            if (!*more) {
                // Bytes already decoded are handed out first. The next read then starts with no
                // output, finds the input still empty and fails.
                if (bz_.avail_out < capacity) break;
                return fail(truncated_text);
            }
            bz_.next_in = const_cast<char*>(reinterpret_cast<const char*>(input_.next));
            bz_.avail_in = static_cast<unsigned>(input_.avail);
            const int rc = BZ2_bzDecompress(&bz_);
            // Writes the decoder's progress back to the cursor: if it took 70 of 100 bytes, the
            // next call starts at the remaining 30.
            input_.next = reinterpret_cast<const std::uint8_t*>(bz_.next_in);
            input_.avail = bz_.avail_in;
            if (rc == BZ_STREAM_END) {
                done_ = true;
            } else if (rc != BZ_OK) {
                if (bz_.avail_out < capacity) break;
                return fail("invalid bzip2 data");
            }
        }
        return capacity - bz_.avail_out;
    }

private:
    InputCursor input_;
    bz_stream bz_{};
    bool ready_ = false;
    bool done_ = false;
};

}  // namespace

CodecStreamResult open_bzip2_stream(ChunkInput& input) {
    // Set-up is separate from construction because a constructor cannot return a Status.
    auto stream = std::make_unique<Bzip2Stream>(input);
    if (auto st = stream->init(); !st) return std::move(st).take_error();
    return std::unique_ptr<CodecStream>(std::move(stream));
}

}  // namespace orvane::archive
