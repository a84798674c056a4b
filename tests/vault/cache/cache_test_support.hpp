#pragma once
// Shared by the note cache tests: a cache folder of the test's own (through
// `brelto_cache_dir`), notes with fixed times, and a log sink that keeps
// what the cache reports.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "log/log.hpp"
#include "support/file_times.hpp"
#include "support/log_capture.hpp"
#include "support/scoped_cache_dir.hpp"
#include "support/scoped_env_var.hpp"
#include "support/temp_folder.hpp"
#include "vault/entries/vault_entry.hpp"

namespace brelto::vault::cache::testing {

namespace fs = std::filesystem;

using test_support::ScopedEnvVar;

// A link gets the time itself.
inline void set_modified_ns(const fs::path& file, std::int64_t seconds, long nanoseconds = 0) {
  ASSERT_TRUE(test_support::set_modified(file, seconds, nanoseconds, /*follow=*/false)) << file;
}

inline void write_note(const fs::path& file, std::string_view text, std::int64_t modified = 1700000000) {
  test_support::write_text_file(file, text);
  set_modified_ns(file, modified);
}

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  std::int64_t mtime_seconds = 0;
  long mtime_nanoseconds = 0;
  std::int64_t size = 0;
  bool operator==(const FileIdentity&) const = default;
};

inline std::optional<FileIdentity> identity_of(const fs::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino, info.st_mtim.tv_sec, info.st_mtim.tv_nsec, info.st_size};
}

// The entries' titles, in order.
inline std::vector<std::string> titles(const std::vector<vault::VaultEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& entry : entries) out.push_back(entry.title);
  return out;
}

using test_support::LogRecord;

// What the cache logs under its own target.
class CacheLogCapture : public test_support::ScopedLogCapture {
 public:
  // Messages of the cache's own target.
  std::vector<std::string> cache_messages() {
    return messages("brelto_lib::vault::cache");
  }

  bool has_cache_message_starting(std::string_view prefix) {
    const auto messages = cache_messages();
    return std::any_of(messages.begin(), messages.end(),
                       [&](const std::string& message) { return message.starts_with(prefix); });
  }

};
using ScopedLogCapture = CacheLogCapture;

// A temp folder holding the cache root (named by `brelto_cache_dir`) and a
// vault folder beside it.
class CacheSandbox {
 public:
  CacheSandbox() { fs::create_directories(vault()); }
  const fs::path& root() const { return root_.path(); }
  fs::path cache_dir() const { return root_.path() / "cache"; }
  fs::path vault() const { return root_.path() / "vault"; }

 private:
  test_support::TempFolder root_{"brelto-cache-test"};
  test_support::ScopedCacheDir cache_{root_.path() / "cache"};
};

}  // namespace brelto::vault::cache::testing
