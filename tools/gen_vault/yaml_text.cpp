/*
 * Writes frontmatter strings as plain YAML scalars where they read back unchanged, and quotes them
 * otherwise. yaml_scalar quotes text that could be read as another type, or that has indicator
 * characters, edge spaces or separators; yaml_quoted escapes only `"` and `\`.
 */
#include "gen_vault/yaml_text.hpp"

#include <array>

#include "base/text.hpp"

namespace brelto::gen_vault {

namespace {

bool reads_as_other_type(std::string_view text) {
  constexpr std::array kWords{"true", "false", "yes", "no", "on", "off", "null", "y", "n", "~"};
  const std::string lower = ascii_lowercase(text);
  for (const char* word : kWords) {
    if (lower == word) return true;
  }
  // Needs non-empty text; yaml_scalar tests emptiness first.
  const char first = text.front();
  return (first >= '0' && first <= '9') || first == '+' || first == '.' || first == '-';
}

}  // namespace

std::string yaml_quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

std::string yaml_scalar(std::string_view text) {
  constexpr std::string_view kIndicators = "-?:,[]{}#&*!|>'\"%@`";
  // For example, "12" and "Yes" are quoted as other types, and "a: b" is quoted for its ": ".
  if (text.empty() || reads_as_other_type(text) || kIndicators.find(text.front()) != std::string_view::npos ||
      text.front() == ' ' || text.back() == ' ' || text.back() == ':' ||
      text.find(": ") != std::string_view::npos || text.find(" #") != std::string_view::npos ||
      text.find_first_of("\t\r\n,[]{}") != std::string_view::npos) {
    return yaml_quoted(text);
  }
  return std::string(text);
}

}  // namespace brelto::gen_vault
