#pragma once
// Semantic versions ("0.2.2-1491"): three numbers, an optional pre-release
// and optional build metadata, ordered the standard way (a pre-release
// orders below the same version without one; build metadata does not order).

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace brelto::platform {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;
  std::string build;

  std::strong_ordering operator<=>(const SemanticVersion& other) const;
  bool operator==(const SemanticVersion& other) const { return (*this <=> other) == 0; }
};

Result<SemanticVersion> parse_semantic_version(std::string_view text);

}  // namespace brelto::platform
