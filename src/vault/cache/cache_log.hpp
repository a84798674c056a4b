#pragma once
// The log target every line of the note cache is written under.

#include <string_view>

namespace brelto::vault::cache {

inline constexpr std::string_view cache_log_target = "brelto_lib::vault::cache";

}  // namespace brelto::vault::cache
