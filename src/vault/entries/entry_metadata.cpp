/*
 * Copies frontmatter fields onto a vault entry. Text-or-list fields are reduced to their first
 * text, the width is normalized, and absent flags become false.
 */
#include "vault/entries/entry_metadata.hpp"

#include <cstdint>
#include <limits>
#include <variant>

#include "base/text.hpp"
#include "text/unicode.hpp"

namespace brelto::vault {

std::optional<std::string> first_text(const std::optional<StringOrList>& value) {
  if (!value) return std::nullopt;
  // A plain text is returned as it is, even when empty; only an empty list gives none.
  if (const auto* text = std::get_if<std::string>(&*value)) return *text;
  const auto& list = std::get<std::vector<std::string>>(*value);
  if (list.empty()) return std::nullopt;
  return list.front();
}

std::optional<std::string> normalize_note_width(std::string_view width) {
  const std::string lowered = ascii_lowercase(text::trim_white_space(width));
  if (lowered == "wide" || lowered == "full" || lowered == "normal") return lowered;
  std::string_view number(lowered);
  // At least one character must precede "px", so "px" alone is rejected.
  if (number.size() <= 2 || !number.ends_with("px")) return std::nullopt;
  number.remove_suffix(2);
  if (number.starts_with('+')) number.remove_prefix(1);
  if (number.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : number) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // The check after every digit keeps the value below 2^32·10, so the 64-bit value never
    // overflows. For example "0042px" gives 42, written "42px", and "4294967296px" gives none.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  if (value == 0) return std::nullopt;
  return std::to_string(value) + "px";
}

VaultEntry apply_note_metadata(VaultEntry entry, const NoteMetadata& metadata) {
  entry.tags = normalize_tags(metadata.tags);
  entry.status = first_text(metadata.status);
  entry.icon = first_text(metadata.icon);
  entry.id = metadata.id;
  // Reset first so a width already on the entry does not survive when the metadata has none or an
  // invalid one.
  entry.note_width.reset();
  if (const auto width = first_text(metadata.width)) entry.note_width = normalize_note_width(*width);
  // Absent flags become false rather than keeping the entry's earlier values.
  entry.archived = metadata.archived.value_or(false);
  entry.organized = metadata.organized.value_or(false);
  entry.favorite = metadata.favorite.value_or(false);
  entry.favorite_index = metadata.favorite_index;
  return entry;
}

}  // namespace brelto::vault
