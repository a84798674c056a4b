// The git command builder: which program, which PATH, which environment and
// which fixed options every git child gets.

#include "git/git_command.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/git_wrapper.hpp"
#include "support/scoped_env_var.hpp"

namespace brelto::git {
namespace {

using testing::GitSettings;
using test_support::ScopedEnvVar;
using test_support::write_script;

// The options every git child gets straight after the program, in this order; the tests compare
// argv exactly, so builder and list must change together.
const std::vector<std::string> kFixed = {
    "-c", "core.quotePath=false", "-c", "protocol.ext.allow=never", "-c", "protocol.file.allow=user",
    "-c", "core.fsmonitor=false", "-c", "core.sshCommand=ssh"};

// Returns the last value given for name in env_changes, since the loop never stops early, or
// nothing when the name is never changed.
std::optional<std::string> env_change(const platform::ProcessOptions& command, const std::string& name) {
  std::optional<std::string> value;
  for (const auto& [key, changed] : command.env_changes) {
    if (key == name) value = changed;
  }
  return value;
}

// Without a settings file the program is plain "git", PATH goes on as it is, no working folder is
// set and stdin is null, so git cannot wait for input.
TEST(GitCommand, BaseCommandIsGitWithTheFixedOptionsAndNothingElse) {
  GitSettings settings;  // no settings file
  ScopedEnvVar path("PATH", "/usr/local/bin:/usr/bin:/bin");
  const auto command = git_base_command();
  std::vector<std::string> expected{"git"};
  expected.insert(expected.end(), kFixed.begin(), kFixed.end());
  EXPECT_EQ(command.argv, expected);
  EXPECT_EQ(env_change(command, "PATH"), "/usr/local/bin:/usr/bin:/bin");
  EXPECT_FALSE(command.cwd);
  EXPECT_EQ(command.stdin_mode, platform::StdinMode::Null);
}

TEST(GitCommand, CommandInAFolderAddsDashCAfterTheFixedOptions) {
  GitSettings settings;
  // The folder follows "-C" as one argument, its space kept.
  auto command = git_command_in("/some/vault folder");
  ASSERT_TRUE(command) << command.error();
  ASSERT_EQ(command->argv.size(), 1 + kFixed.size() + 2);
  EXPECT_TRUE(std::equal(kFixed.begin(), kFixed.end(), command->argv.begin() + 1));
  EXPECT_EQ(command->argv[1 + kFixed.size()], "-C");
  EXPECT_EQ(command->argv[2 + kFixed.size()], "/some/vault folder");
}

TEST(GitCommand, FolderThatIsNotUtf8IsRefused) {
  GitSettings settings;
  // The literal is split so that x is not read into the \xff escape; the byte makes the path
  // invalid UTF-8 and no command is built.
  auto command = git_command_in(std::filesystem::path("/v/\xff" "x"));
  ASSERT_FALSE(command);
  EXPECT_EQ(command.error(), "Git path '/v/\xEF\xBF\xBDx' is not valid UTF-8");
}

TEST(GitCommand, CustomProgramIsUsedAndItsFolderJoinsThePath) {
  test_support::TempFolder tmp{"brelto-git-program"};
  const auto program = write_script(tmp / "tools" / "git", "exit 0\n");
  {
    GitSettings settings;
    // The padded path is trimmed, and the provider name is accepted in capitals.
    settings.use_program("  " + program.string() + "  ", "CUSTOM");
    ScopedEnvVar path("PATH", "/usr/bin:/bin");
    const auto command = git_base_command();
    EXPECT_EQ(command.argv.front(), program.string());
    // The program's folder is appended after the existing PATH entries.
    EXPECT_EQ(env_change(command, "PATH"), "/usr/bin:/bin:" + (tmp / "tools").string());
  }
  // Already there, written with a trailing slash or a doubled one: PATH stays.
  for (const std::string& entry : {(tmp / "tools").string() + "/", tmp.path().string() + "//tools"}) {
    GitSettings settings;
    settings.use_program(program.string());
    ScopedEnvVar path("PATH", "/bin:" + entry);
    EXPECT_EQ(env_change(git_base_command(), "PATH"), "/bin:" + entry) << entry;
  }
}

TEST(GitCommand, AnythingButAUsableCustomPathGivesPlainGit) {
  test_support::TempFolder tmp{"brelto-git-program"};
  const auto program = write_script(tmp / "git", "exit 0\n");
  struct Case {
    std::string provider;
    std::string path;
  };
  // Each case differs from a working custom setup in one point: the provider, or a path that is a
  // bare name, relative, a folder, missing or blank.
  const Case cases[] = {
      {"default", program.string()},
      {"native", program.string()},
      {"wsl", program.string()},
      {"something", program.string()},
      {"custom", "git"},
      {"custom", "tools/git"},
      {"custom", tmp.path().string()},
      {"custom", (tmp / "missing").string()},
      {"custom", "   "},
  };
  ScopedEnvVar path("PATH", "/usr/bin");
  for (const auto& c : cases) {
    GitSettings settings;
    settings.use_program(c.path, c.provider);
    const auto command = git_base_command();
    EXPECT_EQ(command.argv.front(), "git") << c.provider << " " << c.path;
    EXPECT_EQ(env_change(command, "PATH"), "/usr/bin") << c.provider << " " << c.path;
  }
  GitSettings broken;
  // A settings file that is not JSON also gives plain git rather than an error.
  broken.write_raw("{not json");
  EXPECT_EQ(git_base_command().argv.front(), "git");
}

TEST(GitCommand, NoPathAndPlainGitSetsNoPath) {
  GitSettings settings;
  ScopedEnvVar no_path("PATH", std::nullopt);
  // With no PATH and plain git, no PATH entry is set at all, not even an empty one.
  EXPECT_FALSE(env_change(git_base_command(), "PATH"));
}

TEST(GitCommand, EnvironmentOverridesAreTrimmed) {
  GitSettings settings;
  const auto command = git_base_command();
  EXPECT_EQ(env_change(command, "GIT_AUTHOR_NAME"), "Padded Author");
  // GIT_CONFIG_GLOBAL points at /dev/null, so no global configuration file is read.
  EXPECT_EQ(env_change(command, "GIT_CONFIG_GLOBAL"), "/dev/null");
  EXPECT_FALSE(env_change(command, "GIT_CONFIG_NOSYSTEM")) << "not one of the passed-on names";

  // And the child really sees the trimmed name.
  test_support::GitRepo repo;
  repo.write("a.md", "a\n");
  repo.git({"add", "a.md"});
  auto commit = git_command_in(repo.root());
  ASSERT_TRUE(commit);
  // The commit arguments follow "-C" and the folder.
  for (const char* arg : {"commit", "-q", "-m", "first"}) commit->argv.emplace_back(arg);
  auto run = platform::run_to_completion(*commit);
  ASSERT_TRUE(run && run->status.success()) << (run ? run->stderr_text : run.error());
  EXPECT_EQ(repo.git({"log", "-1", "--format=%an"}), "Padded Author\n");
}

TEST(GitCommand, FixedOptionsReachGit) {
  GitSettings settings;
  test_support::GitRepo repo;
  auto command = git_command_in(repo.root());
  ASSERT_TRUE(command);
  for (const char* arg : {"config", "--get", "core.quotePath"}) command->argv.emplace_back(arg);
  auto run = platform::run_to_completion(*command);
  ASSERT_TRUE(run);
  // core.quotePath=false from the fixed options is the value git itself reports.
  EXPECT_EQ(run->stdout_text, "false\n");
}

}  // namespace
}  // namespace brelto::git
