/*
 * Checks the per-user sync secret store through its public calls: get_sync_secret and
 * set_sync_secret read and write one JSON file in a sandboxed configuration folder, while
 * XDG_DATA_HOME points into the sandbox so the user key is made there too. The fixture turns a
 * failed lookup into an "error: " string and makes a failed store fail the test. It also reads the
 * raw file back to check entries, key order, permissions and that no value appears in the clear.
 * Tests cover the exact text layout, key derivation, removal by empty text, unreadable files,
 * hand-written plain values, a lost key, concurrent stores and permission narrowing.
 */
#include "sync/sync_secrets.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/digest.hpp"
#include "json/record.hpp"
#include "support/config_sandbox.hpp"
#include "support/scoped_env_var.hpp"
#include "support/temp_folder.hpp"

namespace brelto::sync {
namespace {

namespace fs = std::filesystem;

// A sandboxed configuration folder and user key.
class SyncSecretsTest : public ::testing::Test {
 protected:
  // The store's path inside the sandboxed configuration folder; FileBytesAndEntryKeys checks that
  // sync_secrets_path gives the same path.
  fs::path file() const { return config_.file("sync-secrets.json"); }
  std::string stored() const { return test_support::read_text_file(file()); }
  // Folds value and error into one string so tests can compare both alike; a secret that was never
  // stored reads as the empty string, as the first lookup in the store test shows.
  std::string get(std::string_view vault, std::string_view name = kWebDavPasswordSecret) {
    auto secret = get_sync_secret(vault, name);
    return secret ? *secret : "error: " + secret.error().display();
  }
  // ASSERT_TRUE leaves only this helper on failure, not the calling test, so the test's later
  // steps still run after a failed store.
  void set(std::string_view vault, std::string_view name, std::string_view secret) {
    auto done = set_sync_secret(vault, name, secret);
    ASSERT_TRUE(done) << done.error().display();
  }
  // Reads the store through read_sync_secrets; on failure the test is marked failed and an empty
  // store is returned so the caller can go on.
  SyncSecrets on_disk() {
    auto read = read_sync_secrets(file());
    EXPECT_TRUE(read) << read.error().display();
    return read ? *read : SyncSecrets{};
  }

