// The refusals every command that takes a path, a list of paths, a folder
// path or a vault path shares, in one table over one world: a path that
// leaves the vault, a folder that is no vault, a vault that is gone, no
// active vault, a missing note, and a NUL in any path argument. A refused
// call answers the error text whole and changes nothing: no file, no cache
// mark, no audit, no asset scope.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "command_fixture.hpp"
#include "support/path_arguments.hpp"
#include "support/temp_folder.hpp"
#include "support/vault_marks.hpp"
#include "vault_doctor/paths.hpp"

namespace brelto::commands::testing {
namespace {

namespace fs = std::filesystem;
using Json = json::Value;
using test_support::take_vault_marks;
using test_support::VaultMarks;
using test_support::write_text_file;

constexpr const char* kOutside = "Path must stay inside the active vault";
constexpr const char* kMismatch = "Vault path must match the active vault";
constexpr const char* kUnavailable = "Active vault is not available";
constexpr const char* kNoActive = "No active vault selected";
constexpr const char* kMissing = "File does not exist";
constexpr const char* kNul = "Path must not contain a NUL character";

// The doctor's data folder for the whole binary (it is recorded once per
// process), so a save or a creation that got past the boundary would leave
// its audit there.
class DoctorRootEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    folder_ = std::make_unique<test_support::TempFolder>("brelto-doctor-root");
    vault_doctor::init_doctor_root(test_support::BareApp(platform::KnownFolders{.app_data = folder_->path()}));
  }
  void TearDown() override { folder_.reset(); }
  static fs::path root() { return *vault_doctor::doctor_data_root(); }

 private:
  std::unique_ptr<test_support::TempFolder> folder_;
};

[[maybe_unused]] ::testing::Environment* const doctor_root =
    ::testing::AddGlobalTestEnvironment(new DoctorRootEnvironment);

// One refusal: each command is run with `args` (and the arguments it needs
// besides, from kFillers) while vaults.json holds `vaults`.
struct Refusal {
  std::vector<std::string> commands;
  Json args;
  std::string error;
  Vaults vaults = Vaults::kBoth;
};

// The other arguments each command needs, with the values its own tests
// use; a row's arguments win.
const std::map<std::string, Json>& fillers() {
  static const std::map<std::string, Json> kFillers = {
      {"update_frontmatter", {{"key", "k"}, {"value", 1}}},
      {"delete_frontmatter_property", {{"key", "title"}}},
      {"save_note_content", {{"content", "x"}}},
      {"create_note_content", {{"content", "# New\n"}}},
      {"validate_note_content", {{"content", "x"}}},
      {"create_vault_folder", {{"folderName", "x"}}},
      {"rename_vault_folder", {{"newName", "New"}}},
      {"set_folder_icon", {{"icon", "star"}}},
      {"search_vault", {{"query", "garden"}}},
      {"list_vault_files", {{"visibility", {true, true, true}}}},
      {"store_cached_doc",
       {{"document", "doc"}, {"schemaKey", "schema"}, {"parserVersion", 2}, {"json", R"({"ok":true})"}}},
      {"fetch_cached_doc", {{"document", "doc"}, {"schemaKey", "schema"}, {"parserVersion", 2}}},
  };
  return kFillers;
}

Json with_fillers(const std::string& command, const Json& args) {
  Json merged = Json::object();
  if (auto it = fillers().find(command); it != fillers().end()) merged = it->second;
  for (const auto& item : args.items()) merged[item.key()] = item.value();
  return merged;
}

// The commands that take a path, a list of paths, a folder path or a vault
// path (support/path_arguments.hpp calls each of them).
const std::set<std::string> kPathCommands = {
    "batch_archive_notes", "batch_delete_notes", "batch_delete_notes_async", "create_note_content",
    "create_vault_folder", "delete_frontmatter_property", "delete_note", "delete_vault_folder",
    "delete_vault_folder_from_disk", "fetch_cached_doc", "get_note_content", "list_vault", "list_vault_files",
    "list_vault_folders", "list_vault_tree", "note_health_snapshot", "read_note_for_open", "read_vault_file_text",
    "read_vault_snapshot", "reload_vault", "reload_vault_entry", "rename_vault_folder",
    "reveal_path_in_file_manager", "save_note_content", "search_vault", "set_folder_icon", "store_cached_doc",
    "start_vault_watcher", "sync_note_title", "sync_vault_asset_scope_for_window", "trash_plugin_note",
    "update_frontmatter", "validate_note_content",
};

// The listings take their vault as `path`.
const std::set<std::string> kListings = {"list_vault",         "list_vault_tree",    "read_vault_snapshot",
                                         "list_vault_files",   "list_vault_folders", "reload_vault"};

