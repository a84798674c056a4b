#pragma once
// The doctor's log targets shared by several of its files.

#include <string_view>

namespace brelto::vault_doctor {

inline constexpr std::string_view kAuditTarget = "brelto_lib::vault_doctor::audit";
inline constexpr std::string_view kScanTarget = "brelto_lib::vault_doctor::scan";
inline constexpr std::string_view kRuntimeTarget = "brelto_lib::vault_doctor::runtime";

}  // namespace brelto::vault_doctor
