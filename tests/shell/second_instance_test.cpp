// A second launch while the app runs, and the page taking the Markdown
// files of the launches: queued until the first take, sent afterwards;
// window `main` brought forward only by a launch that names no Markdown
// file; every file a note of the active vault or an external document.

#include "shell/second_instance.hpp"

#include <gtest/gtest.h>

#include "json/record.hpp"
#include "shell/app_state.hpp"
#include "support/registered_vaults.hpp"
#include "support/windowed_app.hpp"

namespace brelto::shell {
namespace {

namespace fs = std::filesystem;

// `main` starts hidden, minimized and unfocused, so `brought_forward()` shows whether a launch
// changed it. The notes live in the active vault; `link.md` inside it points at a file in
// `outside_`.
class SecondInstanceTest : public test_support::RegisteredVaults {
 protected:
  SecondInstanceTest() : app_({}, context()) {
    // The test requires registering the pending-launch state to succeed.
    EXPECT_TRUE(app_.states_for_testing().manage(PendingMarkdownLaunch{}));
    main_ = app_.add_window("main");
    main_->change([](platform::HeadlessWindowState& s) {
      s.visible = false;
      s.minimized = true;
      s.focused = false;
    });
    test_support::write_text_file(active_ / "note.md", "# note");
    test_support::write_text_file(active_ / "a" / "b" / "Note.MD", "# deep");
    test_support::write_text_file(active_ / "doc.markdown", "# doc");
    test_support::write_text_file(outside_ / "far.md", "# far");
    fs::create_symlink(outside_ / "far.md", active_ / "link.md");
  }

  static platform::AppContext context() {
    platform::AppContext context;
    context.deep_link_schemes = {"brelto"};
    return context;
  }

  // Compact JSON, so the reply can be compared as one exact string.
  std::string take() { return json::write_compact(take_markdown_launch(app_)); }
  bool brought_forward() {
    auto state = main_->snapshot();
    // Brought forward means visible, not minimized and focused, all three at once.
    return state.visible && !state.minimized && state.focused;
  }

