#pragma once
// A fresh cache root per test (`brelto_cache_dir`), so every test starts
// with cache files the process-wide table has never seen.

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_folder.hpp"

namespace brelto::doc_cache::testing {

class ScopedCacheDir {
 public:
  explicit ScopedCacheDir(const std::filesystem::path& dir) {
    if (const char* old = ::getenv("brelto_cache_dir")) previous_ = old;
    ::setenv("brelto_cache_dir", dir.c_str(), 1);
  }
  ~ScopedCacheDir() {
    if (previous_) {
      ::setenv("brelto_cache_dir", previous_->c_str(), 1);
    } else {
      ::unsetenv("brelto_cache_dir");
    }
  }
  ScopedCacheDir(const ScopedCacheDir&) = delete;
  ScopedCacheDir& operator=(const ScopedCacheDir&) = delete;

 private:
  std::optional<std::string> previous_;
};

class DocCacheTest : public ::testing::Test {
 protected:
  // The names in the cache root, sorted.
  std::vector<std::string> cache_names() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(cache_dir_, ec)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  test_support::TempFolder tmp_{"brelto-doc-cache"};
  std::filesystem::path cache_dir_ = tmp_ / "cache";
  ScopedCacheDir scope_{cache_dir_};
};

}  // namespace brelto::doc_cache::testing
