#pragma once
// The record of one rename in progress, `<uuid>.json` in the transaction
// folder: one compact JSON object {old_path, new_path, backup_path}, in
// this order, no white space, no line break at the end. Read back, the
// members may stand in any order and unknown ones are skipped; a missing or
// repeated member makes the record invalid.

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace brelto::renames {

struct RenameTransaction {
  std::string old_path;
  std::string new_path;
  std::string backup_path;
  bool operator==(const RenameTransaction&) const = default;
};

std::string encode_rename_transaction(const RenameTransaction& record);
Result<RenameTransaction> parse_rename_transaction(std::string_view text);

}  // namespace brelto::renames
