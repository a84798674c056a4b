/*
 * Forwards the candidates and the flag unchanged to hide_gitignored_index_paths; the candidates
 * are moved through, so this step adds no copy.
 */
#include "vault/scan/index_paths.hpp"

#include "vault/git_ignore/hide_gitignored.hpp"

namespace brelto::vault {

std::vector<std::filesystem::path> collect_index_paths(const std::filesystem::path& vault,
                                                       std::vector<std::filesystem::path> candidates,
                                                       bool hide_git_ignored) {
  return hide_gitignored_index_paths(vault, std::move(candidates), hide_git_ignored);
}

}  // namespace brelto::vault
