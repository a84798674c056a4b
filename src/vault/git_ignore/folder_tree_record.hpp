#pragma once
// The JSON form of a folder node: {"name","path","children","icon"} in this
// order, "icon" left out while unset.

#include "json/record_fields.hpp"
#include "vault/git_ignore/folder_tree.hpp"

template <>
struct brelto::json::Record<brelto::vault::FolderNode> {
  using N = brelto::vault::FolderNode;
  static constexpr std::string_view name = "FolderNode";
  static constexpr auto fields = std::tuple{field("name", &N::name), field("path", &N::path),
                                            field("children", &N::children), field("icon", &N::icon).skip_if_unset()};
};
