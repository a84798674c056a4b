/*
 * Lists the vault's regular files in one walk and classifies each by its path below the root: a
 * file with an "attachments" segment anywhere is an attachment, otherwise a two-letter "md"
 * extension in any ASCII case makes it a note. The attachment and note listings both filter that
 * single listing, and all relative texts are UTF-8 with "/" separators. is_in_attachments_folder
 * and relative_slash_path match the vault root against a path component by component rather than
 * by string prefix.
 */
#include "attachments/attachment_files.hpp"

#include <algorithm>
#include <system_error>

#include "text/utf8.hpp"
#include "vault/scan/vault_walk.hpp"

namespace brelto::attachments {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kAttachmentsFolder = "attachments";

// Components that name nothing: repeated or trailing separators and ".".
bool component_counts(const fs::path& component) { return !component.empty() && component != "."; }

// The components of `path` after those of `root`; false when `root` is not a
// leading run of them.
bool components_below(const fs::path& root, const fs::path& path, std::vector<fs::path>& below) {
  auto at = path.begin();
  for (const auto& part : root) {
    if (!component_counts(part)) continue;
    while (at != path.end() && !component_counts(*at)) ++at;
    // Compares native bytes, so case and ".." are not normalised: "/V" does not match "/v".
    if (at == path.end() || at->native() != part.native()) return false;
    ++at;
  }
  for (; at != path.end(); ++at) {
    // Example: root "/v" and "/v/notes/attachments/a.png" collect "notes", "attachments", "a.png".
    if (component_counts(*at)) below.push_back(*at);
  }
  return true;
}

// True when one "/" segment of a relative path is "attachments".
bool has_attachments_segment(std::string_view relative) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = relative.find('/', start);
    const std::string_view segment =
        relative.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // A whole segment must match exactly: "Attachments" or "my-attachments" does not count.
    if (segment == kAttachmentsFolder) return true;
    if (slash == std::string_view::npos) return false;
    start = slash + 1;
  }
}

std::string slash_text(std::string native) {
  // Non-UTF-8 names are converted lossily, so two different names on disk can give the same
  // relative text.
  std::string text = text::is_utf8(native) ? std::move(native) : text::utf8_lossy(native);
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

}  // namespace

bool is_in_attachments_folder(const fs::path& vault_root, const fs::path& path) {
  std::vector<fs::path> below;
  if (!components_below(vault_root, path, below)) return false;
  // The file name counts too, so a file itself named "attachments" is inside.
  return std::any_of(below.begin(), below.end(),
                     [](const fs::path& component) { return component.native() == kAttachmentsFolder; });
}

std::optional<std::string> relative_slash_path(const fs::path& vault_root, const fs::path& path) {
  std::vector<fs::path> below;
  // The root itself, with nothing below it, has no relative path.
  if (!components_below(vault_root, path, below) || below.empty()) return std::nullopt;
  std::string joined;
  for (const auto& component : below) {
    if (!joined.empty()) joined += '/';
    joined += component.native();
  }
  return slash_text(std::move(joined));
}

bool has_note_extension(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  // Needs exactly two characters after a dot that is not first: "a.md" and "x.MD" pass, ".md" and
  // "a.mdx" do not.
  if (dot == std::string_view::npos || dot == 0 || file_name.size() - dot != 3) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(file_name[dot + 1]) == 'm' && lower(file_name[dot + 2]) == 'd';
}

std::vector<VaultRegularFile> list_vault_regular_files(const fs::path& vault_root) {
  // The walk spells every file as the root's text, "/" and the names below.
  const std::string& root_text = vault_root.native();
  // Example: root "/v" and root "/v/" both give prefix 3, so "/v/a.md" yields "a.md".
  const std::size_t prefix = root_text.size() + (!root_text.empty() && root_text.back() == '/' ? 0 : 1);
  std::vector<VaultRegularFile> files;
  for (std::string& full : brelto::vault::vault_file_paths(vault_root, brelto::vault::WalkLinks::ignore,
                                                           brelto::vault::WalkDotEntries::enter)) {
    // An entry no longer than the prefix cannot name a file below the root.
    if (full.size() <= prefix) continue;
    // The walk keeps links and special files too when it does not follow
    // links; only plain files are files here.
    std::error_code error;
    if (fs::symlink_status(full, error).type() != fs::file_type::regular || error) continue;
    const std::string_view raw = std::string_view(full).substr(prefix);
    VaultRegularFile file;
    // Classified from the raw text before the lossy conversion, splitting on "/" only.
    file.is_attachment = has_attachments_segment(raw);
    // A file in an attachments folder is never a note, even with an "md" extension.
    if (!file.is_attachment) {
      const std::size_t slash = raw.rfind('/');
      file.is_note = has_note_extension(slash == std::string_view::npos ? raw : raw.substr(slash + 1));
    }
    file.relative = slash_text(std::string(raw));
    file.full = std::move(full);
    files.push_back(std::move(file));
  }
  return files;
}

std::vector<AttachmentFile> list_attachment_files(const fs::path& vault_root) {
  std::vector<AttachmentFile> attachments;
  for (auto& file : list_vault_regular_files(vault_root)) {
    if (file.is_attachment) attachments.push_back(AttachmentFile{std::move(file.relative), fs::path(std::move(file.full))});
  }
  return attachments;
}

std::vector<fs::path> list_note_files(const fs::path& vault_root) {
  std::vector<fs::path> notes;
  for (auto& file : list_vault_regular_files(vault_root)) {
    if (file.is_note) notes.emplace_back(std::move(file.full));
  }
  return notes;
}

}  // namespace brelto::attachments
