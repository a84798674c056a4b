#include "support/plain_tools.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "platform/process.hpp"

namespace brelto::bench {

Result<std::size_t> cat_markdown_files(const std::filesystem::path& vault) {
  platform::ProcessSpec find;
  find.argv = {"find", vault.string(), "-name", "*.md", "-print0"};
  find.stderr_mode = platform::OutputMode::Null;
  auto listed = platform::run_to_completion(find);
  if (!listed) return fail(listed.error());
  if (!listed->status.success()) {
    return fail(fmt::format("find failed: {}", platform::describe(listed->status)));
  }
  const auto files =
      static_cast<std::size_t>(std::count(listed->stdout_text.begin(), listed->stdout_text.end(), '\0'));

  platform::ProcessSpec cat;
  cat.argv = {"xargs", "-0", "cat"};
  cat.stdout_mode = platform::OutputMode::Null;
  cat.stderr_mode = platform::OutputMode::Null;
  auto read = platform::run_to_completion(cat, std::move(listed->stdout_text));
  if (!read) return fail(read.error());
  if (!read->status.success()) {
    return fail(fmt::format("xargs cat failed: {}", platform::describe(read->status)));
  }
  return files;
}

}  // namespace brelto::bench
