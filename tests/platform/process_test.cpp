/*
 * Tests the child-process layer end to end by launching real programs such as sh, cat, sleep and
 * env. Most tests go through run, which calls run_to_completion and expects a finished
 * ProcessOutput with status, both output texts and a timeout flag. The rest drive a ChildProcess
 * directly: spawn, then write_stdin, close_stdin, read_line or read_lines, and finally wait, kill,
 * stop_gracefully or destruction. Every test shares one process-wide setting made before any test
 * runs: SIGPIPE is ignored in the parent. stopped_within reads /proc to confirm that a grandchild
 * the test never waits on has stopped running.
 */
#include "platform/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/scoped_env_var.hpp"
#include "support/temp_folder.hpp"

namespace brelto::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using test_support::ScopedEnvVar;
using test_support::TempFolder;
using test_support::write_script;

// The comma expression gives the call a place in a namespace-scope initializer, so it runs once
// during static initialization, before any test. Every test therefore runs with SIGPIPE ignored in
// this process, and the sigpipe checks further down depend on that.
[[maybe_unused]] const bool sigpipe_ignored = (ignore_sigpipe_process_wide(), true);

// This only bounds a hang; a passing test goes on as soon as the line arrives.
constexpr auto kPatience = 5s;  // for output that is sure to come

// Puts the script after "sh -c" as a single argument, so tests can write shell. Every other option
// keeps its default.
ProcessOptions shell(std::string script) { return ProcessOptions{.argv = {"/bin/sh", "-c", std::move(script)}}; }

// Gone, or a zombie waiting for whoever adopted it: either way not running.
bool stopped_within(int pid, std::chrono::milliseconds limit) {
  // Polls /proc/<pid>/stat every 10 ms. If the file cannot be read, the process is gone. With a
  // 0ms limit the state is checked exactly once before false is returned.
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    // The last ')' is searched with rfind so that parentheses inside the command name are skipped.
    auto close_paren = line.rfind(')');
    // The state letter comes two characters after the ')', past one space. For "123 (sleep) Z 1
    // ..." it gives "Z".
    if (close_paren != std::string::npos && line.substr(close_paren + 2, 1) == "Z") return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
}

// A launch failure becomes a failed EXPECT, not a crash: the caller gets an empty ProcessOutput
// and its own checks then fail where they can be seen.
ProcessOutput run(const ProcessOptions& launch, std::string input = {},
                  std::optional<std::chrono::milliseconds> limit = {}) {
  auto output = run_to_completion(launch, std::move(input), limit);
  EXPECT_TRUE(output.has_value()) << output.error();
  return output.value_or(ProcessOutput{});
}

