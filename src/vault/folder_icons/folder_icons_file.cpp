/*
 * Stores a vault's folder icon table in ".brelto/folder-icons.json" as a versioned record whose
 * icons object follows the table's order. Reading gives an empty table for a file that is missing,
 * cannot be opened or cannot be parsed. Writing first renames an unparsable file aside as a
 * timestamped backup. It then deletes the file for an empty table, or otherwise replaces it whole
 * through `replace_file`, mapping each failing step to its own message.
 */
#include "vault/folder_icons/folder_icons_file.hpp"

#include <chrono>
#include <cstdint>
#include <fstream>
#include <system_error>
#include <tuple>

#include <fmt/core.h>

#include "base/atomic_file.hpp"
#include "base/text.hpp"
#include "json/ordered_map.hpp"
#include "json/record.hpp"

namespace brelto::vault {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFileName = "folder-icons.json";

struct FolderIconsFile {
  std::uint32_t version = 1;
  std::optional<json::OrderedMap<std::string>> icons;
};

}  // namespace
}  // namespace brelto::vault

template <>
struct brelto::json::Record<brelto::vault::FolderIconsFile> {
  using R = brelto::vault::FolderIconsFile;
  static constexpr std::string_view name = "FolderIconsFile";
  static constexpr auto fields = std::tuple{field("version", &R::version), field("icons", &R::icons).defaulted()};
};

namespace brelto::vault {

namespace {

enum class FileState { Missing, Unopenable, Unreadable, Read };

struct ReadOutcome {
  FileState state = FileState::Missing;
  FolderIconTable table;
};

ReadOutcome read_file_state(const fs::path& file) {
  std::error_code error;
  // Only a clean "not there" counts as Missing. An error from `exists` itself, such as denied
  // access, counts as Unopenable.
  if (!fs::exists(file, error)) return {error ? FileState::Unopenable : FileState::Missing, {}};
  std::ifstream in(file, std::ios::binary);
  if (!in) return {FileState::Unopenable, {}};
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A read error or invalid UTF-8 counts as Unreadable, like bad JSON, and write_folder_icons
  // backs up a file in that state.
  if (in.bad() || !is_valid_utf8(text)) return {FileState::Unreadable, {}};
  auto parsed = json::read<FolderIconsFile>(text);
  if (!parsed) return {FileState::Unreadable, {}};
  ReadOutcome outcome{FileState::Read, {}};
  if (parsed->icons) {
    // With `insert_or_assign`, the later value wins if a key appears twice in the parsed icons.
    for (auto& [key, icon] : *parsed->icons) outcome.table.insert_or_assign(std::move(key), std::move(icon));
  }
  return outcome;
}

std::uint64_t seconds_since_epoch() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  // A clock set before the epoch gives 0 instead of wrapping in the unsigned cast.
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

}  // namespace

fs::path folder_icons_path(const fs::path& vault) { return vault / ".brelto" / std::string(kFileName); }

// The state is dropped, so callers see the same empty table for a missing file and for a corrupt
// one.
FolderIconTable read_folder_icons(const fs::path& file) { return read_file_state(file).table; }

FolderIconTable read_vault_folder_icons(const fs::path& vault) { return read_folder_icons(folder_icons_path(vault)); }

Status write_folder_icons(const fs::path& vault, const FolderIconTable& table) {
  const fs::path file = folder_icons_path(vault);
  std::error_code error;

  // The file is read again here. Only Unreadable is backed up, as "folder-icons.json.bak-"
  // followed by the current seconds; an Unopenable file is left where it is.
  if (read_file_state(file).state == FileState::Unreadable) {
    const fs::path backup = file.parent_path() / fmt::format("{}.bak-{}", kFileName, seconds_since_epoch());
    error = rename_file(file, backup);
    if (error) return fail(fmt::format("Failed to back up corrupt {}: {}", file.string(), error.message()));
  }

  if (table.empty()) {
    // `remove` returns false without an error when the file is absent, so emptying the table of a
    // vault that has no file succeeds.
    if (!fs::remove(file, error) && error && error != std::errc::no_such_file_or_directory) {
      return fail(fmt::format("Failed to remove {}: {}", file.string(), error.message()));
    }
    return {};
  }

  const fs::path folder = file.parent_path();
  // `create_directories` is not an error when ".brelto" already exists.
  fs::create_directories(folder, error);
  if (error) return fail(fmt::format("Failed to create {}: {}", folder.string(), error.message()));

  FolderIconsFile record;
  // `icons` is always set, so even the written record carries its key.
  record.icons.emplace();
  record.icons->reserve(table.size());
  // The table's iteration order becomes the key order of the file.
  for (const auto& [key, icon] : table) record.icons->emplace_back(key, icon);
  const std::string bytes = json::write_pretty(record);

  auto replaced = replace_file(file, bytes, created_through_umask());
  if (replaced) return {};
  const FileError& failure = replaced.error();
  switch (failure.step) {
    case FileStep::Open:
    case FileStep::Write:
    case FileStep::Sync:
      return fail(fmt::format("Failed to write {}: {}", failure.file.string(), failure.code.message()));
    case FileStep::SyncFolder:
      // In place already; only its flush to disk is in doubt.
      return {};
    case FileStep::Target:
    case FileStep::BeforeRename:
    case FileStep::Rename:
      // These steps fall through to the "Failed to save" message, which names the target file
      // rather than `failure.file`.
      break;
  }
  return fail(fmt::format("Failed to save {}: {}", file.string(), failure.code.message()));
}

}  // namespace brelto::vault
