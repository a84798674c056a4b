// Running git and reading what it printed: what every child gets, the
// stale-lock rerun and the three error forms, against a recording stand-in
// for git and against the real one.

#include "git/git_runner.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "git/git_command.hpp"
#include "support/file_times.hpp"
#include "support/git_wrapper.hpp"
#include "support/scoped_env_var.hpp"

namespace brelto::git {
namespace {

namespace fs = std::filesystem;
using testing::GitSettings;
using test_support::ScopedEnvVar;
using test_support::TempFolder;
using test_support::write_script;

// Splits at line feeds and keeps a last line that has no line feed. A trailing line feed adds no
// empty entry: "a\nb" and "a\nb\n" both give {"a","b"}, and "" gives an empty list.
std::vector<std::string> runner_test_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// These are the -c pairs the runner is expected to put, in this order, before the rest of every
// git command line.
std::vector<std::string> runner_fixed_options_then(std::vector<std::string> rest) {
  const std::vector<std::string> fixed = {"-c", "core.quotePath=false",     "-c", "protocol.ext.allow=never",
                                          "-c", "protocol.file.allow=user", "-c", "core.fsmonitor=false",
                                          "-c", "core.sshCommand=ssh"};
  rest.insert(rest.begin(), fixed.begin(), fixed.end());
  return rest;
}

// Returns Unix time in seconds that many seconds before now. A negative argument gives a time in
// the future.
std::int64_t runner_seconds_ago(std::int64_t seconds) {
  using namespace std::chrono;
  return duration_cast<std::chrono::seconds>(system_clock::now().time_since_epoch()).count() - seconds;
}

// A stand-in for git, set as `git_path`: writes its arguments (one a line),
// the variables the runner sets and what its standard input is to files of
// its folder, then prints $FAKE_GIT_OUT / $FAKE_GIT_ERR and exits with
// $FAKE_GIT_EXIT.
class RecordingFakeGit {
 public:
  RecordingFakeGit() {
    // The folder is written into the script, so the records land next to it whatever working
    // directory git is started in. `${name-unset}` prints "unset" only for a variable that is not
    // set at all, which tells it apart from an empty one.
    std::string body = "dir='" + folder_.path().string() + "'\n";
    body += R"SH(printf '%s\n' "$@" > "$dir/argv"
{
  for name in GIT_TERMINAL_PROMPT GCM_INTERACTIVE GCM_GUI_PROMPT; do
    eval "value=\${$name-unset}"; printf '%s=%s\n' "$name" "$value"
  done
  printf 'PATH=%s\n' "$PATH"
  printf 'stdin=%s\n' "$(readlink /proc/self/fd/0)"
} > "$dir/env"
printf '%s' "${FAKE_GIT_OUT-}"
printf '%s' "${FAKE_GIT_ERR-}" >&2
exit "${FAKE_GIT_EXIT:-0}"
)SH";
    program_ = write_script(folder_ / "bin" / "git", body);
    settings_.use_program(program_.string());
  }

  const fs::path& program() const { return program_; }
  // Both readers see only the last run, because each run of the script truncates these files with
  // ">".
  std::vector<std::string> argv() const { return runner_test_lines(test_support::read_text_file(folder_ / "argv")); }
  std::vector<std::string> env() const { return runner_test_lines(test_support::read_text_file(folder_ / "env")); }
  GitSettings& settings() { return settings_; }

