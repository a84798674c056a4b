/*
 * Checks how a vault's sync settings are written to .brelto-sync/config.json, read back and turned
 * into an opened backend. A fixture gives every test its own config sandbox, points XDG_DATA_HOME
 * inside it and holds the vault in a temporary folder. Writing is checked byte for byte and must
 * not follow links. Reading falls back to the default settings for any file that is not sound.
 * Opening picks the backend from its exact name, checks its required fields, and adds the secret
 * stored for the vault's path text.
 */
#include "sync/sync_config.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/record.hpp"
#include "support/config_sandbox.hpp"
#include "support/scoped_env_var.hpp"
#include "support/temp_folder.hpp"
#include "sync/s3/s3_backend.hpp"
#include "sync/sync_secrets.hpp"

namespace brelto::sync {
namespace {

namespace fs = std::filesystem;

// Settings are compared by their compact JSON, which covers every field in one string.
bool operator_eq(const SyncConfigDto& a, const SyncConfigDto& b) { return json::write_compact(a) == json::write_compact(b); }

class SyncConfigTest : public ::testing::Test {
 protected:
  void write_config(const std::string& bytes) { test_support::write_text_file(vault_ / ".brelto-sync" / "config.json", bytes); }
  // Gives "opened <name>" on success or the error text on failure, so each case is checked with a
  // single string comparison.
  std::string open_error() {
    auto backend = open_sync_backend(vault_);
    return backend ? "opened " + std::string((*backend)->backend_name()) : backend.error();
  }

  test_support::ConfigSandbox config_;
  // Declared after config_, so the sandbox root exists when this variable is set. It is restored
  // when the fixture ends.
  test_support::ScopedEnvVar data_home_{"XDG_DATA_HOME", (config_.root() / "data").string()};
  test_support::TempFolder tmp_{"brelto-sync-config"};
  // Initialised from tmp_, so it must stay declared after it.
  fs::path vault_ = tmp_ / "vault";
};

// The fields are given in the order the file writes them: configured, backend, endpoint, prefix,
// username, region, bucket, accessKey.
const SyncConfigDto kWebDav{true, "webdav", "https://dav.example/remote.php", "notes/", "ann", "", "", ""};

TEST_F(SyncConfigTest, FileBytesAndReply) {
  // The quote in the bucket name checks that strings are escaped in the file.
  const SyncConfigDto config{true, "s3", "http://127.0.0.1:9000", "vaults/a", "", "eu-west-1", "b\"ucket", "AKID"};
  ASSERT_TRUE(write_sync_config(vault_, config));
  // The file is pretty-printed with two-space indent, keys in field order and no trailing newline.
  EXPECT_EQ(test_support::read_text_file(sync_config_path(vault_)),
            "{\n  \"configured\": true,\n  \"backend\": \"s3\",\n  \"endpoint\": \"http://127.0.0.1:9000\",\n"
            "  \"prefix\": \"vaults/a\",\n  \"username\": \"\",\n  \"region\": \"eu-west-1\",\n"
            "  \"bucket\": \"b\\\"ucket\",\n  \"accessKey\": \"AKID\"\n}");
  EXPECT_TRUE(operator_eq(read_sync_config(vault_), config));
  // The defaults still write all eight keys, with false and empty strings.
  EXPECT_EQ(json::write_compact(SyncConfigDto{}),
            R"({"configured":false,"backend":"","endpoint":"","prefix":"","username":"","region":"","bucket":"","accessKey":""})");
}

// A sound file may have surrounding whitespace, unknown extra keys and any key order. Every
// malformed file reads as the default settings instead of failing: empty, not JSON, trailing data,
// a duplicated key, missing fields, a string or null where a boolean or string belongs, or an
// array.
TEST_F(SyncConfigTest, ReadingTakesOnlyASoundFile) {
  const std::string all = R"("configured": true, "backend": "webdav", "endpoint": "https://dav.example/remote.php",
      "prefix": "notes/", "username": "ann", "region": "", "bucket": "", "accessKey": "")";
  const std::vector<std::string> sound = {
      "{" + all + "}",
      " \n\t{" + all + ", \"extra\": [1, {\"x\": null}]}\n\n",
      R"({"accessKey": "", "bucket": "", "region": "", "username": "ann", "prefix": "notes/",
          "endpoint": "https://dav.example/remote.php", "backend": "webdav", "configured": true})",
  };
  for (const auto& bytes : sound) {
    write_config(bytes);
    EXPECT_TRUE(operator_eq(read_sync_config(vault_), kWebDav)) << bytes;
  }
  const std::vector<std::string> malformed = {
      "",
      "not json",
      "{" + all + "} {}",
      "{" + all + ", \"backend\": \"s3\"}",
      R"({"configured": true, "backend": "webdav"})",
      R"({"configured": "true", "backend": "webdav", "endpoint": "", "prefix": "", "username": "", "region": "", "bucket": "", "accessKey": ""})",
      R"({"configured": true, "backend": "webdav", "endpoint": null, "prefix": "", "username": "", "region": "", "bucket": "", "accessKey": ""})",
      "[true, \"webdav\"]",
  };
  for (const auto& bytes : malformed) {
    write_config(bytes);
    EXPECT_TRUE(operator_eq(read_sync_config(vault_), SyncConfigDto{})) << bytes;
  }
  // A missing folder and a folder standing at the file's path also read as defaults.
  fs::remove_all(vault_ / ".brelto-sync");
  EXPECT_TRUE(operator_eq(read_sync_config(vault_), SyncConfigDto{}));
  // A folder standing where the file should be.
  fs::create_directories(sync_config_path(vault_));
  EXPECT_TRUE(operator_eq(read_sync_config(vault_), SyncConfigDto{}));
}