// One world for every row:
//   active/   note.md  n.md  notes/a.md  notes/b.md  sub/inner.md  folder/
//             escape.md -> outside/x.md   escape -> outside
//   other/    o.md  b.md
//   outside/  x.md  secret.md  victim.md  c.md  victim/keep.md  Old/
//             plain/Plain.md  repo/ (git; it tracks .brelto-cache.json)
class CommandRefusals : public CommandTest {
 protected:
  void SetUp() override {
    write_text_file(active_ / "note.md", "---\ntags: [a]\n---\n# Note\n\nA garden.\n");
    write_text_file(active_ / "n.md", "x");
    write_text_file(active_ / "notes" / "a.md", "a");
    write_text_file(active_ / "notes" / "b.md", "b");
    write_text_file(active_ / "sub" / "inner.md", "# Inner\n");
    fs::create_directories(active_ / "folder");
    write_text_file(other_ / "o.md", "o");
    write_text_file(other_ / "b.md", "b");
    write_text_file(outside_ / "x.md", "---\n---\n");
    write_text_file(outside_ / "secret.md", "garden secret\n");
    write_text_file(outside_ / "victim.md", "victim");
    write_text_file(outside_ / "c.md", "c");
    write_text_file(outside_ / "victim" / "keep.md", "keep");
    fs::create_directories(outside_ / "Old");
    write_text_file(outside_ / "plain" / "Plain.md", "# Plain\n");
    repo_.emplace(outside_ / "repo");
    repo_->write("Secret.md", "# Secret\n");
    repo_->write(".brelto-cache.json", kLegacyCache);
    repo_->commit_all("repo");
    fs::create_symlink(outside_ / "x.md", active_ / "escape.md");
    fs::create_directory_symlink(outside_, active_ / "escape");
    fs::create_directories(config_.home());
    take_vault_marks(active_);
    take_vault_marks(other_);
  }

  std::map<std::string, std::string> disk_and_doctor_root() const {
    auto tree = disk();
    tree.erase("outside/repo/.git");
    std::erase_if(tree, [](const auto& entry) { return entry.first.starts_with("outside/repo/.git/"); });
    for (auto& [path, held] : test_support::tree_of(DoctorRootEnvironment::root())) tree["doctor/" + path] = held;
    return tree;
  }

  // Runs `command` with `args` while vaults.json holds `vaults`: the reply
  // is `error`, and nothing on disk nor any cache mark has changed.
  void expect_refused(const std::string& command, const Json& args, const std::string& error, Vaults vaults) {
    use(vaults);
    const auto before = disk_and_doctor_root();
    const std::string label = command + " " + args.dump();
    EXPECT_EQ(run(command, args), Result<std::string>(fail(error))) << label;
    EXPECT_EQ(disk_and_doctor_root(), before) << label;
    EXPECT_EQ(take_vault_marks(active_), VaultMarks{}) << label;
    EXPECT_EQ(take_vault_marks(other_), VaultMarks{}) << label;
  }

  // What no refusal may leave behind.
  void expect_no_trace() {
    EXPECT_TRUE(app_.asset_scope().allowed().empty());
    EXPECT_TRUE(app_.state<asset_scope::AllowedAssetScopeRoots>().lock()->roots.empty());
    // Nothing was listed, reloaded, searched or cached.
    EXPECT_FALSE(fs::exists(cache_dir_));
    EXPECT_TRUE(log_.messages("brelto_lib::vault::trash").empty());
    EXPECT_TRUE(fs::is_empty(DoctorRootEnvironment::root()));
    EXPECT_EQ(test_support::read_text_file(outside_ / "repo" / ".brelto-cache.json"), kLegacyCache);
    EXPECT_EQ(repo_->git({"ls-files", ".brelto-cache.json"}), ".brelto-cache.json\n");
  }

  std::vector<Refusal> rows() const;

  static constexpr const char* kLegacyCache = R"({"version":1,"entries":[]})";
  std::optional<test_support::GitRepo> repo_;
};

