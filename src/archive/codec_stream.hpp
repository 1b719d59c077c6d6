#pragma once
// The one interface of every decompressor: a codec stream turns an entry's
// compressed bytes, pulled from a ChunkInput, into its data, read front to
// back. Each codec has a file of its own; the ZIP reader maps its method
// numbers onto these openers (zip_reader.cpp) and checks sizes and CRC-32
// itself, so a stream knows nothing of ZIP beyond its codec's own framing.
//
// Every stream fails with truncated_text when its input runs out before its
// stream ends, hands out the bytes decoded before a fault first and fails on
// the next read, and answers 0 once its stream has ended.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "archive/input.hpp"
#include "common/result.hpp"

namespace orvane::archive {

// What a decoder says when its input runs out before its stream ends.
inline constexpr const char* truncated_text = "compressed data ends before its stream does";

class CodecStream {
public:
    virtual ~CodecStream() = default;
    // Decodes up to `capacity` bytes into `out`; 0 once the stream has ended
    // (or capacity was 0).
    virtual Result<std::size_t> read(std::uint8_t* out, std::size_t capacity) = 0;
};

using CodecStreamResult = Result<std::unique_ptr<CodecStream>>;

// The openers, one per codec. Each fails with the reason its decoder cannot
// be set up; the input must outlive the stream.

// Stored: the bytes as they are (stored_stream.cpp).
CodecStreamResult open_stored_stream(ChunkInput& input);
// Raw Deflate, through ISA-L or zlib (inflate_stream.cpp).
CodecStreamResult open_inflate_stream(ChunkInput& input);
// Enhanced Deflate, Deflate with a 64 KiB window (deflate64.cpp).
CodecStreamResult open_deflate64_stream(ChunkInput& input);
// bzip2, through libbz2 (bzip2_stream.cpp).
CodecStreamResult open_bzip2_stream(ChunkInput& input);
// LZMA as ZIP stores it: its own small header (version, properties size,
// LZMA1 properties), then the raw stream, through liblzma (lzma_stream.cpp).
CodecStreamResult open_lzma_stream(ChunkInput& input);
// An XZ stream, through liblzma (lzma_stream.cpp).
CodecStreamResult open_xz_stream(ChunkInput& input);
// A Zstandard stream, through libzstd (zstd_stream.cpp).
CodecStreamResult open_zstd_stream(ChunkInput& input);

}  // namespace orvane::archive
