// The bulk string scans of reader and writer, held to byte-by-byte answers
// at every offset across the 8-, 16- and 64-byte steps.
#include "json/string_scan.hpp"

#include <gtest/gtest.h>

#include <string>

#include "common/text.hpp"
#include "json/record.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"

namespace orvane::json {
namespace {

constexpr std::size_t kLongest = 300;  // past two 128-byte steps

// Hands the whole text to the byte-by-byte routine from its first byte. Its answer is the
// yardstick that expect_all_scans holds the wider scans to, so a mistake in that routine would
// shift every expectation built on it.
scan::Run bytewise_run(std::string_view s) { return scan::finish_bytewise(s.data(), s.size(), 0, false); }

std::string escaped_bytewise(std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char ch : s) {
        // Where char is signed, 0xC3 would be negative, pass the c < 0x20 test and index hex out
        // of range; the cast keeps it at 195.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 0xF];
                } else {
                    out += ch;
                }
        }
    }
    return out + "\"";
}

// Plain text of `length` bytes, with `byte` at `at` when at < length.
std::string text_with(std::size_t length, std::size_t at, char byte) {
    std::string s;
    // The letters repeat after 26 and none of them needs an escape, so `byte` is the only one that
    // can end a run.
    for (std::size_t i = 0; i < length; ++i) s += static_cast<char>('a' + i % 26);
    if (at < length) s[at] = byte;
    return s;
}

// Compares both the run's length and its non-ASCII flag for each scan compiled in. The label is
// the only hint to the failing input, since the expectations do not print the text.
void expect_all_scans(std::string_view s, const std::string& label) {
    const scan::Run want = bytewise_run(s);
    const scan::Run portable = scan::plain_run_portable(s.data(), s.size());
    EXPECT_EQ(portable.length, want.length) << label;
    EXPECT_EQ(portable.non_ascii, want.non_ascii) << label;
#if defined(__SSE2__)
    const scan::Run sse2 = scan::plain_run_sse2(s.data(), s.size());
    EXPECT_EQ(sse2.length, want.length) << label;
    EXPECT_EQ(sse2.non_ascii, want.non_ascii) << label;
#endif
#if defined(ORVANE_JSON_SCAN_AVX2)
    // Being compiled in does not mean the processor can run it: without this question the call
    // could die on an illegal instruction.
    if (scan::has_avx2()) {
        const scan::Run avx2 = scan::plain_run_avx2(s.data(), s.size());
        EXPECT_EQ(avx2.length, want.length) << label;
        EXPECT_EQ(avx2.non_ascii, want.non_ascii) << label;
    }
#endif
}

TEST(StringScan, EveryWidthFindsTheFirstSpecialByteAndSeesNonAscii) {
    // Special bytes end a run; the others, 0x20, 0x7F and above included, do not.
    const char specials[] = {'"', '\\', '\0', '\x01', '\n', '\x1F'};
    const char plain[] = {' ', '\x7F', '\x80', '\xC3', '\xFF', '/'};
    // Every length through the first 128-byte step, then some beyond it.
    for (std::size_t length = 0; length <= kLongest; length += length < 140 ? 1 : 13) {
        // `at` goes one past the last index on purpose: text_with then places nothing, which
        // covers a text with no special byte and, at length 0, the empty text.
        for (std::size_t at = 0; at <= length; ++at) {
            for (const char b : specials) {
                std::string s = text_with(length, at, b);
                expect_all_scans(s, "special " + std::to_string(b) + " at " + std::to_string(at) + " of " +
                                        std::to_string(length));
                // A non-ASCII byte just before, and just after, the special one.
                if (at > 0) {
                    // This byte lies inside the run, directly before its end, where a wide step
                    // may hold both bytes at once.
                    s[at - 1] = '\xE9';
                    expect_all_scans(s, "non-ASCII before " + std::to_string(at));
                    // Back to a plain letter, not necessarily the former one, so that the next
                    // check has its non-ASCII byte only behind the special one.
                    s[at - 1] = 'a';
                }
                if (at + 1 < length) {
                    // Now the byte lies behind the end of the run; the flag must still agree with
                    // the byte-by-byte answer, even if a wide step loaded both.
                    s[at + 1] = '\xE9';
                    expect_all_scans(s, "non-ASCII after " + std::to_string(at));
                }
            }
            for (const char b : plain) expect_all_scans(text_with(length, at, b), "plain byte at " + std::to_string(at));
        }
    }
}

