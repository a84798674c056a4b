#pragma once
// Semantic versions (major.minor.patch, "-" pre-release, "+" build) and
// their precedence.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brelto::app_updater {

struct SemanticVersion {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers
  std::string build;                     // ignored in comparisons
};

std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

// <0, 0, >0 by precedence (build metadata ignored).
int compare_versions(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace brelto::app_updater
