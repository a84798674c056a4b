// The text forms of paths: the last component, the extension, lossy text.

#include "paths/path_forms.hpp"
#include "paths/path_text.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace brelto::paths {
namespace {

TEST(EntryPathText, LastComponentAndExtension) {
  // The last component is taken after trailing slashes and a trailing dot are dropped. A path
  // ending in .., a lone dot, the root and empty text give no name.
  const std::pair<std::string_view, std::optional<std::string_view>> names[] = {
      {"a/b/c.md", "c.md"},   {"c.md", "c.md"},    {"a/b/", "b"},       {"a/b/.", "b"},     {"./x", "x"},
      {"a/..", std::nullopt}, {".", std::nullopt}, {"/", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& [path, name] : names) {
    SCOPED_TRACE(std::string(path));
    EXPECT_EQ(path_file_name(std::string(path)), name);
  }
  // The extension is the text after the last dot, and it is empty when the name ends in a dot. A
  // name whose only dot leads it, like .env or .., has none, yet ... gives an empty one.
  const std::pair<std::string_view, std::optional<std::string_view>> extensions[] = {
      {"a.tar.gz", "gz"}, {"draft.", ""},           {".env", std::nullopt},  {"..", std::nullopt},
      {"...", ""},        {"README", std::nullopt}, {".env.local", "local"},
  };
  for (const auto& [name, extension] : extensions) {
    SCOPED_TRACE(std::string(name));
    EXPECT_EQ(file_name_extension(name), extension);
  }
  // The match is case-sensitive, a bare .md has no stem, and only the path's last component
  // counts, so x.md/.. has no name at all.
  EXPECT_TRUE(has_md_extension("v/x.md"));
  EXPECT_FALSE(has_md_extension("v/x.MD"));
  EXPECT_FALSE(has_md_extension("v/.md"));
  EXPECT_FALSE(has_md_extension("v/x.md/.."));
}

TEST(EntryPathText, IllFormedBytesBecomeReplacementCharacters) {
  // A byte that is not valid UTF-8 becomes U+FFFD, the three bytes EF BF BD, and the rest of the
  // path is kept.
  EXPECT_EQ(path_to_text(std::filesystem::path("v/bad\xFF.md")), "v/bad\xEF\xBF\xBD.md");
}

}  // namespace
}  // namespace brelto::paths
