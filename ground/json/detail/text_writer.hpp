#pragma once
// JSON text output, compact (no white space at all) or pretty (two spaces
// per level, "key": value, no trailing newline). Codecs call the write_*
// functions in document order; the writer puts in the commas, colons, line
// breaks and indentation.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/value.hpp"

namespace brelto::json::detail {

class TextWriter {
 public:
  explicit TextWriter(bool pretty) noexcept : pretty_(pretty) {}

  void write_null();
  void write_bool(bool value);
  void write_u64(std::uint64_t value);
  void write_i64(std::int64_t value);
  void write_f64(double value);
  void write_f32(float value);
  void write_string(std::string_view value);
  void write_value(const Value& value);

  void begin_array();
  void end_array();
  void begin_object();
  // The key of the next value of the open object.
  void key(std::string_view name);
  void end_object();

  std::string take() { return std::move(out_); }

 private:
  void before_value();
  void begin_container(char bracket);
  void end_container(char bracket);
  void new_line();
  void append_quoted(std::string_view text);

  std::string out_;
  bool pretty_;
  std::size_t depth_ = 0;
  bool empty_ = true;  // the open container has nothing in it yet
  bool after_key_ = false;
};

}  // namespace brelto::json::detail
