#pragma once
// When a note was created and last modified, as its frontmatter says: the
// texts under `_date` and `_modified`, read back as Unix seconds.

#include <cstdint>
#include <optional>
#include <string_view>

#include "vault/parsing/note_parts.hpp"

namespace brelto::vault {

struct NoteDates {
  std::optional<std::uint64_t> created;   // _date
  std::optional<std::uint64_t> modified;  // _modified

  bool operator==(const NoteDates&) const = default;
};

// The keys are matched exactly and only text values are read: from the
// note's YAML value when it is a mapping, else from the line scanner over
// the block's lines.
NoteDates note_dates(const NoteParts& note);

// An RFC 3339 date-time with an offset ("T", "t" or a space between date and
// time, a fraction dropped, second 60 read as 59), or else a local
// "%Y-%m-%d %H:%M:%S" that names exactly one instant in the local zone (not
// one in a daylight-saving gap or repeated hour). Instants before 1970 give
// 0; anything else gives none.
std::optional<std::uint64_t> parse_note_date(std::optional<std::string_view> text);

}  // namespace brelto::vault
