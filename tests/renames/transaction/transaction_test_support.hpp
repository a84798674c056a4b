#pragma once
// A vault in a temp folder for the rename transaction tests, and the file
// helpers they share.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "renames/rename_transaction.hpp"
#include "renames/transaction_record.hpp"
#include "support/temp_folder.hpp"

namespace brelto::renames::txn_testing {

namespace fs = std::filesystem;

// Something stands at the path (a dangling link counts).
inline bool present(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

inline std::string text_of(const fs::path& path) { return test_support::read_text_file(path); }

inline void put(const fs::path& path, std::string_view text) { test_support::write_text_file(path, text); }

struct TxnVault {
  test_support::TempFolder root{"brelto-rename-txn"};
  fs::path vault = root / "vault";
  fs::path txn = vault / ".brelto-rename-txn";

  TxnVault() { fs::create_directories(vault); }

  // The names in the transaction folder, sorted (none when it is gone).
  std::vector<std::string> txn_names() const { return present(txn) ? test_support::names_in(txn) : std::vector<std::string>{}; }

  // A record file written directly, as an interrupted rename leaves it.
  fs::path put_record(const std::string& id, const fs::path& old_path, const fs::path& new_path,
                      const fs::path& backup_path) const {
    const fs::path file = txn / (id + ".json");
    put(file, encode_rename_transaction({old_path.string(), new_path.string(), backup_path.string()}));
    return file;
  }
};

}  // namespace brelto::renames::txn_testing
