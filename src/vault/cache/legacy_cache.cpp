/*
 * Moves a root-level legacy cache file out of a vault in a fixed order. It copies the file to the
 * vault's cache path only when nothing exists there, runs git rm --cached in the vault, then
 * unlinks the file. Each step's failure is ignored, so a later call retries while the legacy file
 * remains.
 */
#include "vault/cache/legacy_cache.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "base/atomic_file.hpp"
#include "base/text.hpp"
#include "git/git_command.hpp"
#include "platform/process.hpp"
#include "vault/cache/cache_read.hpp"
#include "vault/cache/vault_cache_path.hpp"

namespace brelto::vault::cache {

namespace {

namespace fs = std::filesystem;

// stat follows links, so a dangling link counts as absent.
bool exists_followed(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

void copy_legacy_cache(const fs::path& legacy, const fs::path& cache_file) {
  std::error_code ignored;
  fs::create_directories(cache_file.parent_path(), ignored);
  auto bytes = read_cache_bytes(legacy);
  // The copy stops before writing unless the read gave bytes and they are valid UTF-8.
  if (!bytes || !*bytes || !is_valid_utf8(**bytes)) return;
  (void)replace_file(cache_file, **bytes, created_through_umask());
}

void untrack_in_git(const fs::path& vault) {
  platform::ProcessOptions launch = git::git_base_command();
  for (const char* argument : {"rm", "--cached", "--quiet", "--ignore-unmatch", legacy_cache_file_name}) {
    launch.argv.emplace_back(argument);
  }
  launch.cwd = vault;
  (void)platform::run_to_completion(launch);
}

}  // namespace

void migrate_legacy_vault_cache(const fs::path& vault) {
  const fs::path legacy = vault / legacy_cache_file_name;
  if (!exists_followed(legacy)) return;
  const fs::path cache_file = vault_cache_path(vault);
  if (!exists_followed(cache_file)) copy_legacy_cache(legacy, cache_file);
  untrack_in_git(vault);
  // unlink, not remove: a folder of that name is left standing.
  (void)::unlink(legacy.c_str());
}

}  // namespace brelto::vault::cache
