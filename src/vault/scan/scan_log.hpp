#pragma once
// The log target of the vault walk and listing.

#include <string_view>

namespace brelto::vault {

inline constexpr std::string_view scan_log_target = "brelto_lib::vault";

}  // namespace brelto::vault
