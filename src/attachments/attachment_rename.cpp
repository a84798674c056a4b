/*
 * Renames an attachment and then rewrites the notes that link to it. rename_attachment_file checks
 * the source and the typed name, picks the first free numbered name in the source's folder, moves
 * the file without replacing anything, and only then calls rewrite_attachment_links, whose
 * failures are counted rather than undoing the move. Link rewriting runs through TargetRewriter,
 * which compiles a Markdown-link pattern and a wikilink pattern from the escaped old target once
 * and applies both to each note in that order. The two public rewrite helpers build a rewriter per
 * call for a single text.
 */
#include "attachments/attachment_rename.hpp"

#include <optional>
#include <system_error>
#include <utility>

#include <fmt/core.h>

#include "attachments/attachment_files.hpp"
#include "base/atomic_file.hpp"
#include "note_file/note_read.hpp"
#include "note_file/note_write.hpp"
#include "paths/file_name.hpp"
#include "text/pattern.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"
#include "vault_changes/vault_changes.hpp"

namespace brelto::attachments {

namespace fs = std::filesystem;

namespace {

// Upper bound of the numbered suffix: "stem-1000.ext" is the last candidate, so a folder holding
// all thousand names refuses with the nameExhausted key.
constexpr int kHighestNameNumber = 1000;

Result<AttachmentRenameResult> refuse_rename(std::string_view key) { return fail(std::string(key)); }

// A file name as UTF-8 text; none when there is none or it is not text.
std::optional<std::string> attachment_file_name_text(const fs::path& path) {
  std::string name = path.filename().string();
  // A name that is not UTF-8 is refused because it becomes link text written into notes and into
  // the result.
  if (name.empty() || !text::is_utf8(name)) return std::nullopt;
  return name;
}

// The text after the last dot, when that dot is not the first character
// and the text is neither empty nor ill-formed.
std::optional<std::string_view> attachment_extension(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  // For "photo.png" the dot is at 5 and the extension is "png"; ".gitignore" (dot first) and
  // "photo." (dot last) have none, and the rename refuses them as invalid names.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == file_name.size()) return std::nullopt;
  const std::string_view extension = file_name.substr(dot + 1);
  if (!text::is_utf8(extension)) return std::nullopt;
  return extension;
}

bool ascii_case_equal_extension(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool is_utf8_continuation_in_name(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The typed name without white space around it and without its extension:
// the source's own when typed (any ASCII case), else whatever follows the
// last dot.
std::string_view requested_stem(std::string_view requested, std::string_view extension) {
  const std::string_view trimmed = text::trim_white_space(requested);
  const std::size_t suffix_size = extension.size() + 1;
  // With extension "png" and typed " Photo.PNG ", trimmed is "Photo.PNG", cut is 9 − 4 = 5 and
  // ".PNG" matches, so the stem is "Photo". The size must exceed the suffix, so a typed ".png"
  // alone does not take this branch.
  if (trimmed.size() > suffix_size) {
    const std::size_t cut = trimmed.size() - suffix_size;
    const std::string_view ending = trimmed.substr(cut);
    if (!is_utf8_continuation_in_name(trimmed[cut]) && ending.front() == '.' &&
        ascii_case_equal_extension(ending.substr(1), extension)) {
      return trimmed.substr(0, cut);
    }
  }
  // Any other typed extension is dropped as well: "Photo.jpeg" gives "Photo", "a.b" gives "a"; a
  // name without a dot stays whole.
  const std::size_t dot = trimmed.rfind('.');
  return dot == std::string_view::npos ? trimmed : trimmed.substr(0, dot);
}

bool rename_candidate_taken(const fs::path& path) {
  std::error_code error;
  // symlink_status does not follow links, so a link under the candidate name, even a dangling one,
  // counts as taken.
  const auto status = fs::symlink_status(path, error);
  // What cannot be looked at is not taken as free either.
  return fs::exists(status) || (error && error != std::errc::no_such_file_or_directory);
}

bool target_has_white_space(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    if (auto c = text::next_code_point(text, at); c && text::is_white_space(*c)) return true;
  }
  return false;
}

std::string markdown_link_target(std::string_view target, bool angle_brackets) {
  // For "my pic.png" without brackets the result is "<my pic.png>"; a link that had brackets keeps
  // them even without white space.
  if (!angle_brackets && !target_has_white_space(target)) return std::string(target);
  std::string written = "<";
  for (const char c : target) {
    // Escaped so that a ">" in the name cannot close the brackets early.
    if (c == '>') {
      written += "%3E";
    } else {
      written += c;
    }
  }
  written += '>';
  return written;
}

// The two patterns of one old target, compiled once for a whole vault.
struct TargetRewriter {
  std::optional<text::Pattern> markdown;
  std::optional<text::Pattern> wikilink;
  std::string new_target;

  TargetRewriter(std::string_view old_target, std::string_view new_target_text) : new_target(new_target_text) {
    const std::string escaped = text::Pattern::escape(old_target);
    // Group 1 ("open") records a "<" before the target; group 2 ("suffix") keeps an optional
    // double-quoted title, backslash escapes allowed, and the closing ")". The old target is
    // escaped so it matches only as literal text.
    if (auto compiled = text::Pattern::compile(R"(\]\((?P<open><)?)" + escaped +
                                               R"(>?(?P<suffix>[ \t]*(?:"(?:\\.|[^"\n])*")?[ \t]*\)))")) {
      markdown.emplace(std::move(*compiled));
    }
    // The alias group keeps "|..." up to the brackets; an embed's "!" lies before the match and
    // stays in place.
    if (auto compiled = text::Pattern::compile(R"(\[\[)" + escaped + R"((?P<alias>\|[^\]]*)?\]\])")) {
      wikilink.emplace(std::move(*compiled));
    }
  }

  // Every match of `pattern` replaced by what `replacement` makes of it.
  template <class Replace>
  static std::string replace_all(const std::optional<text::Pattern>& pattern, std::string_view text,
                                 Replace replacement) {
    if (!pattern) return std::string(text);
    std::string out;
    std::size_t copied = 0;
    pattern->for_each_match(text, [&](const text::PatternMatch& match) {
      out.append(text.substr(copied, match.whole().begin - copied));
      replacement(match, out);
      copied = match.whole().end;
      return true;
    });
    // The replacements always write "](" or "[[", so an empty output with nothing copied means no
    // match, and the text comes back as it was.
    if (copied == 0 && out.empty()) return std::string(text);
    out.append(text.substr(copied));
    return out;
  }

  std::string rewrite_markdown(std::string_view text) const {
    return replace_all(markdown, text, [&](const text::PatternMatch& match, std::string& out) {
      // A link written with "<" gets its new target in angle brackets too.
      const bool opened = match.groups.size() > 1 && match.groups[1].has_value();
      out += "](";
      out += markdown_link_target(new_target, opened);
      if (match.groups.size() > 2 && match.groups[2]) out.append(match.groups[2]->in(text));
    });
  }

  std::string rewrite_wikilinks(std::string_view text) const {
    return replace_all(wikilink, text, [&](const text::PatternMatch& match, std::string& out) {
      out += "[[";
      out += new_target;
      if (match.groups.size() > 1 && match.groups[1]) out.append(match.groups[1]->in(text));
      out += "]]";
    });
  }

  // Markdown links are rewritten first, wikilinks then on that result.
  std::string rewrite(std::string_view text) const { return rewrite_wikilinks(rewrite_markdown(text)); }
};

}  // namespace

std::string rewrite_markdown_link_targets(std::string_view text, std::string_view old_target,
                                          std::string_view new_target) {
  // A rewriter is compiled per call here; rewrite_attachment_links builds one for the whole vault
  // instead.
  if (!text::is_utf8(text)) return std::string(text);
  return TargetRewriter(old_target, new_target).rewrite_markdown(text);
}

std::string rewrite_wikilink_targets(std::string_view text, std::string_view old_target,
                                     std::string_view new_target) {
  if (!text::is_utf8(text)) return std::string(text);
  return TargetRewriter(old_target, new_target).rewrite_wikilinks(text);
}

LinkRewriteCounts rewrite_attachment_links(const fs::path& vault_root, std::string_view old_relative,
                                           std::string_view old_name, std::string_view new_relative,
                                           std::string_view new_name) {
  std::vector<VaultRegularFile> files = list_vault_regular_files(vault_root);
  // The move has already happened, so any file still bearing old_name (exact byte comparison, any
  // folder) makes a bare-name link ambiguous, and such links are left alone.
  bool old_name_remains = false;
  for (const auto& file : files) {
    if (fs::path(file.full).filename().native() == old_name) {
      old_name_remains = true;
      break;
    }
  }
  const TargetRewriter by_path(old_relative, new_relative);
  std::optional<TargetRewriter> by_name;
  if (!old_name_remains) by_name.emplace(old_name, new_name);

  LinkRewriteCounts counts;
  for (const auto& file : files) {
    if (!file.is_note) continue;
    auto read = note_file::read_regular_utf8_file(file.full);
    if (!read) {
      ++counts.failed;
      continue;
    }
    // The path rewrite runs first; the bare-name rewrite works on its output.
    std::string rewritten = by_path.rewrite(*read);
    if (by_name) rewritten = by_name->rewrite(rewritten);
    // An unchanged note is neither written nor counted.
    if (rewritten == *read) continue;
    if (note_file::write_note_atomically(file.full, rewritten)) {
      ++counts.updated;
      counts.rewritten.emplace_back(file.full);
    } else {
      ++counts.failed;
    }
  }
  return counts;
}

Result<AttachmentRenameResult> rename_attachment_file(const fs::path& vault_root, const fs::path& source,
                                                      std::string_view requested_name) {
  std::error_code error;
  // status follows links, so a link to a regular file passes; any error refuses with the missing
  // key.
  if (!fs::is_regular_file(fs::status(source, error)) || error) return refuse_rename(kRenameMissingKey);
  const std::string source_name = source.filename().string();
  // A file with a note extension is never renamed here, even inside an attachments folder.
  if (has_note_extension(source_name)) return refuse_rename(kRenameNoteKey);
  const auto extension = attachment_extension(source_name);
  if (!extension) return refuse_rename(kRenameInvalidNameKey);
  const std::string stem(requested_stem(requested_name, *extension));
  if (!paths::validate_file_name(stem, "Invalid filename")) return refuse_rename(kRenameInvalidNameKey);
  const fs::path folder = source.parent_path();
  // A source spelled without a folder has no folder to place the candidates in.
  if (folder.empty()) return refuse_rename(kRenameFailedKey);

  std::optional<fs::path> chosen;
  // Example: stem "photo", extension "png", with photo.png and photo-2.png taken: 1 and 2 are
  // skipped and photo-3.png is chosen. The source's own name is accepted although it exists.
  for (int number = 1; number <= kHighestNameNumber && !chosen; ++number) {
    const std::string name =
        number == 1 ? fmt::format("{}.{}", stem, *extension) : fmt::format("{}-{}.{}", stem, number, *extension);
    fs::path candidate = folder / name;
    if (candidate == source || !rename_candidate_taken(candidate)) chosen = std::move(candidate);
  }
  if (!chosen) return refuse_rename(kRenameNameExhaustedKey);

  // These checks all come before the move, so a refusal here leaves the disk unchanged.
  const auto old_relative = relative_slash_path(vault_root, source);
  if (!old_relative) return refuse_rename(kRenameFailedKey);
  const auto old_name = attachment_file_name_text(source);
  if (!old_name) return refuse_rename(kRenameInvalidNameKey);
  const auto new_name = attachment_file_name_text(*chosen);
  if (!new_name) return refuse_rename(kRenameInvalidNameKey);
  const auto new_relative = relative_slash_path(vault_root, *chosen);
  if (!new_relative) return refuse_rename(kRenameFailedKey);

  AttachmentRenameResult result{*new_relative, *new_name, 0, 0};
  // Choosing the current name moves nothing and rewrites no note.
  if (*chosen == source) return result;
  // The name was free a moment ago; a file that took it since stays.
  if (!move_without_replacing(source, *chosen)) return refuse_rename(kRenameFailedKey);
  // Links are rewritten only after a successful move; their failures are counted in the result,
  // and the file stays renamed.
  LinkRewriteCounts counts = rewrite_attachment_links(vault_root, *old_relative, *old_name, *new_relative, *new_name);
  vault_changes::mark_vault_paths_changed(vault_root, counts.rewritten);
  result.updated_files = counts.updated;
  result.failed_updates = counts.failed;
  return result;
}

}  // namespace brelto::attachments
