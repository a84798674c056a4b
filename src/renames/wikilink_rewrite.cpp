#include "renames/wikilink_rewrite.hpp"

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <utility>

#include "base/parallel.hpp"
#include "base/path_compare.hpp"
#include "note_file/note_read.hpp"
#include "note_file/note_write.hpp"
#include "renames/link_names.hpp"
#include "vault/parsing/note_titles.hpp"
#include "vault/scan/vault_walk.hpp"
#include "vault_changes/vault_changes.hpp"

namespace brelto::renames {
namespace {

namespace fs = std::filesystem;

// Notes per piece of the parallel passes: each one is a read, mostly of a
// few kilobytes.
constexpr std::size_t kNotesPerPiece = 8;

// One link found in the text: where its alias part ("|" and the alias, or
// nothing) lies and where the link ends, past its "]]".
struct WikilinkSpan {
  std::size_t alias_begin = 0;
  std::size_t alias_end = 0;
  std::size_t end = 0;
};

// Finds the links of one text from left to right. The first "]" at or past
// a position is remembered with the position it was looked for from, so a
// text full of "[[name|" without a closing bracket costs one pass, not one
// per link. An earlier position (a shorter name tried at the same "[[")
// looks again in the stretch between the two.
class WikilinkScanner {
 public:
  explicit WikilinkScanner(std::string_view text) : text_(text) {}

  // The link to `name` whose "[[" ends at `after_open`, if the text holds
  // one there: the name, then "]]" or "|", an alias without "]", "]]".
  std::optional<WikilinkSpan> link_at(std::size_t after_open, std::string_view name) {
    if (!text_.substr(after_open).starts_with(name)) return std::nullopt;
    const std::size_t name_end = after_open + name.size();
    const std::string_view rest = text_.substr(name_end);
    if (rest.starts_with("]]")) return WikilinkSpan{name_end, name_end, name_end + 2};
    if (!rest.starts_with('|')) return std::nullopt;
    const std::size_t close = first_close_from(name_end + 1);
    if (close == std::string_view::npos || close + 1 >= text_.size() || text_[close + 1] != ']') return std::nullopt;
    return WikilinkSpan{name_end, close, close + 2};
  }

 private:
  std::size_t first_close_from(std::size_t from) {
    if (!close_known_ || (close_ != std::string_view::npos && close_ < from)) {
      close_ = text_.find(']', from);
    } else if (from < close_from_) {
      // Only the stretch before the last look can hold an earlier "]"; it
      // lies within a name already matched there, so this stays one pass.
      const std::size_t earlier = text_.substr(0, close_from_).find(']', from);
      if (earlier != std::string_view::npos) close_ = earlier;
    }
    close_from_ = from;
    close_known_ = true;
    return close_;
  }

