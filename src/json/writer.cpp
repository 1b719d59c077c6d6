/*
 * Turns a sequence of calls for values, keys and containers into JSON text, or into its length
 * when counting. Each value, key and opening bracket first goes through before_value, which
 * settles comma, line break and indentation from has_member_, a stack with one flag per open
 * container, and from after_key_. Output then ends in put, put_quoted or newline_indent, which
 * each have a counting branch, so the same calls give the same length in both modes. Nothing here
 * checks the order of calls: the caller must pair each begin with its end and give every key
 * exactly one value.
 */
#include "json/writer.hpp"

#include <algorithm>
#include <charconv>

#include "json/string_scan.hpp"
#include "json/value.hpp"

namespace orvane::json {

namespace {

// The escape of a special byte (scan::is_special), into `buf`; its length.
std::size_t escape(unsigned char c, char (&buf)[6]) {
    static constexpr char hex[] = "0123456789abcdef";
    buf[0] = '\\';
    switch (c) {
        case '"': buf[1] = '"'; return 2;
        case '\\': buf[1] = '\\'; return 2;
        case '\b': buf[1] = 'b'; return 2;
        case '\t': buf[1] = 't'; return 2;
        case '\n': buf[1] = 'n'; return 2;
        case '\f': buf[1] = 'f'; return 2;
        case '\r': buf[1] = 'r'; return 2;
        default:
            buf[1] = 'u';
            buf[2] = '0';
            buf[3] = '0';
            buf[4] = hex[c >> 4];
            buf[5] = hex[c & 0xF];
            return 6;
    }
}

// Long texts are scanned a slice at a time, so that the bytes just scanned
// are still in the cache when they are copied.
constexpr std::size_t kSlice = 32 * 1024;

// Calls plain(run) for each run of bytes that stand as they are and
// special(escape) for each escape, in order.
template <class Plain, class Special>
void each_piece(std::string_view s, Plain&& plain, Special&& special) {
    while (!s.empty()) {
        const std::size_t slice = std::min(s.size(), kSlice);
        const std::size_t run = scan::plain_run(s.data(), slice).length;
        if (run != 0) plain(s.substr(0, run));
        if (run == s.size()) return;
        // The slice ended without a special byte but text remains. s[run] belongs to the next
        // slice and has not been examined, so it must not be escaped here.
        if (run == slice) {
            s.remove_prefix(run);
            continue;
        }
        char buf[6];
        // The view points into the local buf, so the callback must use it before it returns.
        special(std::string_view(buf, escape(static_cast<unsigned char>(s[run]), buf)));
        s.remove_prefix(run + 1);
    }
}

}  // namespace

void append_quoted(std::string& out, std::string_view s) {
    out += '"';
    each_piece(s, [&](std::string_view run) { out.append(run); }, [&](std::string_view e) { out.append(e); });
    out += '"';
}

std::size_t quoted_size(std::string_view s) {
    // Starts at 2 for the quotes. A text of the letter a and a line feed gives 2 + 1 + 2 = 5.
    std::size_t n = 2;
    each_piece(s, [&](std::string_view run) { n += run.size(); }, [&](std::string_view e) { n += e.size(); });
    return n;
}

void Writer::put_quoted(std::string_view s) {
    if (counting_) counted_ += quoted_size(s);
    else append_quoted(out_, s);
}

void Writer::newline_indent() {
    // Two spaces per container still open, so the stack must already be in its new state: open
    // pushes before the first member, close pops before the bracket.
    const std::size_t spaces = has_member_.size() * 2;
    if (counting_) {
        counted_ += 1 + spaces;
        return;
    }
    out_ += '\n';
    out_.append(spaces, ' ');
}

void Writer::before_value() {
    // key has already written the comma and indentation for this member, so its value follows
    // directly.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    // A top-level value has no container, hence no separator.
    if (has_member_.empty()) return;
    if (has_member_.back()) put(',');
    has_member_.back() = true;
    if (style_ == Style::Indented) newline_indent();
}

void Writer::open(char c) {
    // Must run before the push, because the comma depends on the parent's flag and not on the new
    // container's.
    before_value();
    put(c);
    has_member_.push_back(false);
}

void Writer::close(char c) {
    // Needs an open container, as back() on an empty vector is undefined. The flag is saved before
    // the pop so that an empty container stays on one line, as in [].
    const bool had = has_member_.back();
    has_member_.pop_back();
    if (had && style_ == Style::Indented) newline_indent();
    put(c);
}

void Writer::null() { before_value(); put("null"); }
void Writer::boolean(bool b) { before_value(); put(b ? "true" : "false"); }

void Writer::unsigned_int(std::uint64_t n) {
    before_value();
    // Both integer writers need at most 20 characters (20 digits unsigned, or a sign and 19
    // digits), so to_chars cannot run out of room.
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
    put(std::string_view(buf, static_cast<std::size_t>(end - buf)));
}

void Writer::signed_int(std::int64_t n) {
    before_value();
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
    put(std::string_view(buf, static_cast<std::size_t>(end - buf)));
}

void Writer::floating(double d) { before_value(); put(format_float(d)); }
void Writer::string(std::string_view s) { before_value(); put_quoted(s); }
void Writer::begin_array() { open('['); }
void Writer::end_array() { close(']'); }
void Writer::begin_object() { open('{'); }
void Writer::end_object() { close('}'); }

void Writer::key(std::string_view k) {
    before_value();
    put_quoted(k);
    put(style_ == Style::Indented ? ": " : ":");
    // Set last, since before_value above would clear it.
    after_key_ = true;
}

}  // namespace orvane::json
