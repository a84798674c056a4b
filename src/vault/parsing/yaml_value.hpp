#pragma once
// A value read from a YAML document by our own core-schema resolver: null, a
// boolean, a 64-bit integer, a 64-bit float, a text, a list, or a mapping
// with text keys (unique, in document order).

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace brelto::vault {

class YamlValue {
 public:
  using List = std::vector<YamlValue>;
  using Mapping = std::vector<std::pair<std::string, YamlValue>>;

  enum class Kind : std::uint8_t { null, boolean, integer, floating, text, list, mapping };

  YamlValue() = default;
  explicit YamlValue(bool value) : value_(value) {}
  explicit YamlValue(std::int64_t value) : value_(value) {}
  explicit YamlValue(double value) : value_(value) {}
  explicit YamlValue(std::string value) : value_(std::move(value)) {}
  explicit YamlValue(List items) : value_(std::move(items)) {}
  explicit YamlValue(Mapping entries) : value_(std::move(entries)) {}

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  bool is_null() const { return kind() == Kind::null; }
  bool is_mapping() const { return kind() == Kind::mapping; }

  // Accessors for the kind the value has; calling one for another kind
  // throws std::bad_variant_access.
  bool as_bool() const { return std::get<bool>(value_); }
  std::int64_t as_integer() const { return std::get<std::int64_t>(value_); }
  double as_float() const { return std::get<double>(value_); }
  const std::string& as_text() const { return std::get<std::string>(value_); }
  const List& as_list() const { return std::get<List>(value_); }
  const Mapping& as_mapping() const { return std::get<Mapping>(value_); }

  // The value under `key` of a mapping; null for another kind or a missing
  // key.
  const YamlValue* find(std::string_view key) const;

  friend bool operator==(const YamlValue&, const YamlValue&) = default;

 private:
  // The order of the alternatives follows Kind.
  std::variant<std::monostate, bool, std::int64_t, double, std::string, List, Mapping> value_;
};

}  // namespace brelto::vault
