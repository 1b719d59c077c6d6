#include "json/string_scan.hpp"

#if defined(ORVANE_JSON_SCAN_AVX2)
#include <immintrin.h>

namespace orvane::json::scan {

// The SSE2 steps of plain_run_sse2, 32 bytes wide: the least rank of four
// vectors at most 0x20 means a special byte among their 128.
__attribute__((target("avx2"))) Run plain_run_avx2(const char* p, std::size_t n) {
    const __m256i two = _mm256_set1_epi8(0x02);
    const __m256i backslash = _mm256_set1_epi8('\\');
    const __m256i limit = _mm256_set1_epi8(0x20);
    __m256i tops = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + 128 <= n; i += 128) {
        const auto* at = reinterpret_cast<const __m256i*>(p + i);
        const __m256i a = _mm256_loadu_si256(at), b = _mm256_loadu_si256(at + 1);
        const __m256i c = _mm256_loadu_si256(at + 2), d = _mm256_loadu_si256(at + 3);
        const __m256i ra = _mm256_subs_epu8(_mm256_xor_si256(a, two), _mm256_cmpeq_epi8(a, backslash));
        const __m256i rb = _mm256_subs_epu8(_mm256_xor_si256(b, two), _mm256_cmpeq_epi8(b, backslash));
        const __m256i rc = _mm256_subs_epu8(_mm256_xor_si256(c, two), _mm256_cmpeq_epi8(c, backslash));
        const __m256i rd = _mm256_subs_epu8(_mm256_xor_si256(d, two), _mm256_cmpeq_epi8(d, backslash));
        const __m256i least = _mm256_min_epu8(_mm256_min_epu8(ra, rb), _mm256_min_epu8(rc, rd));
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(least, limit), least)) != 0) break;
        tops = _mm256_or_si256(tops, _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d)));
    }
    // The block that holds the special byte, and the tail.
    const Run rest = plain_run_sse2(p + i, n - i);
    return {i + rest.length, rest.non_ascii || _mm256_movemask_epi8(tops) != 0};
}

}  // namespace orvane::json::scan
#endif
