// The vault watcher: which paths of a notification reach the page (the
// name filters, the git folder, the kind test over `seen_files`), what it
// marks and emits, and the list of watchers the two commands keep. The
// handler is driven with notifications of our own where the rules are in
// question, and through real inotify where the whole road is.

#include "vault_watcher/vault_watcher.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "json/record.hpp"
#include "search_index/search_index_registry.hpp"
#include "support/event_recording_app.hpp"
#include "support/log_capture.hpp"
#include "support/temp_folder.hpp"
#include "support/vault_marks.hpp"
#include "vault/cache/dirty_paths.hpp"
#include "vault_watcher/self_write_registry.hpp"

namespace brelto::vault_watcher {
namespace {

namespace fs = std::filesystem;
using platform::FsEvent;
using platform::FsEventKind;
using platform::FsModifyKind;
using test_support::EmittedEvent;
using test_support::EventRecordingApp;
using test_support::TempFolder;
using test_support::write_text_file;

// The modify kind defaults to Any and only matters when the kind is Modify.
FsEvent event_of(FsEventKind kind, std::vector<fs::path> paths, FsModifyKind modify = FsModifyKind::Any) {
  return FsEvent{kind, modify, std::move(paths)};
}

// The helper checks the event name and decodes the payload. On a decode failure it records a test
// failure and returns an empty payload so that the caller can go on.
VaultChangedPayload payload_of(const EmittedEvent& event) {
  EXPECT_EQ(event.event, "vault-changed");
  auto payload = json::read<VaultChangedPayload>(event.payload);
  EXPECT_TRUE(payload) << event.payload;
  return payload ? *payload : VaultChangedPayload{};
}

// The error text, empty on success.
std::string error_of(const Status& status) { return status ? std::string() : status.error(); }

// The string forms compare directly with the payload's path lists.
std::vector<std::string> texts(const std::vector<fs::path>& paths) {
  std::vector<std::string> out;
  for (const auto& path : paths) out.push_back(path.string());
  return out;
}

class VaultEventTest : public ::testing::Test {
 protected:
  // The vault folder exists before the handler points at it. Taking the marks once here means
  // later take_vault_marks calls in a test see only marks made after setup.
  VaultEventTest() {
    fs::create_directories(vault_);
    handler_.app = &app_;
    handler_.vault_path = vault_;
    test_support::take_vault_marks(vault_);
  }

  // The paths of the one event `notification` gave, none when it gave none.
  std::optional<VaultChangedPayload> handle(FsEvent notification) {
    // Counting the events first means only those produced by this call are considered. A
    // notification may add at most one event.
    const std::size_t before = app_.events().size();
    handle_vault_fs_event(handler_, std::move(notification));
    const auto events = app_.events();
    EXPECT_LE(events.size(), before + 1);
    if (events.size() == before) return std::nullopt;
    return payload_of(events.back());
  }
  bool reported(FsEvent notification) { return handle(std::move(notification)).has_value(); }

