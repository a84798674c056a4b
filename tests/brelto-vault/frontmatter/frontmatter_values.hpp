#pragma once
// Frontmatter values for the tables of the frontmatter tests.

#include <string>
#include <utility>

#include "frontmatter/value.hpp"

namespace brelto::frontmatter::testing {

inline FrontmatterValue text(std::string value) { return FrontmatterValue{std::move(value)}; }

}  // namespace brelto::frontmatter::testing
