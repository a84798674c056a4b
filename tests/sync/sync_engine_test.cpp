// Sync passes of real vault folders against the in-memory store: the
// decision for every combination of a local and a remote change, with two
// devices that must converge afterwards, and the rules around it (first and
// idle passes, hash reuse, tombstone expiry, conflict names, a manifest
// replaced during the pass, what a hostile or broken remote cannot do).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/atomic_file.hpp"
#include "base/digest.hpp"
#include "support/file_times.hpp"
#include "support/memory_sync_backend.hpp"
#include "support/temp_folder.hpp"
#include "support/vault_marks.hpp"
#include "sync/sync_engine.hpp"
#include "sync/sync_records.hpp"

namespace brelto::sync::engine_tests {
namespace {

namespace fs = std::filesystem;
using test_support::MemorySyncBackend;
using test_support::read_text_file;
using test_support::TempFolder;
using test_support::write_text_file;
using Paths = std::vector<std::string>;

// Milliseconds in a day: 24 × 60 × 60 × 1000.
constexpr std::uint64_t kDay = 86'400'000ull;

// Wall-clock milliseconds since the epoch, the default pass time.
std::uint64_t now_ms() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// One device: its vault folder (which holds its state).
struct Device {
  TempFolder folder{"brelto-sync-device"};
  const fs::path& vault() const { return folder.path(); }
  void write(const std::string& path, std::string_view text) const { write_text_file(folder / path, text); }
  void remove(const std::string& path) const { fs::remove(folder / path); }
  // symlink_status does not follow links, so a link counts as present even when its target is
  // gone.
  bool has(const std::string& path) const { return fs::exists(fs::symlink_status(folder / path)); }
  std::string read(const std::string& path) const { return read_text_file(folder / path); }
  // value() throws when the state file cannot be parsed, which fails the test.
  SyncState state() const { return parse_sync_state(read_text_file(sync_state_path(vault()))).value(); }
  std::string state_bytes() const { return read_text_file(sync_state_path(vault())); }
  SyncResult<SyncOutcome> sync(SyncBackend& store, std::uint64_t now = now_ms()) const {
    return run_vault_sync(vault(), store, now);
  }
  // On failure it records the error and returns an empty outcome, so later checks fail instead of
  // crashing.
  SyncOutcome synced(SyncBackend& store, std::uint64_t now = now_ms()) const {
    auto outcome = sync(store, now);
    EXPECT_TRUE(outcome) << outcome.error().display();
    return outcome ? *outcome : SyncOutcome{};
  }
  // Every synced file of the vault with its bytes.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> all;
    for (auto it = fs::recursive_directory_iterator(vault()); it != fs::recursive_directory_iterator(); ++it) {
      const std::string relative = fs::relative(it->path(), vault()).string();
      // Paths starting with ".brelto-sync" are skipped, which keeps the state file out of the
      // comparison between devices.
      if (relative.rfind(".brelto-sync", 0) == 0) continue;
      if (it->is_regular_file()) all[relative] = read_text_file(it->path());
    }
    return all;
  }
};

// value() throws when the manifest is missing or cannot be parsed.
Manifest remote_manifest(const MemorySyncBackend& store) {
  return parse_manifest(store.bytes_of("manifest.json").value()).value();
}

TEST(SyncEngine, FirstPassPushesEveryFileAndCreatesTheManifestOnlyWhereNoneExists) {
  MemorySyncBackend store;
  Device device;
  device.write("a.md", "alpha");
  device.write("notes/b.md", "beta");
  device.write("notes/same.md", "alpha");

  const SyncOutcome outcome = device.synced(store, 1000);
  EXPECT_EQ(outcome.status, "ok");
  EXPECT_EQ(outcome.message, "synced: 0 pulled, 3 pushed, 0 deleted");
  EXPECT_EQ(outcome.pushed, (Paths{"a.md", "notes/b.md", "notes/same.md"}));
  EXPECT_TRUE(outcome.pulled.empty() && outcome.conflicts.empty());

  const std::string id = device.state().device_id;
  // 36 characters with '4' at index 14 is the text form of a version-4 UUID.
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(id[14], '4');
  const Manifest manifest = remote_manifest(store);
  EXPECT_EQ(manifest.version, 0);
  ASSERT_EQ(manifest.files.size(), 3u);
  for (const auto& [path, entry] : manifest.files) {
    EXPECT_EQ(entry.hash, sha256_hex(device.read(path))) << path;
    EXPECT_EQ(entry.device, id);
    EXPECT_FALSE(entry.deleted_at);
    // Content is stored under "files/" plus its SHA-256 hex. a.md and notes/same.md share one
    // object because their bytes are equal.
    EXPECT_EQ(store.bytes_of("files/" + entry.hash), device.read(path));
  }
  EXPECT_EQ(device.state().files, manifest.files);

  // Every content once per item, then the manifest, created only where none is.
  const auto& requests = store.requests();
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[0].method + " " + requests[0].key, "GET manifest.json");
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(requests[i].key.rfind("files/", 0), 0u);
  EXPECT_EQ(requests[4].key, "manifest.json");
  // The first manifest is written create-only, so it cannot replace one another device made
  // meanwhile.
  EXPECT_TRUE(requests[4].condition.if_none_match_any);
  EXPECT_FALSE(requests[4].condition.if_match);
}

