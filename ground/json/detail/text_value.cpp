// Building a Value from text: `json::parse` and pass-through members.

#include <string>
#include <unordered_map>

#include "json/detail/text_source.hpp"

namespace brelto::json {

namespace {

// Adds the entries of one object in order. A key given again keeps its first
// place and takes the later value; past a few entries the keys are indexed
// so that large objects stay linear.
class ObjectBuilder {
 public:
  explicit ObjectBuilder(Value::object_t& entries) : entries_(entries) {}

  // Below kIndexFrom entries, a linear search finds duplicates. From then on, the index is built
  // once from the existing entries and kept up to date. try_emplace stores entries_.size(), the
  // position the new entry is about to take. For {"a":1,"a":2}, one "a" remains, in first place,
  // holding 2.
  void add(std::string key, Value value) {
    if (entries_.size() < kIndexFrom) {
      for (auto& entry : entries_) {
        if (entry.first == key) {
          entry.second = std::move(value);
          return;
        }
      }
    } else {
      if (index_.empty()) {
        for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace((entries_.begin() + static_cast<std::ptrdiff_t>(i))->first, i);
      }
      const auto [it, added] = index_.try_emplace(key, entries_.size());
      if (!added) {
        (entries_.begin() + static_cast<std::ptrdiff_t>(it->second))->second = std::move(value);
        return;
      }
    }
    // Duplicates were handled above, so the entry is appended to the underlying container, which
    // keeps insertion order.
    static_cast<Value::object_t::Container&>(entries_).emplace_back(std::move(key), std::move(value));
  }

 private:
  static constexpr std::size_t kIndexFrom = 16;
  Value::object_t& entries_;
  std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace

namespace detail {

bool TextSource::read_value(Value& out) { return parse_value(out); }

// Recursive, unlike skip(). Nesting is bounded by enter_container's max_depth check.
bool TextSource::parse_value(Value& out) {
  const int c = peek_past_white_space();
  switch (c) {
    case 'n': ++cur_; out = nullptr; return parse_ident("ull");
    case 't': ++cur_; out = true; return parse_ident("rue");
    case 'f': ++cur_; out = false; return parse_ident("alse");
    case '-': case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': {
      Number number;
      const bool positive = c != '-';
      if (!positive) ++cur_;
      if (!parse_number(positive, number)) return false;
      switch (number.kind) {
        case Number::Kind::unsigned_integer: out = number.unsigned_value; break;
        case Number::Kind::signed_integer: out = number.signed_value; break;
        case Number::Kind::floating: out = number.float_value; break;
      }
      return true;
    }
    case '"': {
      ++cur_;
      std::string_view text;
      if (!scan_string<true>(&text)) return false;
      out = std::string(text);
      return true;
    }
    case '[': {
      if (!enter_container()) return false;
      out = Value::array();
      auto& items = out.get_ref<Value::array_t&>();
      bool ok = true;
      for (;;) {
        bool more = false;
        if (!next_element(more)) {
          ok = false;
          break;
        }
        if (!more) break;
        items.emplace_back();
        if (!parse_value(items.back())) {
          ok = false;
          break;
        }
      }
      // end_seq runs on failure too, so that a deferred error gets placed and the depth is
      // restored.
      return end_seq(ok);
    }
    case '{': {
      if (!enter_container()) return false;
      out = Value::object();
      ObjectBuilder object(out.get_ref<Value::object_t&>());
      bool ok = true;
      for (;;) {
        bool more = false;
        std::string_view key;
        if (!next_key(more, key)) {
          ok = false;
          break;
        }
        if (!more) break;
        // The key is copied because its view may point into scratch_, which strings inside the
        // value reuse.
        std::string owned_key(key);
        Value value;
        if (!begin_value() || !parse_value(value)) {
          ok = false;
          break;
        }
        object.add(std::move(owned_key), std::move(value));
      }
      return end_map(ok);
    }
    case -1: return peek_error(Syntax::eof_value);
    default: return peek_error(Syntax::expected_value);
  }
}

}  // namespace detail

Result<Value> parse(std::string_view text) {
  detail::TextSource source(text);
  Value value;
  // finish rejects anything but white space after the value.
  if (!source.read_value(value) || !source.finish()) return fail(source.take_error());
  return value;
}

}  // namespace brelto::json
