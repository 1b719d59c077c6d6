#pragma once
// Records described by one field table each, read and written from it.
//
// A record type R declares its table by specialising RecordSpec<R>:
//
//   template <> struct json::RecordSpec<Profile> {
//       static constexpr std::string_view name = "Profile";
//       static constexpr auto fields = std::tuple{
//           json::required("id", &Profile::id),
//           json::optional("avatarPath", &Profile::avatar_path),
//           json::defaulted("installPath", &S::install_path, &default_install_path),
//       };
//   };
//
// Reading accepts an object (keys in any order, unknown keys skipped, a
// repeated key refused) or an array of the field values in table order.
// Writing emits every field in table order; none is written as null.
//
// Field kinds, as they read when their key or element is absent:
//   required  — "missing field `k`" (object) / "invalid length i" (array)
//   optional  — none in an object; the element must be there in an array
//   defaulted — the default value in both forms

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "common/result.hpp"
#include "json/text_reader.hpp"
#include "json/value.hpp"
#include "json/value_reader.hpp"
#include "json/writer.hpp"

namespace orvane::json {

template <class R>
struct RecordSpec;  // specialised per record

enum class Absent { Required, Optional, Default };

template <class R, class T>
struct Field {
    std::string_view key;
    T R::*member;
    Absent absent;
    T (*make_default)();  // for Absent::Default; nullptr gives T{}
};

template <class R, class T>
constexpr Field<R, T> required(std::string_view key, T R::*member) {
    return {key, member, Absent::Required, nullptr};
}
template <class R, class T>
constexpr Field<R, T> optional(std::string_view key, T R::*member) {
    return {key, member, Absent::Optional, nullptr};
}
template <class R, class T>
constexpr Field<R, T> defaulted(std::string_view key, T R::*member, T (*make_default)() = nullptr) {
    return {key, member, Absent::Default, make_default};
}

template <class R>
concept Record = requires { RecordSpec<R>::fields; RecordSpec<R>::name; };

template <class T>
struct Codec;

template <>
struct Codec<bool> {
    template <class S> static Status read(S& s, bool& out) { return s.read_bool(out); }
    static void write(Writer& w, bool v) { w.boolean(v); }
};

template <>
struct Codec<std::string> {
    template <class S> static Status read(S& s, std::string& out) { return s.read_string(out); }
    static void write(Writer& w, const std::string& v) { w.string(v); }
};

template <>
struct Codec<std::uint32_t> {
    template <class S> static Status read(S& s, std::uint32_t& out) {
        std::uint64_t n = 0;
        auto st = s.read_unsigned(n, std::numeric_limits<std::uint32_t>::max(), "u32");
        out = static_cast<std::uint32_t>(n);
        return st;
    }
    static void write(Writer& w, std::uint32_t v) { w.unsigned_int(v); }
};

template <>
struct Codec<std::uint64_t> {
    template <class S> static Status read(S& s, std::uint64_t& out) {
        return s.read_unsigned(out, std::numeric_limits<std::uint64_t>::max(), "u64");
    }
    static void write(Writer& w, std::uint64_t v) { w.unsigned_int(v); }
};

// Written only: no stored record holds a floating-point number.
template <>
struct Codec<double> {
    static void write(Writer& w, double v) { w.floating(v); }
};

template <class T>
struct Codec<std::optional<T>> {
    template <class S> static Status read(S& s, std::optional<T>& out) {
        auto is_null = s.take_null();
        if (!is_null) return std::move(is_null).take_error();
        if (*is_null) {
            out.reset();
            return {};
        }
        T value{};
        if (auto st = Codec<T>::read(s, value); !st) return st;
        out = std::move(value);
        return {};
    }
    static void write(Writer& w, const std::optional<T>& v) {
        if (v) Codec<T>::write(w, *v);
        else w.null();
    }
};

template <class T>
struct Codec<std::vector<T>> {
    template <class S> static Status read(S& s, std::vector<T>& out) {
        if (auto st = s.begin_seq("a sequence"); !st) return st;
        out.clear();
        for (;;) {
            auto more = s.seq_has_next();
            if (!more) return std::move(more).take_error();
            if (!*more) break;
            T item{};
            if (auto st = Codec<T>::read(s, item); !st) return st;
            out.push_back(std::move(item));
        }
        return s.end_seq();
    }
    static void write(Writer& w, const std::vector<T>& v) {
        w.begin_array();
        for (const auto& item : v) Codec<T>::write(w, item);
        w.end_array();
    }
};

namespace detail {

template <class Tuple, class F, std::size_t... I>
bool each_field(const Tuple& t, F&& f, std::index_sequence<I...>) {
    // Calls f(field, index) in order until one returns false.
    return (f(std::get<I>(t), I) && ...);
}

template <class Tuple, class F>
bool each_field(const Tuple& t, F&& f) {
    return each_field(t, f, std::make_index_sequence<std::tuple_size_v<Tuple>>{});
}

template <class R, class T>
void set_absent(R& out, const Field<R, T>& field) {
    out.*field.member = field.make_default ? field.make_default() : T{};
}

}  // namespace detail

template <Record R>
struct Codec<R> {
    static constexpr auto& fields = RecordSpec<R>::fields;
    static constexpr std::size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(RecordSpec<R>::fields)>>;

