#pragma once
// The vault sizes and what each of them holds.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace brelto::gen_vault {

enum class VaultSize { Small, Medium, Large, Huge };

// "small", "medium", "large", "huge".
std::optional<VaultSize> parse_vault_size(std::string_view name);
std::string_view vault_size_name(VaultSize size);

struct SizeProfile {
  std::size_t notes;        // ordinary notes, awkward files not counted
  std::size_t folders;      // folders below the vault folder, dot folders not counted
  std::size_t max_depth;    // deepest folder level (a top-level folder is level 1)
  std::size_t attachments;  // pictures and PDF files
  std::size_t other_files;  // text and binary files beside the notes
  // Sizes of the few very large notes, in bytes.
  std::size_t huge_note_count;
  std::size_t huge_note_min_bytes;
  std::size_t huge_note_max_bytes;
};

const SizeProfile& size_profile(VaultSize size);

}  // namespace brelto::gen_vault
