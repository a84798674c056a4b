/*
 * Tests sealing and opening secrets with a key file under XDG_DATA_HOME. The fixture points that
 * variable into a fresh temp folder, so each test starts with no key. The first protect_secret
 * creates the key, and unprotect_secret never does. A value opens only with the same key and the
 * same purpose string.
 */
#include "platform/secrets.hpp"

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/scoped_env_var.hpp"
#include "support/temp_folder.hpp"

namespace brelto::platform {
namespace {

namespace fs = std::filesystem;

class Secrets : public ::testing::Test {
 protected:
  fs::path key_file() const { return tmp_ / "data" / "com.brelto.app" / "keys" / "secrets.key"; }
  static fs::perms mode_of(const fs::path& path) { return fs::status(path).permissions() & fs::perms::mask; }

  test_support::TempFolder tmp_{"brelto-secrets"};
  // tmp_ is declared first, so it exists before the variable points into it. Destruction runs in
  // reverse, which restores the variable before the folder is removed.
  test_support::ScopedEnvVar data_home_{"XDG_DATA_HOME", (tmp_ / "data").string()};
};

TEST_F(Secrets, SealedValuesOpenAgainAndTheKeyIsTheUsersAlone) {
  // The path is known before any key exists, so asking for it must not create the file.
  ASSERT_EQ(secrets_key_file(), Result<fs::path>(key_file()));
  EXPECT_FALSE(fs::exists(key_file()));
  // The length 11 keeps the embedded NUL and the "x" after it, which the const char* constructor
  // would cut off. The empty string covers sealing nothing at all.
  for (const std::string& plain : {std::string("hunter2"), std::string(), std::string(" spaced \n\0x", 11)}) {
    auto sealed = protect_secret(plain, "purpose");
    ASSERT_TRUE(sealed) << sealed.error();
    if (!plain.empty()) {
      // The plain text must not appear verbatim inside its sealed form.
      EXPECT_EQ(sealed->find(plain), std::string::npos);
    }
    EXPECT_EQ(unprotect_secret(*sealed, "purpose"), Result<std::string>(plain));
  }
  EXPECT_EQ(mode_of(key_file()), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(mode_of(key_file().parent_path()), fs::perms::owner_all);
  EXPECT_EQ(fs::file_size(key_file()), 32u);
  // The same text seals differently each time (a fresh nonce).
  EXPECT_NE(protect_secret("same", "p"), protect_secret("same", "p"));
}

TEST_F(Secrets, AValueThatWasChangedOrMovedOrWhoseKeyIsGoneDoesNotOpen) {
  auto sealed = protect_secret("hunter2", "webdav-password-abc");
  ASSERT_TRUE(sealed);
  std::string flipped = *sealed;
  // Flips the lowest bit of the middle byte.
  flipped[flipped.size() / 2] ^= 0x01;
  std::string other_version = *sealed;
  // Only the first byte changes; everything after it is the untouched sealed value.
  other_version[0] = 2;
  const std::vector<std::pair<std::string, std::string>> refused = {
      {flipped, "webdav-password-abc"},
      {*sealed, "webdav-password-def"},  // sealed for another entry
      {sealed->substr(0, sealed->size() - 1), "webdav-password-abc"},
      {other_version, "webdav-password-abc"},
      {"hunter2", "webdav-password-abc"},
      {"", "webdav-password-abc"},
  };
  for (const auto& [value, purpose] : refused) EXPECT_FALSE(unprotect_secret(value, purpose)) << purpose;

  // Another key (the user's key lost and made anew) opens nothing sealed before.
  fs::remove(key_file());
  EXPECT_FALSE(unprotect_secret(*sealed, "webdav-password-abc"));
  EXPECT_FALSE(fs::exists(key_file())) << "opening never makes a key";
  // Sealing again creates a fresh key, and that key must still not open the old value.
  ASSERT_TRUE(protect_secret("new", "p"));
  EXPECT_FALSE(unprotect_secret(*sealed, "webdav-password-abc"));
}

// Eight threads seal at the same moment while no key exists. Every value opening afterwards shows
// they all ended up with one key, and the folder listing shows no stray files were left beside it.
TEST_F(Secrets, ThreadsThatSealAtOnceShareOneKey) {
  std::vector<std::thread> threads;
  std::vector<Result<std::string>> sealed(8);
  for (std::size_t i = 0; i < sealed.size(); ++i) {
    threads.emplace_back([&sealed, i] { sealed[i] = protect_secret("secret " + std::to_string(i), "p"); });
  }
  for (auto& thread : threads) thread.join();
  for (std::size_t i = 0; i < sealed.size(); ++i) {
    ASSERT_TRUE(sealed[i]) << sealed[i].error();
    EXPECT_EQ(unprotect_secret(*sealed[i], "p"), Result<std::string>("secret " + std::to_string(i)));
  }
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(key_file().parent_path())) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"secrets.key"});
}

}  // namespace
}  // namespace brelto::platform
