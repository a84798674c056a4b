#include "git/git_command.hpp"

#include <stdlib.h>
#include <sys/stat.h>

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/env_var.hpp"
#include "base/names.hpp"
#include "base/text.hpp"
#include "git/git_command_testing.hpp"
#include "paths/path_forms.hpp"
#include "paths/path_text.hpp"
#include "settings/normalize.hpp"
#include "settings/settings_store.hpp"

namespace brelto::git {
namespace {

namespace fs = std::filesystem;

// No `safe.directory` override: a repository owned by another user keeps
// git's own refusal ("dubious ownership") unless the user trusted it in
// their own configuration, since its configuration could otherwise start
// programs as us (hooks, filters, diff drivers, gpg.program).
constexpr std::array<std::string_view, kFixedGitArgumentCount> kFixedOptions{
    "-c", "core.quotePath=false",    // non-ASCII paths printed as they are
    "-c", "protocol.ext.allow=never",  // no ext:: transport
    "-c", "protocol.file.allow=user",  // file:// only for what the user started
    "-c", "core.fsmonitor=false",    // no monitor hook started
    "-c", "core.sshCommand=ssh",     // whatever a repository configures
};
static_assert(kFixedOptions.size() == kFixedGitArgumentCount);

// Identity and config locations the user set for the app pass on to every
// git child trimmed. Read once: later changes to our environment are not
// seen (only a test may drop the list, see git_command_testing.hpp).
using EnvOverrides = std::vector<std::pair<std::string, std::string>>;

EnvOverrides build_git_env_overrides() {
  EnvOverrides kept;
  for (const auto& name : dedup_strings({"GIT_AUTHOR_NAME", "GIT_AUTHOR_EMAIL", "GIT_COMMITTER_NAME",
                                         "GIT_COMMITTER_EMAIL", "GIT_CONFIG_GLOBAL", "GIT_CONFIG_SYSTEM",
                                         "XDG_CONFIG_HOME", "EMAIL"})) {
    if (auto value = env_var_trimmed(name)) kept.emplace_back(name, std::move(*value));
  }
  return kept;
}

struct EnvOverrideCache {
  std::mutex mutex;
  std::shared_ptr<const EnvOverrides> built;
};

EnvOverrideCache& env_override_cache() {
  static EnvOverrideCache cache;
  return cache;
}

// Built by the first caller under the lock; the others wait for it and
// share the same list.
std::shared_ptr<const EnvOverrides> git_env_override_names() {
  EnvOverrideCache& cache = env_override_cache();
  std::lock_guard lock(cache.mutex);
  if (!cache.built) cache.built = std::make_shared<const EnvOverrides>(build_git_env_overrides());
  return cache.built;
}

std::vector<std::string> split_search_path(const char* value) {
  std::vector<std::string> entries;
  if (value == nullptr) return entries;
  std::string_view rest = value;
  for (;;) {
    auto colon = rest.find(':');
    entries.emplace_back(rest.substr(0, colon));
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return entries;
}

// The parts of a path that name something: repeated and trailing
// separators and inner "." parts do not count.
std::vector<std::string> path_parts(const fs::path& path) {
  std::vector<std::string> parts;
  for (const auto& part : path) {
    if (part.empty() || (part == "." && !parts.empty())) continue;
    parts.push_back(part.string());
  }
  return parts;
}

// The custom program: `git_provider` "custom" with an absolute `git_path`
// that names an existing file (links followed) that is not a folder.
std::optional<fs::path> custom_git_program() {
  auto loaded = settings::load_settings();
  if (!loaded) return std::nullopt;
  if (settings::normalize_git_provider(loaded->git_provider) != "custom") return std::nullopt;
  auto configured = settings::trimmed_non_empty(loaded->git_path);
  if (!configured) return std::nullopt;
  fs::path program = *configured;
  if (!program.is_absolute()) return std::nullopt;
  struct stat info {};
  if (::stat(program.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return std::nullopt;
  return program;
}

}  // namespace

platform::ProcessOptions git_base_command() {
  std::vector<std::string> search_path = split_search_path(::getenv("PATH"));
  const std::optional<fs::path> custom = custom_git_program();

  if (custom) {
    fs::path folder = custom->parent_path();
    if (!folder.empty()) {
      const auto wanted = path_parts(folder);
      bool present = false;
      for (const auto& entry : search_path) present = present || path_parts(entry) == wanted;
      if (!present) search_path.push_back(folder.string());
    }
  }

  platform::ProcessOptions command;
  command.argv.push_back(custom ? custom->string() : std::string("git"));

  // An entry holding the separator cannot be joined: the child then keeps
  // our PATH as it is.
  bool joinable = !search_path.empty();
  for (const auto& entry : search_path) joinable = joinable && entry.find(':') == std::string::npos;
  if (joinable) {
    std::string joined;
    for (std::size_t i = 0; i < search_path.size(); ++i) {
      if (i > 0) joined += ':';
      joined += search_path[i];
    }
    command.env_changes.emplace_back("PATH", std::move(joined));
  }

  for (const auto& [name, value] : *git_env_override_names()) command.env_changes.emplace_back(name, value);
  command.argv.insert(command.argv.end(), kFixedOptions.begin(), kFixedOptions.end());
  return command;
}

Result<platform::ProcessOptions> git_command_in(const std::filesystem::path& folder) {
  const std::string& raw = folder.native();
  if (!is_valid_utf8(raw)) return fail("Git path '" + paths::path_to_text(folder) + "' is not valid UTF-8");
  platform::ProcessOptions command = git_base_command();
  command.argv.emplace_back("-C");
  command.argv.push_back(raw);
  return command;
}

namespace testing {

void reset_git_env_overrides() {
  EnvOverrideCache& cache = env_override_cache();
  std::lock_guard lock(cache.mutex);
  cache.built.reset();
}

}  // namespace testing

}  // namespace brelto::git
