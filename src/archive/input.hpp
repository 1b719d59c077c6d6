#pragma once
// Compressed input handed to the decoders chunk by chunk.

#include <cstdint>
#include <span>

#include "common/result.hpp"

namespace orvane::archive {

class ChunkInput {
public:
    virtual ~ChunkInput() = default;
    // The next chunk of input; an empty span at the end of the data. The
    // span stays valid until the next call.
    virtual Result<std::span<const std::uint8_t>> next_chunk() = 0;
    // Starts the input over from its first byte, so that a damaged stream
    // can be decoded a second time to describe its fault. Inputs that
    // cannot do so keep this default.
    virtual Status rewind() { return fail("the input cannot be read again"); }
};

}  // namespace orvane::archive