  TempFolder tmp_{"brelto-vault-watcher"};
  fs::path vault_ = tmp_ / "vault";
  EventRecordingApp app_;
  VaultEventHandler handler_;
};

struct NameCase {
  std::string relative;
  bool reported;
};

// Filters work on path components. ".git" and "node_modules" anywhere drop the path, but
// ".gitignore" and ".github" are kept. Matching is case-sensitive, so ".GIT" and "x.TMP" pass. The
// suffixes ~, .swp, .swx, .tmp and .icloud, the prefix .#, and the names .DS_Store,
// .gitstatus.lock and .brelto-rename-txn drop the path. "tmp" and "plan.tmp.md" pass because only
// a suffix counts. A name with an invalid byte before the tilde passes.
TEST_F(VaultEventTest, NameFiltersDropGitFoldersModulesAndScratchFiles) {
  const std::vector<NameCase> cases = {
      {".git", false},
      {".git/config", false},
      {"sub/.git/HEAD", false},
      {"node_modules", false},
      {"a/node_modules/b/c.md", false},
      {".gitignore", true},
      {".github/workflows/ci.yml", true},
      {".github", true},
      {"Notes/.GIT/x", true},
      {"plan.md~", false},
      {".#plan.md", false},
      {"plan.md.swp", false},
      {"plan.md.swx", false},
      {"cache.tmp", false},
      {"plan.md.icloud", false},
      {".DS_Store", false},
      {".gitstatus.lock", false},
      {".brelto-rename-txn", false},
      {"tmp", true},
      {"plan.tmp.md", true},
      {"notes/plan.md", true},
      {"x.TMP", true},
      {"\xff~", true},
  };
  for (const NameCase& row : cases) {
    auto got = handle(event_of(FsEventKind::Create, {vault_ / row.relative}));
    // The first reported path is streamed so that a wrongly kept case shows what reached the
    // payload.
    EXPECT_EQ(got.has_value(), row.reported) << row.relative << " " << (got ? got->paths.front() : "");
  }
}

TEST_F(VaultEventTest, AVaultInsideNodeModulesReportsNothing) {
  // The node_modules rule looks at the whole path, not only the part inside the vault.
  handler_.vault_path = tmp_ / "node_modules" / "vault";
  EXPECT_FALSE(reported(event_of(FsEventKind::Create, {handler_.vault_path / "note.md"})));
}

// A .git file that names another folder moves the git folder there. Paths at or below that folder
// are dropped even when spelled with a "." component. ".gitdatax" shares only a string prefix, so
// it is kept.
TEST_F(VaultEventTest, PathsAtOrBelowTheGitFolderAreDropped) {
  write_text_file(vault_ / ".git", "gitdir: .gitdata\n");
  handler_.git_dir = resolve_git_dir(vault_);
  ASSERT_EQ(handler_.git_dir, vault_ / ".gitdata");
  EXPECT_FALSE(reported(event_of(FsEventKind::Create, {vault_ / ".gitdata"})));
  EXPECT_FALSE(reported(event_of(FsEventKind::Create, {vault_ / ".gitdata" / "objects" / "ab"})));
  EXPECT_FALSE(reported(event_of(FsEventKind::Create, {tmp_ / "." / "vault" / ".gitdata" / "HEAD"})));
  EXPECT_TRUE(reported(event_of(FsEventKind::Create, {vault_ / ".gitdatax" / "n.md"})));
  EXPECT_TRUE(reported(event_of(FsEventKind::Create, {vault_ / "n.md"})));
}

struct GitDirCase {
  std::string name;
  std::function<void(const fs::path& vault)> make;
  std::function<std::optional<fs::path>(const fs::path& vault)> expected;
};

// The rules in order: a .git folder is itself the git folder. A symlink gives its target, and a
// relative target is joined to the vault without being resolved. A file whose first line starts
// with "gitdir:" gives the trimmed value, with spaces, tabs and CR removed, and a relative value
// is joined to the vault. Anything else gives none: an empty first line, another key, an empty
// file, a blank value, or bytes that are not UTF-8.
TEST_F(VaultEventTest, TheGitFolderIsFoundByTheFirstRuleThatApplies) {
  auto none = [](const fs::path&) { return std::optional<fs::path>(); };
  auto file = [](std::string text) { return [text](const fs::path& v) { write_text_file(v / ".git", text); }; };
  const std::vector<GitDirCase> cases = {
      {"no .git", [](const fs::path&) {}, none},
      {"a folder", [](const fs::path& v) { fs::create_directories(v / ".git"); },
       [](const fs::path& v) { return std::optional(v / ".git"); }},
      {"a relative link", [](const fs::path& v) { fs::create_directory_symlink("../elsewhere", v / ".git"); },
       [](const fs::path& v) { return std::optional(v / "../elsewhere"); }},
      {"an absolute link", [](const fs::path& v) { fs::create_symlink("/srv/repo.git", v / ".git"); },
       [](const fs::path&) { return std::optional(fs::path("/srv/repo.git")); }},
      {"a relative gitdir", file("gitdir:  .gitdata \t\nsecond line\n"),
       [](const fs::path& v) { return std::optional(v / ".gitdata"); }},
      {"an absolute gitdir with CRLF", file("gitdir: /srv/repo/.git/worktrees/v\r\n"),
       [](const fs::path&) { return std::optional(fs::path("/srv/repo/.git/worktrees/v")); }},
      {"a gitdir without a line feed", file("gitdir:rel"), [](const fs::path& v) { return std::optional(v / "rel"); }},
      {"another first line", file("\ngitdir: .gitdata\n"), none},
      {"not gitdir", file("gitfile: x\n"), none},
      {"an empty file", file(""), none},
      {"an empty gitdir", file("gitdir:   \n"), none},
      {"not UTF-8", file("gitdir: \xff\n"), none},
  };
  int round = 0;
  for (const GitDirCase& row : cases) {
    // Each case gets a fresh folder so that a .git from an earlier case cannot decide a later one.
    const fs::path vault = tmp_ / ("git" + std::to_string(round++));
    fs::create_directories(vault);
    row.make(vault);
    EXPECT_EQ(resolve_git_dir(vault), row.expected(vault)) << row.name;
  }
}

// seen_files holds a file's size and modification time. A Modify whose kind is Any or Metadata is
// dropped when both are unchanged. The other kinds pass without being judged by the stamps.
TEST_F(VaultEventTest, UnchangedFilesAreDroppedOnlyForModifyAnyOrMetadata) {
  const fs::path note = vault_ / "note.md";
  write_text_file(note, "one");
  const auto modify = [&](FsModifyKind kind) { return event_of(FsEventKind::Modify, {note}, kind); };

  // The first notification after start always passes; the same stamps then
  // stop modify any and metadata, never the other kinds.
  EXPECT_TRUE(reported(modify(FsModifyKind::Any)));
  EXPECT_FALSE(reported(modify(FsModifyKind::Any)));
  EXPECT_FALSE(reported(modify(FsModifyKind::Metadata)));
  EXPECT_TRUE(reported(modify(FsModifyKind::Data)));
  EXPECT_TRUE(reported(modify(FsModifyKind::Name)));
  EXPECT_TRUE(reported(modify(FsModifyKind::Other)));
  EXPECT_TRUE(reported(event_of(FsEventKind::Create, {note})));
  EXPECT_TRUE(reported(event_of(FsEventKind::Any, {note})));
  EXPECT_TRUE(reported(event_of(FsEventKind::Other, {note})));
  // The Create, Any and Other notifications above left the stamps as they were, so Modify Any is
  // still dropped.
  EXPECT_FALSE(reported(modify(FsModifyKind::Any)));

  // A new size passes, as does a new time with the same size.
  write_text_file(note, "three");
  EXPECT_TRUE(reported(modify(FsModifyKind::Metadata)));
  // The size stays at five bytes while the time moves 5 s, which shows that the time alone is
  // enough to pass.
  fs::last_write_time(note, fs::last_write_time(note) + std::chrono::seconds(5));
  EXPECT_TRUE(reported(modify(FsModifyKind::Any)));
  EXPECT_FALSE(reported(modify(FsModifyKind::Any)));

  // A removal always passes and forgets the file.
  EXPECT_TRUE(reported(event_of(FsEventKind::Remove, {note})));
  // A Remove erases the path from seen_files, so the next look at the file counts as the first.
  EXPECT_FALSE(handler_.seen_files.contains(note));
  fs::remove(note);
  EXPECT_TRUE(reported(event_of(FsEventKind::Remove, {note})));
  // Gone: its metadata cannot be read, which counts as a change.
  EXPECT_TRUE(reported(modify(FsModifyKind::Any)));
  // A stat that fails stores nothing, so every later Modify of the missing file passes again.
  EXPECT_TRUE(reported(modify(FsModifyKind::Any)));
}

// A folder never enters seen_files, and its Modify notifications are dropped. A Create of the
// folder still passes.
TEST_F(VaultEventTest, FoldersAreNeverRecordedAndTheirModifiesDropped) {
  fs::create_directories(vault_ / "folder");
  EXPECT_FALSE(reported(event_of(FsEventKind::Modify, {vault_ / "folder"}, FsModifyKind::Any)));
  EXPECT_FALSE(reported(event_of(FsEventKind::Modify, {vault_ / "folder"}, FsModifyKind::Metadata)));
  EXPECT_TRUE(reported(event_of(FsEventKind::Create, {vault_ / "folder"})));
  EXPECT_TRUE(handler_.seen_files.empty());
}

// update_seen_file returns true when the stamps are new. Keys compare as paths, so a doubled
// separator is the same entry, while names that differ in letter case are separate entries: two in
// total here.
TEST_F(VaultEventTest, SeenFilesCompareByComponentsWithLetterCase) {
  write_text_file(vault_ / "a" / "n.md", "x");
  write_text_file(vault_ / "a" / "N.md", "x");
  SeenFiles seen;
  EXPECT_TRUE(update_seen_file(seen, vault_ / "a" / "n.md"));
  EXPECT_FALSE(update_seen_file(seen, fs::path(vault_.string() + "//a/n.md")));
  EXPECT_TRUE(update_seen_file(seen, vault_ / "a" / "N.md"));
  EXPECT_EQ(seen.size(), 2u);
}

// "a~" is filtered out, but the order and the duplicate b.md are kept. c.md is reported though it
// does not exist on disk. The payload's keys come in the order vaultPath, paths, selfPaths.
TEST_F(VaultEventTest, APayloadKeepsOrderAndDuplicatesAndMarksTheCaches) {
  write_text_file(vault_ / "b.md", "b");
  const std::vector<fs::path> paths = {vault_ / "b.md", vault_ / "a~", vault_ / "c.md", vault_ / "b.md"};
  auto payload = handle(event_of(FsEventKind::Create, paths));
  ASSERT_TRUE(payload);
  EXPECT_EQ(app_.events().back().payload,
            R"({"vaultPath":")" + vault_.string() + R"(","paths":[")" + (vault_ / "b.md").string() + R"(",")" +
                (vault_ / "c.md").string() + R"(",")" + (vault_ / "b.md").string() + R"("],"selfPaths":[]})");
  const std::vector<fs::path> kept = {vault_ / "b.md", vault_ / "c.md", vault_ / "b.md"};
  // expected_marks is given the kept paths, duplicate included, together with the two distinct
  // names.
  EXPECT_EQ(test_support::take_vault_marks(vault_), test_support::expected_marks(kept, {"b.md", "c.md"}));
}

