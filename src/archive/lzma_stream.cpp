// LZMA (as ZIP stores it) and XZ through liblzma. Both are one liblzma
// stream driven the same way; only the set-up differs: an XZ stream
// describes itself, a ZIP LZMA entry starts with a header of its own.

#include "archive/codec_stream.hpp"

#include <lzma.h>

#include <array>
#include <cstdlib>

namespace orvane::archive {
namespace {

// Upper bound on what an LZMA or XZ decoder may allocate for its dictionary.
constexpr std::uint64_t lzma_memory_limit = std::uint64_t{1} << 30;

class LzmaStream final : public CodecStream {
public:
    explicit LzmaStream(ChunkInput& input) : input_(input) {}
    ~LzmaStream() override {
        lzma_end(&s_);
        std::free(options_);
    }

    Status init_xz() {
        if (lzma_stream_decoder(&s_, lzma_memory_limit, 0) != LZMA_OK) return fail("cannot set up the XZ decoder");
        return {};
    }

    // The ZIP LZMA header: version (2 bytes), size of the properties
    // (2 bytes), then the properties (5 bytes for LZMA1).
    Status init_lzma() {
        std::array<std::uint8_t, 9> header{};
        auto got = input_.copy(header.data(), header.size());
        if (!got) return std::move(got).take_error();
        if (*got < header.size()) return fail("LZMA header is truncated");
        if ((header[2] | (header[3] << 8)) != 5) return fail("unsupported LZMA properties size");
        lzma_filter filters[2];
        filters[0].id = LZMA_FILTER_LZMA1;
        filters[0].options = nullptr;
        if (lzma_properties_decode(&filters[0], nullptr, header.data() + 4, 5) != LZMA_OK) {
            return fail("invalid LZMA properties");
        }
        options_ = filters[0].options;
        if (static_cast<lzma_options_lzma*>(options_)->dict_size > lzma_memory_limit) {
            return fail("LZMA dictionary is too large");
        }
        filters[1].id = LZMA_VLI_UNKNOWN;
        filters[1].options = nullptr;
        if (lzma_raw_decoder(&s_, filters) != LZMA_OK) return fail("cannot set up the LZMA decoder");
        return {};
    }

    Result<std::size_t> read(std::uint8_t* out, std::size_t capacity) override {
        if (done_) return std::size_t{0};
        s_.next_out = out;
        s_.avail_out = capacity;
        while (s_.avail_out > 0 && !done_) {
            auto more = input_.ensure();
            if (!more) return std::move(more).take_error();
            s_.next_in = input_.next;
            s_.avail_in = input_.avail;
            const std::size_t before = s_.avail_out;
            const lzma_ret rc = lzma_code(&s_, *more ? LZMA_RUN : LZMA_FINISH);
            input_.next = s_.next_in;
            input_.avail = s_.avail_in;
            if (rc == LZMA_STREAM_END) {
                done_ = true;
            } else if (rc == LZMA_MEMLIMIT_ERROR || rc == LZMA_MEM_ERROR) {
                return fail("LZMA dictionary is too large");
            } else if (rc != LZMA_OK && !(rc == LZMA_BUF_ERROR && !*more)) {
                if (s_.avail_out < capacity) break;
                return fail("invalid LZMA data");
            } else if (!*more && s_.avail_out == before) {
                // No input left and nothing more came out. A raw LZMA stream
                // without an end marker stops here; the caller, which knows
                // the size, has stopped asking before this point.
                if (s_.avail_out < capacity) break;
                return fail(truncated_text);
            }
        }
        return capacity - s_.avail_out;
    }

private:
    InputCursor input_;
    lzma_stream s_ = LZMA_STREAM_INIT;
    void* options_ = nullptr;
    bool done_ = false;
};

}  // namespace

CodecStreamResult open_lzma_stream(ChunkInput& input) {
    auto stream = std::make_unique<LzmaStream>(input);
    if (auto st = stream->init_lzma(); !st) return std::move(st).take_error();
    return std::unique_ptr<CodecStream>(std::move(stream));
}

CodecStreamResult open_xz_stream(ChunkInput& input) {
    auto stream = std::make_unique<LzmaStream>(input);
    if (auto st = stream->init_xz(); !st) return std::move(st).take_error();
    return std::unique_ptr<CodecStream>(std::move(stream));
}

}  // namespace orvane::archive