// Every boundary refusal of every command, as rows over the world above.
std::vector<Refusal> CommandRefusals::rows() const {
  const std::string a = active_.string();
  const std::string o = other_.string();
  const std::string x = outside_.string();
  const std::string gone = (tmp_ / "gone").string();
  const std::string secret = (outside_ / "secret.md").string();
  const std::vector<std::string> reads = {"read_note_for_open", "get_note_content", "read_vault_file_text",
                                          "reload_vault_entry"};
  const std::vector<std::string> both_deletes = {"batch_delete_notes", "batch_delete_notes_async"};
  const std::vector<std::string> frontmatter = {"update_frontmatter", "delete_frontmatter_property"};
  const std::vector<std::string> doc_cache = {"store_cached_doc", "fetch_cached_doc"};
  const std::string runaway = "# Runaway\n\n" + std::string(600, '\\') + "*\n\n";

  std::vector<Refusal> table = {
      // delete_note: outside the vault, also through links that lead out.
      {{"delete_note"}, {{"path", "notes/missing.md"}}, kMissing},
      {{"delete_note"}, {{"path", x + "/x.md"}}, kOutside},
      {{"delete_note"}, {{"path", "../outside/x.md"}}, kOutside},
      {{"delete_note"}, {{"path", "escape.md"}}, kOutside},
      {{"delete_note"}, {{"path", "escape/x.md"}}, kOutside},
      {{"delete_note"}, {{"path", x + "/x.md"}, {"vaultPath", "/"}}, kMismatch},
      {{"delete_note"}, {{"path", "x.md"}, {"vaultPath", x}}, kMismatch},
      {{"delete_note"}, {{"path", "a.md"}, {"vaultPath", gone}}, kUnavailable},
      // The note of another vault, with this vault named.
      {{"delete_note"}, {{"path", o + "/o.md"}, {"vaultPath", a}}, kOutside},
      // No active vault: a folder the user never registered is no vault.
      {{"delete_note"}, {{"path", "x.md"}, {"vaultPath", x}}, kMismatch, Vaults::kOtherOnly},
      {{"delete_note"}, {{"path", "notes/a.md"}}, kNoActive, Vaults::kOtherOnly},

      // batch deletions check every path before removing any.
      {both_deletes, {{"paths", {"notes/a.md", x + "/x.md", "notes/b.md"}}}, kOutside},
      {both_deletes, {{"paths", {"notes/a.md", "escape.md"}}}, kOutside},
      {both_deletes, {{"paths", {"notes/a.md", "notes/missing.md"}}, {"vaultPath", a}}, kMissing},
      // Another registered vault is named: the notes of this one are outside it.
      {both_deletes, {{"paths", {a + "/notes/a.md"}}, {"vaultPath", o}}, kOutside},
      {both_deletes, {{"paths", {"x.md"}}, {"vaultPath", x}}, kMismatch},
      {both_deletes, {{"paths", {"x.md"}}, {"vaultPath", "/"}}, kMismatch},

      // trash_plugin_note
      {{"trash_plugin_note"}, {{"path", x + "/x.md"}}, kOutside},
      {{"trash_plugin_note"}, {{"path", "../outside/x.md"}}, kOutside},
      {{"trash_plugin_note"}, {{"path", "escape.md"}}, kOutside},
      {{"trash_plugin_note"}, {{"path", "notes/missing.md"}}, kMissing},
      {{"trash_plugin_note"}, {{"path", "notes/a.md"}, {"vaultPath", x}}, kMismatch},
      {{"trash_plugin_note"}, {{"path", "x.md"}, {"vaultPath", "/"}}, kMismatch},
      {{"trash_plugin_note"}, {{"path", "notes/a.md"}, {"vaultPath", gone}}, kUnavailable},

      // create_vault_folder: the new folder's path, and the vault.
      {{"create_vault_folder"}, {{"vaultPath", a}, {"folderName", ".."}}, kOutside},
      {{"create_vault_folder"}, {{"vaultPath", a}, {"folderName", ""}}, kOutside},
      {{"create_vault_folder"}, {{"vaultPath", a}, {"parentPath", "../outside"}}, kOutside},
      {{"create_vault_folder"}, {{"vaultPath", a}, {"parentPath", "/tmp"}}, kOutside},
      {{"create_vault_folder"}, {{"vaultPath", a}, {"parentPath", "escape"}}, kOutside},
      {{"create_vault_folder"}, {{"vaultPath", a}, {"parentPath", "escape/deeper"}}, kOutside},
      {{"create_vault_folder"}, {{"vaultPath", x}}, kMismatch},
      {{"create_vault_folder"}, {{"vaultPath", "/"}}, kMismatch},
      {{"create_vault_folder"}, {{"vaultPath", x}}, kMismatch, Vaults::kOtherOnly},

      // delete_vault_folder, rename_vault_folder and set_folder_icon write
      // only in a registered vault.
      {{"delete_vault_folder"}, {{"vaultPath", x}, {"folderPath", "victim"}}, kMismatch},
      {{"delete_vault_folder"},
       {{"vaultPath", "/"}, {"folderPath", (outside_ / "victim").relative_path().string()}},
       kMismatch},
      {{"delete_vault_folder"}, {{"vaultPath", ""}, {"folderPath", "victim"}}, kUnavailable},
      {{"rename_vault_folder"}, {{"vaultPath", x}, {"folderPath", "Old"}}, kMismatch},
      {{"rename_vault_folder"}, {{"vaultPath", "/"}, {"folderPath", (outside_ / "Old").relative_path().string()}},
       kMismatch},
      {{"rename_vault_folder"}, {{"vaultPath", "  "}, {"folderPath", "Old"}}, kUnavailable},
      {{"set_folder_icon"}, {{"vaultPath", x}, {"folderPath", "Projects"}}, kMismatch},
      {{"set_folder_icon"}, {{"vaultPath", "/"}, {"folderPath", "Projects"}}, kMismatch},
      {{"set_folder_icon"}, {{"vaultPath", ""}, {"folderPath", "Projects"}}, kUnavailable},

      // update_frontmatter and delete_frontmatter_property
      {frontmatter, {{"path", a + "/missing.md"}}, kMissing},
      {frontmatter, {{"path", "../outside/x.md"}}, kOutside},
      {{"update_frontmatter"}, {{"path", a + "/escape/x.md"}}, kOutside},
      {frontmatter, {{"path", x + "/x.md"}, {"vaultPath", x}}, kMismatch},
      {{"update_frontmatter"}, {{"path", x + "/x.md"}, {"vaultPath", "/"}}, kMismatch},
      // A registered vault does not vouch for a note of another folder.
      {{"update_frontmatter"}, {{"path", a + "/note.md"}, {"vaultPath", o}}, kOutside},
      // No vault list at all: a relative path has no vault, and a folder
      // named as the vault is no registered vault.
      {{"update_frontmatter"}, {{"path", x + "/x.md"}}, kNoActive, Vaults::kNoFile},
      {{"update_frontmatter"}, {{"path", x + "/x.md"}, {"vaultPath", x}}, kMismatch, Vaults::kNoFile},

      // batch_archive_notes checks every path before touching a note;
      // without a vault path the active vault is used, whatever the notes.
      {{"batch_archive_notes"}, {{"paths", {a + "/note.md", x + "/x.md"}}}, kOutside},
      {{"batch_archive_notes"}, {{"paths", {a + "/note.md", "missing.md"}}}, kMissing},
      {{"batch_archive_notes"}, {{"paths", {a + "/note.md", o + "/o.md"}}}, kOutside},
      {{"batch_archive_notes"}, {{"paths", {a + "/note.md"}}, {"vaultPath", x}}, kMismatch},

      // sync_note_title
      {{"sync_note_title"}, {{"path", a + "/missing.md"}}, kMissing},
      {{"sync_note_title"}, {{"path", "../outside/x.md"}}, kOutside},
      {{"sync_note_title"}, {{"path", x + "/x.md"}, {"vaultPath", x}}, kMismatch},

      // The reads give the boundary's errors unchanged.
      {{"read_note_for_open", "get_note_content"}, {{"path", "missing.md"}}, kMissing},
      {{"read_note_for_open", "get_note_content"}, {{"path", "../outside/secret.md"}}, kOutside},
      {{"read_note_for_open", "get_note_content"}, {{"path", secret}}, kOutside},
      {{"read_note_for_open", "get_note_content"}, {{"path", "escape/secret.md"}}, kOutside},
      {{"read_note_for_open", "get_note_content"}, {{"path", "secret.md"}, {"vaultPath", x}}, kMismatch},
      {{"read_note_for_open", "get_note_content"}, {{"path", "secret.md"}, {"vaultPath", gone}}, kUnavailable},
      {{"get_note_content"}, {{"path", "n.md"}}, kNoActive, Vaults::kNone},
      // Without an active vault a read names a registered vault, as a write does.
      {{"get_note_content"}, {{"path", "n.md"}, {"vaultPath", a}}, kMismatch, Vaults::kNone},
      // No read reaches a file outside the registered vaults while no vault
      // is active: not through a vault path of the page's own, nor "/".
      {reads, {{"path", "secret.md"}, {"vaultPath", x}}, kMismatch, Vaults::kOtherOnly},
      {reads, {{"path", secret.substr(1)}, {"vaultPath", "/"}}, kMismatch, Vaults::kOtherOnly},
      {reads, {{"path", secret}, {"vaultPath", x}}, kMismatch, Vaults::kOtherOnly},
      {reads, {{"path", "outside/secret.md"}, {"vaultPath", tmp_.path().string()}}, kMismatch, Vaults::kOtherOnly},
      {reads, {{"path", secret}}, kNoActive, Vaults::kOtherOnly},
      {{"read_vault_file_text"}, {{"path", "missing.txt"}}, kMissing},
      {{"read_vault_file_text"}, {{"path", "../outside/x.txt"}}, kMissing},
      // reload_vault_entry finds the vault of an absolute path itself.
      {{"reload_vault_entry"}, {{"path", "a.md"}, {"vaultPath", x}}, kMismatch},
      {{"reload_vault_entry"}, {{"path", x + "/x.md"}}, kOutside},

      // validate_note_content compares, and comparing is reading.
      {{"validate_note_content"}, {{"path", "missing.md"}}, kMissing},
      {{"validate_note_content"}, {{"path", "../outside"}}, kOutside},
      {{"validate_note_content"}, {{"path", "empty.md"}, {"content", ""}, {"vaultPath", x}}, kMismatch},
      {{"validate_note_content"}, {{"path", "secret.md"}, {"content", "secret"}, {"vaultPath", x}}, kMismatch,
       Vaults::kOtherOnly},
      {{"validate_note_content"}, {{"path", secret.substr(1)}, {"content", "secret"}, {"vaultPath", "/"}}, kMismatch,
       Vaults::kOtherOnly},

      // save_note_content, with a text the tripwire would refuse and audit
      // had the path got past the boundary.
      {{"save_note_content"}, {{"path", "../outside/victim.md"}, {"content", runaway}}, kOutside},
      {{"save_note_content"}, {{"path", "../outside/new.md"}, {"content", runaway}}, kOutside},
      {{"save_note_content"}, {{"path", "sub/../../outside/new.md"}, {"content", runaway}}, kOutside},
      {{"save_note_content"}, {{"path", x + "/victim.md"}, {"content", runaway}}, kOutside},
      {{"save_note_content"}, {{"path", "escape/victim.md"}, {"content", runaway}}, kOutside},
      {{"save_note_content"}, {{"path", "escape/new.md"}, {"content", runaway}}, kOutside},
      {{"save_note_content"}, {{"path", "victim.md"}, {"content", runaway}, {"vaultPath", x}}, kMismatch},
      {{"save_note_content"}, {{"path", "tmp/victim.md"}, {"content", runaway}, {"vaultPath", "/"}}, kMismatch},
      {{"save_note_content"}, {{"path", "victim.md"}, {"content", runaway}, {"vaultPath", a + "/escape"}}, kMismatch},
      {{"save_note_content"}, {{"path", "n.md"}, {"content", runaway}, {"vaultPath", gone}}, kUnavailable},
      {{"save_note_content"}, {{"path", "../outside/x.md"}}, kOutside},
      {{"save_note_content"}, {{"path", "x.md"}, {"vaultPath", x}}, kMismatch},
      {{"save_note_content"}, {{"path", "n.md"}, {"vaultPath", x}}, kMismatch, Vaults::kOtherOnly},
      {{"save_note_content"}, {{"path", "n.md"}}, kNoActive, Vaults::kOtherOnly},

      // create_note_content
      {{"create_note_content"}, {{"path", "../outside/new.md"}}, kOutside},
      {{"create_note_content"}, {{"path", x + "/new.md"}}, kOutside},
      {{"create_note_content"}, {{"path", "escape/new.md"}}, kOutside},
      {{"create_note_content"}, {{"path", "new.md"}, {"vaultPath", x}}, kMismatch},
      {{"create_note_content"}, {{"path", "tmp/new.md"}, {"vaultPath", "/"}}, kMismatch},

      // note_health_snapshot measures only a note of a vault.
      {{"note_health_snapshot"}, {{"path", o + "/b.md"}, {"vaultPath", a}}, kOutside},
      {{"note_health_snapshot"}, {{"path", "../outside/c.md"}, {"vaultPath", a}}, kOutside},
      {{"note_health_snapshot"}, {{"path", "escape.md"}, {"vaultPath", a}}, kOutside},
      {{"note_health_snapshot"}, {{"path", "c.md"}, {"vaultPath", x}}, kMismatch},
      {{"note_health_snapshot"}, {{"path", "c.md"}, {"vaultPath", gone}}, kUnavailable},
      {{"note_health_snapshot"}, {{"path", "b.md"}}, kNoActive, Vaults::kBothNoActive},
      {{"note_health_snapshot"}, {{"path", "c.md"}, {"vaultPath", x}}, kMismatch, Vaults::kBothNoActive},
      {{"note_health_snapshot"}, {{"path", (outside_ / "c.md").string().substr(1)}, {"vaultPath", "/"}}, kMismatch,
       Vaults::kBothNoActive},
      {{"note_health_snapshot"}, {{"path", x + "/c.md"}}, kNoActive, Vaults::kBothNoActive},

      // store_cached_doc and fetch_cached_doc: the vault and the document.
      {doc_cache, {{"path", "missing.md"}, {"vaultPath", a}}, kMissing},
      {doc_cache, {{"path", "../outside/c.md"}, {"vaultPath", a}}, kOutside},
      {doc_cache, {{"path", x + "/c.md"}, {"vaultPath", a}}, kOutside},
      {doc_cache, {{"path", "c.md"}, {"vaultPath", x}}, kMismatch},
      {doc_cache, {{"path", "a.md"}, {"vaultPath", gone}}, kUnavailable},
      {{"fetch_cached_doc"}, {{"path", "notes/a.md"}, {"vaultPath", "  "}}, kNoActive, Vaults::kBothNoActive},

      // search_vault neither walks nor indexes a folder that is no vault.
      {{"search_vault"}, {{"vaultPath", gone}}, kUnavailable, Vaults::kOtherOnly},

      // The window's asset scope, and the frontmatter property removal,
      // take only a registered vault too.
      {{"sync_vault_asset_scope_for_window"}, {{"vaultPath", x}}, kMismatch},
      {{"sync_vault_asset_scope_for_window"}, {{"vaultPath", "/"}}, kMismatch, Vaults::kOtherOnly},
  };
  // The rename and move commands take one record under `args`. A note no
  // known vault holds, or one a relative path names, gets no second look in
  // another vault.
  const std::vector<std::string> note_renames = {"rename_note", "rename_note_filename", "move_note_to_folder",
                                                 "auto_rename_untitled"};
  const auto rename_args = [](const std::string& command, const std::string& vault, const std::string& note) {
    if (command == "rename_note") {
      return Json{{"args", {{"vaultPath", vault}, {"oldPath", note}, {"newTitle", "New"}}}};
    }
    if (command == "rename_note_filename") {
      return Json{{"args", {{"vaultPath", vault}, {"oldPath", note}, {"newFilenameStem", "new"}}}};
    }
    if (command == "move_note_to_folder") {
      return Json{{"args", {{"vaultPath", vault}, {"oldPath", note}, {"folderPath", "folder"}}}};
    }
    return Json{{"args", {{"vaultPath", vault}, {"notePath", note}}}};
  };
  const std::vector<std::tuple<std::string, std::string, std::string, Vaults>> note_refusals = {
      {a, "missing.md", kMissing, Vaults::kBoth},
      {a, "../outside/x.md", kOutside, Vaults::kBoth},
      {a, x + "/x.md", kOutside, Vaults::kBoth},
      {a, "escape.md", kOutside, Vaults::kBoth},
      {a, "escape/x.md", kOutside, Vaults::kBoth},
      {a, a + "/escape.md", kOutside, Vaults::kBoth},
      {x, "x.md", kMismatch, Vaults::kBoth},
      {x, x + "/x.md", kMismatch, Vaults::kBoth},
      {"/", (outside_ / "x.md").relative_path().string(), kMismatch, Vaults::kBoth},
      {gone, "n.md", kUnavailable, Vaults::kBoth},
      {"", "n.md", kNoActive, Vaults::kOtherOnly},
      {x, "x.md", kMismatch, Vaults::kOtherOnly},
      {"", a + "/n.md", kNoActive, Vaults::kNone},
  };
  for (const auto& command : note_renames) {
    for (const auto& [vault, note, error, vaults] : note_refusals) {
      table.push_back({{command}, rename_args(command, vault, note), error, vaults});
    }
  }
  // The move's folder lies in the active vault, whatever holds the note.
  for (const std::string& folder : {std::string("../outside"), x, std::string("escape"), o, std::string("nowhere")}) {
    table.push_back({{"move_note_to_folder"},
                     {{"args", {{"vaultPath", a}, {"oldPath", "n.md"}, {"folderPath", folder}}}},
                     folder == "nowhere" ? kMissing : kOutside});
  }
  table.push_back({{"move_note_to_folder"},
                   {{"args", {{"vaultPath", a}, {"oldPath", o + "/o.md"}, {"folderPath", a + "/folder"}}}},
                   kOutside});
  // Git is asked, and notes are rewritten, only in a registered vault.
  for (const std::string& vault : {x, x + "/repo", std::string("/"), a + "/escape"}) {
    table.push_back({{"detect_renames"}, {{"args", {{"vaultPath", vault}}}}, kMismatch});
    table.push_back({{"update_wikilinks_for_renames"},
                     {{"args",
                       {{"vaultPath", vault},
                        {"renames", Json::array({Json{{"old_path", "x.md"}, {"new_path", "y.md"}}})}}}},
                     kMismatch});
  }
  table.push_back({{"update_wikilinks_for_renames"},
                   {{"args", {{"vaultPath", gone}, {"renames", Json::array()}}}}, kUnavailable});
  table.push_back({{"update_wikilinks_for_renames"}, {{"args", {{"vaultPath", "  "}, {"renames", Json::array()}}}},
                   kUnavailable});
  // A NUL in any path of the record, the new file name included.
  const std::string nul = std::string(1, '\0') + "zzz";
  for (const auto& command : note_renames) {
    table.push_back({{command}, rename_args(command, a + nul, "note.md"), kNul});
    table.push_back({{command}, rename_args(command, a, "note.md" + nul), kNul});
    table.push_back({{command}, rename_args(command, x, "note.md" + nul), kNul});
  }
  table.push_back({{"rename_note_filename"},
                   {{"args", {{"vaultPath", a}, {"oldPath", "note.md"}, {"newFilenameStem", "n" + nul}}}},
                   kNul});
  table.push_back({{"move_note_to_folder"},
                   {{"args", {{"vaultPath", a}, {"oldPath", "note.md"}, {"folderPath", "folder" + nul}}}},
                   kNul});
  table.push_back({{"detect_renames"}, {{"args", {{"vaultPath", a + nul}}}}, kNul});
  // The Getting Started clone goes to a folder the page names.
  table.push_back({{"create_getting_started_vault"}, {{"targetPath", x + "/Getting Started" + nul}}, kNul});
  for (const auto& [old_path, new_path] : {std::pair{"x.md" + nul, std::string("y.md")},
                                           std::pair{std::string("x.md"), "y.md" + nul}}) {
    table.push_back({{"update_wikilinks_for_renames"},
                     {{"args",
                       {{"vaultPath", a},
                        {"renames", Json::array({Json{{"old_path", old_path}, {"new_path", new_path}}})}}}},
                     kNul});
  }
  // The image commands store only in the active or a registered vault,
  // whatever the image.
  const std::string attachment_nul = std::string(1, '\0') + "zzz";
  const std::vector<std::tuple<std::string, std::string, Vaults>> image_vault_refusals = {
      {x, kMismatch, Vaults::kBoth},          {"/", kMismatch, Vaults::kBoth},
      {a + "/escape", kMismatch, Vaults::kBoth}, {gone, kUnavailable, Vaults::kBoth},
      {x, kMismatch, Vaults::kOtherOnly},     {"", kNoActive, Vaults::kOtherOnly},
      {a + attachment_nul, kNul, Vaults::kBoth},
  };
  for (const auto& [vault, error, vaults] : image_vault_refusals) {
    table.push_back({{"save_image"}, {{"vaultPath", vault}, {"filename", "x.png"}, {"data", "eA=="}}, error, vaults});
    table.push_back({{"copy_image_to_vault"}, {{"vaultPath", vault}, {"sourcePath", x + "/x.md"}}, error, vaults});
    table.push_back(
        {{"download_remote_image_to_vault"}, {{"vaultPath", vault}, {"url", "http://images.test/x.png"}}, error, vaults});
  }
  table.push_back({{"copy_image_to_vault"}, {{"vaultPath", a}, {"sourcePath", x + "/x.md" + attachment_nul}}, kNul});
  // rename_attachment finds its file as the note renames find theirs.
  const auto attachment_rename_args = [](const std::string& vault, const std::string& source) {
    return Json{{"args", {{"vaultPath", vault}, {"sourcePath", source}, {"requestedName", "renamed"}}}};
  };
  const std::vector<std::tuple<std::string, std::string, std::string, Vaults>> attachment_rename_refusals = {
      {a, "missing.png", kMissing, Vaults::kBoth},
      {a, "../outside/x.md", kOutside, Vaults::kBoth},
      {a, x + "/x.md", kOutside, Vaults::kBoth},
      {a, "escape.md", kOutside, Vaults::kBoth},
      {a, "escape/x.md", kOutside, Vaults::kBoth},
      {x, "x.md", kMismatch, Vaults::kBoth},
      {x, x + "/x.md", kMismatch, Vaults::kBoth},
      {"/", (outside_ / "x.md").relative_path().string(), kMismatch, Vaults::kBoth},
      {gone, "n.md", kUnavailable, Vaults::kBoth},
      {"", "n.md", kNoActive, Vaults::kOtherOnly},
      {a + attachment_nul, "n.md", kNul, Vaults::kBoth},
      {a, "n.md" + attachment_nul, kNul, Vaults::kBoth},
  };
  for (const auto& [vault, source, error, vaults] : attachment_rename_refusals) {
    table.push_back({{"rename_attachment"}, attachment_rename_args(vault, source), error, vaults});
  }
  // The attachment clean-up reads and deletes in the active vault only.
  for (const std::string command : {"delete_attachments", "scan_orphan_attachments"}) {
    const auto cleanup_args = [&command](const std::string& vault) {
      Json record{{"vaultPath", vault}};
      if (command == "delete_attachments") record["paths"] = Json::array({"attachments/a.png"});
      return Json{{"args", record}};
    };
    table.push_back({{command}, cleanup_args(x), kMismatch});
    table.push_back({{command}, cleanup_args("/"), kMismatch});
    table.push_back({{command}, cleanup_args(a + "/escape"), kMismatch});
    table.push_back({{command}, cleanup_args(gone), kUnavailable});
    table.push_back({{command}, cleanup_args(""), kNoActive, Vaults::kOtherOnly});
    table.push_back({{command}, cleanup_args(o), kMismatch, Vaults::kNone});
    table.push_back({{command}, cleanup_args(a + nul), kNul});
  }
  table.push_back({{"delete_attachments"},
                   {{"args", {{"vaultPath", a}, {"paths", {"attachments/a.png", "attachments/n.md" + nul}}}}},
                   kNul});
  // The status and conflict commands run git only in a registered vault:
  // the repository outside keeps its changes, its index and its files.
  const std::vector<std::pair<std::string, Json>> git_file_calls = {
      {"get_modified_files", Json{{"includeStats", true}}},
      {"git_discard_file", Json{{"relativePath", "Secret.md"}}},
      {"get_conflict_mode", Json::object()},
      {"get_conflict_files", Json::object()},
      {"git_resolve_conflict", Json{{"file", "Secret.md"}, {"strategy", "ours"}}},
      {"git_commit_conflict_resolution", Json::object()},
      {"git_author_identity", Json::object()},
      {"git_commit", Json{{"message", "m"}}},
      {"git_remote_status", Json{{"fetch", true}}},
      {"git_pull", Json::object()},
      {"git_push", Json::object()},
      {"get_file_history", Json{{"path", x + "/repo/Secret.md"}}},
      {"get_commit_diff", Json{{"commitHash", "abcd"}}},
      {"get_file_diff_at_commit", Json{{"path", x + "/repo/Secret.md"}, {"commitHash", "abcd"}}},
      {"get_file_diff", Json{{"path", x + "/repo/Secret.md"}}},
      {"init_git_repo", Json::object()},
      {"get_vault_pulse", Json{{"limit", 5}}},
      {"git_file_url", Json{{"path", x + "/repo/Secret.md"}}},
      {"get_last_commit_info", Json::object()},
  };
  for (const auto& [command, extra] : git_file_calls) {
    for (const std::string& vault : {x + "/repo", x, std::string("/"), a + "/escape"}) {
      Json args = extra;
      args["vaultPath"] = vault;
      table.push_back({{command}, args, kMismatch});
      table.push_back({{command}, args, kMismatch, Vaults::kOtherOnly});
    }
    Json args = extra;
    args["vaultPath"] = a + nul;
    table.push_back({{command}, args, kNul});
  }
  // Connecting a remote writes only a registered vault's repository: the
  // URL is not looked at first. (Port 9 on 127.0.0.1: nothing to reach.)
  const auto add_remote_args = [](const std::string& vault) {
    return Json{{"request", {{"vaultPath", vault}, {"remoteUrl", "http://127.0.0.1:9/r.git"}}}};
  };
  for (const std::string& vault : {x + "/repo", x, std::string("/"), a + "/escape"}) {
    table.push_back({{"git_add_remote"}, add_remote_args(vault), kMismatch});
    table.push_back({{"git_add_remote"}, add_remote_args(vault), kMismatch, Vaults::kOtherOnly});
  }
  table.push_back({{"git_add_remote"}, add_remote_args(a + nul), kNul});
  // A sync pass writes the vault, and a connection test or a save sends a
  // stored secret to the configured server: only for a registered vault.
  for (const char* command : {"sync_now", "sync_test_connection"}) {
    for (const std::string& vault : {x, std::string("/"), a + "/escape"}) {
      table.push_back({{command}, {{"vaultPath", vault}}, kMismatch});
      table.push_back({{command}, {{"vaultPath", vault}}, kMismatch, Vaults::kOtherOnly});
    }
    table.push_back({{command}, {{"vaultPath", gone}}, kUnavailable});
    table.push_back({{command}, {{"vaultPath", ""}}, kUnavailable});
    table.push_back({{command}, {{"vaultPath", a + nul}}, kNul});
  }
  const auto configure_args = [](const std::string& vault) {
    return Json{{"request", {{"vaultPath", vault}, {"backend", "s3"}, {"endpoint", "http://127.0.0.1:9"},
                             {"bucket", "b"}, {"accessKey", "k"}, {"secretKey", "s"}}}};
  };
  for (const std::string& vault : {x, std::string("/"), a + "/escape"}) {
    table.push_back({{"sync_configure"}, configure_args(vault), kMismatch});
    table.push_back({{"sync_configure"}, configure_args(vault), kMismatch, Vaults::kOtherOnly});
  }
  table.push_back({{"sync_configure"}, configure_args(gone), kUnavailable});
  table.push_back({{"sync_configure"}, configure_args(a + nul), kNul});
  // A clone destination cut at its NUL would be another folder.
  table.push_back({{"clone_git_repo"},
                   {{"url", "http://127.0.0.1:9/r.git"}, {"localPath", x + "/new" + nul}, {"shallow", false}},
                   kNul});
  // The guidance, repair, migration and permission-mode writers change
  // only a registered vault.
  for (const std::string command :
       {"restore_vault_ai_guidance", "repair_vault", "migrate_type_to_tags", "set_vault_ai_agent_permission_mode"}) {
    const auto seeding_args = [&command](const std::string& vault) {
      Json args{{"vaultPath", vault}};
      if (command == "set_vault_ai_agent_permission_mode") args["mode"] = "safe";
      return args;
    };
    for (const std::string& vault : {x, std::string("/"), a + "/escape", o + "/.."}) {
      table.push_back({{command}, seeding_args(vault), kMismatch});
      table.push_back({{command}, seeding_args(vault), kMismatch, Vaults::kOtherOnly});
    }
    table.push_back({{command}, seeding_args(gone), kUnavailable});
    table.push_back({{command}, seeding_args(""), kUnavailable});
    table.push_back({{command}, seeding_args(a + nul), kNul});
  }
  // A folder that is no vault is neither walked, read from the cache,
  // searched nor written, with a vault active or none.
  for (const Vaults vaults : {Vaults::kOtherOnly, Vaults::kBoth}) {
    for (const fs::path& folder : {outside_ / "repo", outside_ / "plain", outside_, fs::path("/"), active_ / ".."}) {
      table.push_back({{kListings.begin(), kListings.end()}, {{"path", folder.string()}}, kMismatch, vaults});
    }
  }
  for (const fs::path& folder : {outside_, fs::path("/"), config_.home(), other_ / ".."}) {
    table.push_back({{"search_vault"}, {{"vaultPath", folder.string()}}, kMismatch, Vaults::kOtherOnly});
  }
  // A watcher starts the doctor's sweep, which repairs notes: only a known
  // vault is followed, a link out of one included.
  for (const Vaults vaults : {Vaults::kOtherOnly, Vaults::kBoth, Vaults::kNone}) {
    for (const fs::path& folder : {outside_, outside_ / "repo", fs::path("/"), active_ / "escape", active_ / "folder"}) {
      table.push_back({{"start_vault_watcher"}, {{"path", folder.string()}}, kMismatch, vaults});
    }
  }
  table.push_back({{"start_vault_watcher"}, {{"path", a + nul}}, kNul});
  table.push_back({{"start_vault_watcher"}, {{"path", x + "/secret.md"}}, "Vault path is not a directory: " + secret});
  table.push_back({{"start_vault_watcher"}, {{"path", gone}}, "Vault path is not a directory: " + gone});
  return table;
}

