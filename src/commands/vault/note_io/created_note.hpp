#pragma once
// A note just created in a vault: its text as read back from disk (with the
// `_id`, `_date` and `_modified` the creation stamped) and its entry.

#include <string>

#include "vault/entries/vault_entry.hpp"

namespace brelto::commands {

struct CreatedNote {
  std::string content;
  brelto::vault::VaultEntry entry;
};

}  // namespace brelto::commands

template <>
struct brelto::json::Record<brelto::commands::CreatedNote> {
  using R = brelto::commands::CreatedNote;
  static constexpr std::string_view name = "CreatedNote";
  static constexpr auto fields = std::tuple{
      field("content", &R::content),
      field("entry", &R::entry),
  };
};
