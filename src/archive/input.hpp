#pragma once
// Compressed input handed to the decoders chunk by chunk.

#include <algorithm>
#include <cstdint>
#include <cstring>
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

// The part of the current chunk that a decoder has not taken yet, for
// decoders that hand a library as much input as there is.
class InputCursor {
public:
    explicit InputCursor(ChunkInput& input) : input_(input) {}

    // Makes input available; false (with no error) when none is left.
    Result<bool> ensure() {
        if (avail > 0) return true;
        auto chunk = input_.next_chunk();
        if (!chunk) return std::move(chunk).take_error();
        next = chunk->data();
        avail = chunk->size();
        return avail > 0;
    }

    // Takes the next `count` bytes, or fewer where the input ends; answers
    // how many.
    Result<std::size_t> copy(std::uint8_t* out, std::size_t count) {
        std::size_t n = 0;
        while (n < count) {
            auto more = ensure();
            if (!more) return std::move(more).take_error();
            if (!*more) break;
            const std::size_t k = std::min(avail, count - n);
            std::memcpy(out + n, next, k);
            next += k;
            avail -= k;
            n += k;
        }
        return n;
    }

    const std::uint8_t* next = nullptr;  // the first byte not taken
    std::size_t avail = 0;               // how many follow it in the chunk

private:
    ChunkInput& input_;
};

}  // namespace orvane::archive
