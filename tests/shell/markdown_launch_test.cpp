#include "shell/markdown_launch.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_folder.hpp"
#include "vault_lifecycle/vault_instance.hpp"

namespace brelto::shell {
namespace {

namespace fs = std::filesystem;

TEST(MarkdownLaunch, RecognisesMarkdownNames) {
  struct Case {
    const char* path;
    bool markdown;
  } cases[] = {
      {"note.md", true},        {"NOTE.MD", true},     {"a/b/Note.Markdown", true}, {".md", false},
      {"a/.md", false},         {"..", false},         {"note.mdx", false},         {"note", false},
      {"dir.md/file", false},   {"a.b.md", true},      {"note.", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_markdown_path(c.path), c.markdown) << c.path;
}

TEST(MarkdownLaunch, KeepsExistingFilesResolvedAgainstTheBaseOnce) {
  test_support::TempFolder temp("brelto-markdown");
  const fs::path& base = temp.path();
  std::ofstream(base / "One.md") << "# one";
  std::ofstream(base / "two.markdown") << "# two";
  fs::create_directories(base / "folder.md");
  fs::create_symlink(base / "One.md", base / "link.md");

  auto found = markdown_paths_from_args(
      {"/usr/bin/brelto", "One.md", "one.MD", (base / "two.markdown").string(), "-x.md", "", "missing.md",
       "folder.md", "link.md", std::string("bad\xff.md")},
      base);
  // "one.MD" names the same file as "One.md" by its key; a link to a
  // regular file counts; a folder, a missing file, an option and bytes that
  // are not UTF-8 do not.
  EXPECT_EQ(found, (std::vector<std::string>{(base / "One.md").string(), (base / "two.markdown").string(),
                                             (base / "link.md").string()}));
}

TEST(MarkdownLaunch, QueueKeyFoldsCaseBeyondAscii) {
  std::vector<std::string> queue;
  queue_markdown_launch(queue, "/Notes/ΣΟΦΙΑ.md");
  queue_markdown_launch(queue, "/notes/σοφια.md");
  queue_markdown_launch(queue, "/notes/other.md");
  EXPECT_EQ(queue.size(), 2u);
}

}  // namespace
}  // namespace brelto::shell
