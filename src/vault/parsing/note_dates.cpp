/*
 * Reads a note's `_date` and `_modified` values as Unix seconds. They come from the parsed YAML
 * mapping when there is one, and otherwise from a line scan of the raw frontmatter. Each value
 * must be text and is tried first as RFC 3339, then as a local wall time.
 */
#include "vault/parsing/note_dates.hpp"

#include <string>

#include "text/unicode.hpp"
#include "vault/parsing/date_time_text.hpp"
#include "vault/parsing/frontmatter_lines.hpp"

namespace brelto::vault {
namespace {

std::optional<std::uint64_t> date_of(const YamlValue* value) {
  if (value == nullptr || value->kind() != YamlValue::Kind::text) return std::nullopt;
  return parse_note_date(value->as_text());
}

std::optional<std::uint64_t> date_of(const FrontmatterValueMap& values, const std::string& key) {
  const auto it = values.find(key);
  // Only string values count, so `_date: 5` gives no date.
  if (it == values.end() || !it->second.is_string()) return std::nullopt;
  return parse_note_date(it->second.get_ref<const std::string&>());
}

}  // namespace

NoteDates note_dates(const NoteParts& note) {
  // The two keys are looked up where frontmatter_value_map would take them
  // from, without converting every other value.
  const auto& data = note.data;
  // A parsed document that is not a mapping falls through to the line scan instead of giving no
  // dates.
  if (data && data->is_mapping()) return NoteDates{date_of(data->find("_date")), date_of(data->find("_modified"))};
  if (!note.yaml) return {};
  const FrontmatterValueMap values = scan_frontmatter_lines(*note.yaml);
  return NoteDates{date_of(values, "_date"), date_of(values, "_modified")};
}

std::optional<std::uint64_t> parse_note_date(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  const std::string_view trimmed = text::trim_white_space(*text);
  if (trimmed.empty()) return std::nullopt;
  std::optional<std::int64_t> seconds = detail::parse_rfc3339_seconds(trimmed);
  if (!seconds) seconds = detail::parse_local_date_time_seconds(trimmed);
  if (!seconds) return std::nullopt;
  // Instants before 1970 clamp to 0 because the result is unsigned.
  return *seconds < 0 ? 0 : static_cast<std::uint64_t>(*seconds);
}

}  // namespace brelto::vault