TEST(StringScan, WriterEscapesLikeTheByteByByteRule) {
    for (std::size_t length = 0; length <= kLongest; length += 7) {
        for (int byte = 0; byte < 256; ++byte) {
            // First, middle and last byte: 0, 3 and 6 for length 7. At length 0 the condition
            // keeps length - 1 from wrapping round, and the text stays empty.
            for (const std::size_t at : {std::size_t{0}, length / 2, length ? length - 1 : 0}) {
                const std::string s = text_with(length, at, static_cast<char>(byte));
                std::string got;
                append_quoted(got, s);
                ASSERT_EQ(got, escaped_bytewise(s)) << byte << " at " << at << " of " << length;
                // The size is worked out separately from the writing, so it must match to the
                // byte, quotes and escapes included.
                ASSERT_EQ(quoted_size(s), got.size());
            }
        }
    }
}

TEST(StringScan, WriterEscapesAroundTheSlicesOfLongTexts) {
    const std::size_t slice = 32 * 1024;
    // Positions on both sides of the 32768-byte borders, and one just before the text's end.
    for (const std::size_t at : {slice - 1, slice, slice + 1, 2 * slice - 1, 2 * slice, 3 * slice - 2}) {
        for (const char b : {'"', '\n', '\x01', '\xC3'}) {
            std::string s = text_with(3 * slice, at, b);
            // A second escape well before the first makes the output longer than the input read so
            // far. With `at` at 2 * slice it falls exactly on the first border, with 2 * slice - 1
            // on the byte before it.
            s[at / 2] = '\\';
            std::string got;
            append_quoted(got, s);
            ASSERT_EQ(got, escaped_bytewise(s)) << at;
            ASSERT_EQ(quoted_size(s), got.size()) << at;
        }
    }
}

TEST(StringScan, CountingWriterGivesTheExactSizeOfTheText) {
    Writer count = Writer::counting(Style::Indented);
    Writer w(Style::Indented, 0);
    // Both writers get the same calls, so a difference in size can only come from how they count.
    // The values cover escapes in a key, the largest 64-bit number, and an empty object nested in
    // an array.
    for (Writer* out : {&count, &w}) {
        out->begin_object();
        out->key("a\"b");
        out->begin_array();
        out->unsigned_int(18446744073709551615u);
        out->signed_int(-9);
        out->floating(1.5);
        out->null();
        out->boolean(false);
        // Escaping more than doubles this: 100 line feeds take 200 bytes, \x01 takes 6 and the
        // two-byte letter stays 2, so 208 plus the quotes.
        out->string(std::string(100, '\n') + "\x01\xC3\xA9");
        out->begin_object();
        out->end_object();
        out->end_array();
        out->end_object();
    }
    EXPECT_EQ(count.size(), w.size());
    EXPECT_EQ(count.size(), w.text().size());
}

TEST(StringScan, ReaderReadsBackEscapesAtEveryOffset) {
    for (std::size_t length = 1; length <= kLongest; ++length) {
        // Steps of 3 save time and still reach every remainder of 8, 16 and 64 in the longer
        // texts, as 3 shares no factor with them.
        for (std::size_t at = 0; at < length; at += 3) {
            for (const char b : {'"', '\\', '\n', '\x02', '/'}) {
                const std::string s = text_with(length, at, b);
                // The helper does the escaping, not the writer, so a fault common to reader and
                // writer cannot cancel out. '/' goes in unescaped.
                auto v = parse("[" + escaped_bytewise(s) + "]");
                ASSERT_TRUE(v) << v.error();
                ASSERT_EQ(v->as_array()[0].as_string(), s);
            }
        }
    }
}

