#include "frontmatter/render.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "frontmatter/scalar_forms.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace brelto::frontmatter {
namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

bool plain_key_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

std::string render_number(double value) {
  if (std::isnan(value)) return ".nan";
  if (std::isinf(value)) return value > 0 ? ".inf" : "-.inf";
  // The largest double has 309 digits; 5e-324 needs about 330 places.
  char buffer[400];
  if (value == std::trunc(value)) {
    // A whole number is written with all its digits, exactly the value the
    // double holds (2^64 is 18446744073709551616); negative zero gives 0.
    if (value == 0) return "0";
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0);
    return std::string(buffer, result.ptr);
  }
  // Shortest digits that read back exactly, positional notation. A value
  // with a fraction is below 2^53, or tiny.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

// A literal block for a text that does not end in LF: `|`, an indentation
// indicator when the first line starts with white space (YAML would
// otherwise take that for the indentation), `-` so that no final line feed
// is added, then each line behind two spaces (empty lines stay empty).
std::string render_block_scalar(std::string_view text) {
  std::string out = "|";
  const std::size_t first = text.find_first_not_of('\n');
  if (first != std::string_view::npos && (text[first] == ' ' || text[first] == '\t')) out += '2';
  out += '-';
  std::string_view rest = text;
  for (;;) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    out += '\n';
    if (!line.empty()) {
      out += "  ";
      out += line;
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return out;
}

bool has_character_needing_escape(std::string_view text) { return detail::contains_escape_needing(text, false); }

std::string render_text(const std::string& text) {
  if (text.find('\n') != std::string::npos) {
    // A block scalar cannot hold a CR or a control character, and the
    // frontmatter reader trims the block, so it would lose trailing line
    // feeds or other White_Space: those texts are written double-quoted
    // instead.
    const bool block = !has_character_needing_escape(text) && text::trim_white_space_end(text).size() == text.size();
    return block ? render_block_scalar(text) : double_quoted_scalar(text);
  }
  const bool quoted = text.find_first_of(":#") != std::string::npos || text.starts_with('[') || text.starts_with('{') ||
                      detail::reads_as_float(text) || detail::reads_as_non_text(text) || detail::unsafe_as_plain(text);
  return quoted ? double_quoted_scalar(text) : text;
}

void append_hex_escape(std::string& out, char prefix, std::uint32_t value, int digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '\\';
  out += prefix;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

}  // namespace

std::vector<std::string> render_frontmatter_line(std::string_view key, const FrontmatterValue& value) {
  return {render_frontmatter_key(key) + ": " + render_frontmatter_value(value)};
}

std::string render_frontmatter_key(std::string_view key) {
  bool bare = !detail::reads_as_non_text(key);
  for (char c : key) bare = bare && plain_key_character(c);
  return bare ? std::string(key) : double_quoted_scalar(key);
}

std::string render_frontmatter_value(const FrontmatterValue& value) {
  return std::visit(Overloaded{
                        [](std::monostate) -> std::string { return "null"; },
                        [](const std::string& text) { return render_text(text); },
                        [](double number) { return render_number(number); },
                        [](bool flag) -> std::string { return flag ? "true" : "false"; },
                        [](const std::vector<std::string>& items) {
                          std::string out = "[";
                          for (std::size_t i = 0; i < items.size(); ++i) {
                            if (i > 0) out += ", ";
                            out += double_quoted_scalar(items[i]);
                          }
                          return out + "]";
                        },
                    },
                    value);
}

std::string escape_double_quotes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '"') out += '\\';
    out += c;
  }
  return out;
}

std::string double_quoted_scalar(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = at;
    const std::optional<char32_t> decoded = text::next_code_point(text, at);
    // An ill-formed sequence is copied as it is.
    const char32_t c = decoded.value_or(0xFFFD);
    switch (c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case 0:
        out += "\\0";
        continue;
      case 0x2028:
        out += "\\L";
        continue;
      case 0x2029:
        out += "\\P";
        continue;
      default:
        break;
    }
    if (decoded && detail::needs_escape(c)) {
      if (c <= 0xFF) {
        append_hex_escape(out, 'x', static_cast<std::uint32_t>(c), 2);
      } else {
        append_hex_escape(out, 'u', static_cast<std::uint32_t>(c), 4);
      }
      continue;
    }
    out.append(text.substr(start, at - start));
  }
  return out + "\"";
}

}  // namespace brelto::frontmatter
