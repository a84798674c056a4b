/*
 * Decides whether an editor save really changes a note, and stamps `_modified` only then. Both
 * texts are brought to a compare form: LF line ends, with the frontmatter's `_modified:` lines
 * dropped. This way a different stamp or line-ending style alone does not count as a change.
 * `save_note_stamped` reads the note on disk and compares. It then either writes nothing or writes
 * the freshly stamped text through `save_note_checked`.
 */
#include "note_file/modified_stamp.hpp"

#include "frontmatter/edit.hpp"
#include "frontmatter/split.hpp"
#include "note_file/file_edit.hpp"
#include "note_file/local_time.hpp"
#include "note_file/note_read.hpp"
#include "note_file/note_write.hpp"
#include "paths/path_forms.hpp"
#include "text/unicode.hpp"

namespace brelto::note_file {
namespace {

constexpr std::string_view kModifiedPrefix = "_modified:";

bool is_modified_line(std::string_view line) {
  // Leading white space is trimmed, so an indented `_modified:` line is dropped too.
  return text::trim_white_space_start(line).starts_with(kModifiedPrefix);
}

std::string crlf_to_lf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a CR directly followed by LF is removed. A lone CR stays, so texts that differ in bare
    // CRs still compare unequal.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

}  // namespace

std::string stamp_modified_now(std::string_view text) {
  auto stamped = frontmatter::edit_frontmatter_key(text, "_modified", frontmatter::FrontmatterValue{local_time_rfc3339()});
  // When the edit fails, as with unclosed frontmatter, the text comes back as given and unstamped.
  return stamped ? std::move(*stamped) : std::string(text);
}

std::vector<std::string_view> lines_without_modified(std::string_view frontmatter) {
  std::vector<std::string_view> kept;
  for (;;) {
    // Trace for `a: 1\n_modified: x\n`: the lines are `a: 1`, `_modified: x` and the empty tail
    // after the last LF. Kept are `a: 1` and the empty line.
    const std::size_t end = frontmatter.find('\n');
    const std::string_view line = frontmatter.substr(0, end);
    if (!is_modified_line(line)) kept.push_back(line);
    if (end == std::string_view::npos) return kept;
    frontmatter.remove_prefix(end + 1);
  }
}

std::string note_compare_form(std::string_view text) {
  std::string lf = crlf_to_lf(text);
  const frontmatter::FrontmatterSplit split = frontmatter::split_frontmatter(lf);
  const auto* found = std::get_if<frontmatter::frontmatter_split::Found>(&split);
  if (found == nullptr) return lf;
  // `found->yaml` is a view into `lf`, so the pointer difference gives the block's offset in `lf`.
  const auto yaml_begin = static_cast<std::size_t>(found->yaml.data() - lf.data());
  const std::vector<std::string_view> kept = lines_without_modified(found->yaml);
  std::string out = lf.substr(0, yaml_begin);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '\n';
    out += kept[i];
  }
  // Everything after the YAML block, the closing fence and the body, is copied unchanged.
  out.append(lf, yaml_begin + found->yaml.size());
  return out;
}

bool note_changed(std::string_view old_text, std::string_view new_text) {
  return note_compare_form(old_text) != note_compare_form(new_text);
}

Status save_note_stamped(const std::filesystem::path& path, std::string_view text) {
  const std::filesystem::path target(paths::verbatim_path_backslashes(path.native()));
  if (!is_markdown_note_path(target)) return save_note_checked(path, text);
  // A note that is missing or unreadable counts as changed, so the save goes ahead and is stamped.
  if (auto current = read_note_text(target); current && !note_changed(*current, text)) return {};
  return save_note_checked(path, stamp_modified_now(text));
}

}  // namespace brelto::note_file
