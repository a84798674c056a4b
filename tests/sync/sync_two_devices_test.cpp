// Two devices (two vault folders, each with its own sync state) syncing one
// vault through each real peer, a private Apache WebDAV server and a
// one-node radosgw, through the path the page takes: settings saved with
// configure_vault_sync (the secret in the per-user store), every pass run
// by run_sync_now. Edits on both sides, a new file, a deletion, a conflict
// and a rename; at the end both folders hold the same files and nothing
// written on either side is lost.

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/config_sandbox.hpp"
#include "support/s3_test_cluster.hpp"
#include "support/scoped_env_var.hpp"
#include "support/temp_folder.hpp"
#include "support/webdav_server.hpp"
#include "sync/sync_configure.hpp"
#include "sync/sync_run.hpp"

namespace brelto::sync {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// The vault's files as '/'-separated paths, the sync state left out.
Files files_of(const fs::path& vault) {
  Files files;
  for (auto it = fs::recursive_directory_iterator(vault); it != fs::recursive_directory_iterator(); ++it) {
    const std::string relative = it->path().lexically_relative(vault).generic_string();
    if (relative == ".brelto-sync") {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file()) files[relative] = test_support::read_text_file(it->path());
  }
  return files;
}

std::vector<std::string> sorted(std::vector<std::string> paths) {
  std::sort(paths.begin(), paths.end());
  return paths;
}

class TwoDevices {
 public:
  explicit TwoDevices(const SyncConfigureRequest& settings) {
    for (const fs::path& vault : {laptop_, desk_}) {
      fs::create_directories(vault);
      SyncConfigureRequest request = settings;
      request.vault_path = vault.string();
      const auto saved = configure_vault_sync(vault, request);
      EXPECT_EQ(saved.status, "ok") << saved.message;
    }
  }

  const fs::path& laptop() const { return laptop_; }
  const fs::path& desk() const { return desk_; }

  void write(const fs::path& vault, const std::string& path, const std::string& text) {
    test_support::write_text_file(vault / path, text);
  }

  SyncRunReply sync(const fs::path& vault) {
    auto reply = run_sync_now(vault);
    EXPECT_NE(reply.status, "error") << vault.filename() << ": " << reply.message;
    return reply;
  }

