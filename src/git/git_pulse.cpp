/*
 * Turns the output of one `git log --name-status -z` run into commit records, then narrows them to
 * the vault's Markdown notes. vault_pulse resolves the repository that holds the vault and runs
 * the log over the vault's pathspec. It hands the raw output to parse_vault_pulse_log and that
 * result to restrict_pulse_to_vault. The parser walks the NUL-separated pieces once, keeps one
 * open commit in `current`, and closes it when the next header or the end arrives. The restriction
 * step rewrites paths to vault-relative form, fills in titles and recounts the per-status totals.
 */
#include "git/git_pulse.hpp"

#include <utility>

#include "git/git_history.hpp"
#include "git/git_status.hpp"
#include "git/git_web_url.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace brelto::git {
namespace {

// A name-status code: a capital letter, then a score's digits (R100, C075).
bool is_name_status_code(std::string_view piece) {
  // At most four characters, a letter and up to three digits: "M" and "R100" pass, "R1000" does
  // not. A header piece fails on its first non-digit after the letter.
  if (piece.empty() || piece.size() > 4 || piece[0] < 'A' || piece[0] > 'Z') return false;
  for (std::size_t i = 1; i < piece.size(); ++i) {
    if (piece[i] < '0' || piece[i] > '9') return false;
  }
  return true;
}

// Only "A" and "D" get their own word; every other code, "M" and any "R" or "C" included, falls to
// "modified".
std::string pulse_status_word(std::string_view code) {
  if (code == "A") return "added";
  if (code == "D") return "deleted";
  return "modified";
}

// Example: "notes/daily-log.md" gives "daily-log.md" after the last slash, "daily-log" without the
// suffix, and "daily log". This requires a path of at least three characters ending in ".md",
// which restrict_pulse_to_vault checks before calling.
std::string pulse_title(std::string_view path) {
  if (const auto slash = path.rfind('/'); slash != std::string_view::npos) path.remove_prefix(slash + 1);
  path.remove_suffix(3);  // ".md"
  std::string title(path);
  for (char& c : title) {
    if (c == '-') c = ' ';
  }
  return title;
}

}  // namespace

std::vector<VaultPulseCommit> parse_vault_pulse_log(std::string_view output,
                                                    const std::optional<std::string>& web_url) {
  const std::vector<std::string> pieces = split_nul_records(output);
  std::vector<VaultPulseCommit> commits;
  std::optional<VaultPulseCommit> current;
  // Moves the open commit into the list. It runs before each header and once more after the loop,
  // so the last commit is kept too.
  const auto finish = [&] {
    if (current) commits.push_back(std::move(*current));
    current.reset();
  };
  // One status code and the path(s) that follow it at `next`.
  const auto take_file = [&](std::string_view code, std::size_t& next) {
    code = text::trim_white_space(code);
    // A rename or copy code is followed by two paths, old then new. `pieces[next + paths - 1]`
    // takes the last one, the new path.
    const std::size_t paths = code.starts_with('R') || code.starts_with('C') ? 2 : 1;
    // Truncated output, a code without all its paths, ends the walk by moving `next` to the end.
    if (next + paths > pieces.size()) {
      next = pieces.size();
      return;
    }
    const std::string& path = pieces[next + paths - 1];
    // The path pieces are skipped by advancing the index, so a path named like a code (for example
    // "A") is never tested as a status code.
    next += paths;
    // Files that follow a header which did not parse are consumed but dropped, because no commit
    // is open.
    if (current) current->files.push_back({path, pulse_status_word(code), {}});
  };

  std::size_t at = 0;
  while (at < pieces.size()) {
    const std::string& piece = pieces[at++];
    if (is_name_status_code(piece)) {
      take_file(piece, at);
      continue;
    }
    // A header, with the first status code of its commit after the line feed.
    finish();
    // With -z, git puts a line feed, not a NUL, between the header and the first status code. The
    // piece is then "hash|short|author|date|subject\nM", and the path comes in the next piece.
    const auto line_feed = piece.find('\n');
    const std::string_view header = std::string_view(piece).substr(0, line_feed);
    if (auto entry = parse_file_history_line(header)) {
      current.emplace();
      current->hash = std::move(entry->hash);
      current->short_hash = std::move(entry->short_hash);
      current->message = std::move(entry->message);
      current->author = std::move(entry->author);
      current->date = entry->date;
      if (web_url) current->github_url = *web_url + "/commit/" + current->hash;
    }
    // The text after the line feed is the commit's first status code; its path or paths are the
    // pieces at `at`.
    if (line_feed != std::string::npos && line_feed + 1 < piece.size()) {
      take_file(std::string_view(piece).substr(line_feed + 1), at);
    }
  }
  finish();
  return commits;
}