TEST_F(SyncConfigTest, TheTildeFormAddressesTheHomeFolder) {
  const fs::path in_home = config_.home() / "Notes";
  ASSERT_TRUE(write_sync_config(in_home, kWebDav));
  // load_sync_config expands a leading "~" to the sandbox's home folder.
  EXPECT_TRUE(operator_eq(load_sync_config("~/Notes"), kWebDav));
}

TEST_F(SyncConfigTest, OpeningTheBackendFollowsTheSettings) {
  // With no file at all, the message shows the empty default backend name.
  EXPECT_EQ(open_error(), "Sync backend not configured (backend=)");
  // Backend names must match exactly, so "WebDAV" and " s3" count as not configured. The required
  // field of the chosen backend is checked only after the name matches: the bucket for S3 and the
  // endpoint for WebDAV.
  const std::vector<std::pair<SyncConfigDto, std::string>> cases = {
      {{true, "WebDAV", "https://dav.example", "", "", "", "", ""}, "Sync backend not configured (backend=WebDAV)"},
      {{true, " s3", "https://s3.example", "", "", "", "b", "k"}, "Sync backend not configured (backend= s3)"},
      {{true, "s3", "https://s3.example", "", "", "", "", "k"}, "configuration error: S3 bucket is empty"},
      {{true, "webdav", "", "", "", "", "", ""}, "configuration error: WebDAV endpoint is empty"},
      // `configured` is not looked at; a missing secret opens without one.
      {{false, "webdav", "https://dav.example", "p", "", "", "", ""}, "opened webdav"},
      {{true, "s3", "https://s3.example", "", "", "", "b", "k"}, "opened s3"},
  };
  for (const auto& [config, expected] : cases) {
    ASSERT_TRUE(write_sync_config(vault_, config));
    EXPECT_EQ(open_error(), expected) << json::write_compact(config);
  }
  // A store that cannot be read fails every opening, settings sound or not.
  config_.write("sync-secrets.json", "{}");
  // The secrets store's parse error comes through whole, with its position, as a configuration
  // error.
  EXPECT_EQ(open_error(), "configuration error: failed to parse sync secrets: missing field `entries` at line 1 column 2");
}

// The secret is stored under the vault's path text. The same folder written with a trailing slash
// is another key, so that backend opens with an empty secret.
TEST_F(SyncConfigTest, TheStoredSecretGoesIntoTheBackendOnlyForTheSameVaultText) {
  ASSERT_TRUE(write_sync_config(vault_, {true, "s3", "https://s3.example", "", "", "", "b", "k"}));
  ASSERT_TRUE(set_sync_secret(vault_.string(), kS3SecretKeySecret, "the secret"));
  // The engine's interface hides the key; the S3 backend keeps it as given.
  auto opened = open_sync_backend(vault_);
  ASSERT_TRUE(opened);
  // A dynamic_cast to a reference throws if the backend is not an S3Backend, which fails the test.
  EXPECT_EQ(dynamic_cast<S3Backend&>(**opened).secret_key, "the secret");
  auto other_spelling = open_sync_backend(vault_.string() + "/");
  ASSERT_TRUE(other_spelling);
  EXPECT_EQ(dynamic_cast<S3Backend&>(**other_spelling).secret_key, "");
}

// A link at the file's path makes the write fail and leaves the link's target unchanged. A linked
// .brelto-sync folder also fails, and nothing is created where it points.
TEST_F(SyncConfigTest, WritingRefusesLinksAndKeepsTheOldFileOnFailure) {
  ASSERT_TRUE(write_sync_config(vault_, kWebDav));
  const fs::path elsewhere = tmp_ / "elsewhere.json";
  test_support::write_text_file(elsewhere, "mine");
  fs::remove(sync_config_path(vault_));
  fs::create_symlink(elsewhere, sync_config_path(vault_));
  EXPECT_FALSE(write_sync_config(vault_, kWebDav));
  EXPECT_EQ(test_support::read_text_file(elsewhere), "mine");

  const fs::path second = tmp_ / "second";
  fs::create_directories(second);
  fs::create_directory_symlink(tmp_.path(), second / ".brelto-sync");
  EXPECT_FALSE(write_sync_config(second, kWebDav));
  EXPECT_FALSE(fs::exists(tmp_ / "config.json"));

  // A file where the folder should be: the system's text alone.
  const fs::path third = tmp_ / "third";
  test_support::write_text_file(third / ".brelto-sync", "x");
  auto refused = write_sync_config(third, kWebDav);
  ASSERT_FALSE(refused);
  // The error is the system's text alone, with no path or prefix added.
  EXPECT_EQ(refused.error(), "Not a directory");
}

}  // namespace
}  // namespace brelto::sync
