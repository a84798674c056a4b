#pragma once
// The wire form of a folder rename's reply (snake_case keys).

#include <tuple>

#include "commands/vault/folders/rename_vault_folder.hpp"
#include "json/record_fields.hpp"

template <>
struct brelto::json::Record<brelto::commands::FolderRenameReply> {
  using R = brelto::commands::FolderRenameReply;
  static constexpr std::string_view name = "FolderRenameReply";
  static constexpr auto fields = std::tuple{field("old_path", &R::old_path), field("new_path", &R::new_path)};
};
