/*
 * Puts a vault folder under git after check_init_folder refuses a missing path, a non-folder, a
 * broad personal folder without a vault marker, or a folder inside a parent's work tree.
 * init_vault_repository then runs init, the author identity, the `.gitignore` seed, `add .` and
 * the first commit in that order, returning at the first failure.
 */
#include "git/git_init.hpp"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/text.hpp"
#include "git/git_author.hpp"
#include "git/git_runner.hpp"
#include "git/git_vault_location.hpp"
#include "paths/path_forms.hpp"
#include "paths/path_text.hpp"
#include "text/utf8.hpp"
#include "vault_changes/vault_changes.hpp"
#include "vault_lifecycle/vault_gitignore.hpp"

namespace brelto::git {
namespace {

namespace fs = std::filesystem;

enum class EntryKind { File, Folder };

// Links followed, as the user sees the entry.
bool entry_is(const fs::path& path, EntryKind kind) {
  struct stat info {};
  // stat follows links; a missing or unreadable entry counts as neither kind.
  if (::stat(path.c_str(), &info) != 0) return false;
  return kind == EntryKind::File ? S_ISREG(info.st_mode) : S_ISDIR(info.st_mode);
}

bool has_vault_marker(const fs::path& vault) {
  // Any one of these four entries lets a folder with a broad name through.
  return entry_is(vault / "AGENTS.md", EntryKind::File) || entry_is(vault / "welcome_to_brelto.md", EntryKind::File) ||
         entry_is(vault / "attachments", EntryKind::Folder) || entry_is(vault / "type", EntryKind::Folder);
}

bool is_broad_personal_folder(const fs::path& vault) {
  auto name = paths::path_file_name(vault);
  // A folder without a name, or with one that is not UTF-8, never counts as broad. The name is
  // ASCII-lowercased first, so "Documents" matches "documents".
  if (!name || !text::is_utf8(*name)) return false;
  const std::string lowered = ascii_lowercase(*name);
  for (auto broad : kBroadPersonalFolderNames) {
    if (lowered == broad) return true;
  }
  return false;
}

Status check_init_folder(const fs::path& vault) {
  struct stat info {};
  if (::stat(vault.c_str(), &info) != 0) return fail("Choose an existing vault folder before initializing Git");
  if (!S_ISDIR(info.st_mode)) return fail("Choose a folder before initializing Git");
  if (is_broad_personal_folder(vault) && !has_vault_marker(vault)) {
    return fail("Choose a dedicated vault folder before initializing Git. '" + paths::path_to_text(vault) +
                "' looks like a broad personal folder; create or select a subfolder such as '" +
                paths::path_to_text(vault / "brelto") + "' instead.");
  }
  struct stat own_git {};
  // lstat does not follow a link. A vault with its own `.git` entry is a work tree itself and
  // passes; only a vault inside a parent's work tree is refused.
  if (is_inside_git_work_tree(vault) && ::lstat((vault / ".git").c_str(), &own_git) != 0) {
    return fail(
        "This vault is already inside a Git work tree. brelto will use the parent repository instead of creating "
        "an embedded repository.");
  }
  return {};
}

}  // namespace

Status init_vault_repository(const std::filesystem::path& vault) {
  if (auto checked = check_init_folder(vault); !checked) return checked;
  if (auto created = run_git_checked(vault, {"init", "--initial-branch=main"}); !created) return created;
  // The author identity is ensured before the commit at the end, which needs one.
  if (auto identity = ensure_git_author_identity(vault); !identity) return identity;
  auto seeded = vault_lifecycle::ensure_vault_gitignore(vault);
  if (!seeded) return fail(std::move(seeded.error()));
  // `*seeded` is true only when the file was written, and only then is it marked for the caches.
  if (*seeded) vault_changes::mark_vault_paths_changed(vault, std::vector<fs::path>{vault / ".gitignore"});
  if (auto staged = run_git_checked(vault, {"add", "."}); !staged) return staged;
  // `-c commit.gpgsign=false` turns signing off for this one command, so a signing setup in the
  // user's config cannot stop the first commit.
  return run_git_checked(vault,
                         {"-c", "commit.gpgsign=false", "commit", "-m", std::string(kInitialCommitMessage)});
}

}  // namespace brelto::git