TEST(SyncEngine, IdlePassTransfersNoContentAndReplacesTheManifestUnderItsTag) {
  MemorySyncBackend store;
  Device device;
  device.write("a.md", "alpha");
  device.synced(store);
  store.clear_requests();
  const std::string manifest_before = *store.bytes_of("manifest.json");

  const SyncOutcome outcome = device.synced(store);
  EXPECT_EQ(outcome.message, "synced: 0 pulled, 0 pushed, 0 deleted");
  ASSERT_EQ(store.requests().size(), 2u);
  EXPECT_EQ(store.requests()[0].method, "GET");
  EXPECT_EQ(store.requests()[1].key, "manifest.json");
  EXPECT_EQ(store.requests()[1].condition.if_match, "\"2\"");  // the tag of the first manifest
  // With nothing changed, the manifest is written again with the same bytes.
  EXPECT_EQ(*store.bytes_of("manifest.json"), manifest_before);
}

// Each row starts from one file "x.md" synced on both devices; then device B
// does its part and syncs, device A does its part and syncs, and the pass of
// A is checked. Both devices then sync once more and must hold the same files.
TEST(SyncEngine, DecisionTableWithTwoDevices) {
  // edit_same writes "same" on both devices, so both reach identical content without a shared
  // base.
  enum class Act { none, edit, edit_same, remove };
  struct Row {
    std::string name;
    Act a;  // this device, before its pass
    Act b;  // the other device, before and synced
    std::string status;
    Paths pulled, pushed, conflicts, deleted_local, deleted_remote;
    std::optional<std::string> a_file;  // x.md on A after its pass
    bool copy = false;                   // A holds a copy of B's version
    // The text before the colon names the entry kind, and the text after it is the content whose
    // hash the entry must carry.
    std::string remote;                  // "live:<text>", "tombstone:<text>"
  };
  // The {B} placeholder is swapped for B's device id by expand below.
  const std::string copy = "x.sync-conflict-{B}.md";
  // In the conflict rows A's local choice wins, and B's differing version is kept as a pushed
  // copy. Deleted on both keeps the base tombstone. Deleted here, changed there leaves a tombstone
  // carrying B's hash beside the copy. Changed here, deleted there pushes A's text over B's
  // tombstone.
  const std::vector<Row> rows = {
      {"agreement", Act::none, Act::none, "ok", {}, {}, {}, {}, {}, "base", false, "live:base"},
      {"same edit on both", Act::edit_same, Act::edit_same, "ok", {}, {}, {}, {}, {}, "same", false, "live:same"},
      {"push", Act::edit, Act::none, "ok", {}, {"x.md"}, {}, {}, {}, "from A", false, "live:from A"},
      {"local deletion", Act::remove, Act::none, "ok", {}, {}, {}, {}, {"x.md"}, std::nullopt, false,
       "tombstone:base"},
      {"pull", Act::none, Act::edit, "ok", {"x.md"}, {}, {}, {}, {}, "from B", false, "live:from B"},
      {"remote deletion", Act::none, Act::remove, "ok", {}, {}, {}, {"x.md"}, {}, std::nullopt, false,
       "tombstone:base"},
      {"deleted on both", Act::remove, Act::remove, "conflict", {}, {}, {"x.md"}, {}, {}, std::nullopt, false,
       "tombstone:base"},
      {"deleted here, changed there", Act::remove, Act::edit, "conflict", {}, {copy}, {"x.md"}, {}, {"x.md"},
       std::nullopt, true, "tombstone:from B"},
      {"changed here, deleted there", Act::edit, Act::remove, "conflict", {}, {"x.md"}, {"x.md"}, {}, {},
       "from A", false, "live:from A"},
      {"changed on both", Act::edit, Act::edit, "conflict", {}, {"x.md", copy}, {"x.md"}, {}, {}, "from A", true,
       "live:from A"},
  };
  // Raced: another writer replaces the manifest between this pass's fetch
  // and its upload; the pass must fail without a trace in its state, and the
  // next one must still bring both devices to the same files.
  for (const bool raced : {false, true}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name + (raced ? " (raced)" : ""));
      MemorySyncBackend store;
      Device a;
      Device b;
      a.write("x.md", "base");
      // A pushes "base" and B pulls it, so both states share the same base before the row's acts.
      a.synced(store);
      b.synced(store);
      ASSERT_EQ(b.read("x.md"), "base");
      const std::string b_id = b.state().device_id;

      const auto act = [](const Device& device, Act what, const std::string& text) {
        if (what == Act::edit) device.write("x.md", text);
        if (what == Act::edit_same) device.write("x.md", "same");
        if (what == Act::remove) device.remove("x.md");
      };
      act(b, row.b, "from B");
      b.synced(store);
      act(a, row.a, "from A");
      // The hook rewrites the manifest with its own bytes on A's first manifest upload. A's
      // guarded write is still refused, so the rewrite counts as a replacement even though the
      // content did not change.
      if (raced) {
        const std::string state_before = a.state_bytes();
        store.before_request = [](MemorySyncBackend& s, const MemorySyncBackend::Request& request)
            -> std::optional<SyncError> {
          if (request.method == "PUT" && request.key == "manifest.json") {
            // The hook clears itself before its own put, so that put and every later pass run
            // unhindered.
            s.before_request = {};
            s.put("manifest.json", *s.bytes_of("manifest.json"));
          }
          return std::nullopt;
        };
        const auto refused = a.sync(store);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, SyncError::Kind::ManifestChanged);
        // The state file is left byte for byte as before, so the retry starts from the same base.
        EXPECT_EQ(a.state_bytes(), state_before);
        // A retries, B takes in A's result, and A takes in anything B wrote, after which both must
        // hold the same files.
        a.synced(store);
        b.synced(store);
        a.synced(store);
        EXPECT_EQ(a.files(), b.files());
        EXPECT_EQ(a.has("x.md"), row.a_file.has_value());
        if (row.a_file) {
          EXPECT_EQ(a.read("x.md"), *row.a_file);
        }
        if (row.copy) {
          EXPECT_EQ(a.read("x.sync-conflict-" + b_id + ".md"), "from B");
        }
        continue;
      }
      // Without the race, A's pass is checked against every column of the row.
      const SyncOutcome outcome = a.synced(store);

      const auto expand = [&](Paths paths) {
        for (auto& path : paths) {
          if (path == copy) path = "x.sync-conflict-" + b_id + ".md";
        }
        return paths;
      };
      EXPECT_EQ(outcome.status, row.status);
      EXPECT_EQ(outcome.pulled, row.pulled);
      EXPECT_EQ(outcome.pushed, expand(row.pushed));
      EXPECT_EQ(outcome.conflicts, row.conflicts);
      EXPECT_EQ(outcome.deleted_local, row.deleted_local);
      EXPECT_EQ(outcome.deleted_remote, row.deleted_remote);
      if (row.status == "conflict") {
        EXPECT_EQ(outcome.message, "1 file(s) conflicted; remote versions saved as .sync-conflict copies");
      }
      EXPECT_EQ(a.has("x.md"), row.a_file.has_value());
      if (row.a_file) {
        EXPECT_EQ(a.read("x.md"), *row.a_file);
      }
      const std::string copy_path = "x.sync-conflict-" + b_id + ".md";
      EXPECT_EQ(a.has(copy_path), row.copy);
      if (row.copy) {
        EXPECT_EQ(a.read(copy_path), "from B");
      }

      const Manifest manifest = remote_manifest(store);
      ASSERT_EQ(manifest.files.count("x.md"), 1u);
      const ManifestEntry& entry = manifest.files.at("x.md");
      const std::size_t colon = row.remote.find(':');
      // The entry must be a tombstone or live as the row says, and carry the hash of the row's
      // text.
      EXPECT_EQ(entry.is_tombstone(), row.remote.substr(0, colon) == "tombstone");
      EXPECT_EQ(entry.hash, sha256_hex(row.remote.substr(colon + 1)));
      if (row.copy) {
        EXPECT_EQ(manifest.files.count(copy_path), 1u);
        EXPECT_EQ(store.bytes_of("files/" + sha256_hex("from B")), "from B");
      }
      // The state keeps live files only, and the manifest every version A has.
      for (const auto& [path, kept] : a.state().files) {
        EXPECT_FALSE(kept.is_tombstone()) << path;
        EXPECT_EQ(kept.hash, sha256_hex(a.read(path))) << path;
        EXPECT_EQ(store.bytes_of("files/" + kept.hash), a.read(path)) << path;
      }

      // After B and then A sync once more, the files must match, and a further pass of B must find
      // nothing to do.
      b.synced(store);
      a.synced(store);
      EXPECT_EQ(a.files(), b.files());
      const SyncOutcome settled = b.synced(store);
      EXPECT_EQ(settled.message, "synced: 0 pulled, 0 pushed, 0 deleted");
    }
  }
}

