#include "frontmatter/edit.hpp"

#include <vector>

#include "app_config/white_space.hpp"
#include "frontmatter/keys.hpp"
#include "frontmatter/render.hpp"
#include "frontmatter/split.hpp"
#include "frontmatter/text_lines.hpp"

namespace brelto::vault {
namespace {

// Lines that carry the value of the key line before them.
bool continues_value(std::string_view line) { return line.empty() || line.starts_with("  ") || line.starts_with('\t'); }

bool is_removal(const std::optional<FrontmatterValue>& value) {
  return !value || std::holds_alternative<std::monostate>(*value);
}

}  // namespace

std::optional<std::string_view> frontmatter_edit_line_key(std::string_view line) {
  const std::string_view rest = detail::trim_start_white_space(line);
  if (rest.empty()) return std::nullopt;
  if (rest.front() == '\'' || rest.front() == '"') {
    const std::size_t close = rest.find(rest.front(), 1);
    if (close == std::string_view::npos) return std::nullopt;
    if (!detail::trim_start_white_space(rest.substr(close + 1)).starts_with(':')) return std::nullopt;
    return rest.substr(1, close - 1);
  }
  const std::size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view key = app_config::trim_white_space(rest.substr(0, colon));
  if (key.empty()) return std::nullopt;
  return key;
}

Result<std::string> edit_frontmatter_key(std::string_view text, std::string_view key,
                                         const std::optional<FrontmatterValue>& value) {
  const bool removal = is_removal(value);
  const FrontmatterSplit split = split_frontmatter(text);
  if (std::holds_alternative<frontmatter_split::NoBlock>(split)) {
    if (removal) return std::string(text);
    std::string out = "---\n";
    out += render_frontmatter_line(key, *value).front();
    out += "\n---\n";
    out += text;
    return out;
  }
  if (std::holds_alternative<frontmatter_split::Unclosed>(split)) {
    return fail("Malformed frontmatter: no closing ---");
  }
  const auto& found = std::get<frontmatter_split::Found>(split);
  const std::string rendered = removal ? std::string() : render_frontmatter_line(key, *value).front();

  const std::vector<std::string_view> lines = detail::split_lines(found.yaml);
  std::vector<std::string_view> out;
  out.reserve(lines.size() + 1);
  bool matched = false;
  for (std::size_t i = 0; i < lines.size();) {
    const auto line_key = frontmatter_edit_line_key(lines[i]);
    if (!line_key || !frontmatter_keys_equal(*line_key, key)) {
      out.push_back(lines[i++]);
      continue;
    }
    matched = true;
    ++i;
    while (i < lines.size() && continues_value(lines[i])) ++i;
    if (!removal) out.push_back(rendered);
  }
  if (!removal && !matched) out.push_back(rendered);

  std::string result = "---";
  result += found.newline;
  for (const std::string_view line : out) {
    result += line;
    result += found.newline;
  }
  if (out.empty()) result += found.newline;
  result += "---";
  result += found.body;
  return result;
}

}  // namespace brelto::vault
