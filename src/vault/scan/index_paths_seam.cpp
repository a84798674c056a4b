// Today's body of the seam: nothing is filtered out. The git-backed filter
// replaces this file.

#include "vault/scan/index_paths_seam.hpp"

namespace brelto::vault {

std::vector<std::filesystem::path> collect_index_paths(const std::filesystem::path& /*vault*/,
                                                       std::vector<std::filesystem::path> candidates,
                                                       bool /*hide_git_ignored*/) {
  return candidates;
}

}  // namespace brelto::vault