TEST(SyncEngine, NewFilesOnEitherSideAndARemoteTombstoneOfAFileNeverSeenHere) {
  MemorySyncBackend store;
  Device a;
  Device b;
  b.write("only-b.md", "b");
  // gone.md is created and deleted on B, so the manifest carries a tombstone for a file A never
  // had. both.md is new on each side with different text, so it conflicts with no base.
  b.write("gone.md", "short-lived");
  b.write("both.md", "b version");
  b.synced(store);
  b.remove("gone.md");
  b.synced(store);
  a.write("only-a.md", "a");
  a.write("both.md", "a version");
  // Clears the marks left by the writes above, so only the pass's own writes are compared.
  test_support::take_vault_marks(a.vault());

  const SyncOutcome outcome = a.synced(store);
  const std::string copy = "both.sync-conflict-" + b.state().device_id + ".md";
  // What the pass wrote is told to the caches.
  EXPECT_EQ(test_support::take_vault_marks(a.vault()).index_keys,
            test_support::expected_marks({a.vault() / "only-b.md", a.vault() / copy}, {}).index_keys);
  EXPECT_EQ(outcome.status, "conflict");
  EXPECT_EQ(outcome.conflicts, (Paths{"both.md"}));
  EXPECT_EQ(outcome.pulled, (Paths{"only-b.md"}));
  // Both A's own both.md and B's version, saved as the copy, go up; the copy is listed after
  // both.md and only-a.md.
  EXPECT_EQ(outcome.pushed, (Paths{"both.md", "only-a.md", "both.sync-conflict-" + b.state().device_id + ".md"}));
  EXPECT_FALSE(a.has("gone.md"));
  EXPECT_EQ(a.read("both.md"), "a version");
  EXPECT_EQ(a.read("only-b.md"), "b");
  // The foreign tombstone is neither applied nor kept in A's state, which holds live files only.
  EXPECT_EQ(a.state().files.count("gone.md"), 0u);
  EXPECT_TRUE(remote_manifest(store).files.at("gone.md").is_tombstone());
}

