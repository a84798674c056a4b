/*
 * Lists a vault file's recent commits: the vault's work tree is located, the file becomes a
 * pathspec below the work-tree root, `git log` runs there once, and each output line is parsed
 * into an entry. file_history calls resolve_vault_file_pathspec first, then run_git_query with a
 * literal pathspec, then parse_file_history_line on every line, dropping lines that do not parse.
 */
#include "git/git_history.hpp"

#include <utility>

#include "git/git_commit.hpp"
#include "git/git_status.hpp"
#include "paths/path_key.hpp"
#include "text/lines.hpp"
#include "text/utf8.hpp"
#include "vault/parsing/date_time_text.hpp"

namespace brelto::git {

GitStarted<GitRun> run_git_query(const std::filesystem::path& root, const std::vector<std::string>& arguments) {
  // The runner's plain form is exactly this: one start, no prompt
  // variables, standard input the null device, no retry.
  return run_git_with_prompts(root, arguments);
}

Result<ResolvedVaultFile> resolve_vault_file_pathspec(const std::filesystem::path& vault,
                                                      const std::filesystem::path& file) {
  auto located = resolve_git_vault_prefix(vault);
  if (!located) return fail(std::move(located.error()));
  if (!*located) return fail(std::string(kVaultNotInWorkTree));
  auto relative = paths::vault_relative_path((*located)->vault, file);
  if (!relative) return fail(std::move(relative.error()));
  // The relative path with only its plain names, the way the pathspec
  // names the file.
  const std::filesystem::path relative_path(*relative);
  // An empty location adds no prefix, so `relative` gets the vault-relative form. The pathspec is
  // then built from the moved-in workspace, whose prefix places it below the work-tree root.
  ResolvedVaultFile resolved{std::move(**located), to_git_pathspec(GitVaultLocation{}, relative_path), {}};
  resolved.pathspec = to_git_pathspec(resolved.workspace, relative_path);
  return resolved;
}

std::optional<FileHistoryEntry> parse_file_history_line(std::string_view line) {
  if (line.empty()) return std::nullopt;
  std::string_view parts[5];
  std::string_view rest = line;
  // Only the first four bars split fields; whatever follows stays the subject, so "h|s|a|d|x|y"
  // gives the message "x|y".
  for (int i = 0; i < 4; ++i) {
    auto bar = rest.find('|');
    if (bar == std::string_view::npos) return std::nullopt;
    parts[i] = rest.substr(0, bar);
    rest.remove_prefix(bar + 1);
  }
  parts[4] = rest;
  FileHistoryEntry entry;
  entry.hash = std::string(parts[0]);
  entry.short_hash = std::string(parts[1]);
  entry.author = std::string(parts[2]);
  // A date that does not parse keeps the entry, with 0 as its date.
  entry.date = vault::detail::parse_rfc3339_seconds(parts[3]).value_or(0);
  entry.message = std::string(parts[4]);
  return entry;
}

Result<std::vector<FileHistoryEntry>> file_history(const std::filesystem::path& vault,
                                                   const std::filesystem::path& file) {
  auto resolved = resolve_vault_file_pathspec(vault, file);
  if (!resolved) return fail(std::move(resolved.error()));
  auto run = run_git_query(resolved->workspace.top,
                           {"log", "--format=%H|%h|%an|%aI|%s", "-n", std::to_string(kFileHistoryLimit), "--",
                            literal_pathspec(resolved->pathspec)});
  if (!run) return fail("Failed to run git log: " + run.error().text);
  if (!run->succeeded()) {
    std::string error = text::utf8_lossy(run->stderr_bytes);
    // In a repository without commits `git log` fails; that failure, found by this text in its
    // standard error, reads as an empty history.
    if (error.find("does not have any commits yet") != std::string::npos) return std::vector<FileHistoryEntry>{};
    return fail("git log failed: " + error);
  }
  std::string output = text::utf8_lossy(run->stdout_bytes);
  std::vector<FileHistoryEntry> entries;
  // Lines that do not parse are skipped, not reported.
  for (const std::string_view line : text::split_lines(output)) {
    if (auto entry = parse_file_history_line(line)) entries.push_back(std::move(*entry));
  }
  return entries;
}

}  // namespace brelto::git
