// sync_note_title through the command registry: when a note's `_title` is
// brought in line with its file name, and the refusals.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontmatter_fixture.hpp"
#include "vault_watcher/self_write_registry.hpp"

namespace brelto::commands::testing {
namespace {

using test_support::read_text_file;
using test_support::write_text_file;

class TitleSync : public FrontmatterCommandTest {
 protected:
  void SetUp() override { register_both(); }
  Result<std::string> sync(const std::string& path) { return run("sync_note_title", Json{{"path", path}}); }
};

struct TitleCase {
  std::string name;
  std::string text;
  std::string reply;
  std::string after;  // the note's text after the call
  std::string again = "false";  // the reply of a second call
};

TEST_F(TitleSync, TheTitleIsRewrittenOnlyWhenItNoLongerYieldsTheFileName) {
  const std::vector<TitleCase> cases = {
      {"project-plan.md", "---\n_title: Project plan\n---\nx\n", "false", "---\n_title: Project plan\n---\nx\n"},
      {"project-plan.md", "---\n_title: Old name\n---\nx\n", "true", "---\n_title: Project Plan\n---\nx\n"},
      // "-" against "_" does not count.
      {"project_plan.md", "---\n_title: \"Project plan\"\n---\n", "false", "---\n_title: \"Project plan\"\n---\n"},
      {"no-title.md", "---\ntags: [a]\n---\nx\n", "true", "---\ntags: [a]\n_title: No Title\n---\nx\n"},
      {"bare.md", "text\n", "true", "---\n_title: Bare\n---\ntext\n"},
      // An empty value is no title at all.
      {"empty.md", "---\n_title: \"\"\n---\n", "true", "---\n_title: Empty\n---\n"},
      // Only ".md" is taken off the name, and "A.markdown" never yields
      // "a.markdown" again: the note is set each time (to the same bytes).
      {"a.markdown", "---\n_title: A\n---\n", "true", "---\n_title: A.markdown\n---\n", "true"},
  };
  for (const auto& c : cases) {
    const std::string path = note(c.name, c.text);
    EXPECT_EQ(sync(path), Result<std::string>(c.reply)) << c.name << "\n" << c.text;
    EXPECT_EQ(read_text_file(path), c.after) << c.name << "\n" << c.text;
    EXPECT_EQ(sync(path), Result<std::string>(c.again)) << c.name;
    EXPECT_EQ(read_text_file(path), c.after) << c.name;
    std::filesystem::remove(path);
  }
}

// The stem made from the title is lower case and the file's stem is compared
// byte for byte, so a file name with capitals always gets its own title.
TEST_F(TitleSync, AFileNameWithCapitalsGetsItsOwnTitle) {
  const std::string path = note("Project-plan.md", "---\n_title: Project plan\n---\n");
  EXPECT_EQ(sync(path), Result<std::string>("true"));
  EXPECT_EQ(read_text_file(path), "---\n_title: Project Plan\n---\n");
}

TEST_F(TitleSync, TheRewriteIsNotRecordedAsTheAppsOwnWrite) {
  const std::string path = note("fresh-note.md", "---\n_title: Old\n---\n");
  ASSERT_EQ(sync(path), Result<std::string>("true"));
  EXPECT_FALSE(vault_watcher::is_self_write(path));
}

// The boundary's refusals are rows of the command refusal table
// (tests/commands/command_refusals_test.cpp).
TEST_F(TitleSync, RefusalsWriteNothing) {
  const std::string broken = note("broken.md", "---\n_title: Old\n");
  struct Case {
    Json args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {Json{{"path", broken}}, "Failed to update frontmatter: Malformed frontmatter: no closing ---"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run("sync_note_title", c.args), Result<std::string>(fail(c.error))) << c.args.dump();
  }
  EXPECT_EQ(read_text_file(broken), "---\n_title: Old\n");
}

TEST_F(TitleSync, ANoteOfAnotherRegisteredVaultIsFoundFromItsPath) {
  write_text_file(other_ / "far-away.md", "x\n");
  EXPECT_EQ(sync((other_ / "far-away.md").string()), Result<std::string>("true"));
  EXPECT_EQ(read_text_file(other_ / "far-away.md"), "---\n_title: Far Away\n---\nx\n");
}

}  // namespace
}  // namespace brelto::commands::testing
