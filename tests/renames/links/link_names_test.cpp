// The link key of a note and the names a link to a renamed note may use.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "renames/link_names.hpp"

namespace brelto::renames {
namespace {

namespace fs = std::filesystem;

TEST(NoteLinkKey, IsThePathBelowTheVaultWithoutOneMdExtension) {
  struct Case {
    fs::path path;
    fs::path vault;
    std::string key;
  };
  const std::vector<Case> cases = {
      {"/v/projects/plan.md", "/v", "projects/plan"},
      {"/v/old_name.md", "/v", "old_name"},
      {"/v/old_name.md", "/v/", "old_name"},
      {"/v/deep/er/x.md", "/v", "deep/er/x"},
      {"/v/a.md.md", "/v", "a.md"},
      {"/v/a.MD", "/v", "a.MD"},
      {"/v/a.markdown", "/v", "a.markdown"},
      {"/v/.md", "/v", ""},
      {"/v", "/v", ""},
      // Outside the vault: the whole path in key form, less ".md".
      {"/elsewhere/x.md", "/v", "/elsewhere/x"},
      {"/v2/a.md", "/v", "/v2/a"},
      {"/elsewhere/dir/", "/v", "/elsewhere/dir"},
      {"/private/tmp/n.md", "/v", "/tmp/n"},
      {"/x/\xff.md", "/v", "/x/\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) EXPECT_EQ(note_link_key(c.path, c.vault), c.key) << c.path << " in " << c.vault;
}

TEST(LinkTargetNames, TitleKeyAndLastSegmentWithoutEmptiesOrRepeats) {
  struct Case {
    std::string title;
    std::string key;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {"Old Name", "old_name", {"Old Name", "old_name"}},
      {"My Plan", "notes/my-plan", {"My Plan", "notes/my-plan", "my-plan"}},
      {"Plan", "Plan", {"Plan"}},
      {"a", "b/a", {"a", "b/a"}},
      {"X", "a/", {"X", "a/"}},
      {"", "/abs/p", {"/abs/p", "p"}},
      {"", "", {}},
      // Repeats compare byte for byte: another letter case is another name.
      {"plan", "Plan", {"plan", "Plan"}},
  };
  for (const Case& c : cases) EXPECT_EQ(link_target_names(c.title, c.key), c.names) << c.title << " / " << c.key;
}

}  // namespace
}  // namespace brelto::renames
