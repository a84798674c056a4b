#pragma once
// Renaming an attachment: the file keeps its folder and its extension, takes
// the first free name made from the one the user typed, and the notes of
// the vault that refer to it are rewritten. Refusals are message keys under
// "editor.image.renameError" that the page translates; notes that cannot be
// rewritten do not fail the rename, they are counted.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "json/record_fields.hpp"

namespace brelto::attachments {

inline constexpr std::string_view kRenameMissingKey = "editor.image.renameError.missing";
inline constexpr std::string_view kRenameNoteKey = "editor.image.renameError.note";
inline constexpr std::string_view kRenameInvalidNameKey = "editor.image.renameError.invalidName";
inline constexpr std::string_view kRenameNameExhaustedKey = "editor.image.renameError.nameExhausted";
inline constexpr std::string_view kRenameFailedKey = "editor.image.renameError.failed";

struct AttachmentRenameResult {
  // Vault-relative, "/" separators.
  std::string new_path;
  std::string new_name;
  // Notes rewritten; notes that could not be read or written back.
  std::uint64_t updated_files = 0;
  std::uint64_t failed_updates = 0;
  bool operator==(const AttachmentRenameResult&) const = default;
};

// Renames the regular file `source` (spelled on top of `vault_root`) after
// `requested_name`: trimmed, a typed extension (any) dropped, the source's
// extension kept in its own letter case; the stem must pass the file-name
// check. The first of "stem.ext", "stem-2.ext" ... "stem-1000.ext" that is
// the source itself or free is taken ("nameExhausted" when none is); the
// source itself renames nothing. The move never replaces a file: one that
// appeared under the chosen name meanwhile fails the rename. The rewritten
// notes are told to the caches. Errors are the keys above.
Result<AttachmentRenameResult> rename_attachment_file(const std::filesystem::path& vault_root,
                                                      const std::filesystem::path& source,
                                                      std::string_view requested_name);

struct LinkRewriteCounts {
  std::uint64_t updated = 0;
  std::uint64_t failed = 0;
  // The notes written, for the caches.
  std::vector<std::filesystem::path> rewritten;
};

// Rewrites, in every note of the vault outside the attachments folders
// (hidden folders included), Markdown link targets and wikilink targets
// naming `old_relative` to `new_relative`; and, when no file of the vault
// still bears `old_name`, those naming `old_name` alone to `new_name`. A
// changed note is replaced atomically (it ends with its old text or its
// new one); unchanged notes are not written and counted nowhere.
LinkRewriteCounts rewrite_attachment_links(const std::filesystem::path& vault_root, std::string_view old_relative,
                                           std::string_view old_name, std::string_view new_relative,
                                           std::string_view new_name);

// `](old)`, `](<old>)` and either with a double-quoted title become the new
// target with the same title; the new target goes in angle brackets (each
// ">" in it written "%3E") when the link had them or it holds white space.
// Text that is not UTF-8 comes back unchanged.
std::string rewrite_markdown_link_targets(std::string_view text, std::string_view old_target,
                                          std::string_view new_target);
// `[[old]]` and `[[old|alias]]` (embeds too) become the new target, the
// alias kept.
std::string rewrite_wikilink_targets(std::string_view text, std::string_view old_target,
                                     std::string_view new_target);

}  // namespace brelto::attachments

template <>
struct brelto::json::Record<brelto::attachments::AttachmentRenameResult> {
  using R = brelto::attachments::AttachmentRenameResult;
  static constexpr std::string_view name = "AttachmentRenameResult";
  static constexpr auto fields =
      std::tuple{field("newPath", &R::new_path), field("newName", &R::new_name),
                 field("updatedFiles", &R::updated_files), field("failedUpdates", &R::failed_updates)};
};