// An all-filtered list, an Access notification and an empty path list each give no event and leave
// no marks.
TEST_F(VaultEventTest, NothingKeptMeansNoEventAndNoMarks) {
  EXPECT_FALSE(reported(event_of(FsEventKind::Create, {vault_ / ".git" / "x", vault_ / "y.swp"})));
  EXPECT_FALSE(reported(event_of(FsEventKind::Access, {vault_ / "note.md"})));
  EXPECT_FALSE(reported(event_of(FsEventKind::Create, {})));
  EXPECT_EQ(test_support::take_vault_marks(vault_), test_support::VaultMarks{});
}

TEST_F(VaultEventTest, SelfPathsListTheAppsOwnWritesAmongThePaths) {
  const fs::path mine = vault_ / "mine.md";
  const fs::path theirs = vault_ / "theirs.md";
  const fs::path folder = vault_ / "made";
  write_text_file(mine, "m");
  write_text_file(theirs, "t");
  // These marks go through the free functions with no registry passed in, and the handler sees
  // them.
  mark_self_write(mine);
  mark_self_write_tree(folder);
  auto payload = handle(event_of(FsEventKind::Create, {theirs, mine, folder / "inner.md", theirs}));
  ASSERT_TRUE(payload);
  EXPECT_EQ(payload->paths, texts({theirs, mine, folder / "inner.md", theirs}));
  // self_paths keeps the order of paths and holds only the paths covered by a record. The folder
  // record covers inner.md, and "theirs" appears in neither of its two places.
  EXPECT_EQ(payload->self_paths, texts({mine, folder / "inner.md"}));
}

