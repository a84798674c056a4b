/*
 * Checks paths from the page against a settled VaultRoot. Each check refuses a NUL first and
 * builds a candidate on top of the vault's user spelling. It then canonicalises the candidate,
 * letting writes have a missing tail through canonicalize_allow_missing, and compares it with the
 * canonical root. The caller gets the uncanonical spelling back. The remaining helpers check a
 * folder picked in the location browser and choose the Getting Started target.
 */
#include "vault_boundary/path_checks.hpp"

#include <system_error>
#include <utility>

#include "log/log.hpp"
#include "paths/path_forms.hpp"
#include "vault_boundary/default_vault_path.hpp"
#include "vault_boundary/path_rules.hpp"

namespace brelto::vault_boundary {

namespace fs = std::filesystem;

namespace {

// The path checks log under the plain target, not their module path.
constexpr std::string_view kLogTarget = "vault";

}  // namespace

Result<std::string> resolve_path_in_active_vault(const VaultRoot& vault, std::string_view path, bool writable) {
  if (auto clean = refuse_nul_path(path); !clean) return fail(std::move(clean).error());
  const fs::path normalized = brelto::paths::normalize_user_path(path);
  // The relative text is not examined: `..` may step out and back in, and
  // only the canonical form decides.
  const fs::path candidate = normalized.is_absolute() ? normalized : vault.root / normalized;
  fs::path canonical;
  if (writable) {
    auto checked = canonicalize_allow_missing(candidate);
    if (!checked) {
      log::warn(kLogTarget, "path rejected (writable): {}: {}", path, checked.error());
      return fail(std::move(checked).error());
    }
    canonical = std::move(*checked);
  } else {
    std::error_code ec;
    // Without writable the whole path must exist, and any canonicalisation error is reported as
    // "File does not exist".
    canonical = fs::canonical(candidate, ec);
    if (ec) {
      log::warn(kLogTarget, "path rejected (existing): {}: {}", path, ec.message());
      return fail(std::string(kFileDoesNotExist));
    }
  }
  // Example: with root /v and a link /v/l to /etc, "l/passwd" canonicalises to /etc/passwd and is
  // refused, though its spelling lies under /v.
  if (!path_inside(canonical, vault.canonical_root)) {
    log::warn(kLogTarget, "path rejected (outside root): {}", path);
    return fail(std::string(kOutsideVault));
  }
  return candidate.native();
}

Result<std::vector<std::string>> resolve_paths_in_active_vault(const VaultRoot& vault,
                                                               const std::vector<std::string>& paths) {
  // No path is looked up while another one of the list holds a NUL.
  if (auto clean = refuse_nul_paths(paths); !clean) return fail(std::move(clean).error());
  std::vector<std::string> checked;
  checked.reserve(paths.size());
  for (const auto& path : paths) {
    auto one = resolve_path_in_active_vault(vault, path, false);
    if (!one) return fail(std::move(one).error());
    checked.push_back(std::move(*one));
  }
  return checked;
}

Result<fs::path> join_relative_in_vault(const VaultRoot& vault, std::string_view relative) {
  if (auto clean = refuse_nul_path(relative); !clean) return fail(std::move(clean).error());
  const auto refuse = [] { return fail(std::string(kOutsideVault)); };
  if (is_blank(relative)) return refuse();
  const fs::path text(relative);
  if (text.is_absolute() || text.has_root_path()) return refuse();
  bool first = true;
  for (const auto& part : text) {
    if (part.empty()) continue;
    if (part == "..") return refuse();
    // Example: "a/../b" and "./a" are refused, while "a/./b" passes because only a leading `.`
    // counts; empty parts from trailing separators are skipped.
    if (part == "." && first) return refuse();
    first = false;
  }
  fs::path joined = vault.root / text;
  // Even a lexically clean path can leave the vault through a link inside it, so the canonical
  // form decides as well.
  auto canonical = canonicalize_allow_missing(joined);
  if (!canonical) return fail(std::move(canonical).error());
  if (!path_inside(*canonical, vault.canonical_root)) return refuse();
  return joined;
}

Result<fs::path> require_absolute_folder(std::string_view text) {
  if (auto clean = refuse_nul_path(text); !clean) return fail(std::move(clean).error());
  const fs::path folder(text);
  if (!folder.is_absolute()) return fail(std::string("Folder path must be absolute"));
  std::error_code ec;
  const bool is_folder = fs::is_directory(folder, ec);
  // Checking ec as well means a folder that cannot be examined is reported as not a folder.
  if (ec || !is_folder) return fail("Not a folder: " + std::string(text));
  return folder;
}

Result<std::string> getting_started_target(const std::optional<std::string>& target) {
  if (auto clean = refuse_nul_paths({target}); !clean) return fail(std::move(clean).error());
  // Only an empty target falls back; a target of spaces is not empty, so it is normalized and
  // used.
  if (target && !target->empty()) return brelto::paths::normalize_user_path(*target);
  auto fallback = default_vault_path();
  if (!fallback) return fail(std::move(fallback).error());
  return fallback->native();
}

}  // namespace brelto::vault_boundary
