#pragma once
// A fresh cache root per test (`brelto_cache_dir`), so every test starts
// with cache files the process-wide table has never seen.

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/scoped_cache_dir.hpp"
#include "support/temp_folder.hpp"

namespace brelto::doc_cache::testing {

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
  test_support::ScopedCacheDir scope_{cache_dir_};
};

}  // namespace brelto::doc_cache::testing
