#include "vault_lifecycle/creation/vault_browse.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include "base/atomic_file.hpp"
#include "paths/path_forms.hpp"
#include "text/unicode.hpp"
#include "vault_boundary/path_checks.hpp"

namespace brelto::vault_lifecycle {

namespace {

namespace fs = std::filesystem;

// A real folder by its listing entry: a link, even to a folder, is none.
bool is_plain_folder_entry(const fs::directory_entry& entry) {
  std::error_code error;
  const fs::file_status status = entry.symlink_status(error);
  return !error && fs::is_directory(status) && !fs::is_symlink(status);
}

// True when the folder can be listed and has no entry; a folder that
// cannot be listed, or whose first entry cannot be read, is not empty.
bool folder_is_empty(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator listing(folder, error);
  return !error && listing == fs::directory_iterator();
}

// The path's parent as the browser shows it: none for a root. Trailing
// separators do not make a component.
std::optional<std::string> parent_text(const fs::path& folder) {
  std::string native = folder.native();
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  const fs::path trimmed(native);
  const fs::path parent = trimmed.parent_path();
  if (parent.empty() || parent == trimmed) return std::nullopt;
  return paths::path_to_text(parent);
}

}  // namespace

bool folder_holds_markdown(const fs::path& folder) {
  std::vector<fs::path> stack{folder};
  std::size_t budget = kMarkdownProbeBudget;
  while (!stack.empty()) {
    const fs::path current = std::move(stack.back());
    stack.pop_back();
    std::error_code error;
    fs::directory_iterator listing(current, error);
    if (error) continue;
    for (; !error && listing != fs::directory_iterator(); listing.increment(error)) {
      // Every entry read counts, also those passed over next.
      if (budget == 0) return false;
      --budget;
      const fs::directory_entry& entry = *listing;
      const std::string name = paths::path_to_text(entry.path().filename());
      if (name.starts_with('.')) continue;
      if (is_plain_folder_entry(entry)) {
        stack.push_back(entry.path());
        continue;
      }
      if (text::unicode_lowercase(name).ends_with(".md")) return true;
    }
  }
  return false;
}

Result<VaultBrowseListing> list_vault_browse_folders(const std::optional<std::string>& path,
                                                     const std::optional<fs::path>& home) {
  fs::path folder;
  const std::string_view trimmed = path ? text::trim_white_space(*path) : std::string_view();
  if (!trimmed.empty()) {
    // Taken as typed: no `~` expansion here.
    auto checked = vault_boundary::require_absolute_folder(trimmed);
    if (!checked) return fail(std::move(checked).error());
    folder = std::move(*checked);
  } else if (home && !home->empty()) {
    folder = *home;
  } else {
    return fail(std::string(kNoHomeDirectory));
  }

  std::error_code error;
  fs::directory_iterator listing(folder, error);
  if (error) {
    return fail(fmt::format("Could not read {}: {}", paths::path_to_text(folder), errno_text(error.value())));
  }

  VaultBrowseListing reply;
  reply.path = paths::path_to_text(folder);
  reply.parent = parent_text(folder);
  for (; !error && listing != fs::directory_iterator(); listing.increment(error)) {
    const fs::directory_entry& entry = *listing;
    std::string name = paths::path_to_text(entry.path().filename());
    if (name.starts_with('.')) continue;
    if (!is_plain_folder_entry(entry)) continue;
    // The cap comes before the sort: the first folders found, not the first in order.
    if (reply.entries.size() == kMaxBrowseFolders) {
      reply.truncated = true;
      break;
    }
    const fs::path sub_folder = folder / entry.path().filename();
    reply.entries.push_back(VaultBrowseEntry{std::move(name), paths::path_to_text(sub_folder),
                                             folder_holds_markdown(sub_folder), folder_is_empty(sub_folder)});
  }

  std::vector<std::pair<std::string, VaultBrowseEntry>> keyed;
  keyed.reserve(reply.entries.size());
  for (auto& entry : reply.entries) keyed.emplace_back(text::unicode_lowercase(entry.name), std::move(entry));
  // Byte order of the UTF-8 texts; equal keys keep the listing's order.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  reply.entries.clear();
  for (auto& [key, entry] : keyed) reply.entries.push_back(std::move(entry));
  return reply;
}

Result<std::string> create_browse_folder(std::string_view parent, std::string_view name) {
  auto folder = vault_boundary::require_absolute_folder(text::trim_white_space(parent));
  if (!folder) return fail(std::move(folder).error());

  const std::string_view trimmed = text::trim_white_space(name);
  if (trimmed.empty()) return fail(std::string("Folder name cannot be empty"));
  if (trimmed == "." || trimmed == "..") return fail(std::string("Folder name is not valid"));
  if (trimmed.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) {
    return fail(std::string("Folder name cannot contain a path separator"));
  }
  if (trimmed.starts_with('.')) return fail(std::string("Folder name cannot start with a dot"));

  const fs::path target = *folder / fs::path(std::string(trimmed));
  std::error_code error;
  const fs::file_status status = fs::status(target, error);
  // A file counts as much as a folder.
  if (!error && fs::exists(status)) return fail(fmt::format("A folder named {} already exists here", trimmed));
  fs::create_directories(target, error);
  if (error) return fail(fmt::format("Could not create the folder: {}", errno_text(error.value())));
  return paths::path_to_text(target);
}

}  // namespace brelto::vault_lifecycle
