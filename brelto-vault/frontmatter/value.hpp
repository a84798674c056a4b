#pragma once
// A value written into a frontmatter key.

#include <string>
#include <variant>
#include <vector>

namespace brelto::frontmatter {

// Null, a text, a number, a boolean or a list of texts. Setting a key to
// null removes it.
using FrontmatterValue = std::variant<std::monostate, std::string, double, bool, std::vector<std::string>>;

}  // namespace brelto::frontmatter
