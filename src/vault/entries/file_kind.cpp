/*
 * Classifies a vault file from its name alone. A lower-cased extension is looked up in fixed lists
 * for markdown, pdf, image and text. A name without an extension is matched whole against a list
 * of text file names. Anything unmatched is binary.
 */
#include "vault/entries/file_kind.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "paths/path_text.hpp"
#include "text/unicode.hpp"

namespace brelto::vault {
namespace {

// All entries are lower case because lookups use the lower-cased extension.
constexpr std::array<std::string_view, 13> image_extensions{"png", "jpg",  "jpeg", "gif",  "bmp",  "svg", "ico",
                                                            "tif", "tiff", "webp", "avif", "heic", "heif"};

constexpr std::array<std::string_view, 65> text_extensions{
    "yml",        "yaml",      "json",         "txt",     "toml",   "csv", "xml",   "html", "htm",        "css",
    "scss",       "less",      "ts",           "tsx",     "js",     "jsx", "py",    "rs",   "sh",         "bash",
    "zsh",        "fish",      "rb",           "go",      "java",   "kt",  "c",     "cpp",  "h",          "hpp",
    "swift",      "lua",       "sql",          "graphql", "env",    "ini", "cfg",   "conf", "properties", "makefile",
    "dockerfile", "gitignore", "editorconfig", "mdx",     "svelte", "vue", "astro", "tf",   "hcl",        "nix",
    "zig",        "hs",        "ml",           "ex",      "exs",    "erl", "clj",   "lisp", "el",         "vim",
    "r",          "jl",        "ps1",          "bat",     "cmd"};

// Matched against the whole lower-cased name, and only for names that have no extension.
constexpr std::array<std::string_view, 10> text_file_names{".env",          "gemfile",       "makefile",   "rakefile",
                                                           "procfile",      "brewfile",      "dockerfile", ".gitignore",
                                                           ".editorconfig", ".gitattributes"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view item) {
  // Linear search, which suits these small fixed lists.
  return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

std::string_view file_kind_for_path(const std::filesystem::path& path) {
  const auto name = paths::path_file_name(path);
  // A path with no file name counts as binary.
  if (!name) return file_kind::binary;
  if (const auto extension = paths::file_name_extension(*name)) {
    // Lower-casing makes "Notes.MD" and "notes.Markdown" markdown; after that the comparisons are
    // exact bytes.
    const std::string lowered = text::unicode_lowercase(*extension);
    if (lowered == "md" || lowered == "markdown") return file_kind::markdown;
    if (lowered == "pdf") return file_kind::pdf;
    if (contains(image_extensions, lowered)) return file_kind::image;
    if (contains(text_extensions, lowered)) return file_kind::text;
    // An extension outside every list is binary, whatever the rest of the name.
    return file_kind::binary;
  }
  // For example "Makefile" lowers to "makefile" and is text, while "README" is binary.
  return contains(text_file_names, text::unicode_lowercase(*name)) ? file_kind::text : file_kind::binary;
}

}  // namespace brelto::vault
