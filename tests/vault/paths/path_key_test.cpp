/*
 * Checks the path-key helpers against tables of inputs and expected outputs. `normalize_path_key`
 * turns backslashes into slashes, drops trailing slashes and maps a leading "/private/tmp"
 * component to "/tmp". `normalize_relative_path` also strips leading slashes.
 * `vault_relative_path` returns the part of a file path below a vault folder, or an error text
 * when the file is not inside it.
 */
#include "paths/path_key.hpp"

#include <string>

#include <gtest/gtest.h>

namespace brelto::vault {
namespace {

struct TextCase {
  std::string input;
  std::string expected;
};

// "/private/tmp" is rewritten only as a whole leading component in exactly that case, so
// "/private/tmpx", "/Private/tmp/x" and a nested "/a/private/tmp/x" are kept. Other letter case is
// preserved, a run of slashes alone becomes "/", and the empty string stays empty.
TEST(PathKey, NormalizesSlashesPrivateTmpAndTrailingSlashes) {
  const TextCase cases[] = {
      {R"(C:\Notes\)", "C:/Notes"},
      {"C:/Notes", "C:/Notes"},
      {"/private/tmp/x/", "/tmp/x"},
      {"/private/tmp", "/tmp"},
      {"/private/tmpx", "/private/tmpx"},
      {"/Private/tmp/x", "/Private/tmp/x"},
      {"/a/private/tmp/x", "/a/private/tmp/x"},
      {"/", "/"},
      {"////", "/"},
      {"", ""},
      {"/Notes/Case", "/Notes/Case"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalize_path_key(c.input), c.expected) << c.input;
  }
}

// Only the ends are trimmed, so "//a//b//" keeps its inner double slash as "a//b". A lone "/"
// becomes empty.
TEST(PathKey, RelativePathNormaliser) {
  const TextCase cases[] = {
      {R"(\sub\n.md\)", "sub/n.md"}, {"//a//b//", "a//b"}, {"/", ""}, {"", ""}, {"plain.md", "plain.md"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalize_relative_path(c.input), c.expected) << c.input;
  }
}

// Both paths are normalised before comparing and the match is by whole components with exact case.
// "C:\Vault2" is therefore not inside "C:\V", nor is "c:\v". A file equal to the vault gives "",
// and a "/private/tmp" vault contains "/tmp" files. The error text quotes both inputs exactly as
// passed.
TEST(PathKey, VaultRelativePath) {
  struct Case {
    std::string vault;
    std::string file;
    std::string expected;
  };
  const Case inside[] = {
      {R"(C:\V)", R"(C:\V\sub\n.md)", "sub/n.md"},
      {R"(C:\V)", R"(C:\V)", ""},
      {R"(C:\V\)", "C:/V", ""},
      {"/home/me/vault", "/home/me/vault/a/b.md", "a/b.md"},
      {"/private/tmp/v", "/tmp/v/n.md", "n.md"},
      {"/", "/etc/n.md", "etc/n.md"},
  };
  for (const auto& c : inside) {
    auto relative = vault_relative_path(c.vault, c.file);
    ASSERT_TRUE(relative.has_value()) << c.file << ": " << relative.error();
    EXPECT_EQ(*relative, c.expected) << c.file;
  }
  const Case outside[] = {
      {R"(C:\V)", R"(C:\Vault2\n.md)", R"(File C:\Vault2\n.md is not inside vault C:\V)"},
      {R"(C:\V)", R"(c:\v\n.md)", R"(File c:\v\n.md is not inside vault C:\V)"},
      {"/home/me/vault/", "/home/me/other.md", "File /home/me/other.md is not inside vault /home/me/vault/"},
  };
  for (const auto& c : outside) {
    auto relative = vault_relative_path(c.vault, c.file);
    ASSERT_FALSE(relative.has_value()) << c.file;
    EXPECT_EQ(relative.error(), c.expected);
  }
}

}  // namespace
}  // namespace brelto::vault
