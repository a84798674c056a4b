#include "attachments/attachment_refs.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "attachments/attachment_files.hpp"
#include "base/text.hpp"
#include "base/parallel.hpp"
#include "note_file/note_read.hpp"
#include "paths/link_path.hpp"
#include "text/pattern.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace brelto::attachments {

namespace fs = std::filesystem;

namespace {

// The four reference patterns, in the order they run; group 1 is the target.
constexpr std::array<std::string_view, 4> kReferencePatternTexts = {
    // Inline link or image: "](", then an angle-bracketed target or a run
    // without white space and ")", so a title after it is left out.
    R"(\]\(\s*(<[^>\n]*>|[^)\s]+))",
    // Reference definition at the start of a line.
    R"((?m)^\s{0,3}\[[^\]]+\]:\s*(<[^>\n]*>|\S+))",
    // Wikilink or embed, up to an alias, a heading or the closing brackets.
    R"(\[\[([^\]|#\n]+))",
    // HTML src or href attribute in either quotes, any letter case.
    R"((?i)\b(?:src|href)\s*=\s*["']([^"'\n]+)["'])",
};

// Compiled on first use, then shared read-only by every thread.
const std::vector<text::Pattern>& reference_patterns() {
  static const std::vector<text::Pattern> patterns = [] {
    std::vector<text::Pattern> compiled;
    for (const std::string_view source : kReferencePatternTexts) {
      // The texts are fixed; one that did not compile would fail every test.
      if (auto pattern = text::Pattern::compile(source)) compiled.push_back(std::move(*pattern));
    }
    return compiled;
  }();
  return patterns;
}

constexpr std::string_view kAttachmentsSegment = "attachments";

