#pragma once
// The identity a new note is born with: a short random `_id` and its
// creation time in `_date` and `_modified`.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brelto::note_file {

// 7 characters of [0-9a-z] with at least one digit and one letter, drawn from
// a random version-4 UUID.
std::string new_note_id();

// The identifier a UUID (16 bytes, big-endian) gives: character i is
// alphabet[(V >> 6i) mod 36]; none when it lacks a digit or a letter.
std::optional<std::string> note_id_from_uuid(const std::array<std::uint8_t, 16>& uuid);

// `_id` set to a new identifier; an unclosed block leaves the text unchanged.
std::string add_new_note_id(std::string_view text);

// `add_new_note_id`, then one local time set as `_date` and `_modified`.
std::string stamp_new_note_frontmatter(std::string_view text);

}  // namespace brelto::note_file
