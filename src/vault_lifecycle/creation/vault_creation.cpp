/*
 * Creates vault folders and finds a free place for one. is_missing_or_empty_dir and
 * followed_status judge what stands at a path, and both first_free_vault_path and create_vault_dir
 * rely on them. create_app_vault and create_default_vault each pick a target path, pass it to
 * create_vault_dir, then canonicalise the result. create_vault_dir refuses a non-folder or a
 * non-empty folder, makes the folder with its parents, then seeds AGENTS.md and the welcome note.
 * A welcome-note error is logged, not returned. vault_folder_exists is a separate check of a typed
 * path.
 */
#include "vault_lifecycle/creation/vault_creation.hpp"

#include <fmt/format.h>

#include <system_error>

#include "base/atomic_file.hpp"
#include "log/log.hpp"
#include "paths/file_name.hpp"
#include "paths/path_forms.hpp"
#include "paths/path_text.hpp"
#include "text/unicode.hpp"
#include "vault_boundary/default_vault_path.hpp"
#include "vault_boundary/i18n_error.hpp"
#include "vault_lifecycle/creation/creation_log.hpp"
#include "vault_lifecycle/guidance/agents_guidance.hpp"
#include "vault_lifecycle/guidance/vault_seeding.hpp"

namespace brelto::vault_lifecycle {

namespace {

namespace fs = std::filesystem;

// The system's words for a failed call, as the page shows them.
std::string system_message(const std::error_code& error) { return errno_text(error.value()); }

// Metadata read following links; none when it cannot be read at all.
std::optional<fs::file_status> followed_status(const fs::path& path, std::error_code& error) {
  // fs::status follows links; a failed call and the not_found and none types all give none, and
  // any error is left in `error` for the caller.
  const fs::file_status status = fs::status(path, error);
  if (error || status.type() == fs::file_type::not_found || status.type() == fs::file_type::none) {
    return std::nullopt;
  }
  return status;
}

}  // namespace

bool is_missing_or_empty_dir(const fs::path& path) {
  std::error_code error;
  fs::directory_iterator listing(path, error);
  // A listable folder is judged by its first entry alone: any entry, hidden ones too, makes it not
  // empty.
  if (!error) return listing == fs::directory_iterator();
  // Not listable: true only when there is nothing there at all.
  std::error_code status_error;
  // A status call that fails for any reason, permission included, reads here as nothing there and
  // so gives true.
  return !followed_status(path, status_error).has_value();
}

fs::path first_free_vault_path(const fs::path& path) {
  if (is_missing_or_empty_dir(path)) return path;
  const fs::path parent = path.parent_path();
  // When path_file_name gives none, the name is empty and the numbered candidates become parent /
  // " 2", parent / " 3".
  const std::string name = paths::path_file_name(path).value_or("");
  // With "Notes" taken this tries "Notes 2" through "Notes 100", 99 candidates, returning the
  // first that is missing or empty.
  for (int number = 2; number <= kLastVaultNumber; ++number) {
    fs::path candidate = parent / fmt::format("{} {}", name, number);
    if (is_missing_or_empty_dir(candidate)) return candidate;
  }
  // With all taken, the original path comes back, and create_vault_dir then reports why it cannot
  // be used.
  return path;
}

Status create_vault_dir(const fs::path& vault) {
  std::error_code error;
  // An error from this first status call is dropped: a path that cannot be inspected goes straight
  // to creation.
  if (followed_status(vault, error)) {
    // It was there a moment ago; what it is now decides.
    std::error_code again;
    const auto status = followed_status(vault, again);
    if (!status) {
      // A status reported as not_found or none sets no error code, so one is supplied to give the
      // message a reason.
      if (!again) again = std::make_error_code(std::errc::no_such_file_or_directory);
      return fail(fmt::format("Failed to inspect target folder: {}", system_message(again)));
    }
    if (!fs::is_directory(*status)) return fail(vault_boundary::i18n_error(kVaultNotAFolderKey));
    std::error_code listing_error;
    fs::directory_iterator listing(vault, listing_error);
    if (listing_error) return fail(fmt::format("Failed to inspect target folder: {}", system_message(listing_error)));
    // Every entry counts, hidden ones and dot files too.
    if (listing != fs::directory_iterator()) return fail(vault_boundary::i18n_error(kVaultNotEmptyKey));
  }

  std::error_code create_error;
  // Creates missing parents too; an existing empty folder is not an error.
  fs::create_directories(vault, create_error);
  if (create_error) return fail(fmt::format("Failed to create vault directory: {}", system_message(create_error)));

  // The seeds never fail a creation: the vault is usable without them.
  seed_agents_md_template(vault);
  if (auto welcome = write_welcome_note(vault); !welcome) {
    log::warn(kLifecycleCommandsLogTarget, "Could not write the vault welcome note: {}", welcome.error());
  }
  return {};
}

Result<std::string> create_app_vault(std::string_view name, const std::optional<fs::path>& vaults_dir) {
  const std::string_view trimmed = text::trim_white_space(name);
  // Any rejection by validate_file_name maps to the one i18n key.
  if (!paths::validate_file_name(trimmed, "Invalid filename")) {
    return fail(vault_boundary::i18n_error(kAppVaultNameInvalidKey));
  }
  if (!vaults_dir) return fail(vault_boundary::i18n_error(kAppVaultRootUnavailableKey));
  const fs::path vault = *vaults_dir / fs::path(std::string(trimmed));
  if (auto created = create_vault_dir(vault); !created) return fail(std::move(created).error());
  // Canonicalised only after creation, when the folder exists to be resolved.
  return paths::canonicalize_path(vault);
}

Result<std::string> create_default_vault() {
  auto target = vault_boundary::default_vault_path();
  if (!target) return fail(std::move(target).error());
  // A taken default path moves to a numbered neighbour, whereas create_app_vault fails on a taken
  // name.
  const fs::path vault = first_free_vault_path(*target);
  if (auto created = create_vault_dir(vault); !created) return fail(std::move(created).error());
  return paths::canonicalize_path(vault);
}

bool vault_folder_exists(std::string_view path) {
  // A path cut short at a NUL would name another folder.
  if (path.find('\0') != std::string_view::npos) return false;
  const std::string normalized = paths::normalize_user_path(path);
  // Input that normalises to nothing answers false before any filesystem call.
  if (normalized.empty()) return false;
  std::error_code error;
  // The error-code overload keeps a failed check from throwing; any error reads as false.
  return fs::is_directory(fs::path(normalized), error) && !error;
}

}  // namespace brelto::vault_lifecycle
