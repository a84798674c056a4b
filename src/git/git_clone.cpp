#include "git/git_clone.hpp"

#include <array>
#include <cstdio>
#include <optional>
#include <system_error>
#include <utility>

#include "base/text.hpp"
#include "git/git_command.hpp"
#include "paths/path_forms.hpp"
#include "platform/process.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"
#include "vault_boundary/i18n_error.hpp"

namespace brelto::git {
namespace {

namespace fs = std::filesystem;

// What git's failure text (ASCII letters lower-cased) holds, in the order
// it is tested: the first marker found names the error.
constexpr std::array<std::pair<std::string_view, std::string_view>, 26> kCloneFailureMarkers{{
    {"authentication failed", kCloneAuthKey},
    {"permission denied", kCloneAuthKey},
    {"could not read username", kCloneAuthKey},
    {"could not read password", kCloneAuthKey},
    {"terminal prompts disabled", kCloneAuthKey},
    {"invalid username or password", kCloneAuthKey},
    {"password authentication was removed", kCloneAuthKey},
    {"host key verification failed", kCloneAuthKey},
    {"repository not found", kCloneNotFoundKey},
    {"does not appear to be a git repository", kCloneNotFoundKey},
    {"not found", kCloneNotFoundKey},
    {"does not exist", kCloneNotFoundKey},
    {"connection was reset", kCloneNetworkKey},
    {"connection reset", kCloneNetworkKey},
    {"recv failure", kCloneNetworkKey},
    {"could not resolve host", kCloneNetworkKey},
    {"failed to connect", kCloneNetworkKey},
    {"connection timed out", kCloneNetworkKey},
    {"operation timed out", kCloneNetworkKey},
    {"network is unreachable", kCloneNetworkKey},
    {"no route to host", kCloneNetworkKey},
    {"connection refused", kCloneNetworkKey},
    {"remote end hung up", kCloneNetworkKey},
    {"rpc failed", kCloneNetworkKey},
    {"early eof", kCloneNetworkKey},
    {"unable to access", kCloneNetworkKey},
}};

std::string clone_dest_text(const fs::path& dest) { return paths::path_to_text(dest); }

// "exit code: 128"; a code negative as a signed 32-bit number in hexadecimal.
std::string clone_exit_text(const platform::ExitStatus& status) {
  int code = 255;
  if (status.code) {
    code = *status.code;
  } else if (status.signal) {
    code = 128 + *status.signal;  // as a shell reports a killed child
  }
  if (code >= 0) return "exit code: " + std::to_string(code);
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%x", static_cast<unsigned>(code));
  return std::string("exit code: ") + hex;
}

// What the destination is before the clone: an error ends the clone there,
// with nothing touched.
enum class CloneDestination { Missing, EmptyFolder };

Result<CloneDestination> check_clone_destination(const fs::path& dest) {
  std::error_code error;
  const fs::file_status own = fs::symlink_status(dest, error);
  if (error && own.type() != fs::file_type::not_found) {
    return fail(vault_boundary::i18n_error(kCloneDestinationNotAFolderKey));
  }
  if (own.type() == fs::file_type::not_found) {
    const fs::path parent = dest.parent_path();
    if (!parent.empty()) {
      fs::create_directories(parent, error);
      if (error) {
        return fail("Failed to create parent directory for '" + clone_dest_text(dest) + "': " + error.message());
      }
    }
    return CloneDestination::Missing;
  }
  // A link counts as what it names; a dangling one is no folder.
  const fs::file_status named = fs::status(dest, error);
  if (error || !fs::is_directory(named)) return fail(vault_boundary::i18n_error(kCloneDestinationNotAFolderKey));
  fs::directory_iterator entries(dest, error);
  if (error) return fail("Failed to inspect destination '" + clone_dest_text(dest) + "': " + error.message());
  if (entries != fs::directory_iterator()) return fail(vault_boundary::i18n_error(kCloneDestinationNotEmptyKey));
  return CloneDestination::EmptyFolder;
}

// After a failed clone: a folder git created goes whole; a folder that was
// there (empty) before stays, with what git put into it removed. Git
// removes its own leftovers when it fails by itself; this is for the git
// that was killed or crashed. A destination someone else filled meanwhile
// (git then refuses it as existing) is never touched. Failures are passed
// over: the clone's own error is the one to report.
void clean_up_failed_clone(const fs::path& dest, CloneDestination before, std::string_view failure) {
  if (failure.find("already exists") != std::string_view::npos) return;
  std::error_code error;
  if (before == CloneDestination::Missing) {
    if (fs::is_directory(fs::symlink_status(dest, error))) fs::remove_all(dest, error);
    return;
  }
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(dest, error), end; !error && it != end; it.increment(error)) {
    entries.push_back(it->path());
  }
  for (const fs::path& entry : entries) fs::remove_all(entry, error);
}

// The failure text of a git that exited non-zero: its standard error, else
// its standard output (both trimmed), else the exit status.
std::string clone_failure_detail(const platform::ProcessOutput& output) {
  for (const std::string* stream : {&output.stderr_text, &output.stdout_text}) {
    std::string decoded = std::string(text::trim_white_space(text::utf8_lossy(*stream)));
    if (!decoded.empty()) return decoded;
  }
  return "git clone exited with status " + clone_exit_text(output.status);
}

Result<std::string> run_git_clone(std::string_view url, const fs::path& dest, bool shallow) {
  if (!is_valid_utf8(dest.native())) {
    return fail("Destination '" + clone_dest_text(dest) + "' is not valid UTF-8");
  }
  platform::ProcessOptions command = git_base_command();
  for (const char* argument : {"clone", "--quiet"}) command.argv.emplace_back(argument);
  if (shallow) {
    command.argv.emplace_back("--depth");
    command.argv.emplace_back("1");
  }
  command.argv.emplace_back("--");
  command.argv.emplace_back(url);
  command.argv.push_back(dest.native());
  // No prompt of any kind: a missing credential must fail the clone, not
  // hold a worker while nobody can answer.
  command.env_changes.emplace_back("GIT_TERMINAL_PROMPT", "0");
  command.env_changes.emplace_back("GCM_INTERACTIVE", "0");
  command.env_changes.emplace_back("GCM_GUI_PROMPT", "0");
  command.env_changes.emplace_back("SSH_ASKPASS_REQUIRE", "never");
  command.stdin_mode = platform::StdinMode::Null;
  command.stdout_mode = platform::OutputMode::Pipe;
  command.stderr_mode = platform::OutputMode::Pipe;

  auto output = platform::run_to_completion(command);
  if (!output) {
    return fail(vault_boundary::i18n_error_with_value(kCloneGitMissingKey, "detail",
                                                      "Failed to run git clone: " + output.error()));
  }
  if (output->status.success()) return paths::canonicalize_path(dest);
  return fail(clone_failure_error(clone_failure_detail(*output)));
}

}  // namespace

std::string clone_failure_error(std::string_view detail) {
  const std::string lowered = ascii_lowercase(detail);
  for (const auto& [marker, key] : kCloneFailureMarkers) {
    if (lowered.find(marker) != std::string::npos) return vault_boundary::i18n_error_with_value(key, "detail", detail);
  }
  return "git clone failed: " + std::string(detail);
}

Result<std::string> git_clone_into(std::string_view url, const fs::path& given, bool shallow) {
  // The folder checked, the one git gets and the one a failed clone removes
  // must be the same: "x/missing/.." would be x itself once the parent
  // "x/missing" is created. A trailing separator goes too, so a link is
  // never followed by the clean-up.
  fs::path dest = given.lexically_normal();
  if (!dest.has_filename() && dest.has_relative_path()) dest = dest.parent_path();
  const auto before = check_clone_destination(dest);
  if (!before) return fail(before.error());
  auto cloned = run_git_clone(url, dest, shallow);
  if (!cloned) clean_up_failed_clone(dest, *before, cloned.error());
  return cloned;
}

}  // namespace brelto::git
