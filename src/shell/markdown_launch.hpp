#pragma once
// Markdown files named on a command line, queued for the page.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace brelto::shell {

// True when the final component's extension is "md" or "markdown" in any
// ASCII letter case (".md" alone and ".." have none).
bool is_markdown_path(std::string_view path);

// The key under which two launch paths count as the same file: the path
// lower-cased by the full Unicode mapping.
std::string markdown_launch_key(std::string_view path);

// Appends `path` unless a path with the same key is already queued.
void queue_markdown_launch(std::vector<std::string>& queue, std::string path);

// The Markdown files named by `args` (program path included): arguments
// that are UTF-8, not empty, not options, Markdown by name and, made
// absolute against `base`, existing regular files (links followed).
std::vector<std::string> markdown_paths_from_args(const std::vector<std::string>& args,
                                                  const std::filesystem::path& base);

}  // namespace brelto::shell
