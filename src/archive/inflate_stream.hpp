#pragma once
// Raw Deflate (ZIP method 8) over chunked input: ISA-L's inflater where the
// build has ISA-L, zlib's otherwise. Both give the same bytes and the same
// error texts: a stream that ends early fails with "compressed data ends
// before its stream does", a damaged one with "invalid Deflate data: " and
// zlib's description of the fault.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "archive/input.hpp"
#include "common/result.hpp"

namespace orvane::archive {

// What a decoder says when its input runs out before its stream ends.
inline constexpr const char* truncated_text = "compressed data ends before its stream does";

class InflateStream {
public:
    // Fails with "cannot set up the Deflate decoder". The input must
    // outlive the stream.
    static Result<std::unique_ptr<InflateStream>> open(ChunkInput& input);
    virtual ~InflateStream() = default;

    // Decodes up to `capacity` bytes into `out`; 0 once the final block has
    // ended. Bytes decoded before a fault are handed out first, and the
    // fault comes with the next call.
    virtual Result<std::size_t> read(std::uint8_t* out, std::size_t capacity) = 0;
};

}  // namespace orvane::archive
