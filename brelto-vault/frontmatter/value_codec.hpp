#pragma once
// The JSON form of a frontmatter value as the page sends it: no tag, the
// kinds tried in the order text, number, boolean, list of texts, null. So
// "42" stays a text and null (present, not missing) removes the key.

#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "frontmatter/value.hpp"
#include "json/record.hpp"

namespace brelto::json {

template <>
struct Codec<frontmatter::FrontmatterValue> {
  template <class Src>
  static bool read(Src& src, frontmatter::FrontmatterValue& out) {
    Value buffered;
    if (!src.read_value(buffered)) return false;
    if (buffered.is_string()) {
      out = buffered.get<std::string>();
      return true;
    }
    if (buffered.is_number()) {
      out = buffered.get<double>();
      return true;
    }
    if (buffered.is_boolean()) {
      out = buffered.get<bool>();
      return true;
    }
    if (buffered.is_array()) {
      std::vector<std::string> items;
      items.reserve(buffered.size());
      for (const Value& item : buffered) {
        if (!item.is_string()) break;
        items.push_back(item.get<std::string>());
      }
      if (items.size() == buffered.size()) {
        out = std::move(items);
        return true;
      }
    }
    if (buffered.is_null()) {
      out = std::monostate{};
      return true;
    }
    return src.fail_deferred("data did not match any variant of untagged enum FrontmatterValue");
  }

  template <class Out>
  static void write(Out& out, const frontmatter::FrontmatterValue& value) {
    std::visit(
        [&out](const auto& held) {
          using T = std::decay_t<decltype(held)>;
          if constexpr (std::is_same_v<T, std::monostate>) {
            out.write_null();
          } else if constexpr (std::is_same_v<T, std::string>) {
            out.write_string(held);
          } else if constexpr (std::is_same_v<T, double>) {
            out.write_f64(held);
          } else if constexpr (std::is_same_v<T, bool>) {
            out.write_bool(held);
          } else {
            Codec<std::vector<std::string>>::write(out, held);
          }
        },
        value);
  }
};

}  // namespace brelto::json
