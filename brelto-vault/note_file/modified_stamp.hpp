#pragma once
// The editor's save: a note is written only when its content really changed,
// and then carries the current local time in `_modified`.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace brelto::note_file {

// `_modified` set to `local_time_rfc3339()`; an unclosed block leaves the text
// unchanged.
std::string stamp_modified_now(std::string_view text);

// CR LF turned into LF and the `_modified:` lines of the frontmatter left out.
std::string note_compare_form(std::string_view text);

// The lines of a frontmatter text (split at LF, an empty last line kept)
// without those that begin, after leading white space, with `_modified:`.
std::vector<std::string_view> lines_without_modified(std::string_view frontmatter);

bool note_changed(std::string_view old_text, std::string_view new_text);

// Writes `text` through `save_note_checked` after stamping it; writes nothing
// when the note on disk has the same compare form. Files that are not
// Markdown notes are saved unstamped and without the comparison.
Status save_note_stamped(const std::filesystem::path& path, std::string_view text);

}  // namespace brelto::note_file