  // Declared before data_home_ because members are initialised in declaration order and data_home_
  // uses config_.root().
  test_support::ConfigSandbox config_;
  // Points XDG_DATA_HOME into the sandbox so the user key is made under root/data, where the
  // lost-key test deletes it.
  test_support::ScopedEnvVar data_home_{"XDG_DATA_HOME", (config_.root() / "data").string()};
};

// Pins the exact bytes: two-space indentation, no trailing newline, and JSON escaping of quotes
// and newlines in both keys and values.
TEST_F(SyncSecretsTest, FileBytesAndEntryKeys) {
  EXPECT_EQ(sync_secrets_text({}), "{\n  \"entries\": {}\n}");
  EXPECT_EQ(sync_secrets_text({{{"a", "1"}, {"b\"", "x\ny"}}}),
            "{\n  \"entries\": {\n    \"a\": \"1\",\n    \"b\\\"\": \"x\\ny\"\n  }\n}");
  // The entry key is the secret name, a dash and the SHA-256 hex of the vault path exactly as
  // given, so the path is not normalised first.
  EXPECT_EQ(sync_secret_key("/vaults/Notes", "webdav-password"), "webdav-password-" + sha256_hex("/vaults/Notes"));
  // Even an empty vault path yields the name, a dash and a full 64-character hex digest.
  EXPECT_EQ(sync_secret_key("", "s3-secret-key"),
            "s3-secret-key-e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  auto path = sync_secrets_path();
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, file());
}

TEST_F(SyncSecretsTest, StoresReplacesAndRemovesSealedEntriesInKeyOrder) {
  // A secret that was never stored reads as empty text, and the lookup must not create the file.
  EXPECT_EQ(get("/v"), "");
  EXPECT_FALSE(fs::exists(file())) << "a lookup creates nothing";

  set("/v", kWebDavPasswordSecret, " pass word ");
  set("/v", kS3SecretKeySecret, "first");
  set("/v", kS3SecretKeySecret, "second");
  set("/a", kWebDavPasswordSecret, "other vault");
  EXPECT_EQ(get("/v"), " pass word ");
  EXPECT_EQ(get("/v", kS3SecretKeySecret), "second");
  EXPECT_EQ(get("/a"), "other vault");

  // No stored value, the overwritten "first" included, may appear as plain text anywhere in the
  // file.
  const std::string text = stored();
  for (const char* plain : {"pass word", "second", "first", "other vault"}) {
    EXPECT_EQ(text.find(plain), std::string::npos) << "stored in the clear: " << plain;
  }
  auto raw = json::read<SyncSecrets>(text);
  ASSERT_TRUE(raw);
  std::vector<std::string> keys;
  for (const auto& [key, value] : raw->entries) keys.push_back(key);
  std::vector<std::string> expected_keys = {sync_secret_key("/a", kWebDavPasswordSecret),
                                            sync_secret_key("/v", kS3SecretKeySecret),
                                            sync_secret_key("/v", kWebDavPasswordSecret)};
  // The keys read back must come out in sorted order, whatever order the stores happened in.
  std::sort(expected_keys.begin(), expected_keys.end());
  EXPECT_EQ(keys, expected_keys);
  // The file on disk is exactly what sync_secrets_text renders for its own entries, so it was
  // written in that layout.
  EXPECT_EQ(text, sync_secrets_text(*raw));
  // After a store only owner read and write remain.
  EXPECT_EQ(fs::status(file()).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write);

  // The empty text removes one entry and leaves the others.
  set("/v", kS3SecretKeySecret, "");
  EXPECT_EQ(get("/v", kS3SecretKeySecret), "");
  // Storing empty text removed that one entry: two of the three remain.
  EXPECT_EQ(on_disk().entries.size(), 2u);
  set("/v", kWebDavPasswordSecret, "");
  set("/a", kWebDavPasswordSecret, "");
  // When the last entry goes the file is kept, holding the empty store text rather than being
  // deleted.
  EXPECT_EQ(stored(), "{\n  \"entries\": {}\n}");
}

// Removing from a missing file still writes the empty store rather than doing nothing.
TEST_F(SyncSecretsTest, RemovingFromNoFileWritesAnEmptyStore) {
  set("/v", kS3SecretKeySecret, "");
  EXPECT_EQ(stored(), "{\n  \"entries\": {}\n}");
}

TEST_F(SyncSecretsTest, EverySpellingOfAVaultHasItsOwnSecrets) {
  set("/vaults/Notes", kWebDavPasswordSecret, "one");
  // Vault paths are compared byte for byte: a change of case, a trailing slash, a doubled slash or
  // backslashes each make a different key.
  for (const char* other : {"/vaults/notes", "/vaults/Notes/", "/vaults//Notes", "\\vaults\\Notes"}) {
    EXPECT_EQ(get(other), "") << other;
  }
  EXPECT_EQ(get("/vaults/Notes"), "one");
}

// For each broken file both calls fail with the reader's message behind a fixed prefix, and the
// failed store leaves the bytes untouched.
TEST_F(SyncSecretsTest, AnUnreadableStoreFailsEveryCallAndIsLeftAsItWas) {
  // Each pair is the file bytes and the JSON reader's message with its line and column; a missing
  // or duplicate entries field, a non-string value, trailing text and an empty file are all
  // refused.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"not json", "expected ident at line 1 column 2"},
      {"{}", "missing field `entries` at line 1 column 2"},
      {R"({"entries":{"k":5}})", "invalid type: integer `5`, expected a string at line 1 column 17"},
      {R"({"entries":{}} {})", "trailing characters at line 1 column 16"},
      {R"({"entries":{},"entries":{}})", "duplicate field `entries` at line 1 column 23"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  for (const auto& [bytes, reader_message] : cases) {
    config_.write("sync-secrets.json", bytes);
    const std::string expected = "configuration error: failed to parse sync secrets: " + reader_message;
    EXPECT_EQ(get("/v"), "error: " + expected) << bytes;
    auto stored_result = set_sync_secret("/w", kS3SecretKeySecret, "x");
    ASSERT_FALSE(stored_result) << bytes;
    EXPECT_EQ(stored_result.error().display(), expected);
    // The store read the file, failed, and wrote nothing back.
    EXPECT_EQ(stored(), bytes);
  }
  // Bytes that are not UTF-8 fail earlier, while reading, and show as an io error rather than a
  // parse error.
  config_.write("sync-secrets.json", std::string("{\"entries\":{\"k\":\"\xff\"}}"));
  EXPECT_EQ(get("/v"), "error: io error: failed to read sync secrets: stream did not contain valid UTF-8");
}

// A hand-written file with leading spaces, an unknown field and a repeated entry key is accepted,
// and the later duplicate wins.
TEST_F(SyncSecretsTest, PlainValuesAreReadAndSealedAtTheNextStoreExtraKeysDropped) {
  const std::string key = sync_secret_key("/v", kWebDavPasswordSecret);
  config_.write("sync-secrets.json",
                "  {\"version\": 3, \"entries\": {\"" + key + "\": \"old\", \"" + key + "\": \"typed by hand\"}}\n");
  EXPECT_EQ(get("/v"), "typed by hand");
  set("/w", kS3SecretKeySecret, "x");
  // The next store rewrites the whole file: the plain value is sealed and the unknown version
  // field is dropped.
  EXPECT_EQ(stored().find("typed by hand"), std::string::npos);
  EXPECT_EQ(stored().find("version"), std::string::npos);
  // After sealing, the value still reads back unchanged.
  EXPECT_EQ(get("/v"), "typed by hand");
}

// Values sealed under a key that no longer exists must fail to open rather than come back as some
// bytes.
TEST_F(SyncSecretsTest, ASealedValueThatDoesNotOpenIsAnErrorNeverTheSecret) {
  set("/v", kWebDavPasswordSecret, "hunter2");
  set("/w", kWebDavPasswordSecret, "kept");
  // The user's key is lost: a new one is made at the next store.
  fs::remove(config_.root() / "data" / "com.brelto.app" / "keys" / "secrets.key");
  // The error names the entry key whose value failed to open.
  const std::string lost = get("/v");
  EXPECT_TRUE(lost.starts_with("error: configuration error: failed to unprotect sync secret " +
                               sync_secret_key("/v", kWebDavPasswordSecret) + ": "))
      << lost;
  // read_sync_secrets fails too, so reading the whole store opens every value.
  EXPECT_FALSE(read_sync_secrets(file()));
  // Saving the vault's settings again stores a value that opens; the other
  // vault's sealed value is kept as it was (and still does not open).
  set("/v", kWebDavPasswordSecret, "new");
  EXPECT_EQ(get("/v"), "new");
  EXPECT_TRUE(get("/w").starts_with("error: configuration error: failed to unprotect"));

  // A value moved to another vault's entry does not open there.
  set("/w", kWebDavPasswordSecret, "w secret");
  auto raw = json::read<SyncSecrets>(stored());
  ASSERT_TRUE(raw);
  // Copying one sealed value into another entry's key makes it fail to open there, so a sealed
  // value is bound to its entry key.
  raw->entries[sync_secret_key("/v", kWebDavPasswordSecret)] = raw->entries[sync_secret_key("/w", kWebDavPasswordSecret)];
  config_.write("sync-secrets.json", sync_secrets_text(*raw));
  EXPECT_TRUE(get("/v").starts_with("error: configuration error: failed to unprotect")) << get("/v");
}

// Eight threads store into the one file at once; every secret must read back afterwards, so no
// store overwrote another's entry. Results are dropped inside the threads, and the read-back is
// the check.
TEST_F(SyncSecretsTest, StoresFromManyThreadsAtOnceLoseNothing) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([i] { (void)set_sync_secret("/vault" + std::to_string(i), kS3SecretKeySecret, "s" + std::to_string(i)); });
  }
  for (auto& thread : threads) thread.join();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(get("/vault" + std::to_string(i), kS3SecretKeySecret), "s" + std::to_string(i));
}

// A store into a file readable by others leaves it with owner read and write only.
TEST_F(SyncSecretsTest, AFileOpenToOthersIsNarrowedBeforeASecretGoesIn) {
  config_.write("sync-secrets.json", "{\"entries\":{}}");
  fs::permissions(file(), fs::perms(0644));
  set("/v", kWebDavPasswordSecret, "p");
  EXPECT_EQ(fs::status(file()).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace brelto::sync