TEST(StringScan, ReaderPlacesItsMessagesAtEveryOffset) {
    for (std::size_t length = 1; length <= kLongest; ++length) {
        for (std::size_t at = 0; at < length; ++at) {
            // A raw control character: reading stops just behind it.
            auto control = parse("\"" + text_with(length, at, '\x01') + "\"");
            ASSERT_FALSE(control);
            // Columns count from 1 and the opening quote takes the first, so the byte at index 0
            // is column 2.
            EXPECT_EQ(control.error(), "control character (\\u0000-\\u001F) found while parsing a string at line 1 column " +
                                           std::to_string(at + 2));
            // A byte that is not UTF-8: the string is read to its end first.
            auto invalid = parse("\"" + text_with(length, at, '\xFF') + "\"");
            ASSERT_FALSE(invalid);
            // The column is that of the closing quote, wherever the bad byte is: 3 for a text of
            // one byte.
            EXPECT_EQ(invalid.error(), "invalid unicode code point at line 1 column " + std::to_string(length + 2));
        }
    }
}

TEST(StringScan, Utf8CheckAtEveryOffset) {
    struct Case { std::string_view bytes; bool valid; };
    // Valid entries include the edges U+0080, U+FFFF and U+10FFFF; the others are stray bytes,
    // overlong forms, a surrogate, values beyond the range and cut sequences. The split literals
    // keep the letter a from being read as another hex digit.
    const Case cases[] = {
        {"\xC3\xA9", true},          {"\xE2\x82\xAC", true},     {"\xF0\x9F\x98\x80", true},
        {"\xF4\x8F\xBF\xBF", true},  {"\xEF\xBF\xBF", true},      {"\xC2\x80", true},
        {"\xFF", false},             {"\x80", false},             {"\xC0\xAF", false},
        {"\xC1\xBF", false},         {"\xE0\x9F\xBF", false},     {"\xED\xA0\x80", false},
        {"\xF0\x8F\xBF\xBF", false}, {"\xF4\x90\x80\x80", false}, {"\xF5\x80\x80\x80", false},
        {"\xE2\x82", false},         {"\xC3" "a", false},         {"\xE2\x82" "a", false},
    };
    for (const auto& c : cases) {
        for (std::size_t before = 0; before <= kLongest; ++before) {
            // The sequence ends the text, has one byte behind it, or has more than a 64-byte step
            // behind it.
            for (const std::size_t after : {std::size_t{0}, std::size_t{1}, std::size_t{70}}) {
                const std::string s = std::string(before, 'x') + std::string(c.bytes) + std::string(after, 'y');
                ASSERT_EQ(text::is_valid_utf8(s), c.valid) << before << " " << after;
                // Only the bytes up to the sequence: cut sequences at the end.
                if (c.bytes.size() > 1) {
                    // Dropping the last byte leaves an incomplete sequence, invalid in each case.
                    // One-byte entries are left out because only the valid x's would remain.
                    ASSERT_FALSE(text::is_valid_utf8(std::string_view(s).substr(0, before + c.bytes.size() - 1)));
                }
            }
        }
    }
    // Long runs of text that is not ASCII.
    std::string cyrillic;
    // 600 bytes without a single ASCII one, so a shortcut for ASCII blocks never applies.
    for (int i = 0; i < 300; ++i) cyrillic += "\xD0\x96";
    EXPECT_TRUE(text::is_valid_utf8(cyrillic));
    // A lead byte with nothing after it must be noticed even behind a long valid run.
    EXPECT_FALSE(text::is_valid_utf8(cyrillic + "\xD0"));
}

}  // namespace
}  // namespace orvane::json
