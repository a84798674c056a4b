/*
 * Describes the rename record to the JSON layer, so encoding and parsing both work from the one
 * field list below.
 */
#include "renames/transaction_record.hpp"

#include <tuple>

#include "json/record.hpp"
#include "json/record_fields.hpp"

namespace brelto::json {

template <>
struct Record<renames::RenameTransaction> {
  static constexpr std::string_view name = "RenameTransaction";
  // Each JSON name here is part of the on-disk format: renaming one would make records already
  // left by an interrupted rename lack a member and fail to parse.
  static constexpr auto fields = std::tuple{field("old_path", &renames::RenameTransaction::old_path),
                                            field("new_path", &renames::RenameTransaction::new_path),
                                            field("backup_path", &renames::RenameTransaction::backup_path)};
};

}  // namespace brelto::json

namespace brelto::renames {

std::string encode_rename_transaction(const RenameTransaction& record) { return json::write_compact(record); }

Result<RenameTransaction> parse_rename_transaction(std::string_view text) {
  return json::read<RenameTransaction>(text);
}

}  // namespace brelto::renames