// A path in the state but missing from an existing manifest is handled like a remote tombstone and
// deleted locally.
TEST(SyncEngine, AFileMissingFromAnExistingManifestIsARemoteDeletion) {
  MemorySyncBackend store;
  Device device;
  device.write("kept.md", "k");
  device.write("dropped.md", "d");
  device.synced(store);
  Manifest manifest = remote_manifest(store);
  manifest.files.erase("dropped.md");  // its tombstone expired elsewhere
  store.put("manifest.json", encode_manifest(manifest));
  const SyncOutcome outcome = device.synced(store);
  EXPECT_EQ(outcome.deleted_local, (Paths{"dropped.md"}));
  EXPECT_FALSE(device.has("dropped.md"));
  EXPECT_TRUE(device.has("kept.md"));
}

// Without state the device gets a new id and has no base. same.md matches the remote and passes
// quietly. edited.md differs, so it conflicts: the local text stays and the remote text is saved
// under a copy named with the old id.
TEST(SyncEngine, ADeviceThatLostItsStateStartsOverWithoutLosingAFile) {
  MemorySyncBackend store;
  Device device;
  device.write("same.md", "same");
  device.write("edited.md", "before");
  device.synced(store);
  const std::string old_id = device.state().device_id;
  fs::remove(sync_state_path(device.vault()));
  device.write("edited.md", "after");

  const SyncOutcome outcome = device.synced(store);
  EXPECT_NE(device.state().device_id, old_id);
  EXPECT_EQ(outcome.conflicts, (Paths{"edited.md"}));
  const std::string copy = "edited.sync-conflict-" + old_id + ".md";
  EXPECT_EQ(outcome.pushed, (Paths{"edited.md", copy}));
  EXPECT_EQ(device.read("edited.md"), "after");
  EXPECT_EQ(device.read(copy), "before");
  EXPECT_EQ(device.read("same.md"), "same");
}

// A tombstone goes when its deletion time is at least 30 days before the pass. With now at day
// 100, old.md at exactly day 70 is dropped and young.md, 1 ms later, is kept. A deletion time in
// the future is kept.
TEST(SyncEngine, TombstonesExpireAfterThirtyDays) {
  MemorySyncBackend store;
  Device device;
  const std::uint64_t now = 100 * kDay;
  const std::string h = sha256_hex("x");
  Manifest manifest;
  manifest.files["old.md"] = ManifestEntry{h, "other", 1, now - 30 * kDay};
  manifest.files["young.md"] = ManifestEntry{h, "other", 1, now - 30 * kDay + 1};
  manifest.files["future.md"] = ManifestEntry{h, "other", 1, now + 5 * kDay};
  store.put("manifest.json", encode_manifest(manifest));

  const SyncOutcome outcome = device.synced(store, now);
  // Dropping expired tombstones counts as no transfer and no deletion in the message.
  EXPECT_EQ(outcome.message, "synced: 0 pulled, 0 pushed, 0 deleted");
  const Manifest after = remote_manifest(store);
  EXPECT_EQ(after.files.count("old.md"), 0u);
  EXPECT_EQ(after.files.count("young.md"), 1u);
  EXPECT_EQ(after.files.count("future.md"), 1u);
}

TEST(SyncEngine, LocalDeletionTombstoneCarriesTheBaseHashAndThePassTime) {
  MemorySyncBackend store;
  Device a;
  Device b;
  a.write("n.md", "text");
  a.synced(store);
  b.synced(store);
  a.remove("n.md");
  const SyncOutcome outcome = a.synced(store, 123456);
  EXPECT_EQ(outcome.message, "synced: 0 pulled, 0 pushed, 1 deleted");
  const ManifestEntry entry = remote_manifest(store).files.at("n.md");
  // The tombstone keeps the hash of the deleted text and sets both time fields to the pass time,
  // and the content object stays in the store.
  EXPECT_EQ(entry, (ManifestEntry{sha256_hex("text"), a.state().device_id, 123456, 123456}));
  EXPECT_TRUE(store.contains("files/" + sha256_hex("text")));

  test_support::take_vault_marks(b.vault());  // what earlier passes left
  const SyncOutcome there = b.synced(store);
  // Applying the remote deletion counts once as pulled and once as deleted.
  EXPECT_EQ(there.message, "synced: 1 pulled, 0 pushed, 1 deleted");
  EXPECT_EQ(there.deleted_local, (Paths{"n.md"}));
  EXPECT_FALSE(b.has("n.md"));
  // The removal is told to the caches.
  const auto marks = test_support::take_vault_marks(b.vault());
  // The removal marks the index stale and names n.md's key.
  EXPECT_TRUE(marks.index_stale);
  EXPECT_EQ(marks.index_keys, test_support::expected_marks({b.vault() / "n.md"}, {}).index_keys);
}

