#pragma once
// The vault list as stored in `vaults.json`: the registered vaults, the
// active one, and two values the page keeps here.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/record_fields.hpp"

namespace brelto::vault_lifecycle {

// One registered vault (not the note entry VaultEntry, although the two
// readers share the decoding text "struct VaultEntry").
struct VaultListEntry {
  std::string label;
  std::string path;  // the vault's root folder
  std::optional<std::string> alias;
  std::optional<std::string> short_label;
  std::optional<std::string> color;  // a workspace colour name
  std::optional<std::string> icon;

  bool operator==(const VaultListEntry&) const = default;
};

struct VaultList {
  std::vector<VaultListEntry> vaults;
  std::optional<std::string> active_vault;
  std::optional<std::string> default_workspace_path;
  // Counted among the known vault roots by the boundary checks.
  std::vector<std::string> hidden_defaults;

  bool operator==(const VaultList&) const = default;
};

}  // namespace brelto::vault_lifecycle

template <>
struct brelto::json::Record<brelto::vault_lifecycle::VaultListEntry> {
  using R = brelto::vault_lifecycle::VaultListEntry;
  static constexpr std::string_view name = "VaultEntry";
  static constexpr auto fields = std::tuple{
      field("label", &R::label), field("path", &R::path),
      field("alias", &R::alias), field("shortLabel", &R::short_label),
      field("color", &R::color), field("icon", &R::icon),
  };
};

template <>
struct brelto::json::Record<brelto::vault_lifecycle::VaultList> {
  using R = brelto::vault_lifecycle::VaultList;
  static constexpr std::string_view name = "VaultList";
  static constexpr auto fields = std::tuple{
      field("vaults", &R::vaults),
      field("active_vault", &R::active_vault),
      field("default_workspace_path", &R::default_workspace_path),
      // Missing reads as empty; null is refused.
      field("hidden_defaults", &R::hidden_defaults).defaulted(),
  };
};