std::vector<VaultPulseCommit> restrict_pulse_to_vault(std::vector<VaultPulseCommit> commits,
                                                      const GitVaultLocation& location) {
  std::vector<VaultPulseCommit> kept;
  for (auto& commit : commits) {
    std::vector<VaultPulseFile> files;
    for (auto& file : commit.files) {
      // Gives nothing, or an empty path, for a file outside the vault folder; such files are
      // skipped.
      auto relative = backslashes_to_slashes(location, file.path);
      if (!relative || relative->empty()) continue;
      // Letter case counts here, so "Note.MD" is dropped. This check also guarantees the three
      // characters pulse_title cuts off.
      if (relative->size() < 3 || !relative->ends_with(".md")) continue;
      file.path = std::move(*relative);
      file.title = pulse_title(file.path);
      files.push_back(std::move(file));
    }
    // A commit that touched no vault note is dropped, so fewer than `limit` commits can come back.
    if (files.empty()) continue;
    commit.files = std::move(files);
    // The totals are recounted from the kept files only. For example, a commit with one added note
    // and one deleted file outside the vault ends with added 1 and deleted 0.
    commit.added = commit.modified = commit.deleted = 0;
    for (const auto& file : commit.files) {
      if (file.status == "added") {
        ++commit.added;
      } else if (file.status == "deleted") {
        ++commit.deleted;
      } else if (file.status == "modified") {
        ++commit.modified;
      }
    }
    kept.push_back(std::move(commit));
  }
  return kept;
}

Result<std::vector<VaultPulseCommit>> vault_pulse(const std::filesystem::path& vault,
                                                  std::optional<std::uint64_t> limit,
                                                  std::optional<std::uint64_t> skip) {
  // An error is passed on as it is; an empty optional means the vault is in no repository.
  auto located = resolve_git_vault_prefix(vault);
  if (!located) return fail(std::move(located.error()));
  if (!*located) return fail(std::string(kNotAGitRepository));
  const GitVaultLocation& location = **located;

  // Paths come NUL-terminated (-z) so that names with tabs, line feeds or
  // quotes reach us as they are.
  auto run = run_git_captured_once(
      location.top, {"log", "--name-status", "-z", "--pretty=format:%H|%h|%an|%aI|%s", "--diff-filter=ADM", "-n",
                     std::to_string(limit.value_or(kDefaultPulseLimit)), "--skip", std::to_string(skip.value_or(0)),
                     "--", vault_pathspec(location)});
  if (!run) return fail("Failed to run git log: " + run.error().text);
  if (!run->succeeded()) {
    std::string error = text::utf8_lossy(run->stderr_bytes);
    // A repository whose branch has no commits yet makes git log fail. That case answers with an
    // empty list instead of an error.
    if (error.find("does not have any commits yet") != std::string::npos) return std::vector<VaultPulseCommit>{};
    return fail("git log failed: " + error);
  }
  // When there is no web URL, github_url stays empty on every commit.
  const auto web_url = github_web_url(location.top);
  return restrict_pulse_to_vault(parse_vault_pulse_log(run->stdout_bytes, web_url), location);
}

}  // namespace brelto::git