TEST(SyncEngine, UnchangedFilesWrittenWellBeforeThePreviousWalkAreNotRead) {
  MemorySyncBackend store;
  Device device;
  device.write("old.md", "old");
  // 1'600'000'000 s plus 500'000'000 ns is 1'600'000'000'500 ms, the mtime the state must record.
  ASSERT_TRUE(test_support::set_modified(device.folder / "old.md", 1'600'000'000, 500'000'000));
  const std::uint64_t mtime = 1'600'000'000'500ull;
  device.synced(store);
  ASSERT_EQ(device.state().files.at("old.md").mtime, mtime);

  // The same content under another name with the same time: only the state
  // file decides, so a read shows up as the right hash replacing a wrong one.
  const auto pass_with_scan_time = [&](std::uint64_t scanned_at, const std::string& base_hash) {
    // Rewrites the state with the given scan time before each pass.
    SyncState state = device.state();
    state.scanned_at_ms = scanned_at;
    state.files.at("old.md").hash = base_hash;
    ASSERT_TRUE(write_sync_state(sync_state_path(device.vault()), state));
    const auto before = files_opened_for_reading().this_thread;
    device.synced(store);
    // The state file is read every time.
    EXPECT_EQ(files_opened_for_reading().this_thread - before, scanned_at >= mtime + 100 ? 1u : 2u);
  };
  pass_with_scan_time(mtime + 100, sha256_hex("old"));
  pass_with_scan_time(mtime + 99, sha256_hex("old"));
  EXPECT_EQ(device.state().files.at("old.md").hash, sha256_hex("old"));
}

// The walk leaves out folders and files named .git at any depth, .brelto-sync at any depth, and
// links to files or folders. Other dot names such as .brelto, .hidden and .brelto-syncx are
// synced.
TEST(SyncEngine, WalkSkipsGitAndSyncFoldersAtAnyDepthAndLinks) {
  MemorySyncBackend store;
  Device device;
  TempFolder outside;
  write_text_file(outside / "target.md", "outside");
  device.write("keep.md", "k");
  device.write(".brelto/settings.json", "{}");
  device.write(".hidden", "h");
  device.write(".git/config", "g");
  device.write("sub/.git/HEAD", "g");
  device.write("other/.git", "g");  // a file named so
  device.write("deep/.brelto-sync/x", "s");
  device.write("deep/.brelto-syncx/y", "kept");
  fs::create_symlink(outside / "target.md", device.folder / "link.md");
  fs::create_directory_symlink(outside.path(), device.folder / "linked");

  const SyncOutcome outcome = device.synced(store);
  EXPECT_EQ(outcome.pushed, (Paths{".brelto/settings.json", ".hidden", "deep/.brelto-syncx/y", "keep.md"}));
}

// The cases fix where the tag goes. It goes before the first dot, even one in a folder name as
// with notes.old/plan, but not before a dot that opens a name as with .env. Leading slashes are
// dropped. While a name is taken, a count from 2 goes after the tag when there is an extension and
// after the name otherwise.
TEST(ConflictCopyPath, NamesTheCopyBesideTheFileAndCountsUpWhileTaken) {
  TempFolder vault;
  struct Case {
    std::string path;
    std::vector<std::string> taken;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"notes/a.md", {}, "notes/a.sync-conflict-T.md"},
      {"notes/a.md", {"notes/a.sync-conflict-T.md"}, "notes/a.sync-conflict-T-2.md"},
      {"notes/a.md",
       {"notes/a.sync-conflict-T.md", "notes/a.sync-conflict-T-2.md"},
       "notes/a.sync-conflict-T-3.md"},
      {"README", {}, "README.sync-conflict-T"},
      {"README", {"README.sync-conflict-T"}, "README-2.sync-conflict-T"},
      {".env", {}, ".env.sync-conflict-T"},
      {"dir/.hidden", {}, "dir/.hidden.sync-conflict-T"},
      {"notes.old/plan", {}, "notes.sync-conflict-T.old/plan"},
      {"//lead.md", {}, "lead.sync-conflict-T.md"},
  };
  for (const auto& c : cases) {
    TempFolder fresh;
    for (const auto& taken : c.taken) write_text_file(fresh / taken, "x");
    EXPECT_EQ(conflict_copy_path(fresh.path(), c.path, "T"), c.expected) << c.path;
  }
  // A folder takes a name too, and so does what the caller names.
  fs::create_directories(vault / "a.sync-conflict-T.md");
  EXPECT_EQ(conflict_copy_path(vault.path(), "a.md", "T"), "a.sync-conflict-T-2.md");
  EXPECT_EQ(conflict_copy_path(vault.path(), "a.md", "T",
                               [](const std::string& name) { return name == "a.sync-conflict-T-2.md"; }),
            "a.sync-conflict-T-3.md");
}

TEST(SyncEngine, AManifestReplacedDuringThePassIsNotOverwritten) {
  MemorySyncBackend store;
  Device a;
  Device b;
  a.write("shared.md", "v1");
  a.synced(store);
  b.synced(store);
  b.write("from-b.md", "new on b");
  a.write("from-a.md", "new on a");
  const std::string state_before = a.state_bytes();

  // B's pass lands between A's fetch and A's upload of the manifest.
  bool raced = false;
  // On A's first manifest upload the hook runs B's whole pass. It clears itself first, so B's
  // requests go straight through.
  store.before_request = [&](MemorySyncBackend& s, const MemorySyncBackend::Request& request)
      -> std::optional<SyncError> {
    if (raced || request.method != "PUT" || request.key != "manifest.json") return std::nullopt;
    raced = true;
    s.before_request = {};
    EXPECT_TRUE(b.sync(s));
    return std::nullopt;
  };
  const auto result = a.sync(store);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, SyncError::Kind::ManifestChanged);
  EXPECT_EQ(result.error().display(), "remote manifest changed during sync");
  // The content went up, the manifest is B's, A's state is untouched.
  EXPECT_TRUE(store.contains("files/" + sha256_hex("new on a")));
  EXPECT_EQ(remote_manifest(store).files.count("from-a.md"), 0u);
  EXPECT_EQ(remote_manifest(store).files.count("from-b.md"), 1u);
  EXPECT_EQ(a.state_bytes(), state_before);

  // The next pass sorts it out.
  const SyncOutcome again = a.synced(store);
  EXPECT_EQ(again.pulled, (Paths{"from-b.md"}));
  EXPECT_EQ(again.pushed, (Paths{"from-a.md"}));
  EXPECT_EQ(a.read("from-b.md"), "new on b");
}

