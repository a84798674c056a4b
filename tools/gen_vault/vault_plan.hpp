#pragma once
// What a vault will hold before a byte is written: its folders, the names,
// titles, languages and dates of its notes, and its attachments. Notes link
// to one another and embed attachments by the names fixed here.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gen_vault/vault_size.hpp"
#include "gen_vault/word_pools.hpp"

namespace brelto::gen_vault {

struct FolderPlan {
  std::string path;   // relative to the vault, '/' between names
  std::size_t depth;  // 1 for a folder at the top
};

struct NotePlan {
  std::string folder;  // relative folder; empty for the vault folder itself
  std::string stem;    // file name without ".md"
  std::string title;   // what the note is about; its heading or `_title`
  bool title_in_frontmatter = false;
  Language language = Language::English;
  bool daily = false;
  std::int64_t created = 0;   // Unix seconds
  std::int64_t modified = 0;  // Unix seconds, not before `created`
};

enum class AttachmentKind { Png, Pdf };

struct AttachmentPlan {
  std::string folder;
  std::string name;  // with its extension
  AttachmentKind kind = AttachmentKind::Png;
};

struct VaultPlan {
  std::vector<FolderPlan> folders;       // parents before their children
  std::vector<std::string> dot_folders;  // relative; skipped by vault scans
  std::vector<NotePlan> notes;
  std::vector<AttachmentPlan> attachments;
};

VaultPlan plan_vault(const SizeProfile& profile, std::uint64_t seed);

// "a/b" + "c.md" -> "a/b/c.md"; "" + "c.md" -> "c.md".
std::string join_relative(const std::string& folder, const std::string& name);

}  // namespace brelto::gen_vault
