/*
 * Reads flat frontmatter without a YAML parser. scan_frontmatter_lines walks the lines once and
 * turns each top-level `key: value` into a JSON value through parse_frontmatter_scalar. Under a
 * key with an empty value, it collects the `  - ` items that follow. InlineListItems splits
 * bracket lists lazily; its two factories differ only in whether an item that is empty once
 * unquoted is kept. parse_frontmatter_list_value gives plain strings from lines the caller picks
 * for one key.
 */
#include "vault/parsing/frontmatter_lines.hpp"

#include <charconv>
#include <cstdint>

#include "frontmatter/text_lines.hpp"
#include "text/unicode.hpp"

namespace brelto::vault {

namespace detail {

bool is_quoted(std::string_view text) {
  // A lone quotation mark is not quoted, and mismatched marks such as "a' are left as they are.
  return text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front();
}

std::string_view unquote(std::string_view text) {
  return is_quoted(text) ? text.substr(1, text.size() - 2) : text;
}

}  // namespace detail

namespace {

std::string_view strip_all(std::string_view text, char mark) {
  while (!text.empty() && text.front() == mark) text.remove_prefix(1);
  while (!text.empty() && text.back() == mark) text.remove_suffix(1);
  return text;
}

// `text` is an optional sign and ASCII digits whose value fits 64 bits.
std::optional<std::int64_t> signed_integer(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  if (text.front() == '+') text.remove_prefix(1);  // from_chars takes no plus sign
  std::int64_t value = 0;
  // from_chars fails for values beyond the int64 range, so such digits stay text in
  // parse_frontmatter_scalar.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The item of a list line "- rest" of parse_frontmatter_list_value.
std::optional<std::string_view> list_line_item(std::string_view line) {
  line = text::trim_white_space(line);
  if (line.size() < 2 || line[0] != '-' || line[1] != ' ') return std::nullopt;
  const std::string_view rest = text::trim_white_space(line.substr(2));
  if (rest.empty()) return std::nullopt;
  if (rest.size() == 1) return rest;
  const std::string_view item = detail::unquote(rest);
  // An item quoted as empty, such as - "", is dropped.
  if (item.empty()) return std::nullopt;
  return item;
}

}  // namespace

std::optional<std::string_view> frontmatter_line_key(std::string_view line) {
  // An indented line belongs to something nested and never starts a key.
  if (line.empty() || line.front() == ' ' || line.front() == '\t') return std::nullopt;
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  // Double quotes go before single ones, so '"k"' becomes "k" with its inner double quotes kept.
  return strip_all(strip_all(text::trim_white_space(line.substr(0, colon)), '"'), '\'');
}

std::optional<std::string_view> InlineListItems::next() {
  // rest_ is reset when the last part is taken, so every later call returns none.
  while (rest_) {
    std::string_view part;
    const auto comma = rest_->find(',');
    if (comma == std::string_view::npos) {
      part = *rest_;
      rest_.reset();
    } else {
      part = rest_->substr(0, comma);
      rest_ = rest_->substr(comma + 1);
    }
    part = text::trim_white_space(part);
    // A blank part between commas is always skipped, so [a, , b] gives a and b. Only a part quoted
    // as empty depends on empty_.
    if (part.empty()) continue;
    part = detail::unquote(part);
    if (part.empty() && empty_ == Empty::skip) continue;
    return part;
  }
  return std::nullopt;
}

InlineListItems inline_scalar_list_items(std::string_view inner) {
  return InlineListItems(inner, InlineListItems::Empty::keep);
}

InlineListItems inline_list_item_texts(std::string_view inner) {
  return InlineListItems(inner, InlineListItems::Empty::skip);
}

json::Value parse_frontmatter_scalar(std::string_view text) {
  text = detail::unquote(text);
  // Unquoting comes first, so "[a]" is still read as a list, and its items stay strings rather
  // than booleans or numbers.
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    auto items = json::Value::array();
    auto parts = inline_scalar_list_items(text.substr(1, text.size() - 2));
    while (auto item = parts.next()) items.push_back(std::string(*item));
    return items;
  }
  // Only short texts can lower-case to one of the four words.
  if (text.size() <= 16) {
    const std::string lower = text::unicode_lowercase(text);
    if (lower == "yes" || lower == "true") return true;
    if (lower == "no" || lower == "false") return false;
  }
  // Integers are tried after the boolean words; anything else, such as 1.5, stays text.
  if (auto number = signed_integer(text)) return *number;
  return std::string(text);
}

FrontmatterValueMap scan_frontmatter_lines(std::string_view yaml) {
  FrontmatterValueMap map;
  std::optional<std::string> pending;
  json::Value items = json::Value::array();
  // A pending key with no items under it is dropped instead of being stored as an empty list.
  const auto end_pending = [&] {
    if (pending && !items.empty()) map.insert_or_assign(std::move(*pending), std::move(items));
    pending.reset();
    items = json::Value::array();
  };

  for (const std::string_view line : frontmatter::detail::split_lines(yaml)) {
    if (pending) {
      // Only lines indented by exactly two spaces continue the list. Any other line ends the list
      // and is then read as a possible key itself.
      if (line.starts_with("  - ")) {
        items.push_back(parse_frontmatter_scalar(text::trim_white_space(line.substr(4))));
        continue;
      }
      end_pending();
    }
    const auto key = frontmatter_line_key(line);
    if (!key) continue;
    const std::string_view value = text::trim_white_space(line.substr(line.find(':') + 1));
    // An empty value opens a pending block list for this key.
    if (value.empty()) {
      pending.emplace(*key);
      continue;
    }
    map.insert_or_assign(std::string(*key), parse_frontmatter_scalar(value));
  }
  end_pending();
  return map;
}

std::vector<std::string> parse_frontmatter_list_value(std::span<const std::string_view> lines) {
  std::vector<std::string> out;
  if (lines.empty()) return out;
  const std::string_view first = lines.front();
  if (const auto colon = first.find(':'); colon != std::string_view::npos) {
    const std::string_view value = text::trim_white_space(first.substr(colon + 1));
    // An empty value or [] gives no item from the key line, but item lines after it still count.
    if (value.empty() || value == "[]") {
      // no item
    } else if (value.front() == '"' || value.front() == '\'') {
      // A lone quotation mark is kept as an item.
      const std::string_view item = value.size() == 1 ? value : detail::unquote(value);
      if (!item.empty()) out.emplace_back(item);
    } else if (value.front() == '[') {
      if (value.size() == 1) {
        out.emplace_back(value);
      } else if (value.back() == ']') {
        auto parts = inline_list_item_texts(value.substr(1, value.size() - 2));
        while (auto item = parts.next()) out.emplace_back(*item);
      } else {
        // An unclosed bracket such as [a, b is kept whole as one item.
        out.emplace_back(value);
      }
    } else {
      out.emplace_back(value);
    }
  }
  for (const std::string_view line : lines.subspan(1)) {
    // Lines that are not - item lines are skipped.
    if (auto item = list_line_item(line)) out.emplace_back(*item);
  }
  return out;
}

}  // namespace brelto::vault