TEST_F(CommandRefusals, EveryBoundaryRefusal) {
  for (const auto& row : rows()) {
    for (const auto& command : row.commands) {
      expect_refused(command, with_fillers(command, row.args), row.error, row.vaults);
    }
  }
  expect_no_trace();
}

// A path cut at its NUL would name a real note, folder or vault: every
// command refuses it before anything else, whatever its other arguments.
TEST_F(CommandRefusals, ANulInAnyPathArgumentIsRefused) {
  std::vector<std::pair<std::string, Json>> calls;
  for (const auto& c : test_support::path_command_calls(active_)) {
    const auto variants = test_support::with_nul_in_each_path(c.args);
    ASSERT_FALSE(variants.empty()) << c.command;
    for (const auto& args : variants) {
      calls.emplace_back(c.command, args);
      // A folder that is no vault named beside it changes nothing: the NUL
      // is the error.
      if (args.contains("vaultPath") && args["vaultPath"].get<std::string>().find('\0') == std::string::npos) {
        Json elsewhere = args;
        elsewhere["vaultPath"] = outside_.string();
        calls.emplace_back(c.command, elsewhere);
      }
    }
  }
  // The cut path of the report would trash note.md under another name.
  calls.emplace_back("trash_plugin_note", Json{{"path", "note.md" + std::string(1, '\0') + "../../outside/secret.md"},
                                               {"vaultPath", active_.string()}});
  for (const auto& [command, args] : calls) expect_refused(command, args, kNul, Vaults::kBoth);
  expect_no_trace();
}

// Every command that takes a path is registered and called by the NUL
// table; every one that takes a vault has a row for a folder that is no
// vault (the removal of a vault folder has a refusal of its own, in its
// area's tests).
TEST_F(CommandRefusals, EveryCommandThatTakesAPathHasRows) {
  std::set<std::string> called;
  for (const auto& call : test_support::path_command_calls(active_)) called.insert(call.command);
  EXPECT_EQ(called, kPathCommands);
  for (const auto& command : kPathCommands) EXPECT_NE(registry_.find(command), nullptr) << command;

  std::set<std::string> with_mismatch;
  for (const auto& row : rows()) {
    if (row.error == kMismatch) with_mismatch.insert(row.commands.begin(), row.commands.end());
  }
  for (const auto& call : test_support::path_command_calls(active_)) {
    const bool takes_vault = call.args.contains("vaultPath") || kListings.contains(call.command);
    if (takes_vault && call.command != "delete_vault_folder_from_disk") {
      EXPECT_TRUE(with_mismatch.contains(call.command)) << call.command << " has no row for a folder that is no vault";
    }
  }
}

}  // namespace
}  // namespace brelto::commands::testing