 private:
  test_support::ConfigSandbox config_;
  test_support::ScopedEnvVar data_home_{"XDG_DATA_HOME", (config_.root() / "data").string()};
  test_support::TempFolder tmp_{"brelto-two-devices"};
  fs::path laptop_ = tmp_ / "laptop";
  fs::path desk_ = tmp_ / "desk";
};

// The whole story on one remote.
void edits_deletes_conflicts_and_renames_converge(TwoDevices& devices) {
  const fs::path& laptop = devices.laptop();
  const fs::path& desk = devices.desk();

  devices.write(laptop, "a.md", "# A\n");
  devices.write(laptop, "b.md", "# B\n");
  devices.write(laptop, "sub/c d.md", "# C\n");
  devices.write(laptop, "Ünïcode/ノート.md", "# 日本\n");
  auto first = devices.sync(laptop);
  EXPECT_EQ(sorted(first.pushed_files), (std::vector<std::string>{"a.md", "b.md", "sub/c d.md", "Ünïcode/ノート.md"}));
  auto joined = devices.sync(desk);
  EXPECT_EQ(sorted(joined.pulled_files), sorted(first.pushed_files));
  EXPECT_EQ(files_of(desk), files_of(laptop));

  // Edits of different files on both sides, and a new file.
  devices.write(laptop, "a.md", "# A, edited on the laptop\n");
  devices.write(desk, "b.md", "# B, edited at the desk\n");
  devices.write(desk, "new.md", "# New\n");
  EXPECT_EQ(devices.sync(laptop).pushed_files, std::vector<std::string>{"a.md"});
  auto desk_pass = devices.sync(desk);
  EXPECT_EQ(desk_pass.pulled_files, std::vector<std::string>{"a.md"});
  EXPECT_EQ(sorted(desk_pass.pushed_files), (std::vector<std::string>{"b.md", "new.md"}));
  EXPECT_EQ(sorted(devices.sync(laptop).pulled_files), (std::vector<std::string>{"b.md", "new.md"}));
  EXPECT_EQ(files_of(desk), files_of(laptop));

  // A deletion on one side.
  fs::remove(laptop / "sub" / "c d.md");
  devices.sync(laptop);
  devices.sync(desk);
  EXPECT_FALSE(fs::exists(desk / "sub" / "c d.md"));

  // A conflict: the desk keeps its version and saves the laptop's beside it.
  devices.write(laptop, "a.md", "# A, the laptop's second edit\n");
  devices.write(desk, "a.md", "# A, the desk's second edit\n");
  devices.sync(laptop);
  auto conflicted = devices.sync(desk);
  EXPECT_EQ(conflicted.status, "conflict");
  EXPECT_EQ(conflicted.conflict_files, std::vector<std::string>{"a.md"});
  EXPECT_EQ(test_support::read_text_file(desk / "a.md"), "# A, the desk's second edit\n");

  // A rename: the old name goes, the new one comes, on the other side too.
  fs::create_directories(desk / "notes");
  fs::rename(desk / "b.md", desk / "notes" / "b renamed.md");
  devices.sync(desk);
  devices.sync(laptop);
  // One more round: whatever either side took from the other has settled.
  devices.sync(desk);
  auto settled = devices.sync(laptop);
  EXPECT_EQ(settled.status, "ok") << settled.message;
  EXPECT_TRUE(settled.pulled_files.empty() && settled.pushed_files.empty()) << settled.message;

  const Files laptop_files = files_of(laptop);
  EXPECT_EQ(files_of(desk), laptop_files);
  EXPECT_FALSE(laptop_files.contains("b.md"));
  EXPECT_EQ(laptop_files.at("notes/b renamed.md"), "# B, edited at the desk\n");
  EXPECT_EQ(laptop_files.at("a.md"), "# A, the desk's second edit\n");
  EXPECT_EQ(laptop_files.at("new.md"), "# New\n");
  EXPECT_EQ(laptop_files.at("Ünïcode/ノート.md"), "# 日本\n");
  EXPECT_FALSE(laptop_files.contains("sub/c d.md"));
  // Nothing written is lost: the laptop's conflicting edit is the copy.
  std::set<std::string> texts;
  for (const auto& [path, text] : laptop_files) texts.insert(text);
  EXPECT_TRUE(texts.contains("# A, the laptop's second edit\n"));
  std::size_t copies = 0;
  for (const auto& [path, text] : laptop_files) copies += path.find(".sync-conflict-") != std::string::npos;
  EXPECT_EQ(copies, 1u);
}

TEST(SyncTwoDevicesWebDav, EditsDeletesAConflictAndARenameConvergeThroughApache) {
  test_support::WebDavServer server;
  SyncConfigureRequest settings;
  settings.backend = "webdav";
  settings.endpoint = server.url(true);
  settings.prefix = "shared/vault";
  settings.username = std::string(test_support::WebDavServer::kUser);
  settings.password = std::string(test_support::WebDavServer::kPassword);
  TwoDevices devices(settings);
  edits_deletes_conflicts_and_renames_converge(devices);
  EXPECT_TRUE(fs::is_regular_file(server.root() / "shared" / "vault" / "manifest.json"));
}

TEST(S3ClusterTwoDevices, EditsDeletesAConflictAndARenameConvergeThroughRadosgw) {
  test_support::S3TestCluster cluster;
  SyncConfigureRequest settings;
  settings.backend = "s3";
  settings.endpoint = cluster.endpoint();
  settings.region = cluster.region();
  settings.bucket = cluster.create_bucket();
  settings.prefix = "vaults/notes";
  settings.access_key = cluster.access_key();
  settings.secret_key = cluster.secret_key();
  TwoDevices devices(settings);
  edits_deletes_conflicts_and_renames_converge(devices);
}

}  // namespace
}  // namespace brelto::sync
