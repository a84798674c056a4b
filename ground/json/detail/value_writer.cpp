/*
 * Builds a Value from the writer calls. open_ is a stack of the containers that have begun and not
 * yet ended. slot() chooses where the next scalar or container lands: the root, the end of the
 * innermost array, or the last key of the innermost object.
 */
#include "json/detail/value_writer.hpp"

#include <cmath>

namespace brelto::json::detail {

// With nothing open, the root is overwritten. In an object, container[key_] creates the entry or
// replaces the one already under that key.
Value& ValueWriter::slot() {
  if (open_.empty()) return root_;
  Value& container = *open_.back();
  if (container.is_array()) {
    auto& items = container.get_ref<Value::array_t&>();
    items.emplace_back();
    return items.back();
  }
  return container[key_];
}

void ValueWriter::write_null() { slot() = nullptr; }
void ValueWriter::write_bool(bool value) { slot() = value; }
void ValueWriter::write_u64(std::uint64_t value) { slot() = value; }

void ValueWriter::write_i64(std::int64_t value) {
  // 5 is stored unsigned and -5 signed, the same types a parse of the text gives.
  if (value >= 0) {
    slot() = static_cast<std::uint64_t>(value);
  } else {
    slot() = value;
  }
}

void ValueWriter::write_f64(double value) {
  if (std::isfinite(value)) {
    slot() = value;
  } else {
    slot() = nullptr;
  }
}

void ValueWriter::write_string(std::string_view value) { slot() = std::string(value); }
void ValueWriter::write_value(const Value& value) { slot() = value; }

void ValueWriter::begin_array() {
  // The empty container goes into its slot first and its address is pushed second, so the values
  // that follow are placed inside it.
  Value& target = slot();
  target = Value::array();
  open_.push_back(&target);
}

void ValueWriter::begin_object() {
  Value& target = slot();
  target = Value::object();
  open_.push_back(&target);
}

}  // namespace brelto::json::detail