bool is_ascii_letter_char(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int percent_hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%" and two hex digits become the byte they give; everything else stays.
// The bytes are then read as UTF-8, ill-formed sequences made U+FFFD.
std::string percent_decoded(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = percent_hex_digit(text[i + 1]);
      const int low = percent_hex_digit(text[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    bytes += text[i];
  }
  return text::is_utf8(bytes) ? bytes : text::utf8_lossy(bytes);
}

// A scheme before the first ":" ("https:", "mailto:", "data:"); a single
// letter there is a drive letter.
bool has_url_scheme(std::string_view target) {
  const std::size_t colon = target.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = target[i];
    if (!is_ascii_letter_char(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return !(colon == 1 && is_ascii_letter_char(target[0]));
}

std::vector<std::string_view> slash_segments(std::string_view text) {
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = text.find('/', start);
    segments.push_back(text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) return segments;
    start = slash + 1;
  }
}

bool in_attachments_folder(std::string_view relative) {
  for (const std::string_view segment : slash_segments(relative)) {
    if (segment == kAttachmentsSegment) return true;
  }
  return false;
}

// An absolute target ("/..." longer than "/", or "X:/...") taken into the
// vault: the rest after the vault root's own segments (compared in lower
// case), else a target with one leading "/" read from the vault root.
std::optional<std::string> resolve_absolute_target(const fs::path& vault_root, std::string_view target) {
  std::string root_text = vault_root.native();
  if (!text::is_utf8(root_text)) root_text = text::utf8_lossy(root_text);
  std::replace(root_text.begin(), root_text.end(), '\\', '/');
  std::vector<std::string> root_segments;
  for (const std::string_view segment : slash_segments(root_text)) {
    if (!segment.empty()) root_segments.push_back(text::unicode_lowercase(segment));
  }
  std::vector<std::string_view> target_segments = slash_segments(target);
  if (!target_segments.empty() && target_segments.front().empty()) target_segments.erase(target_segments.begin());

  std::optional<std::string> resolved;
  if (target_segments.size() >= root_segments.size()) {
    bool inside = true;
    for (std::size_t i = 0; i < root_segments.size() && inside; ++i) {
      inside = text::unicode_lowercase(target_segments[i]) == root_segments[i];
    }
    if (inside) {
      std::string rest;
      for (std::size_t i = root_segments.size(); i < target_segments.size(); ++i) {
        if (i > root_segments.size()) rest += '/';
        rest += target_segments[i];
      }
      resolved = paths::normalize_link_path("", rest);
    }
  }
  if (resolved) return resolved;
  // "//host/share" and drive paths elsewhere name nothing in the vault.
  if (target.size() < 2 || target[0] != '/' || target[1] == '/') return std::nullopt;
  std::string_view from_root = target;
  while (!from_root.empty() && from_root.front() == '/') from_root.remove_prefix(1);
  return paths::normalize_link_path("", from_root);
}

std::string_view note_folder_of(std::string_view relative) {
  const std::size_t slash = relative.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : relative.substr(0, slash);
}

// False when a search ended short (the engine's limit): the note may refer
// to more than was found.
bool extract_refs_into(const fs::path& vault_root, std::string_view note_folder, std::string_view note_text,
                       AttachmentRefs& refs) {
  const AttachmentRefContext context{refs.paths, refs.names, vault_root, note_folder};
  bool complete = true;
  for (const text::Pattern& pattern : reference_patterns()) {
    complete = pattern.for_each_match(note_text, [&](const text::PatternMatch& match) {
      if (match.groups.size() > 1 && match.groups[1]) resolve_attachment_ref(context, match.groups[1]->in(note_text));
      return true;
    }) && complete;
  }
  return complete;
}

// The lower-cased last "/" segment.
std::string lowercase_file_name(std::string_view relative) {
  const std::size_t slash = relative.rfind('/');
  return text::unicode_lowercase(slash == std::string_view::npos ? relative : relative.substr(slash + 1));
}

}  // namespace

void resolve_attachment_ref(const AttachmentRefContext& context, std::string_view target) {
  std::string_view unwrapped = text::trim_white_space(target);
  while (!unwrapped.empty() && unwrapped.front() == '<') unwrapped.remove_prefix(1);
  while (!unwrapped.empty() && unwrapped.back() == '>') unwrapped.remove_suffix(1);
  unwrapped = text::trim_white_space(unwrapped);
  if (unwrapped.empty()) return;

  const std::string decoded = percent_decoded(unwrapped);
  // A decoded "#" or "?" cuts as well.
  std::string_view cut = decoded;
  if (const std::size_t mark = cut.find_first_of("?#"); mark != std::string_view::npos) cut = cut.substr(0, mark);
  cut = text::trim_white_space(cut);
  if (cut.empty()) return;

  std::string slashed(cut);
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  if (has_url_scheme(slashed)) return;

  std::string_view relative = slashed;
  while (relative.substr(0, 2) == "./") relative.remove_prefix(2);
  if (relative.empty()) return;

  if (relative.find('/') == std::string_view::npos) context.names.insert(text::unicode_lowercase(relative));

  std::optional<std::string> resolved;
  const bool absolute = (relative.size() > 1 && relative[0] == '/') ||
                        (relative.size() >= 3 && is_ascii_letter_char(relative[0]) && relative[1] == ':' && relative[2] == '/');
  if (absolute) {
    resolved = resolve_absolute_target(context.vault_root, relative);
  } else if (relative.substr(0, kAttachmentsSegment.size() + 1) == "attachments/") {
    // Written from the vault root, whatever folder the note is in.
    resolved = paths::normalize_link_path("", relative);
  } else {
    resolved = paths::normalize_link_path(context.note_folder, relative);
  }
  if (!resolved) return;
  // The resolved path has no empty, "." or ".." segment left: below the
  // root, it lies in an attachments folder when one segment is that name.
  if (in_attachments_folder(*resolved)) context.paths.insert(text::unicode_lowercase(*resolved));
}

AttachmentRefs extract_attachment_refs(const fs::path& vault_root, const fs::path& note_path,
                                       std::string_view note_text) {
  AttachmentRefs refs;
  const std::optional<std::string> relative = relative_slash_path(vault_root, note_path);
  (void)extract_refs_into(vault_root, relative ? note_folder_of(*relative) : std::string_view{}, note_text, refs);
  return refs;
}

std::optional<std::string> read_note_text(const fs::path& note_path) {
  auto text = note_file::read_regular_utf8_file(note_path);
  if (!text) return std::nullopt;
  return std::move(*text);
}

Result<AttachmentKeys> collect_attachment_references(const fs::path& vault_root) {
  // One walk gives the attachments, the notes and every file name.
  const std::vector<VaultRegularFile> files = list_vault_regular_files(vault_root);
  std::vector<std::size_t> notes;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (files[i].is_note) notes.push_back(i);
  }

  AttachmentRefs found;
  std::mutex found_mutex;
  std::atomic<bool> unreadable{false};
  // Each piece gathers into sets of its own, merged under the lock: sets
  // are unions, so the result does not depend on which piece ran first.
  parallel_for(notes.size(), 8, [&](std::size_t begin, std::size_t end) {
    AttachmentRefs piece;
    for (std::size_t n = begin; n < end && !unreadable.load(std::memory_order_relaxed); ++n) {
      const VaultRegularFile& note = files[notes[n]];
      const std::optional<std::string> note_text = read_note_text(note.full);
      // A note whose references could not all be found counts as one that
      // could not be read: what it still refers to must never look orphaned.
      if (!note_text || !extract_refs_into(vault_root, note_folder_of(note.relative), *note_text, piece)) {
        unreadable.store(true, std::memory_order_relaxed);
        return;
      }
    }
    const std::lock_guard lock(found_mutex);
    found.paths.merge(piece.paths);
    found.names.merge(piece.names);
  });
  if (unreadable.load()) return fail(std::string(kUnreadableNoteKey));
  if (found.names.empty()) return std::move(found.paths);

  // A bare name protects an attachment only when no other file of the
  // vault, in any folder and of any kind, bears that name too.
  std::unordered_map<std::string, std::size_t> name_counts;
  std::unordered_map<std::string, std::string> attachment_by_name;
  for (const VaultRegularFile& file : files) {
    std::string name = lowercase_file_name(file.relative);
    if (file.is_attachment && found.names.count(name) != 0) {
      attachment_by_name[name] = text::unicode_lowercase(file.relative);
    }
    ++name_counts[std::move(name)];
  }
  for (const std::string& name : found.names) {
    const auto count = name_counts.find(name);
    if (count == name_counts.end() || count->second != 1) continue;
    if (const auto attachment = attachment_by_name.find(name); attachment != attachment_by_name.end()) {
      found.paths.insert(attachment->second);
    }
  }
  return std::move(found.paths);
}

}  // namespace brelto::attachments
