#include "commands/vault/reveal/reveal_path.hpp"

#include <filesystem>
#include <system_error>

#include "log/log.hpp"
#include "paths/path_forms.hpp"
#include "platform/opener.hpp"
#include "vault_boundary/i18n_error.hpp"
#include "vault_boundary/path_rules.hpp"

namespace brelto::commands {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogTarget = "vault";

}  // namespace

Status reveal_path_in_file_manager(std::string path) {
  // A NUL byte would cut the path short at the system call and show some
  // other file.
  if (auto clean = vault_boundary::refuse_nul_path(path); !clean) return clean;
  const std::string shown = brelto::paths::strip_verbatim_prefix(path);

  const fs::path target(shown);
  std::error_code error;
  const bool exists = fs::exists(target, error);
  if (error) {
    log::warn(kLogTarget, "could not inspect {}: {}", shown, error.message());
    return fail(vault_boundary::i18n_error_with_value(kInspectPathKey, "error", error.message()));
  }
  if (!exists) return fail(vault_boundary::i18n_error_with_value(kPathMissingKey, "path", shown));

  // Metadata that cannot be read counts as "not a folder": the item is
  // shown in its containing folder.
  if (fs::is_directory(target, error)) return platform::open_path(target);
  return platform::reveal_item_in_dir(target);
}

}  // namespace brelto::commands
