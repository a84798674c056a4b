// What the page is told of a pass and of a connection test, over an
// in-memory store: the engine's outcome as it is, every failure as status
// "error" with the error's text and three empty lists.

#include "sync/sync_run.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/record.hpp"
#include "support/memory_sync_backend.hpp"
#include "support/temp_folder.hpp"

namespace brelto::sync {
namespace {

namespace fs = std::filesystem;
using test_support::MemorySyncBackend;

class SyncRunTest : public ::testing::Test {
 protected:
  std::string pass() { return json::write_compact(run_sync_pass(vault_, store_)); }

  test_support::TempFolder tmp_{"brelto-sync-run"};
  fs::path vault_ = tmp_ / "vault";
  MemorySyncBackend store_;
};

TEST_F(SyncRunTest, ThePassIsToldAsTheEngineEndedIt) {
  fs::create_directories(vault_);
  EXPECT_EQ(pass(), R"({"status":"ok","message":"synced: 0 pulled, 0 pushed, 0 deleted",)"
                    R"("pulledFiles":[],"pushedFiles":[],"conflictFiles":[]})");
  test_support::write_text_file(vault_ / "a \"quoted\".md", "a");
  EXPECT_EQ(pass(), R"({"status":"ok","message":"synced: 0 pulled, 1 pushed, 0 deleted",)"
                    R"("pulledFiles":[],"pushedFiles":["a \"quoted\".md"],"conflictFiles":[]})");
}

TEST_F(SyncRunTest, AFailedPassIsAnErrorWithNoLists) {
  fs::create_directories(vault_);
  test_support::write_text_file(vault_ / "a.md", "a");
  // Another device replaces the manifest between this pass's fetch and its upload.
  store_.before_request = [](MemorySyncBackend& store, const MemorySyncBackend::Request& request) {
    if (request.method == "PUT" && request.key == "manifest.json") store.put("manifest.json", "{}");
    return std::optional<SyncError>{};
  };
  EXPECT_EQ(pass(), R"({"status":"error","message":"remote manifest changed during sync",)"
                    R"("pulledFiles":[],"pushedFiles":[],"conflictFiles":[]})");

  store_.before_request = {};
  store_.put("manifest.json", "not a manifest");
  const auto corrupt = run_sync_pass(vault_, store_);
  EXPECT_EQ(corrupt.status, "error");
  EXPECT_TRUE(corrupt.message.starts_with("configuration error: corrupt remote manifest: ")) << corrupt.message;
  EXPECT_TRUE(corrupt.pulled_files.empty() && corrupt.pushed_files.empty() && corrupt.conflict_files.empty());
  // The connection test does not read the manifest: the same remote passes.
  EXPECT_EQ(json::write_compact(check_sync_connection(store_)), R"({"status":"ok","message":"connection verified"})");

  store_.before_request = [](MemorySyncBackend&, const MemorySyncBackend::Request&) {
    return std::optional<SyncError>{SyncError::config("S3 authentication failed")};
  };
  EXPECT_EQ(json::write_compact(check_sync_connection(store_)),
            R"({"status":"error","message":"configuration error: S3 authentication failed"})");
  EXPECT_EQ(pass(), R"({"status":"error","message":"configuration error: S3 authentication failed",)"
                    R"("pulledFiles":[],"pushedFiles":[],"conflictFiles":[]})");
}

TEST_F(SyncRunTest, AnEmptyRemotePassesTheConnectionTest) {
  EXPECT_EQ(json::write_compact(check_sync_connection(store_)), R"({"status":"ok","message":"connection verified"})");
  EXPECT_EQ(store_.count("GET"), 1u);
  EXPECT_EQ(store_.requests().size(), 1u);
}

}  // namespace
}  // namespace brelto::sync