// A failed notification emits nothing and logs one warning. It also marks the whole vault dirty
// and sets both the search index slot's stale flag and its all-changed flag.
TEST_F(VaultEventTest, AWatchingErrorIsLoggedAndHasTheWholeVaultReadAgain) {
  test_support::ScopedLogCapture log;
  vault::cache::take_whole_vault_dirty(vault_);
  auto slot = search_index::search_index_slot(search_index::search_index_key_of(vault_));
  // The flags are taken once first so that the checks below see only what the failure set.
  slot->take_all_changed();
  handle_vault_fs_event(handler_, fail("queue overflowed"));
  EXPECT_TRUE(app_.events().empty());
  EXPECT_EQ(log.records(), (std::vector<test_support::LogRecord>{
                               {log::Level::Warn, std::string(kWatcherLogTarget), "Vault watcher event failed: queue overflowed"}}));
  EXPECT_TRUE(vault::cache::take_whole_vault_dirty(vault_));
  EXPECT_TRUE(slot->take_stale());
  EXPECT_TRUE(slot->take_all_changed());
}

TEST_F(VaultEventTest, AFailedEmitIsLoggedAndTheNextOneGoesOut) {
  test_support::ScopedLogCapture log;
  app_.fail_emits(true);
  // The failure reaches only the log, and the next handled notification is emitted normally.
  handle_vault_fs_event(handler_, event_of(FsEventKind::Create, {vault_ / "a.md"}));
  EXPECT_EQ(log.messages(kWatcherLogTarget),
            std::vector<std::string>{"Failed to emit vault watcher event: the page is gone"});
  app_.fail_emits(false);
  EXPECT_TRUE(reported(event_of(FsEventKind::Create, {vault_ / "b.md"})));
}

