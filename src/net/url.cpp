// The basic URL parser of the WHATWG URL Standard as its one state machine,
// and the serializer. Hosts are parsed in url_host.cpp, percent-encoding is
// in percent_encoding.cpp.

#include "net/url.hpp"

#include "common/text.hpp"
#include "net/percent_encoding.hpp"
#include "net/url_host.hpp"

namespace orvane::net {
namespace {

// Lies outside 0..255, so the end of the input can share an int with the input bytes.
constexpr int kEof = -1;

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_special_scheme(std::string_view s) {
    return s == "ftp" || s == "file" || s == "http" || s == "https" || s == "ws" || s == "wss";
}

// `file` is special but has no port here, the same as a scheme that is not special.
std::optional<std::uint16_t> default_port(std::string_view s) {
    if (s == "ftp") return 21;
    if (s == "http" || s == "ws") return 80;
    if (s == "https" || s == "wss") return 443;
    return std::nullopt;
}

// Takes both `C:` and `C|`; the path state rewrites the second form to the first when it becomes
// the first segment of a file URL.
bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}
// The letter counts only when the text ends there or a slash, backslash, `?` or `#` follows:
// `C|/x` passes, `C|x` does not.
bool starts_with_windows_drive_letter(std::string_view s) {
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
    if (s.size() == 2) return true;
    char c = s[2];
    return c == '/' || c == '\\' || c == '?' || c == '#';
}

// The path state tests a segment without decoding it, so the escaped spellings are compared as
// text. Without them `/a/%2e%2e/b` would keep its dot segment.
bool is_single_dot(std::string_view s) { return s == "." || text::iequals_ascii(s, "%2e"); }
bool is_double_dot(std::string_view s) {
    return s == ".." || text::iequals_ascii(s, ".%2e") || text::iequals_ascii(s, "%2e.") ||
           text::iequals_ascii(s, "%2e%2e");
}

void shorten_path(Url& url) {
    if (url.scheme == "file" && url.path.size() == 1 && is_normalized_windows_drive_letter(url.path[0])) return;
    if (!url.path.empty()) url.path.pop_back();
}

// Says how the next byte is to be read. A state that must leave its byte to the following one sets
// the new state and steps `p` back, so that the loop reads the same byte again.
enum class State {
    scheme_start, scheme, no_scheme, special_relative_or_authority, path_or_authority, relative,
    relative_slash, special_authority_slashes, special_authority_ignore_slashes, authority, host,
    port, file, file_slash, file_host, path_start, path, opaque_path, query, fragment
};

}  // namespace

bool Url::is_special() const { return is_special_scheme(scheme); }

std::string Url::origin_host() const {
    std::string out = host.value_or("");
    if (port) out += ":" + std::to_string(*port);
    return out;
}

// Each segment brings its own leading slash, so the segments `a` and empty give `/a/`, while an
// empty list gives empty text.
std::string Url::pathname() const {
    if (has_opaque_path) return path.empty() ? std::string() : path.front();
    std::string out;
    for (const auto& seg : path) out += "/" + seg;
    return out;
}

// A query that is present but empty gives "" here, while href() still writes its `?`; the same
// holds for hash() and `#`. Use href() where that difference matters.
std::string Url::search() const { return (query && !query->empty()) ? "?" + *query : std::string(); }
std::string Url::hash() const { return (fragment && !fragment->empty()) ? "#" + *fragment : std::string(); }

std::string Url::href() const {
    std::string out = scheme + ":";
    if (host) {
        out += "//";
        // The `@` is written when either part is set, so a password without a username comes out
        // as `:pw@`.
        if (!username.empty() || !password.empty()) {
            out += username;
            if (!password.empty()) out += ":" + password;
            out += "@";
        }
        out += origin_host();
    } else if (!has_opaque_path && path.size() > 1 && path[0].empty()) {
        out += "/.";
    }
    out += pathname();
    if (query) out += "?" + *query;
    if (fragment) out += "#" + *fragment;
    return out;
}

bool is_absolute_url_with_host(std::string_view input) {
    auto url = parse_url(input);
    return url && url->host && !url->host->empty();
}