  test_support::WindowedApp app_;
  std::shared_ptr<platform::HeadlessWindow> main_;
};

TEST_F(SecondInstanceTest, FilesGatherUntilTheFirstTakeAndAreSentAfterIt) {
  register_both();
  // The first launch resolves against the active vault, and "NOTE.md" names the same file as
  // "note.md", so it is queued once. The second launch resolves against "/nowhere", so only its
  // absolute path exists and is kept.
  handle_second_instance(app_, {"/bin/brelto", "note.md", "NOTE.md"}, active_.string());
  handle_second_instance(app_, {"/bin/brelto", (active_ / "a/b/Note.MD").string(), "missing.md", "note.md"},
                         "/nowhere");
  // Before the first take, nothing is emitted and the window stays where it was.
  EXPECT_TRUE(app_.events().empty());
  EXPECT_FALSE(brought_forward());

  const std::string root = active_.string();
  // Each note gives its vault root and its path inside the vault without the extension, for
  // example "a/b/Note.MD" becomes "a/b/Note".
  EXPECT_EQ(take(), "[{\"kind\":\"vaultNote\",\"path\":\"" + (active_ / "note.md").string() + "\",\"vaultRoot\":\"" +
                        root + "\",\"notePath\":\"note\"},{\"kind\":\"vaultNote\",\"path\":\"" +
                        (active_ / "a/b/Note.MD").string() + "\",\"vaultRoot\":\"" + root +
                        "\",\"notePath\":\"a/b/Note\"}]");
  // The first take empties the queue.
  EXPECT_EQ(take(), "[]");

  // After the first take, launches are emitted straight away as one markdown-open-request carrying
  // every path, and nothing is queued.
  handle_second_instance(app_, {"/bin/brelto", "doc.markdown", "note.md"}, active_.string());
  EXPECT_EQ(app_.events(), std::vector<std::string>{"* markdown-open-request {\"paths\":[\"" +
                                                    (active_ / "doc.markdown").string() + "\",\"" +
                                                    (active_ / "note.md").string() + "\"]}"});
  EXPECT_EQ(take(), "[]");
  EXPECT_FALSE(brought_forward());
}

TEST_F(SecondInstanceTest, ALaunchWithoutMarkdownBringsTheWindowForward) {
  struct Case {
    std::vector<std::string> args;
    bool deep_link;
  } cases[] = {
      {{"/bin/brelto"}, false},
      {{"/bin/brelto", "brelto://open?x=1"}, true},
      {{"/bin/brelto", "missing.md", "-x.md", "readme.txt"}, false},
  };
  for (const auto& c : cases) {
    // Each case starts from the hidden, minimized state again.
    main_->change([](platform::HeadlessWindowState& s) {
      s.visible = false;
      s.minimized = true;
      s.focused = false;
    });
    std::size_t before = app_.events().size();
    handle_second_instance(app_, c.args, active_.string());
    EXPECT_TRUE(brought_forward()) << c.args.back();
    // Only the deep-link launch emits an event; a launch naming no existing Markdown file emits
    // nothing but still brings the window forward.
    EXPECT_EQ(app_.events().size() - before, c.deep_link ? 1u : 0u) << c.args.back();
  }
  EXPECT_EQ(app_.events().back(), "* deep-link://new-url [\"brelto://open?x=1\"]");
}

TEST_F(SecondInstanceTest, AFailedSendIsLoggedAndTheFilesAreNotQueued) {
  // This first take switches launches to being sent, so the failing emit below is actually tried.
  EXPECT_EQ(take(), "[]");
  app_.fail_emits(true);
  handle_second_instance(app_, {"/bin/brelto", "note.md"}, active_.string());
  bool logged = false;
  for (const auto& line : log_lines()) {
    logged = logged || (line.level == log::Level::Warn && line.target == "brelto_lib" &&
                        line.message == "Failed to emit the markdown open request: the page is gone");
  }
  EXPECT_TRUE(logged);
  // After a failed send, the files are not queued for a later take either.
  EXPECT_EQ(take(), "[]");
}

TEST_F(SecondInstanceTest, WhatIsNoNoteOfTheActiveVaultOpensAsADocument) {
  register_both();
  auto external = [](const fs::path& path) {
    return "{\"kind\":\"external\",\"path\":\"" + path.string() + "\"}";
  };
  {
    // The block releases the lock before `take()` reads the same state.
    auto pending = app_.state<PendingMarkdownLaunch>().lock();
    // A ".markdown" file, a link out of the vault, a note of another vault.
    pending->paths = {(active_ / "doc.markdown").string(), (active_ / "link.md").string(),
                      (outside_ / "far.md").string(), (other_ / "gone.md").string()};
  }
  EXPECT_EQ(take(), "[" + external(active_ / "doc.markdown") + "," + external(active_ / "link.md") + "," +
                        external(outside_ / "far.md") + "," + external(other_ / "gone.md") + "]");

  // Without an active vault every file is a document.
  register_vaults({active_.string()}, std::nullopt);
  app_.state<PendingMarkdownLaunch>().lock()->paths = {(active_ / "note.md").string()};
  EXPECT_EQ(take(), "[" + external(active_ / "note.md") + "]");
}

// The vault is registered through a symlink named "alias" to the folder "v".
TEST(MarkdownLaunchTarget, ReadsTheVaultFolderAsTheListNamesIt) {
  test_support::TempFolder temp("brelto-launch-target");
  test_support::write_text_file(temp.path() / "v" / "n.md", "x");
  fs::create_symlink(temp.path() / "v", temp.path() / "alias");
  // The vault named through a link: the note is found by its canonical
  // form, the reply keeps the vault's own spelling.
  auto target = markdown_launch_target((temp.path() / "v" / "n.md").string(), (temp.path() / "alias").string());
  EXPECT_EQ(target.kind, "vaultNote");
  EXPECT_EQ(target.vault_root, (temp.path() / "alias").string());
  EXPECT_EQ(target.note_path, "n");
  // A relative path is external, and so is the vault folder itself given with a trailing slash.
  EXPECT_EQ(markdown_launch_target("relative/n.md", (temp.path() / "v").string()).kind, "external");
  EXPECT_EQ(markdown_launch_target((temp.path() / "v").string() + "/", (temp.path() / "v").string()).kind, "external");
}

}  // namespace
}  // namespace brelto::shell
