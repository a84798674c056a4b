// Cloning into a new vault folder with the real git (local repositories
// and the smart-HTTP server) and with stand-in git programs for the
// failures real git does not show: the destination rules, the translated
// errors, and that a failed clone leaves no folder it created.

#include "git/git_clone.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "paths/path_forms.hpp"
#include "support/git_http_server.hpp"
#include "support/git_wrapper.hpp"
#include "support/path_arguments.hpp"
#include "support/scoped_env_var.hpp"
#include "vault_boundary/i18n_error.hpp"

namespace brelto::git {
namespace {

namespace fs = std::filesystem;
using test_support::GitRepo;
using test_support::ScopedEnvVar;

// Builds the exact translated error for a key that carries no values, with the same helper the
// clone code uses, so a test can compare whole error strings.
std::string clone_key_error(std::string_view key) { return vault_boundary::i18n_error(key); }
// The translated error for a key with git's text attached under the value name "detail", expected
// exactly as clone_failure_error received it.
std::string clone_detail_error(std::string_view key, std::string_view detail) {
  return vault_boundary::i18n_error_with_value(key, "detail", detail);
}
// The start of a translated error with this key, whatever the detail.
std::string clone_key_prefix(std::string_view key) {
  // Used where the detail holds text the test cannot predict exactly, such as a port, a host error
  // or the reason a program failed to start; starts_with on this prefix checks only the key.
  return "brelto:i18n-error:{\"key\":\"" + std::string(key) + "\",\"values\":{\"detail\":\"";
}

// The first entry holds both an authentication marker and "not found" and must come out as
// kCloneAuthKey, so the authentication markers are checked before the not-found ones.
TEST(CloneFailure, FirstMarkerInTableOrderNamesTheError) {
  const std::vector<std::pair<std::string, std::string_view>> keyed = {
      {"fatal: Authentication failed for 'https://h/r' (not found)", kCloneAuthKey},
      {"fatal: could not read Username for 'https://h': terminal prompts disabled", kCloneAuthKey},
      {"Host key verification failed.", kCloneAuthKey},
      {"remote: Password authentication was removed", kCloneAuthKey},
      {"ERROR: Repository not found.", kCloneNotFoundKey},
      {"fatal: '/x' does not appear to be a git repository", kCloneNotFoundKey},
      {"The requested URL returned error: 404 Not Found", kCloneNotFoundKey},
      {"fatal: unable to access 'https://h/': Could not resolve host: h", kCloneNetworkKey},
      {"fatal: unable to access 'https://h/': SSL certificate problem", kCloneNetworkKey},
      {"error: RPC failed; curl 56 Recv failure: Connection reset by peer", kCloneNetworkKey},
      {"fatal: the remote end hung up unexpectedly\nfatal: early EOF", kCloneNetworkKey},
  };
  // Each detail keeps git's whole text, several lines included.
  for (const auto& [detail, key] : keyed) EXPECT_EQ(clone_failure_error(detail), clone_detail_error(key, detail));
  // Without a marker there is no key: the plain "git clone failed: " prefix and the detail.
  EXPECT_EQ(clone_failure_error("fatal: something else"), "git clone failed: fatal: something else");
  // The exit-status wording for a git that printed nothing is no marker either, so a bare 128
  // stays untranslated.
  EXPECT_EQ(clone_failure_error("git clone exited with status exit code: 128"),
            "git clone failed: git clone exited with status exit code: 128");
}

// A whole clone of this source has two commits and a depth-1 clone one, which lets
// OverHttpShallowOrWhole tell them apart.
class GitClone : public ::testing::Test {
 protected:
  GitClone() {
    source_.write("note.md", "# Note\n");
    source_.commit_all("first");
    source_.write("second.md", "# Second\n");
    // Kept so a clone's HEAD can be compared with the source's last commit.
    source_head_ = source_.commit_all("second");
  }

  // A git program that logs its arguments (after the fixed options) and
  // then runs `body`; "$dest" is its last argument.
  fs::path stand_in_git(const std::string& body) {
    // Written with ">" on every run, so logged_arguments shows only the latest call.
    const std::string log = (tmp_ / "args.log").string();
    // The shift drops the fixed options every git child gets, so the log starts at "clone"; the
    // empty for loop leaves $dest set to the last argument, the destination folder.
    const std::string script = "shift " + std::to_string(kFixedGitArgumentCount) + "\nprintf '%s\\n' \"$*\" > '" +
                               log + "'\nfor dest; do :; done\n" + body;
    const fs::path program = test_support::write_script(tmp_ / "stand-in-git", script);
    // From here on git_clone_into runs this script in place of git.
    settings_.use_program(program.string());
    return program;
  }
  std::string logged_arguments() const { return test_support::read_text_file(tmp_ / "args.log"); }

