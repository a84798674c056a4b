#include "commands/vault/folders/delete_vault_folder_from_disk.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include <fmt/core.h>

#include "app_config/environment.hpp"
#include "paths/path_forms.hpp"
#include "vault_boundary/path_rules.hpp"
#include "vault_changes/vault_changes.hpp"
#include "vault_lifecycle/vault_list.hpp"

namespace brelto::commands {

namespace {

namespace fs = std::filesystem;

// The canonical text (the path's own text when it cannot be canonicalised)
// without trailing separators: two spellings of one existing folder agree,
// for a missing folder only the texts count.
std::string same_folder_form(const fs::path& path) {
  std::error_code error;
  const fs::path canonical = fs::canonical(path, error);
  std::string text = error ? path.string() : canonical.string();
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

bool same_folder(const fs::path& a, const fs::path& b) { return same_folder_form(a) == same_folder_form(b); }

// No final name: "/", or a path whose last name that counts is `..`.
bool has_final_name(std::string_view text) {
  for (;;) {
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    const std::size_t cut = text.rfind('/');
    const std::string_view last = cut == std::string_view::npos ? text : text.substr(cut + 1);
    if (last == ".") {
      text = cut == std::string_view::npos ? std::string_view{} : text.substr(0, cut);
      continue;
    }
    return !last.empty() && last != "..";
  }
}

std::optional<fs::path> home_folder() {
  const auto& environment = app_config::active_environment();
  std::optional<fs::path> home = environment.home_dir ? environment.home_dir() : std::nullopt;
  if (!home || home->empty()) return std::nullopt;
  return home;
}

}  // namespace

Status delete_vault_folder_from_disk(std::string_view vault_path) {
  // The system would see the path cut at the NUL: another folder.
  if (auto clean = vault_boundary::refuse_nul_path(vault_path); !clean) return clean;
  const fs::path vault = brelto::paths::normalize_user_path(vault_path);
  auto list = vault_lifecycle::read_vault_list();
  if (!list) return fail(fmt::format("Could not read the vault list: {}", list.error()));

  bool registered = false;
  for (const auto& entry : list->vaults) {
    if (same_folder(fs::path(entry.path), vault)) {
      registered = true;
      break;
    }
  }
  if (!registered) return fail(std::string("Vault is not registered \u2014 refusing to delete the folder"));

  std::error_code error;
  const fs::path canonical = fs::canonical(vault, error);
  // A link to "/" is a root just as much as "/" itself.
  if (!has_final_name(vault.string()) || (!error && !canonical.has_relative_path())) {
    return fail(std::string("Refusing to delete a filesystem root"));
  }
  if (const auto home = home_folder()) {
    if (same_folder(vault, *home)) return fail(std::string("Refusing to delete your home folder"));
    // A folder that holds the home folder would take it along.
    std::error_code home_error;
    const fs::path canonical_home = fs::canonical(*home, home_error);
    if (!error && !home_error && path_inside(canonical_home, canonical)) {
      return fail(std::string("Refusing to delete a folder that contains your home folder"));
    }
  }

  const fs::file_status status = fs::status(vault, error);
  if (error || !fs::exists(status)) return {};
  if (!fs::is_directory(status)) return fail(std::string("Vault path is not a directory"));
  fs::remove_all(vault, error);
  // A folder made again at this path must not be answered from what the
  // caches remember of the old one.
  vault_changes::mark_vault_paths_changed(vault, std::vector<fs::path>{vault});
  if (error) return fail(fmt::format("Failed to delete the vault folder: {}", error.message()));
  return {};
}

}  // namespace brelto::commands
