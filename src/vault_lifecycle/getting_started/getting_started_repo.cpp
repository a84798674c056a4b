/*
 * Turns a cloned Getting Started template into a vault of its own.
 * create_getting_started_from_repo first clones the template and canonicalises the clone's path,
 * checking that it is UTF-8. It then drops the remote, refreshes AGENTS.md, migrates the legacy
 * config copy, removes the empty config folder and seeds the template. It commits only when git
 * status reports changes. The refresh decides with cloned_agents_md_is_outdated, which matches
 * superseded templates and three phrase groups, and writes through write_cloned_agents_md, which
 * replaces a link rather than writing through it. The first failing step ends the call, and
 * earlier steps stay as they were.
 */
#include <fmt/core.h>
#include <sys/stat.h>

#include <array>
#include <system_error>

#include "base/atomic_file.hpp"
#include "base/env_var.hpp"
#include "git/git_author.hpp"
#include "git/git_clone.hpp"
#include "git/git_commit.hpp"
#include "git/git_connect.hpp"
#include "git/git_runner.hpp"
#include "paths/path_forms.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"
#include "vault_lifecycle/getting_started/getting_started.hpp"
#include "vault_lifecycle/guidance/agents_guidance.hpp"

namespace brelto::vault_lifecycle {
namespace {

namespace fs = std::filesystem;

// Every phrase of a group must occur for the group to count.
constexpr std::array<std::string_view, 3> kOutdatedGroupTwo = {
    "# AGENTS.md \xE2\x80\x94 brelto Vault",
    "Legacy `title:` frontmatter is still read as a fallback",
    "brelto still understands legacy aliases such as `Is A`.",
};
constexpr std::array<std::string_view, 3> kOutdatedGroupThree = {
    "- Store note type in the `type:` frontmatter field.",
    "Types are regular notes with `type: Type`.",
    "- Create and edit type documents when the user asks for note categories or defaults.",
};
// A single phrase: its presence alone marks the file outdated.
constexpr std::string_view kOutdatedGroupOne = "Do not add `title:` frontmatter.";

// One search per phrase; the first phrase not found ends the loop with false, and an empty array
// gives true.
template <std::size_t N>
bool holds_all(std::string_view content, const std::array<std::string_view, N>& phrases) {
  for (auto phrase : phrases) {
    if (content.find(phrase) == std::string_view::npos) return false;
  }
  return true;
}

// The template written over the cloned file. The clone comes from outside:
// a link standing there is replaced by the file, never written through.
Status write_cloned_agents_md(const fs::path& file) {
  // Every failure below is reported against the AGENTS.md path itself.
  const auto write_error = [&](const std::error_code& error) {
    return fail(fmt::format("Failed to write {}: {}", file.string(), error.message()));
  };
  struct stat info {};
  // lstat looks at the entry, not its target; when lstat fails, the removal is skipped.
  if (::lstat(file.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    // remove_file answers an error code that is set on failure.
    if (auto removed = remove_file(file)) return write_error(removed);
  }
  auto fd = open_for_writing(file);
  if (!fd) return write_error(fd.error());
  // write_all and close answer an errno value, 0 for success, wrapped as a system error for the
  // message.
  if (int err = write_all(fd->get(), agents_md_template())) return write_error({err, std::system_category()});
  if (int err = fd->close()) return write_error({err, std::system_category()});
  return {};
}

Status refresh_cloned_agents_md(const fs::path& vault, const fs::path& file) {
  std::error_code missing;
  (void)fs::status(file, missing);
  // The clone comes from outside: a link out of the vault is replaced by
  // the template, never followed.
  if (!missing && !leads_out_of_vault(vault, file)) {
    ReadOptions options;
    options.regular_only = true;
    options.non_blocking = true;
    auto content = read_file(file, options);
    // A failed read ends the whole call with that error rather than falling through to a write.
    if (!content) return fail(fmt::format("Failed to read {}: {}", file.string(), content.error().message()));
    if (!text::is_utf8(*content)) {
      return fail(fmt::format("Failed to read {}: stream did not contain valid UTF-8", file.string()));
    }
    // A current file is kept exactly as cloned.
    if (!cloned_agents_md_is_outdated(*content)) return {};
  }
  // Reached for a file that is missing, one that leads out of the vault, or one with outdated
  // content.
  return write_cloned_agents_md(file);
}

}  // namespace

bool cloned_agents_md_is_outdated(std::string_view content) {
  // Any one of four tests suffices: a file holding only the group-one phrase is outdated, while
  // one with two of group two's three phrases is not, unless another test matches.
  return is_superseded_agents_template(content) || content.find(kOutdatedGroupOne) != std::string_view::npos ||
         holds_all(content, kOutdatedGroupTwo) || holds_all(content, kOutdatedGroupThree);
}

Result<std::string> vault_path_text(const fs::path& path) {
  // Checks the native bytes; a path that is not UTF-8 is quoted through path_to_text in the
  // message.
  if (!text::is_utf8(path.native())) {
    return fail(fmt::format("{} '{}' is not valid UTF-8", "Vault path", paths::path_to_text(path)));
  }
  return path.native();
}

Result<std::string> create_getting_started_from_repo(const fs::path& target) {
  // An unset variable falls back to the built-in URL; a set one is used untrimmed, and if blank it
  // fails the check below.
  const std::string repo_url =
      env_var_verbatim(std::string(kGettingStartedRepoUrlVar)).value_or(std::string(kDefaultTemplateRepoUrl));
  const std::string target_text = paths::path_to_text(target);
  // A blank target fails before any git call is made.
  if (text::trim_white_space(target_text).empty()) return fail(std::string("Target path is required"));
  if (text::trim_white_space(repo_url).empty()) {
    return fail(std::string("Getting Started template repository is not configured"));
  }

  // A clone failure passes git's error through unchanged.
  if (auto cloned = git::git_clone_into(repo_url, target, true); !cloned) return fail(std::move(cloned).error());

  std::error_code resolve_error;
  // canonical resolves links and relative parts, so later steps and the answer name the real
  // folder.
  const fs::path vault = fs::canonical(target, resolve_error);
  if (resolve_error) {
    return fail(fmt::format("Failed to resolve vault path '{}': {}", target.string(), resolve_error.message()));
  }
  auto vault_text = vault_path_text(vault);
  if (!vault_text) return fail(std::move(vault_text).error());
  const fs::path root(*vault_text);

  // The new vault no longer points at the template repository.
  if (auto removed = git::git_remove_remote(root); !removed) return fail(std::move(removed).error());
  // Runs before the migration and seeding below, so both see the refreshed file.
  if (auto refreshed = refresh_cloned_agents_md(vault, root / kAgentsMdName); !refreshed) {
    return fail(std::move(refreshed).error());
  }

  // A legacy file that leads out of the vault is neither read in nor
  // deleted: the migration itself sees to that.
  const fs::path legacy = root / kLegacyConfigFolderName / kLegacyAgentsMdName;
  if (auto migrated = migrate_config_agents_md(root / kAgentsMdName, legacy); !migrated) {
    return fail(std::move(migrated).error());
  }
  if (auto removed = remove_empty_config_dir(root); !removed) return fail(std::move(removed).error());
  if (auto seeded = write_agents_md_template(root); !seeded) return fail(std::move(seeded).error());

  // Porcelain output is empty exactly when nothing changed, so a clone that already matches gets
  // no commit.
  auto status = git::run_git(vault, {"status", "--porcelain"});
  if (!status) return fail("Failed to inspect cloned vault status: " + status.error().text);
  // A git that ran but failed is told apart from one that could not be run at all (the check
  // above).
  if (!status->succeeded()) return fail("git status failed: " + git::git_stderr_text(*status));
  if (!git::git_stdout_text(*status).empty()) {
    // The author identity is ensured only when a commit follows.
    if (auto identity = git::ensure_git_author_identity(vault); !identity) return fail(std::move(identity).error());
    if (auto committed = git::git_commit_all(root, std::string(kTemplateCommitMessage)); !committed) {
      return fail(std::move(committed).error());
    }
  }
  // Answers the canonical path, not `target` as given.
  return paths::path_to_text(vault);
}

}  // namespace brelto::vault_lifecycle
