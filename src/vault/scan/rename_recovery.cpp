// Today's body of the seam: no rename leaves a record yet, so nothing is
// rolled back. The rename recovery replaces this file.

#include "vault/scan/rename_recovery.hpp"

namespace brelto::vault {

Status recover_rename_transactions(const std::filesystem::path& /*vault*/) { return {}; }

}  // namespace brelto::vault
