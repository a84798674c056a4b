#include "git/git_discard.hpp"

#include <sys/stat.h>

#include <system_error>
#include <vector>

#include "base/atomic_file.hpp"
#include "base/path_compare.hpp"
#include "git/git_commit.hpp"
#include "git/git_status.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"
#include "vault_boundary/path_rules.hpp"
#include "vault_changes/vault_changes.hpp"

namespace brelto::git {
namespace {

namespace fs = std::filesystem;

bool climbs_or_is_rooted(std::string_view relative) {
  if (relative.starts_with('/') || relative.starts_with('\\')) return true;
  // A drive ("C:", "C:\x") names a place of its own, wherever it is joined.
  if (relative.size() >= 2 && relative[1] == ':' &&
      ((relative[0] >= 'A' && relative[0] <= 'Z') || (relative[0] >= 'a' && relative[0] <= 'z'))) {
    return true;
  }
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = relative.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = relative.size();
    if (relative.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

// The first status code of `git status --porcelain -z` output, trimmed;
// empty when git listed nothing.
std::string first_status_code(const std::string& output) {
  for (const auto& piece : split_nul_records(output)) {
    if (piece.size() >= 4) return std::string(text::trim_white_space(std::string_view(piece).substr(0, 2)));
  }
  return {};
}

}  // namespace

Result<VaultFileTarget> resolve_vault_file_target(const GitVaultLocation& location, std::string_view relative) {
  if (auto clean = vault_boundary::refuse_nul_path(relative); !clean) return fail(std::move(clean).error());
  if (climbs_or_is_rooted(relative)) return fail(std::string(kFileOutsideVault));
  VaultFileTarget target;
  target.repository_path = to_git_pathspec(location, fs::path(relative));
  // Only the prefix (or nothing) left: the path named the vault folder.
  if (target.repository_path == location.prefix) return fail(std::string(kNotOneVaultFile));
  target.file = location.vault / fs::path(relative);

  std::error_code ec;
  if (fs::exists(target.file, ec)) {
    const fs::path vault_canonical = fs::canonical(location.vault, ec);
    if (ec) return fail("Cannot resolve vault path: " + ec.message());
    const fs::path file_canonical = fs::canonical(target.file, ec);
    if (ec) return fail("Cannot resolve file path: " + ec.message());
    if (!path_inside(file_canonical, vault_canonical)) return fail(std::string(kFileOutsideVault));
    // A link is one entry to git, whatever it points at; a real folder is
    // every file below it.
    struct stat entry {};
    if (::lstat(target.file.c_str(), &entry) == 0 && S_ISDIR(entry.st_mode)) {
      return fail(std::string(kNotOneVaultFile));
    }
  }
  return target;
}

Status discard_file_changes(const std::filesystem::path& vault, std::string_view relative) {
  auto resolved = resolve_git_vault_prefix(vault);
  if (!resolved) return fail(std::move(resolved).error());
  if (!*resolved) return fail(std::string(kVaultNotInWorkTree));
  const GitVaultLocation& location = **resolved;

  auto target = resolve_vault_file_target(location, relative);
  if (!target) return fail(std::move(target).error());
  const std::string pathspec = literal_pathspec(target->repository_path);

  // Every untracked file is listed by its own path, also one inside an
  // untracked folder, so the code is the file's own.
  auto status = run_git_captured_once(location.top,
                                      {"status", "--porcelain", "-z", "--untracked-files=all", "--", pathspec});
  if (!status) return fail("Failed to run git status: " + status.error().text);

  if (first_status_code(status->stdout_bytes) == "??") {
    if (auto removed = remove_file(target->file)) return fail("Failed to delete untracked file: " + removed.message());
    vault_changes::mark_vault_paths_changed(location.vault, std::vector<fs::path>{target->file});
    return {};
  }

  // The index entry goes back to the last commit whatever happens here; the
  // checkout then says whether the path could be restored.
  (void)run_git_captured_once(location.top, {"reset", "HEAD", "--", pathspec});
  auto checkout = run_git_captured_once(location.top, {"checkout", "--", pathspec});
  if (!checkout) return fail("Failed to run git checkout: " + checkout.error().text);
  if (!checkout->succeeded()) {
    return fail("git checkout failed: " + std::string(text::trim_white_space(text::utf8_lossy(checkout->stderr_bytes))));
  }
  vault_changes::mark_vault_paths_changed(location.vault, std::vector<fs::path>{target->file});
  return {};
}

}  // namespace brelto::git
