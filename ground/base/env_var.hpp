#pragma once
// Reading one environment variable as configuration text.

#include <optional>
#include <string>

namespace brelto {

// The variable's value trimmed of Unicode white space; none when it is
// unset, not valid UTF-8, or empty after trimming.
std::optional<std::string> env_var_trimmed(const std::string& name);

// The variable's value exactly as set (an empty value is a value); none
// when it is unset or not valid UTF-8.
std::optional<std::string> env_var_verbatim(const std::string& name);

}  // namespace brelto
