/*
 * Walks a Value tree through the same calls that TextReader offers for text, so records can be
 * read from either. A stack of frames holds one position per open container, with the root value
 * as a frame of its own. Reading a value moves the top frame on, opening a list or record pushes a
 * frame, and ending it pops that frame. The values are only pointed to, so the tree must stay
 * alive and unchanged during the reading.
 */
#include "json/value_reader.hpp"

namespace orvane::json {

// Returns nullptr at the end of a list or object; a JSON null is a real Value and gives a valid
// pointer. The readers below use the result unchecked, so within a container they may be called
// only while a value remains.
const Value* ValueReader::current() const {
    const Frame& f = frames_.back();
    if (f.root) return f.root;
    if (f.array) return f.index < f.array->size() ? &(*f.array)[f.index] : nullptr;
    return f.it != f.object->end() ? &f.it->second : nullptr;
}

void ValueReader::advance() {
    Frame& f = frames_.back();
    if (f.root) f.root = nullptr;
    else if (f.array) ++f.index;
    else ++f.it;
}

Error ValueReader::invalid_type(const Value& v, std::string_view expected) const {
    return fail("invalid type: " + describe(v) + ", expected " + std::string(expected));
}

// The pointer is taken before advancing and stays good, since advance() changes only the frame.
// The value counts as consumed even when its type is wrong.
Status ValueReader::read_bool(bool& out) {
    const Value* v = current();
    advance();
    if (!v->is_bool()) return invalid_type(*v, "a boolean");
    out = v->as_bool();
    return {};
}

Status ValueReader::read_string(std::string& out) {
    const Value* v = current();
    advance();
    if (!v->is_string()) return invalid_type(*v, "a string");
    out = v->as_string();
    return {};
}

Status ValueReader::read_unsigned(std::uint64_t& out, std::uint64_t max, std::string_view expected) {
    const Value* v = current();
    advance();
    const std::string exp(expected);
    if (v->is_unsigned()) {
        if (v->as_unsigned() > max)
            return fail("invalid value: integer `" + std::to_string(v->as_unsigned()) + "`, expected " + exp);
        out = v->as_unsigned();
        return {};
    }
    // A Value stores non-negative integers as unsigned, so a signed one is negative and out of
    // range whatever max is.
    if (v->is_signed()) return fail("invalid value: integer `" + std::to_string(v->as_signed()) + "`, expected " + exp);
    return invalid_type(*v, expected);
}

// Moves on only for a null; otherwise the value stays current for the read that follows.
Result<bool> ValueReader::take_null() {
    const Value* v = current();
    if (!v->is_null()) return false;
    advance();
    return true;
}

Status ValueReader::begin_seq(std::string_view expected) {
    const Value* v = current();
    // The parent has to move on before the new frame is pushed, because advance() works on the top
    // frame. When end_seq() pops the list, the parent already stands at the next value.
    advance();
    if (!v->is_array()) return invalid_type(*v, expected);
    frames_.push_back(Frame{nullptr, &v->as_array(), nullptr, 0, {}});
    return {};
}

// Changes nothing, so it may be asked repeatedly; reading the element is what moves the position.
Result<bool> ValueReader::seq_has_next() { return current() != nullptr; }

Status ValueReader::end_seq() {
    frames_.pop_back();
    return {};
}

Result<Form> ValueReader::begin_record(std::string_view expected) {
    const Value* v = current();
    advance();
    if (v->is_array()) {
        frames_.push_back(Frame{nullptr, &v->as_array(), nullptr, 0, {}});
        return Form::Array;
    }
    if (v->is_object()) {
        frames_.push_back(Frame{nullptr, nullptr, &v->as_object(), 0, v->as_object().begin()});
        return Form::Object;
    }
    return invalid_type(*v, expected);
}

// Does not move on: the same key comes back until its value is read or skipped. It must be called
// only inside a record opened as an object.
Result<std::optional<std::string>> ValueReader::next_key() {
    const Frame& f = frames_.back();
    if (f.it == f.object->end()) return std::optional<std::string>();
    return std::optional<std::string>(f.it->first);
}

Status ValueReader::skip_value() {
    advance();
    return {};
}

Status ValueReader::end_record(Form form) {
    // Copied because pop_back() destroys the frame, while the check below still needs its
    // position.
    const Frame f = frames_.back();
    frames_.pop_back();
    // Array records must be used up: with three elements and two fields read, index is 2 and the
    // error names length 3. For objects no remaining members are checked.
    if (form == Form::Array && f.index < f.array->size())
        return fail("invalid length " + std::to_string(f.array->size()) + ", expected fewer elements in array");
    return {};
}

}  // namespace orvane::json
