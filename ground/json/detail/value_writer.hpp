#pragma once
// Output to a Value (`json::to_value`): the calls of TextWriter, building
// the value instead of text. Non-negative integers become unsigned numbers
// and negative ones signed, as a parse of the text form would give;
// NaN and infinities become null.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"

namespace brelto::json::detail {

class ValueWriter {
 public:
  void write_null();
  void write_bool(bool value);
  void write_u64(std::uint64_t value);
  void write_i64(std::int64_t value);
  void write_f64(double value);
  void write_f32(float value) { write_f64(static_cast<double>(value)); }
  void write_string(std::string_view value);
  void write_value(const Value& value);

  void begin_array();
  void end_array() { open_.pop_back(); }
  void begin_object();
  void key(std::string_view name) { key_.assign(name); }
  void end_object() { open_.pop_back(); }

  Value take() { return std::move(root_); }

 private:
  // The slot the next value goes into.
  Value& slot();

  Value root_;
  std::vector<Value*> open_;
  std::string key_;
};

}  // namespace brelto::json::detail
