/*
 * Asks git which vault paths it ignores. git_ignored_paths first stops early when no `.gitignore`
 * can apply. It then normalizes, sorts and deduplicates the candidates and runs `git check-ignore
 * --no-index --stdin -z` in the vault. The paths go in through write_check_ignore_input, and the
 * NUL-separated reply is parsed back into normalized Git paths.
 */
#include "vault/git_ignore/ignored_paths.hpp"

#include <algorithm>
#include <string_view>

#include "git/git_command.hpp"
#include "text/utf8.hpp"
#include "vault/git_ignore/git_path.hpp"
#include "vault/git_ignore/gitignore_presence.hpp"

namespace brelto::vault {
namespace {

// Paths are gathered into writes of about this size rather than one write
// per path.
constexpr std::size_t kWriteChunk = 64 * 1024;

std::vector<std::string> check_ignore_candidates(const std::vector<std::string>& candidates) {
  std::vector<std::string> paths;
  paths.reserve(candidates.size());
  for (const auto& candidate : candidates) {
    std::string git_path = normalize_git_path(candidate);
    if (!git_path.empty()) paths.push_back(std::move(git_path));
  }
  // Sorting and removing duplicates sends each path only once, so "a\\b" and "a/b/" both become a
  // single "a/b".
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  return paths;
}

GitIgnoredSet parse_check_ignore_output(std::string_view output) {
  GitIgnoredSet ignored;
  std::string text = text::utf8_lossy(output);
  std::string_view rest = text;
  while (!rest.empty()) {
    // The reply is split at each NUL; the empty piece after the final NUL normalizes to nothing
    // and is not inserted.
    auto end = rest.find('\0');
    std::string git_path = normalize_git_path(rest.substr(0, end));
    if (!git_path.empty()) ignored.insert(std::move(git_path));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return ignored;
}

}  // namespace

Status write_check_ignore_input(const std::vector<std::string>& paths, platform::ChildProcess& child) {
  Status written;
  std::string chunk;
  for (const auto& path : paths) {
    chunk += path;
    chunk += '\0';
    if (chunk.size() >= kWriteChunk) {
      written = child.write_stdin(chunk);
      chunk.clear();
      // After a failed write, nothing more is sent and the rest of the chunk is dropped.
      if (!written) break;
    }
  }
  // Sends the last partial chunk; a few short paths never reach 64 KiB and so go out in this one
  // write.
  if (written && !chunk.empty()) written = child.write_stdin(chunk);
  child.close_stdin();
  return written;
}

GitIgnoredSet git_ignored_paths(const std::filesystem::path& vault, const std::vector<std::string>& candidates) {
  if (candidates.empty()) return {};
  if (!gitignore_can_apply(vault)) return {};
  const std::vector<std::string> paths = check_ignore_candidates(candidates);
  if (paths.empty()) return {};

  platform::ProcessOptions command = git::git_base_command();
  // --no-index makes git answer from the ignore rules even for files it tracks.
  for (const char* arg : {"check-ignore", "--no-index", "--stdin", "-z"}) command.argv.emplace_back(arg);
  command.cwd = vault;
  command.stdin_mode = platform::StdinMode::Pipe;
  command.stdout_mode = platform::OutputMode::Pipe;
  command.stderr_mode = platform::OutputMode::Null;

  auto child = platform::ChildProcess::spawn(command);
  if (!child) return {};
  const Status written = write_check_ignore_input(paths, *child);
  // wait runs even after a failed write, so the child is always waited for once it was spawned.
  const platform::ExitStatus status = child->wait();
  if (!written) return {};
  // git check-ignore exits 0 when some path is ignored and 1 when none is; both give a usable
  // reply.
  if (status.code != 0 && status.code != 1) return {};
  return parse_check_ignore_output(child->take_stdout());
}

}  // namespace brelto::vault

