#pragma once
// What counts as an attachment file and as a note, and the vault's lists of
// both. A file is an attachment when a component of its path below the
// vault root is exactly "attachments" (letter case counts); a note is a
// file whose extension is "md" in any ASCII case (not a name ".md") outside
// every attachments folder. The lists walk the whole vault, hidden folders
// included, following no link below the root and listing none.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brelto::attachments {

// True when `path` lies below `vault_root` and one component below the root
// is exactly "attachments".
bool is_in_attachments_folder(const std::filesystem::path& vault_root, const std::filesystem::path& path);

// `path` below the root as text with "/" separators; none outside the root
// or for the root itself.
std::optional<std::string> relative_slash_path(const std::filesystem::path& vault_root,
                                               const std::filesystem::path& path);

// True for a note's file name: extension "md" in any ASCII case after a dot
// that is not the name's first character.
bool has_note_extension(std::string_view file_name);

struct AttachmentFile {
  // The relative text, letter case as on disk.
  std::string relative;
  std::filesystem::path full;
};

std::vector<AttachmentFile> list_attachment_files(const std::filesystem::path& vault_root);
std::vector<std::filesystem::path> list_note_files(const std::filesystem::path& vault_root);

// One regular file of the vault, as the lists above are cut from them.
struct VaultRegularFile {
  // The relative text, letter case as on disk.
  std::string relative;
  // The vault root joined with the names below it, as native text.
  std::string full;
  bool is_attachment = false;
  bool is_note = false;
};

// Every regular file of the vault (no folder, no link, nothing special), in
// walk order, each classified: for a caller that needs attachments, notes
// and the other files of one moment from one walk.
std::vector<VaultRegularFile> list_vault_regular_files(const std::filesystem::path& vault_root);

}  // namespace brelto::attachments
