#pragma once
// One reply of the vault-location browser: the sub-folders of one folder.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/record_fields.hpp"

namespace brelto::vault_lifecycle {

struct VaultBrowseEntry {
  std::string name;
  std::string path;       // the listed folder joined with the name
  bool is_vault = false;  // a Markdown note lies in it (see folder_holds_markdown)
  bool is_empty = false;  // it has no entry at all

  bool operator==(const VaultBrowseEntry&) const = default;
};

struct VaultBrowseListing {
  std::string path;
  std::optional<std::string> parent;  // none for a root
  std::vector<VaultBrowseEntry> entries;
  bool truncated = false;  // more folders were there than one reply holds

  bool operator==(const VaultBrowseListing&) const = default;
};

}  // namespace brelto::vault_lifecycle

template <>
struct brelto::json::Record<brelto::vault_lifecycle::VaultBrowseEntry> {
  using R = brelto::vault_lifecycle::VaultBrowseEntry;
  static constexpr std::string_view name = "VaultBrowseEntry";
  static constexpr auto fields = std::tuple{field("name", &R::name), field("path", &R::path),
                                            field("is_vault", &R::is_vault), field("is_empty", &R::is_empty)};
};

template <>
struct brelto::json::Record<brelto::vault_lifecycle::VaultBrowseListing> {
  using R = brelto::vault_lifecycle::VaultBrowseListing;
  static constexpr std::string_view name = "VaultBrowseListing";
  static constexpr auto fields = std::tuple{field("path", &R::path), field("parent", &R::parent),
                                            field("entries", &R::entries), field("truncated", &R::truncated)};
};
