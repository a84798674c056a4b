/*
 * Places a vault folder inside a git work tree and converts paths between git's
 * repository-relative form and the vault's. find_git_vault_location first rules folders out
 * cheaply with may_lie_in_work_tree, which checks the environment and walks upward with lstat
 * looking for `.git`. Only after that does resolve_git_vault_prefix run `git rev-parse
 * --show-prefix`; it finds the work-tree root by climbing the canonical vault path once per prefix
 * part. backslashes_to_slashes strips the resulting prefix from git's output, and to_git_pathspec
 * puts it in front of vault paths. is_inside_git_work_tree asks git directly and turns every
 * failure into false.
 */
#include "git/git_vault_location.hpp"

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "git/git_command.hpp"
#include "platform/process.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace brelto::git {
namespace {

namespace fs = std::filesystem;

// stat follows symbolic links, so a link to a folder counts as a folder; any stat failure gives
// false.
bool is_existing_folder(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// getenv is non-null even for a variable set to an empty value, and any of these can send git to a
// repository the upward `.git` walk would not find, so the cheap check gives up and lets git
// decide.
bool environment_moves_git() {
  for (const char* name : {"GIT_DIR", "GIT_WORK_TREE", "GIT_CEILING_DIRECTORIES"}) {
    if (::getenv(name) != nullptr) return true;
  }
  return false;
}

}  // namespace

bool may_lie_in_work_tree(const std::filesystem::path& vault) {
  if (environment_moves_git()) return true;
  std::error_code ec;
  fs::path folder = fs::canonical(vault, ec);
  if (ec) return true;  // let git judge what we cannot
  // One lstat per level from the canonical folder up: for /home/u/vault it tries
  // /home/u/vault/.git, /home/u/.git, /home/.git and /.git, and gives false only at the root,
  // whose path has no relative part.
  for (;;) {
    struct stat info {};
    if (::lstat((folder / ".git").c_str(), &info) == 0) return true;
    if (errno != ENOENT && errno != ENOTDIR) return true;  // unreadable: git may see more
    if (!folder.has_relative_path()) return false;
    folder = folder.parent_path();
  }
}

Result<std::optional<GitVaultLocation>> find_git_vault_location(const std::filesystem::path& vault) {
  if (!is_existing_folder(vault)) return fail(std::string(kInvalidVault));
  if (!may_lie_in_work_tree(vault)) return std::optional<GitVaultLocation>{};
  return resolve_git_vault_prefix(vault);
}

Result<std::optional<GitVaultLocation>> resolve_git_vault_prefix(const std::filesystem::path& vault) {
  if (!is_existing_folder(vault)) return fail(std::string(kInvalidVault));

  auto command = git_command_in(vault);
  if (!command) return fail(std::string(kProviderUnavailable));
  command->argv.emplace_back("rev-parse");
  command->argv.emplace_back("--show-prefix");
  auto run = platform::run_to_completion(*command);
  if (!run) return fail(std::string(kProviderUnavailable));
  // A non-zero exit, as for a folder outside any work tree, means no location, not an error.
  if (run->status.code != 0) return std::optional<GitVaultLocation>{};

  std::error_code ec;
  fs::path canonical = fs::canonical(vault, ec);
  if (ec) return fail(std::string(kVaultResolutionFailed));

  std::string prefix = text::utf8_lossy(run->stdout_text);
  prefix = std::string(text::trim_white_space(prefix));
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();

  // top climbs from the canonical path, so a vault reached through a link still yields the real
  // root; for /r/notes/daily with the printed prefix "notes/daily/" (trailing slash trimmed above)
  // depth is 2 and top becomes /r.
  fs::path top = canonical;
  if (!prefix.empty()) {
    for (char& c : prefix) {
      if (c == '\\') c = '/';
    }
    if (prefix.front() == '/') return fail(std::string(kInvalidGitPrefix));
    std::size_t depth = 0;
    std::string_view rest = prefix;
    for (;;) {
      auto slash = rest.find('/');
      std::string_view part = rest.substr(0, slash);
      // Every part must be a plain name, so "a//b", "./a" or "a/.." fail instead of being counted
      // as a level.
      if (part.empty() || part == "." || part == "..") return fail(std::string(kInvalidGitPrefix));
      ++depth;
      if (slash == std::string_view::npos) break;
      rest.remove_prefix(slash + 1);
    }
    for (std::size_t i = 0; i < depth; ++i) {
      // A prefix with more parts than the canonical path has levels cannot describe this folder.
      if (!top.has_relative_path()) return fail(std::string(kInvalidGitPrefix));
      top = top.parent_path();
    }
  }
  return std::optional<GitVaultLocation>{GitVaultLocation{vault, std::move(top), std::move(prefix)}};
}

std::optional<std::string> backslashes_to_slashes(const GitVaultLocation& location, std::string_view path) {
  std::string converted(path);
  for (char& c : converted) {
    if (c == '\\') c = '/';
  }
  const std::string& prefix = location.prefix;
  if (prefix.empty()) return converted;
  // With prefix "notes": "notes/a.md" gives "a.md" and "notes/" gives ""; "notes", "notesx/a.md"
  // and "other/a.md" give nothing, because the byte after the prefix must be '/'.
  if (converted.size() <= prefix.size() || !converted.starts_with(prefix) || converted[prefix.size()] != '/') {
    return std::nullopt;
  }
  return converted.substr(prefix.size() + 1);
}

std::string to_git_pathspec(const GitVaultLocation& location, const std::filesystem::path& vault_relative) {
  std::string joined;
  // relative_path() drops any root, so an absolute argument is still read as vault-relative.
  for (const auto& part : vault_relative.relative_path()) {
    const std::string& name = part.native();
    if (name.empty() || name == "." || name == "..") continue;
    if (!joined.empty()) joined += '/';
    joined += text::utf8_lossy(name);
  }
  if (location.prefix.empty()) return joined;
  if (joined.empty()) return location.prefix;
  return location.prefix + "/" + joined;
}

bool is_inside_git_work_tree(const std::filesystem::path& folder) {
  if (!is_existing_folder(folder)) return false;
  auto command = git_command_in(folder);
  if (!command) return false;
  command->argv.emplace_back("rev-parse");
  command->argv.emplace_back("--is-inside-work-tree");
  auto run = platform::run_to_completion(*command);
  if (!run || run->status.code != 0) return false;
  // Lossy decoding and trimming remove git's trailing newline before the comparison with "true".
  return text::trim_white_space(text::utf8_lossy(run->stdout_text)) == "true";
}

}  // namespace brelto::git
