/*
 * Extracts a path's last component and a file name's extension. `last_component` works on raw
 * bytes so `has_md_extension` needs no conversion, while `path_file_name` converts its result to
 * UTF-8 lossily.
 */
#include "paths/path_text.hpp"

#include "text/utf8.hpp"

namespace brelto::paths {
namespace {

// The last component as bytes, or nothing (see path_file_name).
std::optional<std::string_view> last_component(std::string_view path) {
  while (!path.empty()) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    if (path.empty()) return std::nullopt;
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name == "..") return std::nullopt;
    if (name != ".") return name;
    // A "." component is removed and the loop looks at what came before it: "a/." gives "a", while
    // "./." and "/" give none.
    path.remove_suffix(name.size());
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> path_file_name(const std::filesystem::path& path) {
  const auto name = last_component(path.native());
  if (!name) return std::nullopt;
  return text::utf8_lossy(*name);
}

std::optional<std::string_view> file_name_extension(std::string_view name) {
  if (name == "..") return std::nullopt;
  const auto dot = name.rfind('.');
  // A dot at index 0 marks a hidden name rather than an extension; "a." yields the empty view
  // after its dot.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

bool has_md_extension(const std::filesystem::path& path) {
  const auto name = last_component(path.native());
  // An empty optional compares unequal, so "x/.md" and "x/.." do not count as notes, while
  // "x/a.md/" does.
  return name && file_name_extension(*name) == std::string_view{"md"};
}

}  // namespace brelto::paths
