#include "commands/vault/deletion/plugin_trash.hpp"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/core.h>

#include "base/atomic_file.hpp"
#include "base/text.hpp"
#include "log/log.hpp"
#include "vault_boundary/boundary.hpp"
#include "vault_changes/vault_changes.hpp"
#include "vault_watcher/self_write_registry.hpp"

namespace brelto::commands {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPluginTrashTarget = "brelto_lib::commands::trash_cmds";
constexpr std::string_view kTrashFolder = ".trash";

std::string io_error(std::string_view cause) { return fmt::format("brelto:trash:io: {}", cause); }

// The last real name of the path: empty and `.` components do not count
// (so "notes/" and "notes/." name the folder notes); a root or `..` at the
// end means there is none.
std::optional<std::string> final_name(const fs::path& path) {
  std::optional<fs::path> last;
  for (const auto& part : path) {
    if (part.empty() || part == ".") continue;
    last = part;
  }
  if (!last || *last == ".." || last->has_root_path()) return std::nullopt;
  std::string name = last->string();
  if (name.empty() || !is_valid_utf8(name)) return std::nullopt;
  return name;
}


}  // namespace

Result<std::string> trash_plugin_note(const std::string& path, const std::optional<std::string>& vault_path) {
  return trash_plugin_note(path, vault_path, [] { return std::chrono::system_clock::now(); });
}

Result<std::string> trash_plugin_note(const std::string& path, const std::optional<std::string>& vault_path,
                                      const SystemClockReading& now) {
  // `resolve_active_vault` refuses a NUL in the vault path itself.
  if (auto clean = vault_boundary::refuse_nul_path(path); !clean) return fail(std::move(clean).error());
  auto vault = vault_boundary::resolve_active_vault(vault_path);
  if (!vault) return fail(std::move(vault).error());
  auto checked = vault_boundary::resolve_paths_in_active_vault(*vault, std::vector<std::string>{path});
  if (!checked) return fail(std::move(checked).error());
  const fs::path source = checked->front();

  // The vault itself has no name inside the vault (and cannot move into
  // its own trash).
  std::error_code error;
  const bool is_root = fs::equivalent(source, vault->canonical_root, error);
  const auto name = is_root ? std::nullopt : final_name(source);
  if (!name) return fail(fmt::format("brelto:trash:invalid-name: \"{}\" has no file name", path));

  auto trash = vault_boundary::join_relative_in_vault(*vault, kTrashFolder);
  if (!trash) return fail(std::move(trash).error());
  fs::create_directories(*trash, error);
  if (error) return fail(io_error(error.message()));

  const auto since_epoch = now().time_since_epoch();
  if (since_epoch.count() < 0) return fail(io_error("the system clock is set before 1970"));
  const auto stamp = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());

  for (unsigned attempt = 0; attempt < kTrashNameAttempts; ++attempt) {
    // A retry takes the name a move one millisecond later would have had.
    const std::string relative = fmt::format("{}/{}-{}", kTrashFolder, stamp + attempt, *name);
    auto candidate = join_relative_in_vault(*vault, relative);
    if (!candidate) return fail(std::move(candidate).error());
    // Anything there takes the name (a dangling link was already refused
    // above); a candidate that cannot be examined counts as free.
    const fs::file_status there = fs::symlink_status(*candidate, error);
    if (!error && fs::exists(there)) continue;

    vault_watcher::mark_self_write(source);
    // A name another process took since it was found free fails with
    // EEXIST and counts as taken.
    if (auto moved = move_without_replacing(source, *candidate); !moved) {
      if (moved.error() == std::errc::file_exists) continue;
      return fail(io_error(moved.error().message()));
    }
    vault_changes::mark_vault_paths_changed(vault->root, std::vector<fs::path>{source, *candidate});
    log::info(kPluginTrashTarget, "plugin trash: moved {} to {}", source.string(), relative);
    return relative;
  }
  return fail(fmt::format("brelto:trash:collision: \"{}\" could not be named in {}", *name, kTrashFolder));
}

}  // namespace brelto::commands