// The watchers of the state, over real inotify.
class WatchVaultTest : public ::testing::Test {
 protected:
  WatchVaultTest() {
    fs::create_directories(vault_);
    // The doctor sweep hook is replaced so that it records the vault instead of running, which
    // lets tests count one sweep per new watcher.
    state_.lock()->start_doctor_sweep = [this](platform::AppHandle&, const fs::path& vault) { sweeps_.push_back(vault); };
  }

  // The path is passed as its native string, spelled exactly as the test built it.
  Status start(std::string_view window, const fs::path& path) { return watch_vault(app_, state_, window, path.native()); }

  std::vector<std::set<std::string>> labels() {
    auto guard = state_.lock();
    std::vector<std::set<std::string>> all;
    for (const auto& entry : guard->entries) all.push_back(entry.window_labels);
    return all;
  }

  // Waits for the event that names `path`.
  std::optional<VaultChangedPayload> event_naming(const fs::path& path) {
    std::optional<VaultChangedPayload> found;
    // The predicate rescans every event recorded so far and keeps the first payload whose paths
    // name the file exactly as spelled.
    app_.wait_for([&](const std::vector<EmittedEvent>& events) {
      for (const auto& event : events) {
        auto payload = json::read<VaultChangedPayload>(event.payload);
        if (payload && std::find(payload->paths.begin(), payload->paths.end(), path.string()) != payload->paths.end()) {
          found = *payload;
          return true;
        }
      }
      return false;
    });
    return found;
  }

  TempFolder tmp_{"brelto-watch-vault"};
  fs::path vault_ = tmp_ / "Vault";
  EventRecordingApp app_;
  platform::Managed<VaultWatcherState> state_{VaultWatcherState{}};
  std::vector<fs::path> sweeps_;
};

TEST_F(WatchVaultTest, AChangeOnDiskReachesThePageWithTheVaultAsGiven) {
  // The spelling keeps its "." component, and the payload must carry that spelling rather than a
  // normalised one.
  const fs::path spelled = tmp_ / "." / "Vault";
  ASSERT_TRUE(start("main", spelled));
  write_text_file(spelled / "sub" / "note.md", "# Note\n");
  auto payload = event_naming(spelled / "sub" / "note.md");
  ASSERT_TRUE(payload);
  EXPECT_EQ(payload->vault_path, spelled.string());
  EXPECT_TRUE(payload->self_paths.empty());

  // The app's own save of the same note is named in both lists.
  mark_self_write(spelled / "sub" / "note.md");
  write_text_file(spelled / "sub" / "note.md", "# Note, saved by the app\n");
  // The first event has an empty self_paths list, so the predicate decides on the first event that
  // lists any self path. That event must list the note in both lists.
  ASSERT_TRUE(app_.wait_for([&](const std::vector<EmittedEvent>& events) {
    for (const auto& event : events) {
      auto seen = json::read<VaultChangedPayload>(event.payload);
      if (seen && !seen->self_paths.empty()) return seen->self_paths == seen->paths;
    }
    return false;
  }));
}

