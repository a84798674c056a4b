#pragma once
// A cache file's whole content in one buffer that is never zero-filled
// first: the note cache of a large vault runs to megabytes, and a warm scan
// reads it every time.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "base/result.hpp"

namespace brelto::vault::cache {

class CacheBytes {
 public:
  CacheBytes() = default;
  CacheBytes(std::unique_ptr<char[]> data, std::size_t size) : data_(std::move(data)), size_(size) {}

  std::string_view view() const { return {data_.get(), size_}; }
  std::size_t size() const { return size_; }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
};

// The whole file; nothing when it does not exist; "Failed to read cache {}:
// {}" for any other failure.
Result<std::optional<CacheBytes>> read_cache_file(const std::filesystem::path& file);

}  // namespace brelto::vault::cache
