#pragma once
// The log target of the sync layer.

#include <string_view>

namespace brelto::sync {

inline constexpr std::string_view kSyncLogTarget = "brelto_lib::sync";

}  // namespace brelto::sync
