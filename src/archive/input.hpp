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
};

}  // namespace orvane::archive
