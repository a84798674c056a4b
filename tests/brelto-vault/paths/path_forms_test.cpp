/*
 * Tests the path text helpers: removing verbatim prefixes, expanding a leading tilde from the home
 * folder the app environment provides, canonicalizing with links resolved, turning slashes into
 * backslashes under a verbatim prefix, and converting paths to UTF-8 text.
 */
#include "paths/path_forms.hpp"

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app_config/environment.hpp"
#include "support/temp_folder.hpp"

namespace brelto::vault {
namespace {

namespace fs = std::filesystem;

struct TextCase {
  std::string input;
  std::string expected;
};

TEST(PathForms, StripVerbatimPrefix) {
  const TextCase cases[] = {
      {R"(\\?\C:\Users\me\Notes)", R"(C:\Users\me\Notes)"},
      {R"(\??\C:\Users\me\Notes)", R"(C:\Users\me\Notes)"},
      {R"(\\?\UNC\srv\share\Notes)", R"(\\srv\share\Notes)"},
      {R"(\\?\unc\srv)", R"(unc\srv)"},
      {R"(\\?\)", ""},
      {R"(\\?)", R"(\\?)"},
      {R"(\\?\\\?\C:\x)", R"(\\?\C:\x)"},  // removed once
      {"/home/me/notes", "/home/me/notes"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(paths::strip_verbatim_prefix(c.input), c.expected) << c.input;
  }
}

class UserPath : public ::testing::Test {
 protected:
  app_config::Environment with_home(std::optional<fs::path> home) {
    // The variable lookup always answers nothing, so only the home folder provider matters;
    // ScopedEnvironment installs this environment for the test's scope.
    return {[](const std::string&) { return std::optional<std::string>(); }, [home] { return home; }};
  }
};

TEST_F(UserPath, ExpandsOnlyTildeAloneAndTildeSlash) {
  app_config::ScopedEnvironment environment(with_home(fs::path("/home/me")));
  // The verbatim prefix is stripped before expansion, so \\?\~/x expands; only '/' after the tilde
  // counts as a separator.
  const TextCase cases[] = {
      {"~", "/home/me"},
      {"~/Notes/a.md", "/home/me/Notes/a.md"},
      {R"(\\?\~/x)", "/home/me/x"},
      {R"(~\Notes)", R"(~\Notes)"},
      {"~Notes", "~Notes"},
      {"~~", "~~"},
      {"a/~/b", "a/~/b"},
      {R"(\\?\C:\Notes)", R"(C:\Notes)"},
      {"/abs/path", "/abs/path"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(paths::normalize_user_path(c.input), c.expected) << c.input;
  }
}

TEST_F(UserPath, WithoutHomeFolderGivesTheStrippedText) {
  app_config::ScopedEnvironment environment(with_home(std::nullopt));
  EXPECT_EQ(paths::normalize_user_path("~/Notes"), "~/Notes");
  // The prefix is still stripped when there is no home folder to expand into.
  EXPECT_EQ(paths::normalize_user_path(R"(\\?\~)"), "~");
}

TEST(PathForms, CanonicalizeResolvesLinksAndKeepsMissingPaths) {
  test_support::TempFolder folder("brelto-paths");
  fs::create_directories(folder / "real" / "sub");
  fs::create_directory_symlink(folder / "real", folder / "link");
  const std::string canonical_root = fs::canonical(folder.path()).string();
  // Both the link and the ".." are resolved, and the temp root is canonicalized too.
  EXPECT_EQ(paths::canonicalize_path(folder / "link" / "sub" / ".."), canonical_root + "/real");
  // A path that does not exist comes back as written, not canonicalized.
  EXPECT_EQ(paths::canonicalize_path(folder / "missing"), (folder / "missing").string());
  EXPECT_EQ(paths::canonicalize_path(R"(\\?\C:\nowhere)"), R"(C:\nowhere)");
}

TEST(PathForms, VerbatimPathsTakeBackslashes) {
  // Only paths with a verbatim prefix get backslashes; others keep their forward slashes.
  const TextCase cases[] = {
      {R"(\\?\C:/Notes/a.md)", R"(\\?\C:\Notes\a.md)"},
      {R"(\??\C:/a)", R"(\??\C:\a)"},
      {"C:/Notes/a.md", "C:/Notes/a.md"},
      {"/home/me/a.md", "/home/me/a.md"},
      {R"(\\?\C:\a)", R"(\\?\C:\a)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(paths::verbatim_path_backslashes(c.input), c.expected) << c.input;
  }
}

TEST(PathForms, PathTextReplacesIllFormedBytes) {
  EXPECT_EQ(paths::path_to_text(fs::path("/notes/caf\xC3\xA9.md")), "/notes/caf\xC3\xA9.md");
  // A single invalid byte becomes one replacement character, and the rest of the path is kept.
  EXPECT_EQ(paths::path_to_text(fs::path("/a\xFF"
                                  "b")),
            "/a\xEF\xBF\xBD"
            "b");
  // A truncated three-byte sequence is one ill-formed sequence.
  EXPECT_EQ(paths::path_to_text(fs::path("x\xE2\x82"
                                  "y")),
            "x\xEF\xBF\xBD"
            "y");
}

}  // namespace
}  // namespace brelto::vault