// Spellings with "./" and a trailing "//" join the same watcher, and a repeat start by the same
// window adds nothing. One sweep runs, for the first start only. Stopping one window keeps the
// watcher alive for the other, and stopping an unknown window still succeeds.
TEST_F(WatchVaultTest, WindowsShareOneWatcherUntilTheLastStops) {
  ASSERT_TRUE(start("main", vault_));
  ASSERT_TRUE(start("second", tmp_ / "./Vault//"));
  ASSERT_TRUE(start("main", vault_));
  EXPECT_EQ(labels(), (std::vector<std::set<std::string>>{{"main", "second"}}));
  EXPECT_EQ(sweeps_, std::vector<fs::path>{vault_});

  ASSERT_TRUE(stop_watching_vault(state_, "main"));
  EXPECT_EQ(labels(), (std::vector<std::set<std::string>>{{"second"}}));
  write_text_file(vault_ / "still.md", "x");
  EXPECT_TRUE(event_naming(vault_ / "still.md"));

  ASSERT_TRUE(stop_watching_vault(state_, "second"));
  EXPECT_TRUE(labels().empty());
  ASSERT_TRUE(stop_watching_vault(state_, "nobody"));
}

// A path that differs in letter case gets its own watcher and sweep even though it is a symlink to
// the same folder. Stopping a window removes it from every watcher it joined, and watchers left
// with no windows are gone.
TEST_F(WatchVaultTest, AnotherLetterCaseIsAnotherWatcher) {
  fs::create_directory_symlink(vault_, tmp_ / "VAULT");
  fs::create_directories(tmp_ / "other");
  ASSERT_TRUE(start("main", vault_));
  ASSERT_TRUE(start("main", tmp_ / "VAULT"));
  ASSERT_TRUE(start("second", tmp_ / "other"));
  EXPECT_EQ(labels(), (std::vector<std::set<std::string>>{{"main"}, {"main"}, {"second"}}));
  EXPECT_EQ(sweeps_, (std::vector<fs::path>{vault_, tmp_ / "VAULT", tmp_ / "other"}));

  // A window stays in every watcher it joined; stopping leaves the others'.
  ASSERT_TRUE(stop_watching_vault(state_, "main"));
  EXPECT_EQ(labels(), (std::vector<std::set<std::string>>{{"second"}}));
}

// Each refused path (empty, missing, or a file) returns its error without adding an entry or a
// sweep.
TEST_F(WatchVaultTest, RefusalsLeaveTheStateAsItWas) {
  write_text_file(tmp_ / "file.md", "x");
  ASSERT_TRUE(start("main", vault_));
  EXPECT_EQ(error_of(start("w", "")), "Vault path is required");
  EXPECT_EQ(error_of(start("w", tmp_ / "gone")), "Vault path is not a directory: " + (tmp_ / "gone").string());
  EXPECT_EQ(error_of(start("w", tmp_ / "file.md")), "Vault path is not a directory: " + (tmp_ / "file.md").string());
  EXPECT_EQ(labels(), (std::vector<std::set<std::string>>{{"main"}}));
  EXPECT_EQ(sweeps_.size(), 1u);
}

TEST_F(WatchVaultTest, ABrokenLockIsRefusedByBothCommands) {
  // The guard is released while an exception propagates, which the test expects to leave the lock
  // broken. Both commands must then refuse with the same message, and no sweep may run.
  try {
    auto guard = state_.lock();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(error_of(start("main", vault_)), "Failed to lock vault watcher state");
  EXPECT_EQ(error_of(stop_watching_vault(state_, "main")), "Failed to lock vault watcher state");
  EXPECT_TRUE(sweeps_.empty());
}

}  // namespace
}  // namespace brelto::vault_watcher
