/*
 * Checks folder paths the page sends relative to a vault and turns them into slash text, name
 * lists or filesystem paths. Every helper splits on both "/" and "\", so "Projects\2024" and
 * "Projects/2024" give the same names; only vault_relative_folder refuses input.
 */
#include "commands/vault/folders/vault_relative_folder.hpp"

#include "text/unicode.hpp"
#include "vault_boundary/path_rules.hpp"

namespace brelto::commands {

namespace {


bool has_drive_prefix(std::string_view text) {
  return text.size() >= 2 && text[1] == ':' &&
         ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

// Each separator ends a name and the end of the text ends the last one, so "a//b/" gives "a", "",
// "b", "" and empty text gives one empty name.
std::vector<std::string_view> split_names(std::string_view text) {
  std::vector<std::string_view> names;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || is_folder_separator(text[i])) {
      names.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return names;
}

}  // namespace

Result<std::string> vault_relative_folder(std::string_view text) {
  if (auto clean = vault_boundary::refuse_nul_path(text); !clean) return fail(std::move(clean).error());
  const std::string_view trimmed = text::trim_white_space(text);
  if (trimmed.empty()) return fail(std::string(kFolderPathEmpty));
  if (is_folder_separator(trimmed.front()) || has_drive_prefix(trimmed)) return fail(std::string(kFolderPathNotRelative));
  for (std::string_view name : split_names(trimmed)) {
    // Only a whole name of two dots escapes: "a/../b" is refused, while "a/..b" and "a/..." pass.
    if (name == "..") return fail(std::string(kFolderPathEscapes));
  }
  return std::string(trimmed);
}

std::string slash_form(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

std::vector<std::string> folder_components(std::string_view relative) {
  std::vector<std::string> names;
  for (std::string_view name : split_names(relative)) {
    if (!name.empty() && name != ".") names.emplace_back(name);
  }
  return names;
}

// Example: vault "/v" and "Projects\2024/./" give "/v/Projects/2024", because empty and dot names
// are dropped first.
std::filesystem::path join_folder(const std::filesystem::path& vault, std::string_view relative) {
  std::filesystem::path joined = vault;
  for (const std::string& name : folder_components(relative)) joined /= name;
  return joined;
}

}  // namespace brelto::commands
