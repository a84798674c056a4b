#pragma once
// Reading one environment variable as configuration text.

#include <optional>
#include <string>

namespace brelto {

// The variable's value trimmed of Unicode white space; none when it is
// unset, not valid UTF-8, or empty after trimming.
std::optional<std::string> env_var_trimmed(const std::string& name);

}  // namespace brelto