// The shell signals itself through $$, so the reported status must name the signal rather than an
// exit code. describe must produce the exact text for both kinds of status.
TEST(Process, ReportsExitCodesAndSignals) {
  struct Case {
    std::string script;
    ExitStatus expected;
    std::string described;
  };
  const std::vector<Case> cases = {
      {"exit 0", {.code = 0}, "exit code 0"},
      {"exit 3", {.code = 3}, "exit code 3"},
      {"kill -TERM $$", {.signal = SIGTERM}, "signal 15 (Terminated)"},
      {"kill -KILL $$", {.signal = SIGKILL}, "signal 9 (Killed)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    auto output = run(shell(c.script));
    EXPECT_EQ(output.status, c.expected);
    EXPECT_EQ(describe(output.status), c.described);
    EXPECT_FALSE(output.timed_out);
  }
}

// Changes apply in list order: BRELTO_SET is set twice and the later "second" wins. The nullopt
// entry removes an inherited variable, which ${BRELTO_REMOVED-unset} makes visible. Variables that
// are not named pass through untouched.
TEST(Process, AppliesEnvironmentChangesInOrder) {
  ScopedEnvVar inherited("BRELTO_INHERITED", "from parent");
  ScopedEnvVar removed("BRELTO_REMOVED", "present");
  ProcessOptions launch = shell(R"(printf '%s|%s|%s' "$BRELTO_INHERITED" "${BRELTO_REMOVED-unset}" "$BRELTO_SET")");
  launch.env_changes = {{"BRELTO_SET", "first"}, {"BRELTO_REMOVED", std::nullopt}, {"BRELTO_SET", "second"}};
  EXPECT_EQ(run(launch).stdout_text, "from parent|unset|second");

  // A cleared environment holds only what was set; the program is still
  // found, on the default search path.
  ProcessOptions bare{.argv = {"env"}, .env_changes = {{"ONLY", "1"}}, .clear_env = true};
  EXPECT_EQ(run(bare).stdout_text, "ONLY=1\n");
}

// The PATH change holds only for the child, so brelto-hello must be found through the child's
// environment, not the parent's. pwd -P prints the physical path, so work_dir is canonicalized to
// match even when the temp location sits behind a symlink.
TEST(Process, LooksProgramsUpInTheChildsPathAndRunsInItsFolder) {
  TempFolder bin{"brelto-process"};
  write_script(bin / "brelto-hello", "echo hello from $(pwd -P)\n");
  TempFolder work{"brelto-process"};
  const std::string work_dir = fs::canonical(work.path()).string();

  ProcessOptions by_path{.argv = {"brelto-hello"}, .cwd = work.path()};
  by_path.env_changes = {{"PATH", bin.path().string() + ":/bin:/usr/bin"}};
  EXPECT_EQ(run(by_path).stdout_text, "hello from " + work_dir + "\n");

  // A relative program path is taken from the child's working folder.
  fs::copy_file(bin.path() / "brelto-hello", work.path() / "tool");
  ProcessOptions relative{.argv = {"./tool"}, .cwd = work.path()};
  EXPECT_EQ(run(relative).stdout_text, "hello from " + work_dir + "\n");
}

// Each case must fail inside spawn itself with this exact message, not start a child that later
// exits nonzero. The cases cover a PATH miss, a missing absolute path, a missing exec bit, a
// missing working folder and an empty argv.
TEST(Process, SpawnFailuresAreErrors) {
  TempFolder folder{"brelto-process"};
  // The file gets only owner read and write permission, so executing it yields "Permission
  // denied".
  fs::path not_executable =
      write_script(folder / "plain", "echo never\n", fs::perms::owner_read | fs::perms::owner_write);
  struct Case {
    ProcessOptions launch;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{.argv = {"brelto-no-such-program"}}, "Failed to spawn brelto-no-such-program: No such file or directory"},
      {{.argv = {"/nonexistent/tool"}}, "Failed to spawn /nonexistent/tool: No such file or directory"},
      {{.argv = {not_executable.string()}}, "Failed to spawn " + not_executable.string() + ": Permission denied"},
      {{.argv = {"sh"}, .cwd = folder.path() / "missing"},
       "Failed to spawn sh: working folder " + (folder.path() / "missing").string() + ": No such file or directory"},
      {{.argv = {}}, "Failed to spawn a process: no program given"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    auto child = ChildProcess::spawn(c.launch);
    ASSERT_FALSE(child.has_value());
    EXPECT_EQ(child.error(), c.error);
  }
}

TEST(Process, ChildSeesOnlyTheStandardStreams) {
  int leaked = ::open("/dev/null", O_RDONLY);  // no O_CLOEXEC on purpose
  ASSERT_GE(leaked, 0);
  auto fd = std::to_string(leaked);
  // The child looks for the same descriptor number in its own /proc/self/fd. "closed" means spawn
  // kept only descriptors 0 to 2, even though this one lacks close-on-exec.
  auto output = run(shell("if [ -e /proc/self/fd/" + fd + " ]; then echo open; else echo closed; fi"));
  ::close(leaked);
  EXPECT_EQ(output.stdout_text, "closed\n");
}

TEST(Process, KeepsStdoutAndStderrApartAndGivesChildrenDefaultSigpipe) {
  auto output = run(shell("echo out; echo err >&2"));
  EXPECT_EQ(output.stdout_text, "out\n");
  EXPECT_EQ(output.stderr_text, "err\n");

  // We ignore SIGPIPE; `yes` must still die of it quietly once head leaves.
  output = run(shell("yes | head -n 1"));
  EXPECT_EQ(output.stdout_text, "y\n");
  // An empty stderr shows that yes died of the signal. Had it inherited the ignored SIGPIPE, its
  // write would fail with EPIPE and it would print an error.
  EXPECT_EQ(output.stderr_text, "");
}

TEST(Process, MovesMebibytesBothWaysWithoutDeadlock) {
  // 4 << 20 is 4 MiB, far more than a pipe holds. A runner that fed all of stdin before draining
  // both outputs would therefore block. The repeating alphabet lets a byte-for-byte compare catch
  // lost or reordered data.
  std::string input(4 << 20, '\0');
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<char>('a' + i % 26);

  // Whole run: stdin fed while both outputs fill up.
  auto output = run(shell("tee /dev/stderr"), input);
  EXPECT_EQ(output.status, ExitStatus{.code = 0});
  EXPECT_EQ(output.stdout_text.size(), input.size());
  // These use EXPECT_TRUE with == rather than EXPECT_EQ, so a failure does not print megabytes of
  // text.
  EXPECT_TRUE(output.stdout_text == input);
  EXPECT_TRUE(output.stderr_text == input);

  // Interactive: writing everything before reading anything.
  auto child = ChildProcess::spawn({.argv = {"cat"}, .stdin_mode = StdinMode::Pipe});
  ASSERT_TRUE(child.has_value()) << child.error();
  // cat stops reading once its stdout pipe is full. This write can only complete if ChildProcess
  // collects cat's output while it writes.
  ASSERT_TRUE(child->write_stdin(input).has_value());
  // EOF on stdin lets cat exit, so wait returns. take_stdout then yields everything collected.
  child->close_stdin();
  EXPECT_EQ(child->wait(), ExitStatus{.code = 0});
  EXPECT_TRUE(child->take_stdout() == input);
}

// read_line returns a line without its newline, or nullopt when the limit passes first. A partial
// line stays buffered: "wor" and then "ld\n" come out as "world". A final piece with no newline
// ("last") is handed out only after EOF; after that comes nullopt, and stdout_finished turns true.
TEST(Process, ReadsLinesWithTimeouts) {
  auto child = ChildProcess::spawn({.argv = {"cat"}, .stdin_mode = StdinMode::Pipe});
  ASSERT_TRUE(child.has_value()) << child.error();

  ASSERT_TRUE(child->write_stdin("hello\n").has_value());
  EXPECT_EQ(child->read_line(kPatience), "hello");

  ASSERT_TRUE(child->write_stdin("wor").has_value());
  EXPECT_EQ(child->read_line(100ms), std::nullopt);  // no whole line yet
  ASSERT_TRUE(child->write_stdin("ld\nsecond\nlast").has_value());
  EXPECT_EQ(child->read_line(kPatience), "world");
  EXPECT_EQ(child->read_line(kPatience), "second");
  // cat still has an open stdin and "last" has no newline yet, so stdout has not ended.
  EXPECT_FALSE(child->stdout_finished());

  child->close_stdin();
  EXPECT_EQ(child->read_line(kPatience), "last");
  EXPECT_EQ(child->read_line(kPatience), std::nullopt);
  EXPECT_TRUE(child->stdout_finished());
  EXPECT_EQ(child->wait(), ExitStatus{.code = 0});
}

TEST(Process, HandsOverLinesOfBothStreams) {
  auto child = ChildProcess::spawn(shell("echo a; echo x >&2; echo b; printf c"));
  ASSERT_TRUE(child.has_value()) << child.error();
  std::vector<std::string> out, err;
  // The callback gets each line of either stream, tagged with that stream. The trailing
  // unterminated "c" also counts as a line, and the result is true once both streams have ended.
  // Only the order within each stream is checked, not the order across them.
  bool ended = child->read_lines(
      [&](OutputStream stream, std::string_view line) {
        (stream == OutputStream::Stdout ? out : err).emplace_back(line);
      },
      kPatience);
  EXPECT_TRUE(ended);
  EXPECT_THAT(out, ::testing::ElementsAre("a", "b", "c"));
  EXPECT_THAT(err, ::testing::ElementsAre("x"));
}

TEST(Process, WritingToAChildThatLeftIsAnError) {
  auto child = ChildProcess::spawn({.argv = {"true"}, .stdin_mode = StdinMode::Pipe});
  ASSERT_TRUE(child.has_value()) << child.error();
  // Reaping true first means nobody holds the read end, so the write fails with EPIPE. Because
  // SIGPIPE is ignored, this appears as an error instead of killing the test.
  child->wait();
  auto written = child->write_stdin("anyone there?\n");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), "Failed to write to the stdin of true: Broken pipe");

  child->close_stdin();
  // Once stdin is closed, the write is refused by ChildProcess itself, with a different message
  // from the Broken pipe one.
  EXPECT_THAT(child->write_stdin("x").error(), HasSubstr("not an open pipe"));
}