  // git's search for an enclosing repository stops at the temp directory, so no repository above
  // it is found from the test folders; declared first, it is in force before source_ runs git.
  ScopedEnvVar ceiling_{"GIT_CEILING_DIRECTORIES", fs::temp_directory_path().string()};
  testing::GitSettings settings_;
  test_support::TempFolder tmp_{"brelto-clone"};
  // Constructed after tmp_ because members are built in declaration order and its folder lies
  // inside tmp_.
  GitRepo source_{tmp_ / "source"};
  std::string source_head_;
};

TEST_F(GitClone, IntoAMissingFolderBelowMissingParents) {
  const fs::path dest = tmp_ / "a" / "b" / "vault";
  // false asks for a whole clone; the destination and both of its parents do not exist yet.
  const auto cloned = git_clone_into(source_.root().string(), dest, false);
  ASSERT_TRUE(cloned) << cloned.error();
  EXPECT_EQ(*cloned, paths::canonicalize_path(dest));
  EXPECT_EQ(test_support::read_text_file(dest / "second.md"), "# Second\n");
  // The origin remote is the source exactly as the caller wrote it, here a local path.
  EXPECT_EQ(test_support::run_git(dest, {"config", "remote.origin.url"}).stdout_text, source_.root().string() + "\n");
  EXPECT_EQ(test_support::run_git(dest, {"rev-parse", "HEAD"}).stdout_text, source_head_ + "\n");
}

TEST_F(GitClone, IntoAnEmptyFolderOrThroughALinkToOne) {
  const fs::path empty = tmp_ / "empty";
  fs::create_directories(empty);
  auto cloned = git_clone_into(source_.root().string(), empty, false);
  ASSERT_TRUE(cloned) << cloned.error();
  EXPECT_TRUE(fs::exists(empty / "note.md"));

  const fs::path target = tmp_ / "target";
  fs::create_directories(target);
  fs::create_directory_symlink(target, tmp_ / "link");
  // Cloning through the link must land in the folder it points to and report that folder's
  // canonical path, not the link's.
  cloned = git_clone_into(source_.root().string(), tmp_ / "link", false);
  ASSERT_TRUE(cloned) << cloned.error();
  EXPECT_EQ(*cloned, paths::canonicalize_path(target));
  EXPECT_TRUE(fs::exists(target / "note.md"));
}

TEST_F(GitClone, DestinationThatIsNoEmptyFolderIsLeftAlone) {
  const fs::path hidden = tmp_ / "hidden";
  test_support::write_text_file(hidden / ".keep", "");
  const fs::path nested = tmp_ / "nested";
  fs::create_directories(nested / "sub");
  const fs::path file = tmp_ / "file.md";
  test_support::write_text_file(file, "mine");
  fs::create_symlink(tmp_ / "nowhere", tmp_ / "dangling");
  fs::create_symlink(file, tmp_ / "file-link");

  // A folder holding only a dotfile, or only an empty subfolder, counts as not empty; a link,
  // dangling or to a file, is not a folder although its name exists.
  const std::vector<std::pair<fs::path, std::string>> cases = {
      {hidden, clone_key_error(kCloneDestinationNotEmptyKey)},
      {nested, clone_key_error(kCloneDestinationNotEmptyKey)},
      {file, clone_key_error(kCloneDestinationNotAFolderKey)},
      {tmp_ / "dangling", clone_key_error(kCloneDestinationNotAFolderKey)},
      {tmp_ / "file-link", clone_key_error(kCloneDestinationNotAFolderKey)},
  };
  // No refused case may create, change or remove anything anywhere in the temp tree.
  const auto before = test_support::tree_of(tmp_.path());
  for (const auto& [dest, error] : cases) {
    EXPECT_EQ(git_clone_into(source_.root().string(), dest, false), Result<std::string>(fail(error))) << dest;
  }
  EXPECT_EQ(test_support::tree_of(tmp_.path()), before);
  EXPECT_EQ(test_support::read_text_file(file), "mine");
}

// "x/missing/.." names x once "missing" exists: what is checked must be what
// git gets and what a failed clone removes, or the clean-up takes x whole
// (git's own refusal of a full folder is translated in many locales).
TEST_F(GitClone, DotDotDestinationIsTheFolderItNames) {
  // The script fails with a message no English marker matches, so the expected not-empty key can
  // only come from the check made on the folder before git runs.
  stand_in_git("echo \"fatal: Zielpfad '$dest' existiert bereits.\" >&2\nexit 128\n");
  const fs::path kept = tmp_ / "kept";
  test_support::write_text_file(kept / "mine.md", "mine");
  // kept/missing/.. resolves to kept, which holds mine.md, so the destination must be refused as
  // not empty.
  EXPECT_EQ(git_clone_into("https://example.invalid/r.git", kept / "missing" / "..", false),
            Result<std::string>(fail(clone_key_error(kCloneDestinationNotEmptyKey))));
  EXPECT_EQ(test_support::read_text_file(kept / "mine.md"), "mine");
  // Checking the path must not create "missing" on the way.
  EXPECT_FALSE(fs::exists(kept / "missing"));
}

TEST_F(GitClone, FailedCloneLeavesNoFolderItCreated) {
  const fs::path missing = tmp_ / "missing.git";
  const std::string detail = "fatal: repository '" + missing.string() + "' does not exist";

  const fs::path fresh = tmp_ / "parent" / "fresh";
  EXPECT_EQ(git_clone_into(missing.string(), fresh, false),
            Result<std::string>(fail(clone_detail_error(kCloneNotFoundKey, detail))));
  // The folder the clone created is removed, though the parent it created stays.
  EXPECT_FALSE(fs::exists(fresh));
  EXPECT_TRUE(fs::is_directory(tmp_ / "parent"));  // the parents stay

  // A folder the user chose stays, empty as it was.
  const fs::path chosen = tmp_ / "chosen";
  fs::create_directories(chosen);
  EXPECT_EQ(git_clone_into(missing.string(), chosen, false),
            Result<std::string>(fail(clone_detail_error(kCloneNotFoundKey, detail))));
  EXPECT_TRUE(fs::is_directory(chosen));
  // The folder existed before the call, so it is kept, with nothing left in it.
  EXPECT_TRUE(fs::is_empty(chosen));
}

TEST_F(GitClone, WhatAGitThatDiedLeftIsRemoved) {
  // The script leaves a partial repository and a file behind and exits 128 with no message, so the
  // error is the plain exit-status form.
  stand_in_git("mkdir -p \"$dest/.git/objects\"\necho half > \"$dest/half.md\"\nexit 128\n");
  const std::string error = "git clone failed: git clone exited with status exit code: 128";

  const fs::path fresh = tmp_ / "fresh";
  EXPECT_EQ(git_clone_into("https://example.invalid/r.git", fresh, false), Result<std::string>(fail(error)));
  EXPECT_FALSE(fs::exists(fresh));

  const fs::path chosen = tmp_ / "chosen";
  fs::create_directories(chosen);
  // A chosen folder stays but loses what git wrote in it; here the clone is shallow.
  EXPECT_EQ(git_clone_into("https://example.invalid/r.git", chosen, true), Result<std::string>(fail(error)));
  EXPECT_TRUE(fs::is_directory(chosen));
  EXPECT_TRUE(fs::is_empty(chosen));
}

TEST_F(GitClone, FolderSomeoneElseFilledMeanwhileIsNeverRemoved) {
  // The script creates and fills the destination itself, then reports in git's words that it
  // already exists.
  stand_in_git(
      "mkdir -p \"$dest\"\necho theirs > \"$dest/theirs.md\"\n"
      "echo \"fatal: destination path '$dest' already exists and is not an empty directory.\" >&2\nexit 128\n");
  const fs::path dest = tmp_ / "raced";
  const auto cloned = git_clone_into("https://example.invalid/r.git", dest, false);
  ASSERT_FALSE(cloned);
  // theirs.md, which this call did not write, must survive the failed clone.
  EXPECT_EQ(test_support::read_text_file(dest / "theirs.md"), "theirs\n");
}

TEST_F(GitClone, ArgumentsAndTheDetailWhenGitPrintsNothingButStdout) {
  // Exit 3 with nothing on stderr: stdout becomes the detail, stripped of its surrounding spaces.
  stand_in_git("echo '  only on stdout  '\nexit 3\n");
  EXPECT_EQ(git_clone_into("https://h/r.git", tmp_ / "one", false),
            Result<std::string>(fail("git clone failed: only on stdout")));
  // URL and destination follow "--", so git reads neither as an option.
  EXPECT_EQ(logged_arguments(), "clone --quiet -- https://h/r.git " + (tmp_ / "one").string() + "\n");
  EXPECT_EQ(git_clone_into("-x", tmp_ / "two", true), Result<std::string>(fail("git clone failed: only on stdout")));
  // A shallow clone adds --depth 1 before "--"; "-x" still arrives as the repository, not as a
  // flag.
  EXPECT_EQ(logged_arguments(), "clone --quiet --depth 1 -- -x " + (tmp_ / "two").string() + "\n");
}

TEST_F(GitClone, GitThatCannotStartIsGitMissing) {
  // Without execute permission the program cannot start, which is reported under the git-missing
  // key followed by the reason.
  const fs::path program = tmp_ / "not-executable";
  test_support::write_text_file(program, "#!/bin/sh\n");
  settings_.use_program(program.string());
  const auto cloned = git_clone_into(source_.root().string(), tmp_ / "dest", false);
  ASSERT_FALSE(cloned);
  EXPECT_TRUE(cloned.error().starts_with(clone_key_prefix(kCloneGitMissingKey) + "Failed to run git clone: "))
      << cloned.error();
  EXPECT_FALSE(fs::exists(tmp_ / "dest"));
}

TEST_F(GitClone, DestinationWithoutUtf8FormIsRefused) {
  // The trailing byte makes the name invalid UTF-8.
  const fs::path dest = tmp_ / "bad\xff";
  EXPECT_EQ(git_clone_into(source_.root().string(), dest, false),
            Result<std::string>(fail("Destination '" + paths::path_to_text(dest) + "' is not valid UTF-8")));
  EXPECT_FALSE(fs::exists(dest));
}

TEST_F(GitClone, OverHttpShallowOrWhole) {
  test_support::GitHttpServer server;
  server.create_bare_repository("vault.git");
  // Pushes both source commits to the server's bare repository as main.
  source_.git({"push", "-q", server.url("vault.git", false), "HEAD:refs/heads/main"});
  for (const bool shallow : {true, false}) {
    const fs::path dest = tmp_ / (shallow ? "shallow" : "whole");
    const auto cloned = git_clone_into(server.url("vault.git", false), dest, shallow);
    ASSERT_TRUE(cloned) << cloned.error() << server.error_log();
    // One commit shallow, two whole, matching the fixture's history.
    EXPECT_EQ(test_support::run_git(dest, {"rev-list", "--count", "HEAD"}).stdout_text, shallow ? "1\n" : "2\n");
    EXPECT_EQ(test_support::read_text_file(dest / "note.md"), "# Note\n");
  }
}

TEST_F(GitClone, OverHttpRefusedCredentialsAndClosedPort) {
  test_support::GitHttpServer server;
  server.create_bare_repository("vault.git");
  {
    // No prompt stands in for the missing credentials, whatever our own
    // environment says: git fails at once.
    ScopedEnvVar prompts("GIT_TERMINAL_PROMPT", std::nullopt);
    const auto started = std::chrono::steady_clock::now();
    // With true the URL is one the server answers with a demand for credentials, and none are
    // supplied.
    const auto cloned = git_clone_into(server.url("vault.git", true), tmp_ / "guarded", false);
    ASSERT_FALSE(cloned);
    EXPECT_TRUE(cloned.error().starts_with(clone_key_prefix(kCloneAuthKey))) << cloned.error();
    // git's own wording stays in the detail behind the key.
    EXPECT_NE(cloned.error().find("could not read Username"), std::string::npos) << cloned.error();
    // A clone left waiting on a prompt would exceed this bound.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_FALSE(fs::exists(tmp_ / "guarded"));
  }
  // A port with nothing listening, so the connection is refused.
  test_support::ClosedPort closed;
  const auto cloned = git_clone_into(closed.url("vault.git"), tmp_ / "closed", false);
  ASSERT_FALSE(cloned);
  EXPECT_TRUE(cloned.error().starts_with(clone_key_prefix(kCloneNetworkKey))) << cloned.error();
  EXPECT_FALSE(fs::exists(tmp_ / "closed"));
}

}  // namespace
}  // namespace brelto::git