 private:
  TempFolder folder_{"brelto-fake-git"};
  GitSettings settings_;
  fs::path program_;
};

TEST(GitRunner, NoninteractiveRunHasFixedOptionsFolderPromptsOffAndNullInput) {
  RecordingFakeGit fake;
  // PATH is fixed so the child's PATH can be predicted: the runner appends the fake's own folder
  // to it. GIT_TERMINAL_PROMPT is removed first, so the "0" seen by the child must come from the
  // runner.
  ScopedEnvVar path("PATH", "/usr/bin:/bin");
  ScopedEnvVar prompt("GIT_TERMINAL_PROMPT", std::nullopt);
  ScopedEnvVar out("FAKE_GIT_OUT", "printed\n");
  auto run = run_git_noninteractive("/some/vault folder", {"status", "--porcelain"});
  ASSERT_TRUE(run) << run.error().text;
  EXPECT_EQ(run->exit_code, 0u);
  EXPECT_EQ(run->stdout_bytes, "printed\n");
  EXPECT_EQ(fake.argv(), runner_fixed_options_then({"-C", "/some/vault folder", "status", "--porcelain"}));
  const std::vector<std::string> env = fake.env();
  ASSERT_EQ(env.size(), 5u);
  EXPECT_EQ(env[0], "GIT_TERMINAL_PROMPT=0");
  EXPECT_EQ(env[1], "GCM_INTERACTIVE=0");
  EXPECT_EQ(env[2], "GCM_GUI_PROMPT=0");
  EXPECT_EQ(env[3], "PATH=/usr/bin:/bin:" + fake.program().parent_path().string());
  EXPECT_EQ(env[4], "stdin=/dev/null");
}

// The prompting form leaves all three prompt variables unset, but its standard input is still
// /dev/null.
TEST(GitRunner, RunWithPromptsSetsNoPromptVariablesAndStillNeverReadsOurInput) {
  RecordingFakeGit fake;
  ScopedEnvVar prompt("GIT_TERMINAL_PROMPT", std::nullopt);
  auto run = run_git_with_prompts("/v", {"push"});
  ASSERT_TRUE(run) << run.error().text;
  EXPECT_EQ(fake.argv(), runner_fixed_options_then({"-C", "/v", "push"}));
  const std::vector<std::string> env = fake.env();
  ASSERT_EQ(env.size(), 5u);
  EXPECT_EQ(env[0], "GIT_TERMINAL_PROMPT=unset");
  EXPECT_EQ(env[1], "GCM_INTERACTIVE=unset");
  EXPECT_EQ(env[2], "GCM_GUI_PROMPT=unset");
  EXPECT_EQ(env[4], "stdin=/dev/null");
}

TEST(GitRunner, ProgramFolderJoinsThePathOnceAndOnlyWhenMissing) {
  RecordingFakeGit fake;
  const std::string folder = fake.program().parent_path().string();
  // The padding around the program path is trimmed before use.
  fake.settings().use_program("  " + fake.program().string() + "  ");
  struct Case {
    std::string ours;
    std::string childs;
  };
  // The program folder is appended only when it is missing from PATH, and a form with a trailing
  // slash counts as present. The two rounds show that repeated runs never append it twice.
  const Case cases[] = {
      {"/usr/bin:/bin", "/usr/bin:/bin:" + folder},
      {folder + ":/bin", folder + ":/bin"},
      {"/bin:" + folder + "/", "/bin:" + folder + "/"},
  };
  for (const auto& c : cases) {
    ScopedEnvVar path("PATH", c.ours);
    for (int round = 0; round < 2; ++round) {
      ASSERT_TRUE(run_git("/v", {"status"}));
      EXPECT_EQ(fake.env().at(3), "PATH=" + c.childs) << c.ours << " round " << round;
    }
  }
}

// A bare name, a relative path, a folder, a missing file and blanks all fall back to the git found
// on PATH. Here that is a script that prints "system-git".
TEST(GitRunner, UnusableCustomPathsFallBackToGitOnThePath) {
  RecordingFakeGit fake;
  // A `git` of our own first on PATH stands for the system's one.
  TempFolder system{"brelto-system-git"};
  write_script(system / "git", "echo system-git\n");
  ScopedEnvVar path("PATH", system.path().string());
  for (const std::string& git_path : {std::string("git"), std::string("bin/git"), system.path().string(),
                                      (system / "missing").string(), std::string("   ")}) {
    fake.settings().use_program(git_path);
    auto run = run_git("/v", {"status"});
    ASSERT_TRUE(run) << git_path << ": " << run.error().text;
    EXPECT_EQ(run->stdout_bytes, "system-git\n") << git_path;
  }
}

TEST(GitRunner, SubcommandLabels) {
  struct Case {
    std::vector<std::string> arguments;
    std::string label;
  };
  // The label is the first argument after any leading "-c <value>" pairs. A "-c" with nothing
  // after its pair, or a leading "-C", gives that option itself, and no arguments give an empty
  // label.
  const Case cases[] = {
      {{"status", "--porcelain"}, "status"},
      {{"-c", "commit.gpgsign=false", "commit", "-m", "x"}, "commit"},
      {{"-c", "core.editor=true"}, "-c"},
      {{"-C", "x", "log"}, "-C"},
      {{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(git_subcommand_label(c.arguments), c.label);
}

TEST(GitRunner, ErrorFormsOfTheCheckingRuns) {
  RecordingFakeGit fake;
  ScopedEnvVar exit_code("FAKE_GIT_EXIT", "1");
  ScopedEnvVar error("FAKE_GIT_ERR", "  error: gpg failed\n");
  const std::vector<std::string> unsigned_commit = {"-c", "commit.gpgsign=false", "commit", "-m", "x"};
  // run_git_checked prefixes "git <label> failed: " to stderr left untouched. The prompting form
  // returns stderr trimmed and alone, while git_output treats a nonzero exit as a successful run.
  EXPECT_EQ(run_git_checked("/v", unsigned_commit).error(), "git commit failed:   error: gpg failed\n");
  EXPECT_EQ(run_git_with_prompts_checked("/v", unsigned_commit).error(), "error: gpg failed");
  auto output = git_output("/v", unsigned_commit);
  ASSERT_TRUE(output) << "a failing git is no error of git_output";
  EXPECT_EQ(output->exit_code, 1u);
  EXPECT_FALSE(output->succeeded());

  // A git that cannot be started.
  GitSettings plain;
  TempFolder empty{"brelto-no-git"};
  // With an empty folder as PATH no git can start. Every form then reports "Failed to run git "
  // followed by the label and the cause, and run_git gives a start error whose text is not empty.
  ScopedEnvVar path("PATH", empty.path().string());
  for (const auto& text : {run_git_checked("/v", unsigned_commit).error(),
                           run_git_with_prompts_checked("/v", unsigned_commit).error(),
                           git_output("/v", {"status"}).error()}) {
    EXPECT_TRUE(text.starts_with("Failed to run git ")) << text;
  }
  EXPECT_TRUE(git_output("/v", {"status"}).error().starts_with("Failed to run git status: ")) << "label and cause";
  auto started = run_git("/v", {"status"});
  ASSERT_FALSE(started);
  EXPECT_FALSE(started.error().text.empty());
}

TEST(GitRunner, FolderThatIsNotUtf8IsAStartErrorWithItsText) {
  GitSettings settings;
  // The byte 0xff is not UTF-8, so git is never started. The error shows the path with U+FFFD in
  // its place, and the checked form adds its usual prefix.
  auto run = run_git(fs::path("/v/\xff"), {"status"});
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().text, "Git path '/v/\xEF\xBF\xBD' is not valid UTF-8");
  EXPECT_EQ(run_git_checked(fs::path("/v/\xff"), {"status"}).error(),
            "Failed to run git status: Git path '/v/\xEF\xBF\xBD' is not valid UTF-8");
}

TEST(GitRunner, FailingInitKeepsGitsFinalLineFeed) {
  GitSettings settings;
  TempFolder folder{"brelto-git-init"};
  test_support::write_text_file(folder / "taken", "x");
  // "taken" is a file, so git init fails. The checked error keeps git's final line feed, because
  // this form does not trim.
  auto checked = run_git_checked(folder.path(), {"init", "taken"});
  ASSERT_FALSE(checked);
  EXPECT_TRUE(checked.error().starts_with("git init failed: ")) << checked.error();
  EXPECT_TRUE(checked.error().ends_with("\n")) << checked.error();
  EXPECT_NE(checked.error().find("taken"), std::string::npos) << checked.error();
}

class GitRunnerStaleLock : public ::testing::Test {
 protected:
  // Each test starts with a.md written and an empty index.lock in place, and sets the lock's age
  // itself.
  GitRunnerStaleLock() {
    repo_.write("a.md", "a\n");
    std::ofstream(lock_) << "";
  }
  void lock_written_ago(std::int64_t seconds) { ASSERT_TRUE(test_support::set_modified(lock_, runner_seconds_ago(seconds))); }
  // Only runs in the "-C <folder> ... add a.md" form are counted, so the runner's own lock lookup
  // is not.
  int add_runs() const {
    int count = 0;
    for (const auto& run : wrapper_.runs()) count += run.starts_with("-C ") && run.ends_with(" add a.md");
    return count;
  }

  testing::GitWrapper wrapper_;
  test_support::GitRepo repo_;
  // This member depends on repo_, which is declared before it and so is already built.
  fs::path lock_ = repo_.root() / ".git" / "index.lock";
};

TEST_F(GitRunnerStaleLock, ElevenMinutesOldIsRemovedAndTheRunRepeatedOnce) {
  // An eleven-minute-old lock counts as stale. It is removed, the add is run a second time and
  // succeeds, and a.md ends up staged.
  lock_written_ago(11 * 60);
  auto run = run_git(repo_.root(), {"add", "a.md"});
  ASSERT_TRUE(run) << run.error().text;
  EXPECT_TRUE(run->succeeded()) << run->stderr_bytes;
  EXPECT_FALSE(fs::exists(lock_));
  EXPECT_EQ(add_runs(), 2);
  EXPECT_EQ(repo_.git({"diff", "--cached", "--name-only"}), "a.md\n");
}

TEST_F(GitRunnerStaleLock, TwoMinutesOldIsLeftAndTheFirstFailureReturned) {
  // A two-minute-old lock is kept. The failed run comes back as a run, not an error, and nothing
  // is repeated.
  lock_written_ago(2 * 60);
  auto run = run_git(repo_.root(), {"add", "a.md"});
  ASSERT_TRUE(run) << run.error().text;
  EXPECT_FALSE(run->succeeded());
  EXPECT_TRUE(is_index_lock_error(git_stderr_text(*run))) << run->stderr_bytes;
  EXPECT_TRUE(fs::exists(lock_));
  EXPECT_EQ(add_runs(), 1);
  EXPECT_EQ(run_git_checked(repo_.root(), {"add", "a.md"}).error().substr(0, 16), "git add failed: ");
  EXPECT_FALSE(clear_stale_index_lock(repo_.root()));
}

// An hour-old lock is cleared by the prompting checked form as well.
TEST_F(GitRunnerStaleLock, PromptingFormRetriesToo) {
  lock_written_ago(3600);
  EXPECT_TRUE(run_git_with_prompts_checked(repo_.root(), {"add", "a.md"}));
  EXPECT_EQ(add_runs(), 2);
}

TEST(GitRunnerLock, SecondLockFailureIsReturnedUnchangedAndThereIsNoThirdRun) {
  // A git that always finds a stale lock: every run but the lock lookup
  // leaves an hour-old lock behind and fails on it.
  TempFolder folder{"brelto-git-lock"};
  const fs::path lock = folder / "index.lock";
  // The lock lookup is answered with the lock's path. Every other call records a run, leaves an
  // hour-old lock and fails with 128, so each retry would find a stale lock again.
  const std::string body = "dir='" + folder.path().string() + "'\n" + R"SH(case " $* " in
  *" rev-parse --git-path index.lock "*) printf '%s\n' "$dir/index.lock"; exit 0;;
esac
echo run >> "$dir/runs"
n=$(wc -l < "$dir/runs" | tr -d ' ')
: > "$dir/index.lock"
touch -d '1 hour ago' "$dir/index.lock"
printf "fatal: Unable to create '%s': File exists. (run %s)\n" "$dir/index.lock" "$n" >&2
exit 128
)SH";
  const fs::path program = write_script(folder / "git", body);
  GitSettings settings;
  settings.use_program(program.string());

  auto run = run_git(folder.path(), {"commit", "-m", "x"});
  ASSERT_TRUE(run) << run.error().text;
  EXPECT_EQ(run->exit_code, 128u);
  // The runner clears the lock and reruns once. It then returns the second failure, marked "(run
  // 2)", and stops.
  EXPECT_EQ(run->stderr_bytes, "fatal: Unable to create '" + lock.string() + "': File exists. (run 2)\n");
  EXPECT_EQ(test_support::read_text_file(folder / "runs"), "run\nrun\n");

  // Removing the record restarts the count, so the prompting form's runs read as two again.
  fs::remove(folder / "runs");
  EXPECT_EQ(run_git_with_prompts_checked(folder.path(), {"pull"}).error(),
            "fatal: Unable to create '" + lock.string() + "': File exists. (run 2)");
  EXPECT_EQ(test_support::read_text_file(folder / "runs"), "run\nrun\n");
}

TEST(GitRunnerLock, ClearingNeedsALockOfTheRepository) {
  GitSettings settings;
  TempFolder outside{"brelto-git-nolock"};
  // Clearing returns false both outside any repository and when no lock exists.
  EXPECT_FALSE(clear_stale_index_lock(outside.path())) << "no repository";
  test_support::GitRepo repo;
  EXPECT_FALSE(clear_stale_index_lock(repo.root())) << "no lock";
  // Seen from a subfolder: git names the lock relative to it.
  fs::create_directories(repo / "notes");
  std::ofstream(repo.root() / ".git" / "index.lock") << "";
  ASSERT_TRUE(test_support::set_modified(repo.root() / ".git" / "index.lock", runner_seconds_ago(601)));
  // The lock is found from the subfolder too, and 601 seconds is old enough to count as stale.
  EXPECT_TRUE(clear_stale_index_lock(repo / "notes"));
  EXPECT_FALSE(fs::exists(repo.root() / ".git" / "index.lock"));
  // A lock dated in the future is live.
  std::ofstream(repo.root() / ".git" / "index.lock") << "";
  ASSERT_TRUE(test_support::set_modified(repo.root() / ".git" / "index.lock", runner_seconds_ago(-3600)));
  EXPECT_FALSE(clear_stale_index_lock(repo.root()));
}

// Case is ignored. The cases show that "index.lock" must appear together with "unable to create"
// or "file exists", so the HEAD.lock text and a bare mention of index.lock do not count.
TEST(GitRunnerText, IndexLockErrors) {
  struct Case {
    std::string text;
    bool lock;
  };
  const Case cases[] = {
      {"fatal: Unable to create '/r/.git/index.lock': File exists.", true},
      {"FATAL: UNABLE TO CREATE '/R/.GIT/INDEX.LOCK'", true},
      {"index.lock: file exists", true},
      {"fatal: unable to create '/r/.git/HEAD.lock'", false},
      {"error: index.lock is in the way", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_index_lock_error(c.text), c.lock) << c.text;
}

TEST(GitRunnerText, StdoutLinesAndText) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  // Lines are trimmed, and a trailing carriage return goes with the trim. Blank lines are dropped,
  // an inner carriage return stays, and invalid bytes become U+FFFD.
  const Case cases[] = {
      {"a\r\n\r\n  b  \n", {"a", "b"}},
      {"", {}},
      {"\n\n \t\n", {}},
      {"one", {"one"}},
      {"x\ry\n", {"x\ry"}},
      {"bad \xff name\n", {"bad \xEF\xBF\xBD name"}},
  };
  for (const auto& c : cases) EXPECT_EQ(git_stdout_lines(GitRun{0, c.bytes, {}}), c.lines) << c.bytes;
  EXPECT_EQ(git_stdout_text(GitRun{0, "\n  main \xff\n", {}}), "main \xEF\xBF\xBD");
  EXPECT_EQ(git_stderr_text(GitRun{1, {}, "  fatal: x\n"}), "fatal: x");
}

TEST(GitRunnerText, StdoutFieldsAreSplitAtNulAndLeftAlone) {
  using namespace std::string_literals;
  struct Case {
    std::string bytes;
    std::vector<std::string> fields;
  };
  // Fields are split at NUL and left untouched: no trimming, no UTF-8 replacement, and line feeds
  // are kept. A final NUL ends the last field without adding an empty one, while an empty field
  // between two NULs is kept.
  const Case cases[] = {
      {""s, {}},
      {"a.md\0"s, {"a.md"}},
      {" M a b.md \0R\0new\nname.md\0old.md\0"s, {" M a b.md ", "R", "new\nname.md", "old.md"}},
      {"a\0\0b"s, {"a", "", "b"}},
      {"\xff\0"s, {"\xff"}},
  };
  for (const auto& c : cases) EXPECT_EQ(git_stdout_fields(GitRun{0, c.bytes, {}}), c.fields);
}

TEST(GitRunner, RealGitRunsAndReportsExitCodes) {
  GitSettings settings;
  test_support::GitRepo repo;
  repo.write("n\xC3\xA4me.md", "x\n");
  auto status = git_output(repo.root(), {"status", "--porcelain", "-z"});
  ASSERT_TRUE(status) << status.error();
  // The non-ASCII name comes back unquoted, because core.quotePath=false is among the fixed
  // options.
  EXPECT_EQ(git_stdout_fields(*status), std::vector<std::string>{"?? n\xC3\xA4me.md"});
  auto missing = git_output(repo.root(), {"rev-parse", "--verify", "no-such-branch"});
  ASSERT_TRUE(missing) << missing.error();
  // git_output reports a failed rev-parse as a successful run with exit code 128.
  EXPECT_EQ(missing->exit_code, 128u);
}

}  // namespace
}  // namespace brelto::git
