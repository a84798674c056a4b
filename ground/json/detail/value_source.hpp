#pragma once
// The source over an already parsed Value (`json::from_value`): the same
// calls as TextSource (text_source.hpp), walking the value instead of text.
// Its errors carry no position; a list with more elements than a record
// takes is "invalid length N, expected fewer elements in array".

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "json/codec.hpp"
#include "json/value.hpp"

namespace brelto::json::detail {

class ValueSource {
 public:
  explicit ValueSource(const Value& root) noexcept : current_(&root) {}

  ValueSource(const ValueSource&) = delete;
  ValueSource& operator=(const ValueSource&) = delete;

  bool read_bool(bool& out, Expected expected);
  bool read_number(Number& out, Expected expected);
  bool read_string(std::string_view& out, Expected expected);
  bool read_unit(Expected expected);
  bool read_null(bool& was_null);
  bool read_value(Value& out);
  bool skip() { return true; }

  bool begin_seq(Expected expected);
  bool next_element(bool& more);
  bool end_seq(bool ok);

  bool begin_map(Expected expected);
  bool next_key(bool& more, std::string_view& key);
  bool begin_value() { return true; }
  bool end_map(bool ok);

  bool begin_record(Expected expected, bool& as_array);
  bool end_record(bool as_array, bool ok) { return as_array ? end_seq(ok) : end_map(ok); }

  bool begin_variant(std::string_view& name, bool& with_payload, Expected expected);
  bool end_variant(bool with_payload);

  bool fail(std::string message);
  bool fail_deferred(std::string message) { return fail(std::move(message)); }
  bool fail_invalid_type(const Found& found, Expected expected);
  bool fail_invalid_value(const Found& found, Expected expected);
  bool invalid_type(Expected expected);

  bool finish() { return true; }

  bool failed() const noexcept { return failed_; }
  std::string take_error() { return std::move(message_); }

 private:
  struct Frame {
    const Value* container;
    std::size_t next;
  };

  bool open();

  const Value* current_;
  const Value* payload_ = nullptr;
  std::vector<Frame> frames_;
  bool failed_ = false;
  std::string message_;
};

}  // namespace brelto::json::detail