// Both vaults are new, so both writes are create-only. B's lands first, and A's is refused without
// any state file being written.
TEST(SyncEngine, TwoDevicesCreatingTheFirstManifestCannotBothWin) {
  MemorySyncBackend store;
  Device a;
  Device b;
  a.write("a.md", "a");
  b.write("b.md", "b");
  store.before_request = [&](MemorySyncBackend& s, const MemorySyncBackend::Request& request)
      -> std::optional<SyncError> {
    if (request.method != "PUT" || request.key != "manifest.json") return std::nullopt;
    s.before_request = {};
    EXPECT_TRUE(b.sync(s));
    return std::nullopt;
  };
  const auto result = a.sync(store);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, SyncError::Kind::ManifestChanged);
  EXPECT_EQ(remote_manifest(store).files.count("b.md"), 1u);
  EXPECT_FALSE(fs::exists(sync_state_path(a.vault())));
}

// The hook fires on the first request, a manifest read. It starts a second pass on the same folder
// spelled with "/./" and waits 200 ms. The recorded order shows the second pass's read only after
// the first pass's manifest upload. The second pass then sends no content, because a.md is already
// recorded.
TEST(SyncEngine, PassesOfOneVaultTakeTurns) {
  MemorySyncBackend store;
  Device device;
  device.write("a.md", "a");
  std::thread second;
  store.before_request = [&](MemorySyncBackend& s, const MemorySyncBackend::Request&) -> std::optional<SyncError> {
    s.before_request = {};
    // A second pass of the same vault (named another way) starts while the
    // first is between its fetch and its uploads, and is given time to run.
    second = std::thread([&] { EXPECT_TRUE(run_vault_sync(device.folder / "." / "", s, now_ms())); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return std::nullopt;
  };
  EXPECT_TRUE(device.sync(store));
  second.join();
  std::vector<std::string> seen;
  for (const auto& request : store.requests()) seen.push_back(request.method + " " + request.key);
  EXPECT_EQ(seen, (std::vector<std::string>{"GET manifest.json", "PUT files/" + sha256_hex("a"), "PUT manifest.json",
                                            "GET manifest.json", "PUT manifest.json"}));
}

// A manifest that cannot be parsed stops the pass after its one read, as a configuration error,
// with no state written.
TEST(SyncEngine, ACorruptManifestFailsBeforeAnythingIsTouched) {
  MemorySyncBackend store;
  Device device;
  device.write("a.md", "a");
  store.put("manifest.json", "not json");
  const auto result = device.sync(store);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, SyncError::Kind::Config);
  EXPECT_EQ(result.error().display().rfind("configuration error: corrupt remote manifest: ", 0), 0u)
      << result.error().display();
  EXPECT_EQ(store.requests().size(), 1u);
  EXPECT_FALSE(fs::exists(sync_state_path(device.vault())));
}

// After A's second pass, the objects for v2 and fresh are removed, so B's pull of them finds no
// content.
TEST(SyncEngine, AMissingContentObjectIsSkippedAndNeverTakenForALocalDeletion) {
  MemorySyncBackend store;
  Device a;
  Device b;
  a.write("kept.md", "v1");
  a.synced(store);
  b.synced(store);
  a.write("kept.md", "v2");
  a.write("new.md", "fresh");
  a.synced(store);
  const std::string v2 = "files/" + sha256_hex("v2");
  const std::string fresh = "files/" + sha256_hex("fresh");
  const std::string v2_bytes = *store.bytes_of(v2);
  store.erase(v2);
  store.erase(fresh);

  const SyncOutcome first = b.synced(store);
  // Both files are still listed as pulled, but kept.md keeps v1 and new.md is not written. The
  // state records only what is on disk.
  EXPECT_EQ(first.pulled, (Paths{"kept.md", "new.md"}));
  EXPECT_EQ(b.read("kept.md"), "v1");
  EXPECT_FALSE(b.has("new.md"));
  EXPECT_EQ(b.state().files.at("kept.md").hash, sha256_hex("v1"));
  EXPECT_EQ(b.state().files.count("new.md"), 0u);

  // Later passes neither delete nor overwrite what never arrived; once the
  // object is there it comes down.
  const SyncOutcome second = b.synced(store);
  EXPECT_TRUE(second.deleted_remote.empty());
  EXPECT_TRUE(second.pushed.empty());
  EXPECT_FALSE(remote_manifest(store).files.at("new.md").is_tombstone());
  EXPECT_EQ(remote_manifest(store).files.at("kept.md").hash, sha256_hex("v2"));
  store.put(v2, v2_bytes);
  store.put(fresh, "fresh");
  b.synced(store);
  EXPECT_EQ(b.read("kept.md"), "v2");
  EXPECT_EQ(b.read("new.md"), "fresh");
}

// Without a manifest the remote counts as fresh. The state's entries are not read as remote
// deletions, so every file is pushed again.
TEST(SyncEngine, ARemoteWithoutManifestIsFreshAndDeletesNothingHere) {
  MemorySyncBackend store;
  Device device;
  device.write("a.md", "a");
  device.write("b.md", "b");
  device.synced(store);
  store.erase("manifest.json");

  const SyncOutcome outcome = device.synced(store);
  EXPECT_EQ(outcome.pushed, (Paths{"a.md", "b.md"}));
  EXPECT_TRUE(outcome.deleted_local.empty());
  EXPECT_TRUE(device.has("a.md") && device.has("b.md"));
  EXPECT_EQ(remote_manifest(store).files.size(), 2u);
}

// Content whose hash does not match its key fails the pass as a network error, and the file is
// never written.
TEST(SyncEngine, DownloadedContentMustMatchItsHash) {
  MemorySyncBackend store;
  Device a;
  Device b;
  a.write("n.md", "real");
  a.synced(store);
  store.put("files/" + sha256_hex("real"), "tampered");
  const auto result = b.sync(store);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, SyncError::Kind::Network);
  EXPECT_FALSE(b.has("n.md"));
}

