/*
 * Runs a codec's read calls against an already parsed Value by moving a cursor, current_, through
 * it instead of scanning text. begin_seq, begin_map and begin_record push a Frame that holds the
 * container and the index of its next child. next_element and next_key point current_ at that
 * child, and end_seq or end_map pop the frame and check that every child was taken. Only the first
 * failure's message is kept. A variant written as a one-key object parks its payload in payload_
 * until end_variant moves the cursor onto it.
 */
#include "json/detail/value_source.hpp"

#include "json/detail/messages.hpp"
#include "json/detail/text_source.hpp"

namespace brelto::json::detail {

namespace {

// Describes a value for type-error messages. A non-negative signed integer is reported as
// unsigned, so 5 reads the same whichever way it was stored. Binary gets only its kind, and null
// and discarded fall through to unit.
Found found_of(const Value& value) {
  using Type = Value::value_t;
  switch (value.type()) {
    case Type::boolean: return Found::boolean(value.get<bool>());
    case Type::number_unsigned: return Found::unsigned_integer(value.get<std::uint64_t>());
    case Type::number_integer: {
      const auto v = value.get<std::int64_t>();
      return v < 0 ? Found::signed_integer(v) : Found::unsigned_integer(static_cast<std::uint64_t>(v));
    }
    case Type::number_float: return Found::floating(value.get<double>());
    case Type::string: return Found::string(value.get_ref<const std::string&>());
    case Type::array: return Found::sequence();
    case Type::object: return Found::map();
    case Type::binary: {
      Found found;
      found.kind = Found::Kind::bytes;
      return found;
    }
    case Type::null:
    case Type::discarded: break;
  }
  return Found::unit();
}

}  // namespace

// Later failures keep the first message. Every path returns false, so a reader can end with
// `return fail(...)` and the false propagates up.
bool ValueSource::fail(std::string message) {
  if (failed_) return false;
  failed_ = true;
  message_ = std::move(message);
  return false;
}

bool ValueSource::fail_invalid_type(const Found& found, Expected expected) {
  return fail(invalid_type_message(found, expected));
}

bool ValueSource::fail_invalid_value(const Found& found, Expected expected) {
  return fail(invalid_value_message(found, expected));
}

bool ValueSource::invalid_type(Expected expected) { return fail_invalid_type(found_of(*current_), expected); }

bool ValueSource::read_bool(bool& out, Expected expected) {
  if (!current_->is_boolean()) return invalid_type(expected);
  out = current_->get<bool>();
  return true;
}

bool ValueSource::read_number(Number& out, Expected expected) {
  using Type = Value::value_t;
  switch (current_->type()) {
    case Type::number_unsigned:
      out.kind = Number::Kind::unsigned_integer;
      out.unsigned_value = current_->get<std::uint64_t>();
      return true;
    case Type::number_integer: {
      const auto v = current_->get<std::int64_t>();
      // This is the same split as found_of: -3 becomes signed_integer, while 3 stored as signed
      // becomes unsigned_integer.
      if (v < 0) {
        out.kind = Number::Kind::signed_integer;
        out.signed_value = v;
      } else {
        out.kind = Number::Kind::unsigned_integer;
        out.unsigned_value = static_cast<std::uint64_t>(v);
      }
      return true;
    }
    case Type::number_float:
      out.kind = Number::Kind::floating;
      out.float_value = current_->get<double>();
      return true;
    default: return invalid_type(expected);
  }
}

bool ValueSource::read_string(std::string_view& out, Expected expected) {
  if (!current_->is_string()) return invalid_type(expected);
  out = current_->get_ref<const std::string&>();
  return true;
}

// Short-circuit: null returns true; anything else records the type error and returns false.
bool ValueSource::read_unit(Expected expected) { return current_->is_null() || invalid_type(expected); }

bool ValueSource::read_null(bool& was_null) {
  was_null = current_->is_null();
  return true;
}

bool ValueSource::read_value(Value& out) {
  out = *current_;
  return true;
}

bool ValueSource::open() {
  // Values built in code can nest without bound; records of recursive
  // types must not follow them down the stack.
  if (frames_.size() == static_cast<std::size_t>(max_depth)) {
    // The check runs before the push, so at most max_depth containers are open at once.
    return fail(std::string(syntax_text(Syntax::recursion_limit_exceeded)));
  }
  // The new frame starts at child 0. current_ stays on the container until next_element or
  // next_key moves it.
  frames_.push_back(Frame{current_, 0});
  return true;
}

bool ValueSource::begin_seq(Expected expected) { return current_->is_array() ? open() : invalid_type(expected); }

bool ValueSource::next_element(bool& more) {
  Frame& frame = frames_.back();
  const auto& items = frame.container->get_ref<const Value::array_t&>();
  // For a two-element array, the calls yield items[0], then items[1], then more is false. At the
  // end, current_ is left where it was.
  more = frame.next < items.size();
  if (more) current_ = &items[frame.next++];
  return true;
}

bool ValueSource::end_seq(bool ok) {
  // The frame is copied out and popped even when ok is false, so frames_ stays matched with the
  // begin calls. If a record took 2 of 3 elements, next is 2 against size 3, and the call fails
  // with invalid length 3.
  const Frame frame = frames_.back();
  frames_.pop_back();
  if (!ok) return false;
  const std::size_t size = frame.container->size();
  if (frame.next < size) return fail(invalid_length_message(size, "fewer elements in array"));
  return true;
}

bool ValueSource::begin_map(Expected expected) { return current_->is_object() ? open() : invalid_type(expected); }

bool ValueSource::next_key(bool& more, std::string_view& key) {
  Frame& frame = frames_.back();
  const auto& entries = frame.container->get_ref<const Value::object_t&>();
  more = frame.next < entries.size();
  if (more) {
    // ordered_json keeps its entries in a vector, so the frame's index steps through them in
    // insertion order.
    const auto& entry = *(entries.begin() + static_cast<std::ptrdiff_t>(frame.next++));
    key = entry.first;
    current_ = &entry.second;
  }
  return true;
}

bool ValueSource::end_map(bool ok) {
  const Frame frame = frames_.back();
  frames_.pop_back();
  if (!ok) return false;
  const std::size_t size = frame.container->size();
  if (frame.next < size) return fail(invalid_length_message(size, "fewer elements in map"));
  return true;
}

// as_array tells end_record whether to close this frame with end_seq or with end_map.
bool ValueSource::begin_record(Expected expected, bool& as_array) {
  if (!current_->is_array() && !current_->is_object()) return invalid_type(expected);
  as_array = current_->is_array();
  return open();
}

// A bare string is a variant without payload. An object with exactly one key gives the name and
// the payload. {"a":1,"b":2} fails as an invalid value, and any other type fails as "string or
// map".
bool ValueSource::begin_variant(std::string_view& name, bool& with_payload, Expected /*expected*/) {
  if (current_->is_string()) {
    name = current_->get_ref<const std::string&>();
    with_payload = false;
    return true;
  }
  if (current_->is_object()) {
    const auto& entries = current_->get_ref<const Value::object_t&>();
    if (entries.size() != 1) return fail_invalid_value(Found::map(), Expected{"map with a single key"});
    name = entries.begin()->first;
    payload_ = &entries.begin()->second;
    with_payload = true;
    return true;
  }
  return invalid_type(Expected{"string or map"});
}

// With a payload, the cursor moves onto it and the payload must be null. Without one, nothing is
// left to read.
bool ValueSource::end_variant(bool with_payload) {
  if (!with_payload) return true;
  current_ = payload_;
  return read_unit(Expected{"unit"});
}

}  // namespace brelto::json::detail
