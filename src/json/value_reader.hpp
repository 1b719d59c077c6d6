#pragma once
// The record readers' source over an in-memory Value: the same operations
// as TextReader, with messages that carry no position. Objects are visited
// in the byte order of their keys.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "json/text_reader.hpp"
#include "json/value.hpp"

namespace orvane::json {

class ValueReader {
public:
    explicit ValueReader(const Value& root) { frames_.push_back(Frame{&root, nullptr, nullptr, 0, {}}); }

    Status read_bool(bool& out);
    Status read_string(std::string& out);
    Status read_unsigned(std::uint64_t& out, std::uint64_t max, std::string_view expected);
    Result<bool> take_null();

    Status begin_seq(std::string_view expected);
    Result<bool> seq_has_next();
    Status end_seq();

    Result<Form> begin_record(std::string_view expected);
    Result<std::optional<std::string>> next_key();
    Status skip_value();
    Status end_record(Form form);

    Status finish() { return {}; }
    Error positioned(std::string message) const { return fail(std::move(message)); }

private:
    struct Frame {
        const Value* root;        // the root frame: the one value to read
        const Array* array;       // an array frame
        const Object* object;     // an object frame
        std::size_t index;        // next element of an array
        Object::const_iterator it;  // current member of an object
    };
    const Value* current() const;  // the value the next read takes
    void advance();
    Error invalid_type(const Value& v, std::string_view expected) const;

    std::vector<Frame> frames_;
};

}  // namespace orvane::json
