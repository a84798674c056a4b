#pragma once
// The vault's files that are not notes (PDF, image, text and other files),
// as the page's file list asks for them.

#include <filesystem>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/result.hpp"
#include "json/record_fields.hpp"
#include "vault/entries/vault_entry.hpp"

namespace brelto::vault {

// Which kinds the list admits: `pdf` files of kind "pdf", `image` of kind
// "image", `other` of kinds "text" and "binary". Notes are never listed.
struct VaultFileVisibility {
  bool pdf = false;
  bool image = false;
  bool other = false;

  bool operator==(const VaultFileVisibility&) const = default;
};

// The admitted files' entries in the order of `sort_vault_files`. Fails only
// when the vault path is missing or not a folder; with no flag set nothing
// is walked.
Result<std::vector<VaultEntry>> collect_vault_files(const std::filesystem::path& vault,
                                                    const VaultFileVisibility& visibility);

// By path ascending, lower-cased by the Unicode rules; equal lower-cased
// paths by the paths as stored. Byte order throughout.
void sort_vault_files(std::vector<VaultEntry>& entries);

}  // namespace brelto::vault

template <>
struct brelto::json::Record<brelto::vault::VaultFileVisibility> {
  using R = brelto::vault::VaultFileVisibility;
  static constexpr std::string_view name = "VaultFileVisibility";
  static constexpr auto fields =
      std::tuple{field("pdf", &R::pdf), field("image", &R::image), field("other", &R::other)};
};
