/*
 * Extends a running CRC-32 with more bytes, through the library chosen at build time.
 */
#include "archive/crc32.hpp"

#include <algorithm>

#ifdef ORVANE_HAVE_ISAL
#include <isa-l/crc.h>
#else
#include <zlib.h>
#endif

namespace orvane::archive {

std::uint32_t crc32_update(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
#ifdef ORVANE_HAVE_ISAL
    return crc32_gzip_refl(crc, data, size);
#else
    while (size > 0) {
        // zlib takes its length as a uInt, so larger buffers go in steps of at most 1 GiB: 2.5 GiB
        // takes three.
        const auto step = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
        crc = static_cast<std::uint32_t>(::crc32(crc, data, step));
        data += step;
        size -= step;
    }
    return crc;
#endif
}

}  // namespace orvane::archive
