#pragma once
// Real temporary git repositories for tests.
//
// Git is made hermetic twice over: the fixture's own git runs get a fixed
// environment (no system or global config, a fixed identity, no prompts), and
// `HermeticGitEnvironment` puts the same variables into the process
// environment so that git started by the code under test behaves alike.
//
//   brelto::test_support::GitRepo repo;            // git init -q in a temp folder
//   repo.write("notes/a.md", "# A\n");
//   repo.commit_all("first");
//   std::string head = repo.git({"rev-parse", "HEAD"});
//
// Links against brelto_app (platform/process.hpp).

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/process.hpp"
#include "support/scoped_env_var.hpp"
#include "support/temp_folder.hpp"

namespace brelto::test_support {

// The variables that keep a git run independent of the machine's config.
inline std::vector<std::pair<std::string, std::string>> hermetic_git_variables() {
  return {
      {"GIT_CONFIG_NOSYSTEM", "1"},
      {"GIT_CONFIG_GLOBAL", "/dev/null"},
      {"GIT_AUTHOR_NAME", "t"},
      {"GIT_AUTHOR_EMAIL", "t@t.invalid"},
      {"GIT_COMMITTER_NAME", "t"},
      {"GIT_COMMITTER_EMAIL", "t@t.invalid"},
      {"GIT_TERMINAL_PROMPT", "0"},
      {"GIT_ADVICE", "0"},
  };
}

// Sets hermetic_git_variables() in the real process environment for its
// lifetime and restores the previous values afterwards. Open it before any
// thread that reads the environment starts (setenv is not thread safe).
class HermeticGitEnvironment {
 public:
  HermeticGitEnvironment() {
    for (auto& [name, value] : hermetic_git_variables()) {
      variables_.push_back(std::make_unique<ScopedEnvVar>(name, value));
    }
  }
  ~HermeticGitEnvironment() {
    while (!variables_.empty()) variables_.pop_back();  // the last set is the first restored
  }
  HermeticGitEnvironment(const HermeticGitEnvironment&) = delete;
  HermeticGitEnvironment& operator=(const HermeticGitEnvironment&) = delete;

 private:
  std::vector<std::unique_ptr<ScopedEnvVar>> variables_;
};

// Runs the real `git` with `args` in `folder` (argument vector, no shell),
// hermetic, with `stdin_data` on its stdin.
inline platform::ProcessOutput run_git(const std::filesystem::path& folder, const std::vector<std::string>& args,
                                       std::string stdin_data = {}) {
  platform::ProcessOptions launch;
  launch.argv = {"git"};
  launch.argv.insert(launch.argv.end(), args.begin(), args.end());
  launch.cwd = folder;
  for (auto& [name, value] : hermetic_git_variables()) launch.env_changes.emplace_back(name, value);
  auto result = platform::run_to_completion(launch, std::move(stdin_data));
  if (!result) throw std::runtime_error("git could not be started: " + result.error());
  return std::move(*result);
}

// A git repository in a fresh temp folder (or in a given folder, which is
// created when missing and left in place afterwards).
class GitRepo {
 public:
  GitRepo() : owned_(std::in_place, "brelto-git"), root_(owned_->path()) { init(); }
  explicit GitRepo(std::filesystem::path root) : root_(std::move(root)) {
    std::filesystem::create_directories(root_);
    init();
  }
  GitRepo(const GitRepo&) = delete;
  GitRepo& operator=(const GitRepo&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path operator/(const std::filesystem::path& child) const { return root_ / child; }

  // Runs git in the work tree and returns its stdout; throws with stderr
  // when git fails.
  std::string git(std::initializer_list<std::string> args, std::string stdin_data = {}) const {
    return git(std::vector<std::string>(args), std::move(stdin_data));
  }
  std::string git(const std::vector<std::string>& args, std::string stdin_data = {}) const {
    auto out = run_git(root_, args, std::move(stdin_data));
    if (!out.status.success()) {
      std::string command = "git";
      for (const auto& arg : args) command += " " + arg;
      throw std::runtime_error(command + " failed (" + platform::describe(out.status) + "): " + out.stderr_text);
    }
    return out.stdout_text;
  }
  // The same, but the outcome is returned whatever it is.
  platform::ProcessOutput git_outcome(const std::vector<std::string>& args, std::string stdin_data = {}) const {
    return run_git(root_, args, std::move(stdin_data));
  }

  // Writes a file below the work tree (parent folders created).
  void write(const std::filesystem::path& relative, std::string_view text) const {
    write_text_file(root_ / relative, text);
  }
  // `git add -A` and a commit; returns the new commit's id.
  std::string commit_all(const std::string& message = "commit") const {
    git({"add", "-A"});
    git({"commit", "-q", "--allow-empty", "--no-verify", "-m", message});
    return head();
  }
  // Adds only the given paths and commits them.
  std::string commit_paths(const std::vector<std::string>& paths, const std::string& message = "commit") const {
    std::vector<std::string> args = {"add", "--"};
    args.insert(args.end(), paths.begin(), paths.end());
    git(args);
    git({"commit", "-q", "--no-verify", "-m", message});
    return head();
  }
  std::string head() const {
    std::string id = git({"rev-parse", "HEAD"});
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
    return id;
  }

 private:
  void init() const { git({"init", "-q", "-b", "main"}); }

  std::optional<TempFolder> owned_;
  std::filesystem::path root_;
};

}  // namespace brelto::test_support