  std::string_view text_;
  std::size_t close_ = std::string_view::npos;
  std::size_t close_from_ = 0;
  bool close_known_ = false;
};

// The extension is the text after the last dot of the file name; a name
// whose only dot is its first character (".md") has none.
bool has_markdown_extension(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "md";
}

// Every note of the vault the rewrite looks at, listed before anything is
// changed: extension "md" exactly, at any depth, dot folders included (but
// `.git`, which holds no note), links to folders not followed.
std::vector<std::string> notes_for_link_rewrite(const fs::path& vault) {
  std::vector<std::string> notes =
      vault::vault_file_paths(vault, vault::WalkLinks::ignore, vault::WalkDotEntries::enter_except_git);
  std::erase_if(notes, [](const std::string& note) { return !has_markdown_extension(note); });
  return notes;
}

// A note as the rewrite reads it: its text, read without waiting on a FIFO
// and only from a regular file, or why there is none.
struct LinkRewriteRead {
  std::optional<std::string> text;
  // A link to a folder that carries a note's name: not a note at all, so
  // not a failure either.
  bool folder = false;
};

LinkRewriteRead read_note_for_link_rewrite(const fs::path& note) {
  auto text = note_file::read_regular_utf8_file(note);
  if (!text) return LinkRewriteRead{std::nullopt, text.error() == std::errc::is_a_directory};
  return LinkRewriteRead{std::move(*text), false};
}

// The names, key and skipped note of one rename, worked out once.
struct PreparedRename {
  std::vector<std::string> names;
  std::string new_key;
  fs::path new_path;
};

PreparedRename prepare_rename(const fs::path& vault, const DetectedRename& rename) {
  const fs::path old_path = vault / rename.old_path;
  PreparedRename prepared;
  prepared.new_path = vault / rename.new_path;
  const std::string old_key = note_link_key(old_path, vault);
  prepared.new_key = note_link_key(prepared.new_path, vault);
  const std::size_t slash = old_key.rfind('/');
  const std::string_view old_stem =
      slash == std::string::npos ? std::string_view(old_key) : std::string_view(old_key).substr(slash + 1);
  prepared.names = link_target_names(vault::title_from_file_stem(old_stem), old_key);
  return prepared;
}

}  // namespace

std::optional<std::string> rewrite_wikilinks_in_text(std::string_view text, const std::vector<std::string>& names,
                                                     std::string_view new_key) {
  std::optional<std::string> out;
  WikilinkScanner scanner(text);
  std::size_t copied = 0;
  std::size_t search = 0;
  for (;;) {
    const std::size_t open = text.find("[[", search);
    if (open == std::string_view::npos) break;
    std::optional<WikilinkSpan> link;
    for (const std::string& name : names) {
      if (name.empty()) continue;
      link = scanner.link_at(open + 2, name);
      if (link) break;
    }
    if (!link) {
      // "[[[" may open a link one byte further on.
      search = open + 1;
      continue;
    }
    if (!out) {
      out.emplace();
      out->reserve(text.size() + new_key.size() + 16);
    }
    out->append(text.substr(copied, open - copied));
    out->append("[[");
    out->append(new_key);
    out->append(text.substr(link->alias_begin, link->alias_end - link->alias_begin));
    out->append("]]");
    copied = search = link->end;
  }
  if (out) out->append(text.substr(copied));
  return out;
}

LinkRewriteCounts rewrite_wikilinks(const fs::path& vault, const std::vector<std::string>& names,
                                    std::string_view new_key, const fs::path& new_path) {
  std::vector<std::string> link_names;
  for (const std::string& name : names) {
    if (!name.empty()) link_names.push_back(name);
  }
  if (link_names.empty()) return {};

  std::vector<std::string> notes = notes_for_link_rewrite(vault);
  std::erase_if(notes, [&new_path](const std::string& note) { return same_path(note, new_path); });

  enum class Outcome : unsigned char { untouched, updated, failed };
  std::vector<Outcome> outcomes(notes.size(), Outcome::untouched);
  parallel_for(notes.size(), kNotesPerPiece, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      const fs::path note(notes[i]);
      const LinkRewriteRead read = read_note_for_link_rewrite(note);
      if (!read.text) {
        if (!read.folder) outcomes[i] = Outcome::failed;
        continue;
      }
      const std::optional<std::string>& text = read.text;
      std::optional<std::string> rewritten = rewrite_wikilinks_in_text(*text, link_names, new_key);
      if (!rewritten || *rewritten == *text) continue;
      outcomes[i] = note_file::write_note_atomically(note, *rewritten) ? Outcome::updated : Outcome::failed;
    }
  });

  LinkRewriteCounts counts;
  std::vector<fs::path> rewritten_notes;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    if (outcomes[i] == Outcome::failed) ++counts.failed;
    if (outcomes[i] != Outcome::updated) continue;
    ++counts.updated;
    rewritten_notes.emplace_back(notes[i]);
  }
  vault_changes::mark_vault_paths_changed(vault, rewritten_notes);
  return counts;
}

std::uint64_t apply_wikilink_renames(const fs::path& vault, const std::vector<DetectedRename>& renames) {
  if (renames.empty()) return 0;
  std::vector<PreparedRename> prepared;
  prepared.reserve(renames.size());
  for (const DetectedRename& rename : renames) prepared.push_back(prepare_rename(vault, rename));
  const bool any_names =
      std::any_of(prepared.begin(), prepared.end(), [](const PreparedRename& p) { return !p.names.empty(); });
  if (!any_names) return 0;

  const std::vector<std::string> notes = notes_for_link_rewrite(vault);
  // Per note, how many renames changed its text; 0 also for a note that
  // could not be read or written.
  std::vector<std::uint64_t> changes(notes.size(), 0);
  parallel_for(notes.size(), kNotesPerPiece, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      const fs::path note(notes[i]);
      std::optional<std::string> text = read_note_for_link_rewrite(note).text;
      if (!text) continue;
      std::uint64_t changed = 0;
      for (const PreparedRename& rename : prepared) {
        if (rename.names.empty() || same_path(note, rename.new_path)) continue;
        std::optional<std::string> rewritten = rewrite_wikilinks_in_text(*text, rename.names, rename.new_key);
        if (!rewritten || *rewritten == *text) continue;
        *text = std::move(*rewritten);
        ++changed;
      }
      if (changed > 0 && note_file::write_note_atomically(note, *text)) changes[i] = changed;
    }
  });

  std::uint64_t total = 0;
  std::vector<fs::path> rewritten_notes;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    if (changes[i] == 0) continue;
    total += changes[i];
    rewritten_notes.emplace_back(notes[i]);
  }
  vault_changes::mark_vault_paths_changed(vault, rewritten_notes);
  return total;
}

}  // namespace brelto::renames
