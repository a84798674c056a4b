// reveal_path_in_file_manager through the command registry, with the opener
// program replaced by a script that records the arguments it was given.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commands/command_fixture.hpp"
#include "json/record.hpp"
#include "platform/opener.hpp"
#include "support/log_capture.hpp"
#include "support/scoped_env_var.hpp"
#include "support/temp_folder.hpp"

namespace brelto::commands {
namespace {

namespace fs = std::filesystem;
using Json = json::Value;
using test_support::read_text_file;
using test_support::ScopedEnvVar;
using test_support::write_text_file;

// Points the opener environment variable at a script that appends each argument it receives to
// record_, so a test sees exactly which argument vector a reveal launched.
class RevealTest : public testing::CommandTest {
 protected:
  RevealTest() {
    // One argument per NUL-ended record, so any byte of a path survives.
    write_opener("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\" >> '" + record_.string() + "'; done\n");
  }

  // owner_all makes the script executable. Without it, the opener could not be started at all.
  void write_opener(const std::string& script) {
    write_text_file(opener_, script);
    fs::permissions(opener_, fs::perms::owner_all);
  }

  Result<std::string> reveal(const std::string& path) {
    return run("reveal_path_in_file_manager", Json{{"path", path}});
  }

  // The argument vectors the opener was run with, one per run.
  std::vector<std::string> recorded() {
    std::vector<std::string> args;
    const std::string text = read_text_file(record_);
    std::size_t start = 0;
    // The file is split at NUL bytes. For example, "a\0b\0" gives {"a", "b"}, and any text after
    // the last NUL is dropped.
    for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
      args.push_back(text.substr(start, end - start));
    }
    // Removing the record means the next call sees only new runs. Tests check that record_ does
    // not exist to prove the opener never ran.
    fs::remove(record_);
    return args;
  }

