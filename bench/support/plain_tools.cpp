/*
 * Runs find, xargs with cat, and rg as child processes on a vault, to give baseline timings for
 * the benchmarks. Each function builds an argument vector, sends unwanted output to null, and
 * turns a failure to run or an error exit into a failed result that carries the exit description.
 */
#include "support/plain_tools.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <string>

#include "platform/process.hpp"

namespace brelto::bench {

Result<std::size_t> cat_markdown_files(const std::filesystem::path& vault) {
  platform::ProcessOptions find;
  // With -print0 each path ends in a NUL byte, so names holding spaces or newlines still reach
  // xargs whole.
  find.argv = {"find", vault.string(), "-name", "*.md", "-print0"};
  find.stderr_mode = platform::OutputMode::Null;
  auto listed = platform::run_to_completion(find);
  if (!listed) return fail(listed.error());
  if (!listed->status.success()) {
    return fail(fmt::format("find failed: {}", platform::describe(listed->status)));
  }
  // Each listed path ends in exactly one NUL, so three notes give three NULs and a count of 3.
  const auto files =
      static_cast<std::size_t>(std::count(listed->stdout_text.begin(), listed->stdout_text.end(), '\0'));

  platform::ProcessOptions cat;
  cat.argv = {"xargs", "-0", "cat"};
  // cat's output is discarded, so the figure is the cost of reading the files only.
  cat.stdout_mode = platform::OutputMode::Null;
  cat.stderr_mode = platform::OutputMode::Null;
  // find's whole list is fed to xargs on standard input, which splits it on NUL bytes.
  auto read = platform::run_to_completion(cat, std::move(listed->stdout_text));
  if (!read) return fail(read.error());
  if (!read->status.success()) {
    return fail(fmt::format("xargs cat failed: {}", platform::describe(read->status)));
  }
  return files;
}

Status find_markdown_stamps(const std::filesystem::path& vault) {
  platform::ProcessOptions find;
  find.argv = {"find", vault.string(), "-name", "*.md", "-printf", "%T@ %s\n"};
  // The listing is discarded; only the walk and the stat of each note are timed.
  find.stdout_mode = platform::OutputMode::Null;
  find.stderr_mode = platform::OutputMode::Null;
  auto listed = platform::run_to_completion(find);
  if (!listed) return fail(listed.error());
  if (!listed->status.success()) return fail(fmt::format("find failed: {}", platform::describe(listed->status)));
  return {};
}

Result<std::size_t> rg_files_with(const std::filesystem::path& vault, const std::string& term,
                                  const std::vector<std::string>& flags) {
  platform::ProcessOptions rg;
  rg.argv = {"rg"};
  rg.argv.insert(rg.argv.end(), flags.begin(), flags.end());
  // The caller's flags go before the fixed ones, and "--" keeps a term that starts with '-' from
  // being read as an option.
  rg.argv.insert(rg.argv.end(), {"-F", "-l", "--", term, vault.string()});
  rg.stderr_mode = platform::OutputMode::Null;
  auto listed = platform::run_to_completion(rg);
  if (!listed) return fail(listed.error());
  // 1 means no file matched.
  if (listed->status.code != 0 && listed->status.code != 1) {
    return fail(fmt::format("rg failed: {}", platform::describe(listed->status)));
  }
  // With -l rg prints one path per line, so newlines count the files; exit code 1 gives 0.
  return static_cast<std::size_t>(std::count(listed->stdout_text.begin(), listed->stdout_text.end(), '\n'));
}

}  // namespace brelto::bench
