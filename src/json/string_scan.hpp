#pragma once
// The bulk scan that reader and writer share: how far a JSON string's bytes
// run before one that must be escaped or that ends the string (a quotation
// mark, a reverse solidus, a control character below 0x20). Everything else
// is copied in bulk. The scan also tells whether the run holds a byte of
// 0x80 or above, so the reader checks UTF-8 only where there is any.
//
// x86-64 always has SSE2, which takes 64 bytes a step through long runs and
// 16 near their end; where the processor has AVX2 it takes 128 bytes a step
// first. Elsewhere eight bytes a step in a 64-bit word. Every variant the
// machine can run is built, so that tests can hold them to each other.

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvane::json::scan {

struct Run {
    std::size_t length;  // bytes before the first special byte, or all of them
    bool non_ascii;      // a byte of 0x80 or above among those
};

inline bool is_special(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// One byte at a time from `i`: the tail of the wider scans.
inline Run finish_bytewise(const char* p, std::size_t n, std::size_t i, bool non_ascii) {
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (is_special(c)) break;
        non_ascii |= c >= 0x80;
    }
    return {i, non_ascii};
}

inline Run plain_run_portable(const char* p, std::size_t n) {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    std::uint64_t high = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        // A byte below 0x20, or one that equals '"' or '\\' (a zero after
        // the xor), sets its top bit here; only bytes without their own top
        // bit count, which the `& ~w` keeps.
        const std::uint64_t quote = w ^ (ones * '"');
        const std::uint64_t backslash = w ^ (ones * '\\');
        const std::uint64_t hit = ((w - ones * 0x20) | (quote - ones) | (backslash - ones)) & ~w & highs;
        if (hit != 0) return finish_bytewise(p, n, i, high != 0);
        high |= w & highs;
    }
    return finish_bytewise(p, n, i, high != 0);
}

#if defined(__SSE2__)
// Per byte, a value of at most 0x20 exactly where v holds a special byte:
// the xor takes the quote to 0x20 and keeps every control below it (and
// every other byte above), the saturating subtraction of the backslash
// match (0xFF there) takes the backslash to 0.
inline __m128i special_rank(__m128i v) {
    return _mm_subs_epu8(_mm_xor_si128(v, _mm_set1_epi8(0x02)), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
}

// 0xFF in each byte of at most 0x20 (unsigned: min(r, 0x20) == r).
inline __m128i at_most_0x20(__m128i r) { return _mm_cmpeq_epi8(_mm_min_epu8(r, _mm_set1_epi8(0x20)), r); }

inline Run plain_run_sse2(const char* p, std::size_t n) {
    __m128i tops = _mm_setzero_si128();  // the top bits of the whole steps
    std::size_t i = 0;
    // Long strings (a data: URL) 64 bytes a step while nothing is special:
    // the least rank of four vectors tells whether any of them has one.
    for (; i + 64 <= n; i += 64) {
        const auto* at = reinterpret_cast<const __m128i*>(p + i);
        const __m128i a = _mm_loadu_si128(at), b = _mm_loadu_si128(at + 1);
        const __m128i c = _mm_loadu_si128(at + 2), d = _mm_loadu_si128(at + 3);
        const __m128i least = _mm_min_epu8(_mm_min_epu8(special_rank(a), special_rank(b)),
                                           _mm_min_epu8(special_rank(c), special_rank(d)));
        if (_mm_movemask_epi8(at_most_0x20(least)) != 0) break;
        tops = _mm_or_si128(tops, _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)));
    }
    unsigned high = static_cast<unsigned>(_mm_movemask_epi8(tops));
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const auto hits = static_cast<unsigned>(_mm_movemask_epi8(at_most_0x20(special_rank(v))));
        const auto top = static_cast<unsigned>(_mm_movemask_epi8(v));
        if (hits != 0) {
            const unsigned at = static_cast<unsigned>(__builtin_ctz(hits));
            high |= top & ((1u << at) - 1);
            return {i + at, high != 0};
        }
        high |= top;
    }
    return finish_bytewise(p, n, i, high != 0);
}
#endif

#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ORVANE_JSON_SCAN_AVX2 1
// Only where has_avx2() (string_scan.cpp).
Run plain_run_avx2(const char* p, std::size_t n);
inline bool has_avx2() { return __builtin_cpu_supports("avx2"); }
#endif

// The run of plain bytes at the start of p[0, n).
inline Run plain_run(const char* p, std::size_t n) {
#if defined(ORVANE_JSON_SCAN_AVX2)
    if (n >= 128 && has_avx2()) return plain_run_avx2(p, n);
#endif
#if defined(__SSE2__)
    return plain_run_sse2(p, n);
#else
    return plain_run_portable(p, n);
#endif
}

}  // namespace orvane::json::scan
