#pragma once
// The reply of the guidance status and restore commands.

#include <string>
#include <string_view>
#include <tuple>

#include "json/record_fields.hpp"

namespace brelto::commands {

struct VaultAiGuidanceStatus {
  std::string agents_state;  // "managed", "missing", "broken" or "custom"
  bool can_restore = false;
};

}  // namespace brelto::commands

template <>
struct brelto::json::Record<brelto::commands::VaultAiGuidanceStatus> {
  using R = brelto::commands::VaultAiGuidanceStatus;
  static constexpr std::string_view name = "VaultAiGuidanceStatus";
  static constexpr auto fields = std::tuple{field("agents_state", &R::agents_state),
                                            field("can_restore", &R::can_restore)};
};
