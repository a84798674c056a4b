#include "renames/git_renames.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "git/git_command.hpp"
#include "git/git_vault_location.hpp"
#include "platform/process.hpp"
#include "text/lines.hpp"
#include "text/utf8.hpp"

namespace brelto::renames {
namespace {

// A path git had to quote (a name holding `"`, `\`, a tab, a line break or
// another control character; the fixed options leave other bytes as they
// are): the C-style escapes undone. None when the quoting is not well
// formed.
std::optional<std::string> unquote_git_path(std::string_view quoted) {
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return std::nullopt;
  const std::string_view inner = quoted.substr(1, quoted.size() - 2);
  std::string out;
  out.reserve(inner.size());
  for (std::size_t i = 0; i < inner.size(); ++i) {
    const char c = inner[i];
    if (c == '"') return std::nullopt;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i == inner.size()) return std::nullopt;
    const char escaped = inner[i];
    switch (escaped) {
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'v': out += '\v'; break;
      case 'f': out += '\f'; break;
      case 'r': out += '\r'; break;
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      default: {
        // Three octal digits: one byte.
        if (i + 2 >= inner.size()) return std::nullopt;
        int value = 0;
        for (std::size_t k = 0; k < 3; ++k) {
          const char digit = inner[i + k];
          if (digit < '0' || digit > '7') return std::nullopt;
          value = value * 8 + (digit - '0');
        }
        if (value > 0xFF) return std::nullopt;
        out += static_cast<char>(value);
        i += 2;
      }
    }
  }
  return out;
}

// One path field of git's output made vault-relative. A plain field goes
// through `backslashes_to_slashes`; a quoted one is unquoted first, and its
// backslashes are then part of the name (git writes `/` between folders on
// every platform, and a backslash in a name is what made it quote), so
// only the vault's folder is taken off.
std::optional<std::string> vault_relative_git_path(const git::GitVaultLocation& location, std::string_view field) {
  if (!field.starts_with('"')) return git::backslashes_to_slashes(location, field);
  std::optional<std::string> path = unquote_git_path(field);
  if (!path || location.prefix.empty()) return path;
  const std::string& prefix = location.prefix;
  if (path->size() <= prefix.size() || !path->starts_with(prefix) || (*path)[prefix.size()] != '/') {
    return std::nullopt;
  }
  return path->substr(prefix.size() + 1);
}

// The fields of one line, split at every tab.
std::vector<std::string_view> tab_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

std::vector<DetectedRename> parse_rename_lines(std::string_view output, const git::GitVaultLocation& location) {
  std::vector<DetectedRename> renames;
  for (const std::string_view line : text::split_lines(output)) {
    const std::vector<std::string_view> fields = tab_fields(line);
    if (fields.size() < 3 || !fields[0].starts_with('R')) continue;
    std::optional<std::string> old_path = vault_relative_git_path(location, fields[1]);
    std::optional<std::string> new_path = vault_relative_git_path(location, fields[2]);
    if (!old_path || !new_path || !old_path->ends_with(".md") || !new_path->ends_with(".md")) continue;
    renames.push_back(DetectedRename{std::move(*old_path), std::move(*new_path)});
  }
  return renames;
}

}  // namespace

Result<std::vector<DetectedRename>> detect_git_renames(const std::filesystem::path& vault) {
  auto located = git::find_git_vault_location(vault);
  if (!located) return fail(std::move(located.error()));
  if (!*located) return std::vector<DetectedRename>{};
  const git::GitVaultLocation& location = **located;

  auto command = git::git_command_in(location.top);
  if (!command) return fail("Failed to run git diff: " + command.error());
  platform::ProcessOptions launch = std::move(*command);
  for (const char* argument : {"diff", "HEAD", "--name-status", "--diff-filter=R", "-M", "--"}) {
    launch.argv.emplace_back(argument);
  }
  launch.argv.push_back(location.prefix.empty() ? std::string(".") : location.prefix);
  // The vault's folder is a name, not a pattern: `*`, `[` or a leading `:`
  // in it must not widen or change what is asked.
  launch.env_changes.emplace_back("GIT_LITERAL_PATHSPECS", "1");
  // Reading the differences must not take the index lock the user's own git
  // commands need.
  launch.env_changes.emplace_back("GIT_OPTIONAL_LOCKS", "0");
  auto run = platform::run_to_completion(launch);
  if (!run) return fail("Failed to run git diff: " + run.error());
  if (!run->status.success()) return std::vector<DetectedRename>{};
  return parse_rename_lines(text::utf8_lossy(run->stdout_text), location);
}

}  // namespace brelto::renames