// The hook runs on the first request, the manifest read, and changes the file after the walk
// hashed it. The upload hashes the bytes it would send, finds they no longer match, and stores
// nothing under the walked hash.
TEST(SyncEngine, UploadsAreHashedFromTheBytesSent) {
  MemorySyncBackend store;
  Device device;
  device.write("n.md", "walked");
  // The file changes after the walk, before its content is read for upload.
  store.before_request = [&](MemorySyncBackend& s, const MemorySyncBackend::Request& request)
      -> std::optional<SyncError> {
    if (request.key == "manifest.json" && request.method == "GET") device.write("n.md", "changed since");
    s.before_request = {};
    return std::nullopt;
  };
  const auto result = device.sync(store);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().display(), "io error: content vanished before upload: " + sha256_hex("walked"));
  EXPECT_FALSE(store.contains("files/" + sha256_hex("walked")));
  // The next pass takes the file as it is now.
  device.synced(store);
  EXPECT_EQ(store.bytes_of("files/" + sha256_hex("changed since")), "changed since");
}

TEST(SyncEngine, RemoteEntriesThatCouldLeaveTheVaultAreLeftAlone) {
  MemorySyncBackend store;
  TempFolder parent;
  const fs::path vault = parent / "vault";
  fs::create_directories(vault);
  const std::string h = sha256_hex("evil");
  store.put("files/" + h, "evil");
  Manifest manifest;
  manifest.version = 3;
  // Each of these paths is refused by the path check, since each could leave the vault or reach a
  // private folder.
  for (const std::string path : {"../escaped.md", "/abs.md", "a\\b.md", "C:/x.md", "c:x.md", ".git/config",
                                 "sub/.git/hooks/post-checkout", ".brelto-sync/state.json", "x/.brelto-sync/y",
                                 ".brelto-rename-txn/t.json", "a//b.md", "./dot.md", "a/./b.md"}) {
    manifest.files[path] = ManifestEntry{h, "other", 1, std::nullopt};
  }
  // A hash that is not plain hex could name another key in the store, so this entry is skipped
  // too.
  manifest.files["badhash.md"] = ManifestEntry{"../manifest", "other", 1, std::nullopt};
  manifest.files["fine.md"] = ManifestEntry{h, "other", 1, std::nullopt};
  store.put("manifest.json", encode_manifest(manifest));

  const auto outcome = run_vault_sync(vault, store, now_ms());
  ASSERT_TRUE(outcome) << outcome.error().display();
  EXPECT_EQ(outcome->pulled, (Paths{"fine.md"}));
  // Nothing was created beside the vault.
  EXPECT_EQ(test_support::names_in(parent.path()), (std::vector<std::string>{"vault"}));
  std::vector<std::string> written;
  for (auto it = fs::recursive_directory_iterator(vault); it != fs::recursive_directory_iterator(); ++it) {
    written.push_back(fs::relative(it->path(), vault).string());
  }
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{".brelto-sync", ".brelto-sync/state.json", "fine.md"}));
  // Left in the manifest as they were, for devices that can use them.
  const Manifest after = remote_manifest(store);
  // The manifest is written back with its version and every skipped entry unchanged.
  EXPECT_EQ(after.version, 3);
  EXPECT_EQ(after.files.size(), manifest.files.size());
  EXPECT_EQ(after.files.at("../escaped.md"), manifest.files.at("../escaped.md"));
}