// After 200ms, sleep is killed with SIGKILL and timed_out is set. The 10s bound shows that run did
// not wait out the 30s.
TEST(Process, TimeLimitKillsTheGroup) {
  auto started = std::chrono::steady_clock::now();
  auto output = run({.argv = {"sleep", "30"}}, {}, 200ms);
  EXPECT_TRUE(output.timed_out);
  EXPECT_EQ(output.status, ExitStatus{.signal = SIGKILL});
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

// The background sleep inherits the output pipes, so waiting for EOF on them would take 30s. run
// must return once the shell itself exits. $! prints the background pid so the test can check it
// and then kill it.
TEST(Process, RunEndsWithTheChildEvenWhenItsBackgroundJobHoldsThePipes) {
  auto output = run(shell("sleep 30 & echo $!"));
  EXPECT_EQ(output.status, ExitStatus{.code = 0});
  ASSERT_FALSE(output.stdout_text.empty());
  int background = std::stoi(output.stdout_text);
  EXPECT_FALSE(stopped_within(background, 0ms));  // left alone: it is not ours to stop
  ::kill(background, SIGKILL);
}

// stop_gracefully returns the status that actually ended the child. exec sleep dies of TERM. trap
// '' TERM ignores TERM, so the grace period passes and KILL follows. Waiting for "ready" ensures
// the trap is in place before any signal is sent.
TEST(Process, StopGracefullyEndsEvenChildrenThatIgnoreTerm) {
  struct Case {
    std::string script;
    ExitStatus expected;
  };
  const std::vector<Case> cases = {
      {"echo ready; exec sleep 30", {.signal = SIGTERM}},
      {"trap '' TERM; echo ready; while :; do sleep 1; done", {.signal = SIGKILL}},
  };
  constexpr auto grace = 300ms;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    auto child = ChildProcess::spawn(shell(c.script));
    ASSERT_TRUE(child.has_value()) << child.error();
    ASSERT_EQ(child->read_line(kPatience), "ready");
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(stop_gracefully(*child, grace), c.expected);
    EXPECT_LT(std::chrono::steady_clock::now() - started, grace + 5s);
  }
}

