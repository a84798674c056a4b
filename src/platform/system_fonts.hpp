#pragma once
// The font families installed on the system, as fontconfig lists them.

#include <set>
#include <string>

#include "base/result.hpp"

namespace brelto::platform {

// Every family name of every installed font, lower-cased (full Unicode
// lower-casing), loaded afresh on each call.
Result<std::set<std::string>> installed_font_families();

}  // namespace brelto::platform
