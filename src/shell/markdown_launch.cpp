/*
 * Picks the Markdown files out of launch arguments and queues them without duplicates. Two paths
 * count as duplicates when they match after Unicode lower-casing.
 */
#include "shell/markdown_launch.hpp"

#include <sys/stat.h>

#include "base/text.hpp"
#include "text/unicode.hpp"

namespace brelto::shell {

bool is_markdown_path(std::string_view path) {
  std::string_view name = path;
  // Only '/' separates components; the final component is what follows the last one.
  if (auto slash = name.find_last_of('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (name == "..") return false;
  auto dot = name.find_last_of('.');
  // A leading dot is not an extension, so ".md" fails; "notes.tar.MD" passes with extension "MD".
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view extension = name.substr(dot + 1);
  return equals_ascii_case_insensitive(extension, "md") || equals_ascii_case_insensitive(extension, "markdown");
}

std::string markdown_launch_key(std::string_view path) { return text::unicode_lowercase(path); }

void queue_markdown_launch(std::vector<std::string>& queue, std::string path) {
  std::string key = markdown_launch_key(path);
  for (const auto& queued : queue) {
    // Keys are recomputed on every comparison, so "/a/Note.md" is dropped when "/a/note.md" is
    // already queued.
    if (markdown_launch_key(queued) == key) return;
  }
  queue.push_back(std::move(path));
}

std::vector<std::string> markdown_paths_from_args(const std::vector<std::string>& args,
                                                  const std::filesystem::path& base) {
  std::vector<std::string> found;
  for (const auto& arg : args) {
    // Arguments starting with '-' are skipped as options, and so are arguments that are not valid
    // UTF-8.
    if (arg.empty() || arg.front() == '-' || !is_valid_utf8(arg)) continue;
    if (!is_markdown_path(arg)) continue;
    std::filesystem::path path(arg);
    // Relative paths are joined to `base` without normalisation, so "./x.md" and "x.md" produce
    // different queued paths.
    if (!path.is_absolute()) path = base / path;
    struct stat info {};
    // stat follows links, so a link to a regular file counts as a file.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    queue_markdown_launch(found, path.string());
  }
  return found;
}

}  // namespace brelto::shell