// The trailing wait keeps the shell alive, so kill hits a running shell and its status is SIGKILL.
// The backgrounded sleep must also stop, because it sits in the same group.
TEST(Process, KillReachesGrandchildren) {
  auto child = ChildProcess::spawn(shell("sleep 30 & echo $!; wait"));
  ASSERT_TRUE(child.has_value()) << child.error();
  auto grandchild = child->read_line(kPatience);
  ASSERT_TRUE(grandchild.has_value());
  int grandchild_pid = std::stoi(*grandchild);

  child->kill();
  EXPECT_EQ(child->wait(), ExitStatus{.signal = SIGKILL});
  EXPECT_TRUE(stopped_within(grandchild_pid, kPatience));
}

// Only `moved` owns the child when the block ends. Its destructor must kill the running group and
// reap the shell, and the moved-from value's destructor must do nothing.
TEST(Process, DestructorKillsAndReapsARunningChild) {
  int pid = -1;
  int grandchild_pid = -1;
  {
    auto child = ChildProcess::spawn(shell("sleep 30 & echo $!; wait"));
    ASSERT_TRUE(child.has_value()) << child.error();
    pid = child->pid();
    auto grandchild = child->read_line(kPatience);
    ASSERT_TRUE(grandchild.has_value());
    grandchild_pid = std::stoi(*grandchild);
    ChildProcess moved = std::move(*child);  // the moved-from one owns nothing
  }
  // errno is cleared so that the check below reflects only this waitpid call.
  errno = 0;
  // waitpid returns -1 with ECHILD when pid is no longer an unreaped child of this process.
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);  // already reaped: no zombie left
  EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid)));
  EXPECT_TRUE(stopped_within(grandchild_pid, kPatience));
}

}  // namespace
}  // namespace brelto::platform
