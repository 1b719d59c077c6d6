// Stored entries: the compressed bytes are the data.

#include "archive/codec_stream.hpp"

namespace orvane::archive {
namespace {

class StoredStream final : public CodecStream {
public:
    explicit StoredStream(ChunkInput& input) : input_(input) {}
    Result<std::size_t> read(std::uint8_t* out, std::size_t capacity) override { return input_.copy(out, capacity); }

private:
    InputCursor input_;
};

}  // namespace

CodecStreamResult open_stored_stream(ChunkInput& input) {
    return std::unique_ptr<CodecStream>(std::make_unique<StoredStream>(input));
}

}  // namespace orvane::archive
