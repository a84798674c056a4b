// The display texts of sync errors and the URL path form of object keys.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sync/sync_backend.hpp"

namespace brelto::sync::backend_tests {
namespace {

// Each kind puts its own label before the text it was given. manifest_changed takes no text and
// always displays the same sentence.
TEST(SyncError, DisplaysItsKindAroundItsText) {
  EXPECT_EQ(SyncError::network("PUT manifest.json failed with 500").display(),
            "network error: PUT manifest.json failed with 500");
  EXPECT_EQ(SyncError::manifest_changed().display(), "remote manifest changed during sync");
  EXPECT_EQ(SyncError::io("No such file or directory").display(), "io error: No such file or directory");
  EXPECT_EQ(SyncError::config("corrupt remote manifest: x").display(),
            "configuration error: corrupt remote manifest: x");
}

// Letters, digits, "-", ".", "_", "~" and every "/" pass through, so empty, leading and doubled
// segments survive. Every other byte becomes upper-case %XX, including each byte of a multi-byte
// UTF-8 letter and "%" itself. For example "a+b (1)" becomes "a%2Bb%20%281%29".
TEST(PercentEncoding, KeepsUnreservedCharactersAndEverySlash) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"My Notes/2024", "My%20Notes/2024"},
      {"a+b (1)", "a%2Bb%20%281%29"},
      {"AZaz09-._~/x", "AZaz09-._~/x"},
      {"a//b/", "a//b/"},
      {"/lead", "/lead"},
      {"", ""},
      {"ü.md", "%C3%BC.md"},
      {"\xF0\x9F\x98\x80", "%F0%9F%98%80"},
      {"100%?#&=", "100%25%3F%23%26%3D"},
  };
  for (const auto& [path, encoded] : cases) EXPECT_EQ(percent_encode_path(path), encoded) << path;
  // The segment form encodes the slash too, for a single name that must not split into folders.
  EXPECT_EQ(percent_encode_segment("a/b"), "a%2Fb");
}

}  // namespace
}  // namespace brelto::sync::backend_tests