TEST(SyncEngine, AConflictCopyTagCannotNameAnotherFolder) {
  MemorySyncBackend store;
  Device a;
  a.write("n.md", "mine");
  const std::string h = sha256_hex("theirs");
  store.put("files/" + h, "theirs");
  Manifest manifest;
  // The device id becomes the conflict copy's tag.
  manifest.files["n.md"] = ManifestEntry{h, "../../x/", 1, std::nullopt};
  store.put("manifest.json", encode_manifest(manifest));

  const SyncOutcome outcome = a.synced(store);
  EXPECT_EQ(outcome.status, "conflict");
  // Each "/" of the tag becomes "_", so the copy stays beside n.md.
  EXPECT_EQ(a.read("n.sync-conflict-.._.._x_.md"), "theirs");
  EXPECT_EQ(a.read("n.md"), "mine");
}

// On B, "linked" is a link to a folder outside the vault. The pull of linked/n.md fails as an io
// error, and nothing lands in the target.
TEST(SyncEngine, NothingIsWrittenThroughALinkedFolder) {
  MemorySyncBackend store;
  Device a;
  Device b;
  TempFolder outside;
  a.write("linked/n.md", "remote text");
  a.synced(store);
  fs::create_directory_symlink(outside.path(), b.folder / "linked");
  const auto result = b.sync(store);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, SyncError::Kind::Io);
  EXPECT_TRUE(fs::is_empty(outside.path()));
}

// When the store sends no tags, the later manifest upload carries neither condition. The message
// gets a note in parentheses that names ETag.
TEST(SyncEngine, AManifestWithoutEntityTagIsReplacedUnguardedAndThePassSaysSo) {
  MemorySyncBackend store;
  store.send_etags = false;
  Device device;
  device.write("a.md", "a");
  EXPECT_EQ(device.synced(store).message, "synced: 0 pulled, 1 pushed, 0 deleted");
  store.clear_requests();
  const SyncOutcome outcome = device.synced(store);
  EXPECT_EQ(outcome.message.rfind("synced: 0 pulled, 0 pushed, 0 deleted (", 0), 0u) << outcome.message;
  EXPECT_NE(outcome.message.find("ETag"), std::string::npos);
  EXPECT_FALSE(store.requests().back().condition.if_match);
  EXPECT_FALSE(store.requests().back().condition.if_none_match_any);
}

TEST(SyncEngine, ManifestVersionAndUnreadableStateSurviveAPass) {
  MemorySyncBackend store;
  Device device;
  store.put("manifest.json", "{\"version\":7,\"files\":{}}");
  // A state without a device id is taken as fresh: it gets a new 36-character id and a scan time.
  write_text_file(sync_state_path(device.vault()), "{\"files\":{}}");  // no device_id: a fresh state
  device.write("a.md", "a");
  device.synced(store);
  // The pass keeps the remote manifest's version as it found it.
  EXPECT_EQ(remote_manifest(store).version, 7);
  EXPECT_EQ(device.state().device_id.size(), 36u);
  EXPECT_GT(device.state().scanned_at_ms, 0u);
}

TEST(SyncEngine, BackendErrorsPassThroughUnchanged) {
  MemorySyncBackend store;
  Device device;
  device.write("a.md", "a");
  // The hook returns an error for the manifest upload, which the engine must pass on with its text
  // unchanged.
  store.before_request = [](MemorySyncBackend&, const MemorySyncBackend::Request& request) -> std::optional<SyncError> {
    if (request.method == "PUT" && request.key == "manifest.json") {
      return SyncError::network("PUT manifest.json failed with 500");
    }
    return std::nullopt;
  };
  const auto result = device.sync(store);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().display(), "network error: PUT manifest.json failed with 500");
  // The manifest was not accepted, so no state is written.
  EXPECT_FALSE(fs::exists(sync_state_path(device.vault())));
}

// Refused are the empty path, absolute paths, any "." or ".." segment, empty segments from doubled
// or trailing slashes, backslashes, a drive letter with its colon, .git, .brelto-sync or
// .brelto-rename-txn at any depth, and an embedded NUL. Names that only start like these, such as
// .gitignore, .github or "..x", pass, as does a colon after two letters.
TEST(SafeSyncPath, RefusesWhatCouldLeaveTheVaultOrReachPrivateFolders) {
  for (const std::string ok : {"a.md", "notes/a b.md", ".brelto/x", ".gitignore", "a/.github/x", "ü/..x", "ab:c"}) {
    EXPECT_TRUE(is_safe_sync_path(ok)) << ok;
  }
  const std::vector<std::string> refused = {"", "/a", "../a", "a/../b", "a/..", ".", "a//b", "a/", "a\\b", "C:",
                                            "C:/a", "z:a", ".git", "a/.git/b", ".brelto-sync/x",
                                            "a/.brelto-rename-txn", std::string("a\0b", 3)};
  for (const std::string& bad : refused) {
    EXPECT_FALSE(is_safe_sync_path(bad)) << bad;
  }
}

}  // namespace
}  // namespace brelto::sync::engine_tests