// Runs the state machine over the cleaned input, one byte per step, and fills `url` as it goes; a
// failure in any state drops the partial result. `base` is only read, and what the result takes
// from it is copied. The states that use it without a null check are reached only after an earlier
// state has tested it.
std::optional<Url> parse_url(std::string_view raw, const Url* base) {
    // Leading and trailing C0 controls and spaces go, and so does every tab
    // or newline anywhere.
    std::string valid = text::to_valid_utf8(raw);
    // A view into `valid`, which must stay alive and unchanged until the bytes have been copied to
    // `in`.
    std::string_view trimmed = valid;
    while (!trimmed.empty() && static_cast<unsigned char>(trimmed.front()) <= 0x20) trimmed.remove_prefix(1);
    while (!trimmed.empty() && static_cast<unsigned char>(trimmed.back()) <= 0x20) trimmed.remove_suffix(1);
    std::string in;
    in.reserve(trimmed.size());
    for (char c : trimmed)
        if (c != '\t' && c != '\n' && c != '\r') in += c;

    Url url;
    State state = State::scheme_start;
    std::string buffer;
    // These outlive single steps: the authority state needs to know whether an `@` or the
    // password's `:` has gone by, and the host state whether a `:` lies within an IPv6 address.
    bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(in.size());
    std::ptrdiff_t p = 0;
    // Looks at the byte after the current one, without moving.
    auto remaining_starts = [&](char ch) { return p + 1 < n && in[p + 1] == ch; };
    // Needs `p` within 0..n; at the end of the input it gives an empty view.
    auto rest = [&]() { return std::string_view(in).substr(static_cast<std::size_t>(p)); };

    for (;;) {
        // The cast keeps bytes from 0x80 up positive, so that none of them can equal kEof.
        const int c = p < n ? static_cast<unsigned char>(in[p]) : kEof;
        // Taken before the switch, so it is out of date within a step that sets the scheme; those
        // steps call url.is_special() again.
        const bool special = url.is_special();
        switch (state) {
        case State::scheme_start:
            if (is_ascii_alpha(c)) {
                buffer += lower(static_cast<char>(c));
                state = State::scheme;
            } else {
                state = State::no_scheme;
                --p;
            }
            break;

        case State::scheme:
            if (c != kEof && (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.')) {
                buffer += lower(static_cast<char>(c));
            } else if (c == ':') {
                url.scheme = buffer;
                buffer.clear();
                if (url.scheme == "file") {
                    // The file state reads this same position after the `:` and handles its own
                    // slashes, with or without a base.
                    state = State::file;
                } else if (url.is_special() && base && base->scheme == url.scheme) {
                    state = State::special_relative_or_authority;
                } else if (url.is_special()) {
                    state = State::special_authority_slashes;
                } else if (remaining_starts('/')) {
                    state = State::path_or_authority;
                    ++p;
                } else {
                    url.has_opaque_path = true;
                    url.path = {""};
                    state = State::opaque_path;
                }
            } else {
                // What looked like a scheme was not one, as in `foo/bar`. The loop's `++p` turns
                // -1 into 0, so the whole input is read again as a relative reference.
                buffer.clear();
                state = State::no_scheme;
                p = -1;
            }
            break;

        case State::no_scheme:
            // An opaque path has no segments to resolve against, so with such a base only a
            // fragment may be given.
            if (!base || (base->has_opaque_path && c != '#')) return std::nullopt;
            if (base->has_opaque_path && c == '#') {
                url.scheme = base->scheme;
                url.has_opaque_path = true;
                url.path = base->path;
                url.query = base->query;
                url.fragment = "";
                state = State::fragment;
            } else if (base->scheme != "file") {
                state = State::relative;
                --p;
            } else {
                state = State::file;
                --p;
            }
            break;

        case State::special_relative_or_authority:
            // Two slashes start a new authority even though the scheme equals the base's; a single
            // slash or none leaves the reference relative.
            if (c == '/' && remaining_starts('/')) {
                state = State::special_authority_ignore_slashes;
                ++p;
            } else {
                state = State::relative;
                --p;
            }
            break;

        case State::path_or_authority:
            if (c == '/') {
                state = State::authority;
            } else {
                state = State::path;
                --p;
            }
            break;

        case State::relative:
            // Coming from no_scheme, the URL had no scheme until this line, which is why the
            // backslash test below asks url.is_special() and not `special`.
            url.scheme = base->scheme;
            if (c == '/') {
                state = State::relative_slash;
            } else if (url.is_special() && c == '\\') {
                state = State::relative_slash;
            } else {
                // An empty reference keeps all of this, the base's query included, but not its
                // fragment. `?` and `#` keep the path and replace just what follows it.
                url.username = base->username;
                url.password = base->password;
                url.host = base->host;
                url.port = base->port;
                url.path = base->path;
                url.query = base->query;
                if (c == '?') {
                    url.query = "";
                    state = State::query;
                } else if (c == '#') {
                    url.fragment = "";
                    state = State::fragment;
                } else if (c != kEof) {
                    // A new path makes the base's query meaningless, and its last segment gives
                    // way: `c` against `/a/b` becomes `/a/c`.
                    url.query.reset();
                    shorten_path(url);
                    state = State::path;
                    --p;
                }
            }
            break;

        case State::relative_slash:
            if (special && (c == '/' || c == '\\')) {
                state = State::special_authority_ignore_slashes;
            } else if (c == '/') {
                state = State::authority;
            } else {
                url.username = base->username;
                url.password = base->password;
                url.host = base->host;
                url.port = base->port;
                state = State::path;
                --p;
            }
            break;

        case State::special_authority_slashes:
            if (c == '/' && remaining_starts('/')) {
                state = State::special_authority_ignore_slashes;
                ++p;
            } else {
                state = State::special_authority_ignore_slashes;
                --p;
            }
            break;

        case State::special_authority_ignore_slashes:
            if (c != '/' && c != '\\') {
                state = State::authority;
                --p;
            }
            break;

        case State::authority:
            if (c == '@') {
                // The `@` seen earlier turned out to be part of the credentials, so it is put back
                // in escaped form: `a@b@h` gives the username `a%40b` and the host `h`.
                if (at_sign_seen) buffer = "%40" + buffer;
                at_sign_seen = true;
                // Only the first `:` splits the username from the password. The flag stays set
                // after this loop, so text before a later `@` is added to the password too.
                for (char ch : buffer) {
                    if (ch == ':' && !password_token_seen) {
                        password_token_seen = true;
                        continue;
                    }
                    append_percent_encoded(password_token_seen ? url.password : url.username, static_cast<unsigned char>(ch),
                                   EncodeSet::userinfo);
                }
                buffer.clear();
            } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
                if (at_sign_seen && buffer.empty()) return std::nullopt;
                p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
                buffer.clear();
                state = State::host;
            } else {
                buffer += static_cast<char>(c);
            }
            break;

        case State::host:
            // A `:` between brackets belongs to an IPv6 address; the first one outside them ends
            // the host.
            if (c == ':' && !inside_brackets) {
                if (buffer.empty()) return std::nullopt;
                auto host = parse_host(buffer, !special);
                if (!host) return std::nullopt;
                url.host = std::move(*host);
                buffer.clear();
                state = State::port;
            } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
                --p;
                if (special && buffer.empty()) return std::nullopt;
                auto host = parse_host(buffer, !special);
                if (!host) return std::nullopt;
                url.host = std::move(*host);
                buffer.clear();
                state = State::path_start;
            } else {
                if (c == '[') inside_brackets = true;
                if (c == ']') inside_brackets = false;
                buffer += static_cast<char>(c);
            }
            break;

        case State::port:
            if (is_ascii_digit(c)) {
                buffer += static_cast<char>(c);
            } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
                // A `:` with no digits after it is accepted and sets no port.
                if (!buffer.empty()) {
                    unsigned long value = 0;
                    for (char d : buffer) {
                        value = value * 10 + static_cast<unsigned long>(d - '0');
                        // Checked after each digit, so a long run of digits fails before `value`
                        // can overflow; leading zeros do no harm.
                        if (value > 65535) return std::nullopt;
                    }
                    auto def = default_port(url.scheme);
                    if (def && *def == value) url.port.reset();
                    else url.port = static_cast<std::uint16_t>(value);
                    buffer.clear();
                }
                state = State::path_start;
                --p;
            } else {
                return std::nullopt;
            }
            break;

        case State::file:
            url.scheme = "file";
            url.host = "";
            if (c == '/' || c == '\\') {
                state = State::file_slash;
            } else if (base && base->scheme == "file") {
                url.host = base->host;
                url.path = base->path;
                url.query = base->query;
                if (c == '?') {
                    url.query = "";
                    state = State::query;
                } else if (c == '#') {
                    url.fragment = "";
                    state = State::fragment;
                } else if (c != kEof) {
                    url.query.reset();
                    if (!starts_with_windows_drive_letter(rest())) shorten_path(url);
                    else url.path.clear();
                    state = State::path;
                    --p;
                }
            } else {
                state = State::path;
                --p;
            }
            break;

        case State::file_slash:
            if (c == '/' || c == '\\') {
                state = State::file_host;
            } else {
                if (base && base->scheme == "file") {
                    url.host = base->host;
                    if (!starts_with_windows_drive_letter(rest()) && !base->path.empty() &&
                        is_normalized_windows_drive_letter(base->path[0]))
                        url.path.push_back(base->path[0]);
                }
                state = State::path;
                --p;
            }
            break;

        case State::file_host:
            if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
                --p;
                if (is_windows_drive_letter(buffer)) {
                    state = State::path;
                } else if (buffer.empty()) {
                    url.host = "";
                    state = State::path_start;
                } else {
                    auto host = parse_host(buffer, false);
                    if (!host) return std::nullopt;
                    if (*host == "localhost") host = "";
                    url.host = std::move(*host);
                    buffer.clear();
                    state = State::path_start;
                }
            } else {
                buffer += static_cast<char>(c);
            }
            break;

        case State::path_start:
            if (special) {
                state = State::path;
                if (c != '/' && c != '\\') --p;
            } else if (c == '?') {
                url.query = "";
                state = State::query;
            } else if (c == '#') {
                url.fragment = "";
                state = State::fragment;
            } else if (c != kEof) {
                state = State::path;
                if (c != '/') --p;
            }
            break;

        case State::path:
            if (c == kEof || c == '/' || (special && c == '\\') || c == '?' || c == '#') {
                const bool slash = c == '/' || (special && c == '\\');
                // A dot segment at the end leaves an empty segment, and with it the trailing
                // slash: `/a/b/..` first drops `b` and then gives `/a/`. When a slash follows, the
                // next segment takes that place, so nothing is added.
                if (is_double_dot(buffer)) {
                    shorten_path(url);
                    if (!slash) url.path.emplace_back();
                } else if (is_single_dot(buffer) && !slash) {
                    url.path.emplace_back();
                } else if (!is_single_dot(buffer)) {
                    // Only the first segment of a file URL can be a drive. Storing it as `C:` lets
                    // shorten_path and the file_slash state recognize it later.
                    if (url.scheme == "file" && url.path.empty() && is_windows_drive_letter(buffer)) buffer[1] = ':';
                    url.path.push_back(buffer);
                }
                // Needed for dot segments as well, since they are dropped without being stored.
                buffer.clear();
                if (c == '?') {
                    url.query = "";
                    state = State::query;
                }
                if (c == '#') {
                    url.fragment = "";
                    state = State::fragment;
                }
            } else {
                // Segments are encoded while they are collected, so the buffer goes into the path
                // as it stands.
                append_percent_encoded(buffer, static_cast<unsigned char>(c), EncodeSet::path);
            }
            break;

        case State::opaque_path:
            if (c == '?') {
                url.query = "";
                state = State::query;
            } else if (c == '#') {
                url.fragment = "";
                state = State::fragment;
            } else if (c != kEof) {
                // The scheme state gave the path its one item, or no_scheme copied it from the
                // base, so index 0 exists.
                append_percent_encoded(url.path[0], static_cast<unsigned char>(c), EncodeSet::c0);
            }
            break;

        case State::query:
            // The query is collected raw and encoded in one go, with the set chosen by the scheme.
            // The states that lead here have already set url.query to empty text, so it holds a
            // value.
            if (c == '#' || c == kEof) {
                *url.query += percent_encode(buffer, special ? EncodeSet::special_query : EncodeSet::query);
                buffer.clear();
                if (c == '#') {
                    url.fragment = "";
                    state = State::fragment;
                }
            } else {
                buffer += static_cast<char>(c);
            }
            break;

        case State::fragment:
            if (c != kEof) append_percent_encoded(*url.fragment, static_cast<unsigned char>(c), EncodeSet::fragment);
            break;
        }
        // The end of the input gets a step of its own, so that states can finish what they have
        // collected. A state that stepped `p` back there is below `n` again, and the next state
        // sees the end too.
        if (p >= n) break;
        ++p;
    }
    return url;
}

}  // namespace orvane::net