    static std::string name() { return "struct " + std::string(RecordSpec<R>::name); }

    template <class S>
    static Status read(S& s, R& out) {
        auto form = s.begin_record(name());
        if (!form) return std::move(form).take_error();
        // A message of this layer: finish the container as far as it goes,
        // then place the message where the reader stands.
        auto refuse = [&](std::string message) -> Status {
            (void)s.end_record(*form);
            return s.positioned(std::move(message));
        };
        Status failed;
        if (*form == Form::Array) {
            bool ended = false;
            detail::each_field(fields, [&](const auto& field, std::size_t index) {
                if (!ended) {
                    auto more = s.seq_has_next();
                    if (!more) {
                        failed = std::move(more).take_error();
                        return false;
                    }
                    ended = !*more;
                }
                if (!ended) {
                    failed = Codec<std::remove_cvref_t<decltype(out.*field.member)>>::read(s, out.*field.member);
                    return failed.ok();
                }
                if (field.absent != Absent::Default) {
                    failed = refuse("invalid length " + std::to_string(index) + ", expected " + name() + " with " +
                                    std::to_string(count) + (count == 1 ? " element" : " elements"));
                    return false;
                }
                detail::set_absent(out, field);
                return true;
            });
            if (!failed) return failed;
            return s.end_record(Form::Array);
        }

        bool seen[count] = {};
        for (;;) {
            auto key = s.next_key();
            if (!key) return std::move(key).take_error();
            if (!*key) break;
            bool matched = false;
            detail::each_field(fields, [&](const auto& field, std::size_t index) {
                if (field.key != **key) return true;
                matched = true;
                if (seen[index]) {
                    failed = refuse("duplicate field `" + std::string(field.key) + "`");
                    return false;
                }
                seen[index] = true;
                failed = Codec<std::remove_cvref_t<decltype(out.*field.member)>>::read(s, out.*field.member);
                return false;
            });
            if (!failed) return failed;
            if (!matched) {
                if (auto st = s.skip_value(); !st) return st;
            }
        }
        detail::each_field(fields, [&](const auto& field, std::size_t index) {
            if (seen[index]) return true;
            if (field.absent == Absent::Required) {
                failed = refuse("missing field `" + std::string(field.key) + "`");
                return false;
            }
            detail::set_absent(out, field);
            return true;
        });
        if (!failed) return failed;
        return s.end_record(Form::Object);
    }

    static void write(Writer& w, const R& value) {
        w.begin_object();
        detail::each_field(fields, [&](const auto& field, std::size_t) {
            w.key(field.key);
            Codec<std::remove_cvref_t<decltype(value.*field.member)>>::write(w, value.*field.member);
            return true;
        });
        w.end_object();
    }
};

// A whole JSON document read as T: one value, white space around it.
template <class T>
Result<T> from_text(std::string_view text) {
    TextReader reader(text);
    T out{};
    if (auto st = Codec<T>::read(reader, out); !st) return std::move(st).take_error();
    if (auto st = reader.finish(); !st) return std::move(st).take_error();
    return out;
}

// T read from an in-memory value (command arguments); no positions.
template <class T>
Result<T> from_value(const Value& value) {
    ValueReader reader(value);
    T out{};
    if (auto st = Codec<T>::read(reader, out); !st) return std::move(st).take_error();
    return out;
}

// Counted first, then written into a buffer of exactly that size: a large
// document (an avatar's data: URL) is never copied to grow the buffer.
template <class T>
std::string to_text(const T& value, Style style = Style::Compact) {
    Writer count = Writer::counting(style);
    Codec<T>::write(count, value);
    Writer w(style, count.size());
    Codec<T>::write(w, value);
    return std::move(w).take();
}

}  // namespace orvane::json
