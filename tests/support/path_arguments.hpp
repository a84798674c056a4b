#pragma once
// The path arguments of the commands: every command that takes a path, a
// list of paths, a folder path or a vault path, with valid arguments; the
// same arguments with a NUL in one path; and a snapshot of a folder tree to
// show that a refused call changed nothing.

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "json/value.hpp"
#include "support/temp_folder.hpp"

namespace brelto::test_support {

// Every entry below `root` (links not followed) with what it holds: a
// file's bytes, a link's target, or a mark for a folder.
inline std::map<std::string, std::string> tree_of(const std::filesystem::path& root,
                                                  const std::set<std::string>& skipped = {}) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> tree;
  if (!fs::exists(fs::symlink_status(root))) return tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string relative = it->path().lexically_relative(root).string();
    if (skipped.contains(relative)) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_symlink()) {
      tree[relative] = "link:" + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      tree[relative] = "folder";
    } else {
      tree[relative] = read_text_file(it->path());
    }
  }
  return tree;
}

inline bool is_path_key(const std::string& key) {
  static const std::set<std::string> keys = {"path",       "paths",      "vaultPath", "folderPath",
                                             "parentPath", "folderName", "newName"};
  return keys.contains(key);
}

// `args` with a NUL and more text after one path argument: "note.md" becomes
// "note.md\0zzz", so a path cut at the NUL would name the real note.
inline std::vector<json::Value> with_nul_in_each_path(const json::Value& args) {
  std::vector<json::Value> variants;
  for (const auto& item : args.items()) {
    if (!is_path_key(item.key())) continue;
    json::Value changed = args;
    if (item.value().is_array()) {
      // A clean path first: nothing may happen to it either.
      changed[item.key()] =
          json::Value::array({"other.md", item.value()[0].get<std::string>() + std::string(1, '\0') + "zzz"});
    } else {
      changed[item.key()] = item.value().get<std::string>() + std::string(1, '\0') + "zzz";
    }
    variants.push_back(std::move(changed));
  }
  return variants;
}

struct PathCall {
  std::string command;
  json::Value args;
};

// One call of every command that takes a path, with valid arguments: each
// would act on note.md, new.md, the folder sub or the vault itself.
inline std::vector<PathCall> path_command_calls(const std::filesystem::path& vault) {
  const std::string v = vault.string();
  return {
      {"read_note_for_open", {{"path", "note.md"}, {"vaultPath", v}}},
      {"get_note_content", {{"path", "note.md"}, {"vaultPath", v}}},
      {"read_vault_file_text", {{"path", "note.md"}, {"vaultPath", v}}},
      {"reload_vault_entry", {{"path", "note.md"}, {"vaultPath", v}}},
      {"reload_vault_entry", {{"path", (vault / "note.md").string()}}},
      {"validate_note_content", {{"path", "note.md"}, {"content", "x"}, {"vaultPath", v}}},
      {"note_health_snapshot", {{"path", "note.md"}, {"vaultPath", v}}},
      {"save_note_content", {{"path", "note.md"}, {"content", "changed"}, {"vaultPath", v}}},
      {"create_note_content", {{"path", "new.md"}, {"content", "new"}, {"vaultPath", v}}},
      {"update_frontmatter", {{"path", "note.md"}, {"key", "status"}, {"value", "done"}, {"vaultPath", v}}},
      {"delete_frontmatter_property", {{"path", "note.md"}, {"key", "tags"}, {"vaultPath", v}}},
      {"batch_archive_notes", {{"paths", {"note.md"}}, {"vaultPath", v}}},
      {"sync_note_title", {{"path", "note.md"}, {"vaultPath", v}}},
      {"delete_note", {{"path", "note.md"}, {"vaultPath", v}}},
      {"delete_note", {{"path", "note.md"}}},
      {"batch_delete_notes", {{"paths", {"note.md"}}, {"vaultPath", v}}},
      {"batch_delete_notes", {{"paths", {"note.md"}}}},
      {"batch_delete_notes_async", {{"paths", {"note.md"}}, {"vaultPath", v}}},
      {"trash_plugin_note", {{"path", "note.md"}, {"vaultPath", v}}},
      {"create_vault_folder", {{"vaultPath", v}, {"folderName", "made"}, {"parentPath", "sub"}}},
      {"rename_vault_folder", {{"vaultPath", v}, {"folderPath", "sub"}, {"newName", "renamed"}}},
      {"delete_vault_folder", {{"vaultPath", v}, {"folderPath", "sub"}}},
      {"set_folder_icon", {{"vaultPath", v}, {"folderPath", "sub"}, {"icon", "star"}}},
      {"delete_vault_folder_from_disk", {{"vaultPath", v}}},
      {"list_vault", {{"path", v}}},
      {"list_vault_tree", {{"path", v}}},
      {"read_vault_snapshot", {{"path", v}}},
      {"list_vault_files", {{"path", v}, {"visibility", {true, true, true}}}},
      {"list_vault_folders", {{"path", v}}},
      {"reload_vault", {{"path", v}}},
      {"search_vault", {{"vaultPath", v}, {"query", "pond"}}},
      {"store_cached_doc",
       {{"path", "note.md"}, {"vaultPath", v}, {"document", "d"}, {"schemaKey", "s"}, {"parserVersion", 1},
        {"json", "{}"}}},
      {"fetch_cached_doc",
       {{"path", "note.md"}, {"vaultPath", v}, {"document", "d"}, {"schemaKey", "s"}, {"parserVersion", 1}}},
      {"sync_vault_asset_scope_for_window", {{"vaultPath", v}}},
      {"start_vault_watcher", {{"path", v}}},
      {"reveal_path_in_file_manager", {{"path", (vault / "note.md").string()}}},
  };
}

}  // namespace brelto::test_support
