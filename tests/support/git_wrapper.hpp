#pragma once
// Helpers of the git tests: settings that point `git_path` at a program of
// the test, and wrapper scripts around the real git that log their runs
// (and keep what check-ignore got on stdin).

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "git/git_command.hpp"
#include "support/config_sandbox.hpp"
#include "support/git_repo.hpp"
#include "support/temp_folder.hpp"

namespace brelto::git::testing {

namespace fs = std::filesystem;

// Set by the test environment; the overrides pass it on trimmed.
inline constexpr const char* kPaddedAuthorName = "  Padded Author  ";

// The git program found along PATH (the tests need a real one).
inline fs::path real_git_program() {
  const char* search = ::getenv("PATH");
  std::string rest = search ? search : "";
  while (!rest.empty()) {
    auto colon = rest.find(':');
    fs::path candidate = fs::path(rest.substr(0, colon)) / "git";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string::npos) break;
    rest.erase(0, colon + 1);
  }
  return "/usr/bin/git";
}

// Settings whose `git_provider` is "custom" with the given `git_path` (as
// written, so it may hold spaces), in a temporary configuration folder.
class GitSettings {
 public:
  void use_program(const std::string& git_path, const std::string& provider = "custom") {
    std::string text = "{\"git_provider\": \"" + provider + "\", \"git_path\": \"" + git_path + "\"}";
    config_.write("settings.json", text);
  }
  void write_raw(const std::string& text) { config_.write("settings.json", text); }

 private:
  test_support::ConfigSandbox config_;
};

// A git program of the test, set as `git_path`: logs the arguments of every
// run (one line, without the fixed options) and runs the real git.
// For check-ignore it first copies stdin to check_ignore_input(), or runs
// `check_ignore_body` (shell text; "$input" names that file) instead.
class GitWrapper {
 public:
  explicit GitWrapper(std::optional<std::string> check_ignore_body = std::nullopt) {
    const std::string log = (folder_ / "runs.log").string();
    const std::string input = (folder_ / "stdin.bin").string();
    std::string body = "log='" + log + "'\ninput='" + input + "'\n";
    body += "args=$(shift " + std::to_string(kFixedGitArgumentCount) +
            "; printf '%s' \"$*\")\nprintf '%s\\n' \"$args\" >> \"$log\"\n";
    body += "case \" $args \" in *\" check-ignore \"*)\n";
    if (check_ignore_body) {
      body += *check_ignore_body + "\n";
    } else {
      body += "  cat > \"$input\"\n";
      body += "  exec '" + real_git_program().string() + "' \"$@\" < \"$input\"\n";
    }
    body += ";;\nesac\nexec '" + real_git_program().string() + "' \"$@\"\n";
    program_ = test_support::write_script(folder_ / "git-wrapper", body);
    settings_.use_program(program_.string());
  }

  const fs::path& program() const { return program_; }
  std::vector<std::string> runs() const {
    std::vector<std::string> lines;
    std::string text = test_support::read_text_file(folder_ / "runs.log");
    std::size_t start = 0;
    while (start < text.size()) {
      auto end = text.find('\n', start);
      lines.push_back(text.substr(start, end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return lines;
  }
  int check_ignore_runs() const {
    int count = 0;
    for (const auto& run : runs()) count += run.find("check-ignore") != std::string::npos;
    return count;
  }
  std::string check_ignore_input() const { return test_support::read_text_file(folder_ / "stdin.bin"); }

 private:
  test_support::TempFolder folder_{"brelto-git-wrapper"};
  GitSettings settings_;
  fs::path program_;
};

}  // namespace brelto::git::testing