  fs::path opener_ = tmp_ / "bin" / "opener";
  fs::path record_ = tmp_ / "argv";
  fs::path files_ = tmp_ / "files";
  // Declared after opener_, so opener_ is already initialised when its text is put into the
  // variable.
  ScopedEnvVar variable_{platform::kOpenerEnvironmentVariable, opener_.string()};
};

// A folder is passed to the opener as it is, while a file is replaced by its parent folder.
TEST_F(RevealTest, AFolderIsOpenedItselfAndAFileInItsContainingFolder) {
  write_text_file(files_ / "sub" / "note.md", "x");
  EXPECT_EQ(reveal((files_ / "sub").string()), Result<std::string>("null"));
  EXPECT_EQ(recorded(), std::vector<std::string>{(files_ / "sub").string()});
  EXPECT_EQ(reveal((files_ / "sub" / "note.md").string()), Result<std::string>("null"));
  EXPECT_EQ(recorded(), std::vector<std::string>{(files_ / "sub").string()});
  // A link to a folder is a folder.
  fs::create_directory_symlink(files_ / "sub", files_ / "link");
  // The link's own path is passed to the opener, not its resolved target.
  EXPECT_EQ(reveal((files_ / "link").string()), Result<std::string>("null"));
  EXPECT_EQ(recorded(), std::vector<std::string>{(files_ / "link").string()});
}

// Each name holds spaces, quotes, a command separator, command substitution, a leading dash or a
// newline.
TEST_F(RevealTest, NothingInAPathIsInterpretedByAShell) {
  const std::vector<std::string> names = {
      "with space", "it's \"quoted\"", "a;touch pwned;b", "$(touch pwned)", "`touch pwned`", "-h", "new\nline"};
  for (const auto& name : names) {
    const fs::path folder = files_ / name;
    write_text_file(folder / "f.txt", "x");
    EXPECT_EQ(reveal(folder.string()), Result<std::string>("null")) << name;
    // Each path arrives as exactly one argument, byte for byte.
    EXPECT_EQ(recorded(), std::vector<std::string>{folder.string()}) << name;
    EXPECT_EQ(reveal((folder / "f.txt").string()), Result<std::string>("null")) << name;
    EXPECT_EQ(recorded(), std::vector<std::string>{folder.string()}) << name;
  }
  // No command hidden in a name ran, either in the working folder or in files_.
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(fs::exists(files_ / "pwned"));
}

TEST_F(RevealTest, AVerbatimPrefixIsDroppedAndARelativePathIsMadeAbsolute) {
  write_text_file(files_ / "f.txt", "x");
  EXPECT_EQ(reveal("\\\\?\\" + (files_ / "f.txt").string()), Result<std::string>("null"));
  EXPECT_EQ(recorded(), std::vector<std::string>{files_.string()});

  // "-h" would be taken for an option by the opener; its absolute form is not.
  const fs::path previous = fs::current_path();
  // The working folder is changed so that "-h" and "." resolve inside files_. It is restored
  // before any check.
  fs::current_path(files_);
  write_text_file(files_ / "-h", "x");
  auto reply = reveal("-h");
  auto folder_reply = reveal(".");
  fs::current_path(previous);
  EXPECT_EQ(reply, Result<std::string>("null"));
  EXPECT_EQ(folder_reply, Result<std::string>("null"));
  // "-h" is a file, so its folder files_ is revealed. "." is made absolute but is not normalised,
  // giving files_/".".
  EXPECT_EQ(recorded(), (std::vector<std::string>{files_.string(), (files_ / ".").string()}));
}

TEST_F(RevealTest, AMissingPathIsATranslatableErrorAndOpensNothing) {
  const std::string missing = (files_ / "gone \"here\".md").string();
  // The path is written as JSON text inside the error, so its quotes come out escaped.
  EXPECT_EQ(reveal(missing),
            Result<std::string>(fail(R"(brelto:i18n-error:{"key":"fileActions.error.pathMissing","values":{"path":)" +
                                     json::write_compact(missing) + "}}")));
  // The reported path has the verbatim prefix stripped.
  EXPECT_EQ(reveal("\\\\?\\" + missing),
            Result<std::string>(fail(R"(brelto:i18n-error:{"key":"fileActions.error.pathMissing","values":{"path":)" +
                                     json::write_compact(missing) + "}}")));
  // An empty path is reported as missing, with an empty path value.
  EXPECT_EQ(reveal(""), Result<std::string>(fail(R"(brelto:i18n-error:{"key":"fileActions.error.pathMissing","values":{"path":""}})")));
  // A NUL byte would cut the path short at the system call.
  write_text_file(files_ / "f.txt", "x");
  // The path is refused, and since no record exists the opener never ran.
  EXPECT_FALSE(reveal((files_ / "f.txt").string() + std::string(1, '\0') + "junk"));
  EXPECT_FALSE(fs::exists(record_));
}

TEST_F(RevealTest, APathThatCannotBeInspectedIsLoggedAndReported) {
  fs::create_directories(files_);
  // The link points to its own name, so inspecting it fails with a loop error.
  fs::create_symlink("loop", files_ / "loop");
  test_support::ScopedLogCapture log;
  const std::string path = (files_ / "loop").string();
  EXPECT_EQ(reveal(path),
            Result<std::string>(fail(
                R"(brelto:i18n-error:{"key":"fileActions.error.inspectPath","values":{"error":"Too many levels of symbolic links"}})")));
  // The failure is also logged as a warning under the "vault" target, with the full path.
  EXPECT_EQ(log.take(), (std::vector<test_support::LogRecord>{
                            {log::Level::Warn, "vault", "could not inspect " + path + ": Too many levels of symbolic links"}}));
  EXPECT_FALSE(fs::exists(record_));
}

// The opener's exit code and its error output become the reply.
TEST_F(RevealTest, TheOpenersFailureIsTheReply) {
  fs::create_directories(files_);
  write_opener("#!/bin/sh\necho 'no file manager here' >&2\nexit 3\n");
  EXPECT_EQ(reveal(files_.string()),
            Result<std::string>(fail("Could not open the file manager: " + opener_.string() +
                                     " ended with exit code 3: no file manager here")));

  const std::string absent = (tmp_ / "no-such-opener").string();
  // The variable is replaced for this part of the test with a program that does not exist, so
  // starting it fails.
  ScopedEnvVar missing{platform::kOpenerEnvironmentVariable, absent};
  EXPECT_EQ(reveal(files_.string()),
            Result<std::string>(fail("Could not open the file manager: Failed to spawn " + absent +
                                     ": No such file or directory")));
}

// The script outlives the reply by about four seconds. The reply comes back as null before it
// finishes.
TEST_F(RevealTest, AnOpenerThatKeepsRunningIsLeftRunning) {
  // Like an opener that stays until the file manager it started is closed.
  const fs::path finished = tmp_ / "finished";
  write_opener("#!/bin/sh\nsleep 4\ntouch '" + finished.string() + "'\n");
  fs::create_directories(files_);
  EXPECT_EQ(reveal(files_.string()), Result<std::string>("null"));
  // Waits up to 200 × 50 ms = 10 s for the script to finish, which shows it was not stopped when
  // the reply came back.
  for (int i = 0; i < 200 && !fs::exists(finished); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(fs::exists(finished));
}

// With the variable empty, the opener is xdg-open. Revealing an item opens its parent; a trailing
// slash is ignored, and the parent of "/" is "/" itself.
TEST(OpenerProgram, DefaultsToXdgOpen) {
  ScopedEnvVar empty{platform::kOpenerEnvironmentVariable, ""};
  EXPECT_EQ(platform::opener_program(), "xdg-open");
  EXPECT_EQ(platform::open_path_command("/a/b"), (std::vector<std::string>{"xdg-open", "/a/b"}));
  EXPECT_EQ(platform::reveal_item_command("/a/b"), (std::vector<std::string>{"xdg-open", "/a"}));
  EXPECT_EQ(platform::reveal_item_command("/a/b/"), (std::vector<std::string>{"xdg-open", "/a"}));
  EXPECT_EQ(platform::reveal_item_command("/a"), (std::vector<std::string>{"xdg-open", "/"}));
  EXPECT_EQ(platform::reveal_item_command("/"), (std::vector<std::string>{"xdg-open", "/"}));
}

}  // namespace
}  // namespace brelto::commands
