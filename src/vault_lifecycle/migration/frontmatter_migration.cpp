/*
 * Rewrites notes from legacy frontmatter keys to the tags contract without parsing the YAML as a
 * whole. migrate_note_text splits the frontmatter into lines and groups them into blocks, each
 * starting at an entry line and holding the lines after it, and looks each key up in kLegacyKeys.
 * A second pass copies kept blocks, renames keys, leaves out dropped blocks and puts one merged
 * tags line where the first type or tags block stood. migrate_frontmatter_to_tags walks the vault,
 * passes each Markdown file through migrate_note_text, and writes and records only the notes that
 * come back changed.
 */
#include "vault_lifecycle/migration/frontmatter_migration.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <system_error>
#include <utility>
#include <variant>

#include "base/path_compare.hpp"
#include "base/text.hpp"
#include "frontmatter/render.hpp"
#include "frontmatter/split.hpp"
#include "log/log.hpp"
#include "note_file/note_read.hpp"
#include "note_file/note_write.hpp"
#include "text/unicode.hpp"
#include "vault/parsing/frontmatter_lines.hpp"
#include "vault/parsing/note_metadata.hpp"
#include "vault/scan/vault_walk.hpp"
#include "vault/scan/walk_rules.hpp"

namespace brelto::vault_lifecycle {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMigrationLog = "brelto_lib::vault::migration";

// Keys are matched after trimming and lower-casing, so every name here is lower case. A space
// inside a key is kept, which is why both "is a" and "is_a" appear. A rename writes the table's
// spelling, so "Title" and "title" both become "_title".
constexpr std::array<std::pair<std::string_view, LegacyKeyAction>, 26> kLegacyKeys{{
    {"type", {LegacyKeyKind::type, {}}},
    {"is_a", {LegacyKeyKind::type, {}}},
    {"is a", {LegacyKeyKind::type, {}}},
    {"tags", {LegacyKeyKind::tags, {}}},
    {"title", {LegacyKeyKind::rename, "_title"}},
    {"icon", {LegacyKeyKind::rename, "_icon"}},
    {"archived", {LegacyKeyKind::rename, "_archived"}},
    {"organized", {LegacyKeyKind::rename, "_organized"}},
    {"favorite", {LegacyKeyKind::rename, "_favorite"}},
    {"width", {LegacyKeyKind::rename, "_width"}},
    {"sort", {LegacyKeyKind::drop, {}}},
    {"view", {LegacyKeyKind::drop, {}}},
    {"color", {LegacyKeyKind::drop, {}}},
    {"order", {LegacyKeyKind::drop, {}}},
    {"_sort", {LegacyKeyKind::drop, {}}},
    {"_color", {LegacyKeyKind::drop, {}}},
    {"_order", {LegacyKeyKind::drop, {}}},
    {"aliases", {LegacyKeyKind::drop, {}}},
    {"visible", {LegacyKeyKind::drop, {}}},
    {"_display", {LegacyKeyKind::drop, {}}},
    {"template", {LegacyKeyKind::drop, {}}},
    {"sidebar_label", {LegacyKeyKind::drop, {}}},
    {"sidebar label", {LegacyKeyKind::drop, {}}},
    {"_sidebar_label", {LegacyKeyKind::drop, {}}},
    {"_pinned_properties", {LegacyKeyKind::drop, {}}},
    {"_list_properties_display", {LegacyKeyKind::drop, {}}},
}};

// The key of a line that opens an entry: not indented, not a comment or a
// list item, with a colon and a key that is not empty once unquoted.
std::optional<std::string_view> entry_key(std::string_view line) {
  // A blank line never opens an entry, so blank lines, comments and list items after an entry stay
  // in that entry's block and go wherever it goes.
  if (line.empty() || line.front() == '#' || line.front() == '-') return std::nullopt;
  auto key = vault::frontmatter_line_key(line);
  if (!key || key->empty()) return std::nullopt;
  return key;
}

struct EntryBlock {
  std::vector<std::string_view> lines;
  std::optional<std::string_view> key;
  LegacyKeyAction action{};
};

// Splits on LF and strips every trailing CR, so "a: 1\r\nb: 2" gives "a: 1" and "b: 2". A text
// ending in LF gives a last empty line, and an empty text gives one empty line. The views point
// into `yaml`, which must outlive them.
std::vector<std::string_view> split_block_lines(std::string_view yaml) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (true) {
    const std::size_t end = yaml.find('\n', at);
    std::string_view line = yaml.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    while (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return lines;
}

// A line that is not an entry joins the latest keyed block. Only when no keyed block exists yet
// does it stand alone, and those keyless blocks are always copied through.
std::vector<EntryBlock> entry_blocks(const std::vector<std::string_view>& lines) {
  std::vector<EntryBlock> blocks;
  for (std::string_view line : lines) {
    if (auto key = entry_key(line)) {
      blocks.push_back({{line}, key, legacy_frontmatter_keys(*key)});
    } else if (blocks.empty() || !blocks.back().key) {
      blocks.push_back({{line}, std::nullopt, {}});  // before the first entry: a block of its own
    } else {
      blocks.back().lines.push_back(line);
    }
  }
  return blocks;
}

bool is_tag_source(const EntryBlock& block) {
  return block.key && (block.action.kind == LegacyKeyKind::type || block.action.kind == LegacyKeyKind::tags);
}

}  // namespace

LegacyKeyAction legacy_frontmatter_keys(std::string_view key) {
  const std::string lookup = ascii_lowercase(text::trim_white_space(key));
  for (const auto& [name, action] : kLegacyKeys) {
    if (name == lookup) return action;
  }
  return {};
}

std::string render_tags_line(const std::vector<std::string>& tags) {
  return frontmatter::render_frontmatter_line("tags", tags).front();
}

std::optional<std::string> migrate_note_text(std::string_view text) {
  const auto split = frontmatter::split_frontmatter(text);
  const auto* found = std::get_if<frontmatter::frontmatter_split::Found>(&split);
  if (found == nullptr) return std::nullopt;

  const auto blocks = entry_blocks(split_block_lines(found->yaml));
  bool changed = false;
  std::vector<std::string> tag_values;
  std::vector<std::string> type_values;
  for (const auto& block : blocks) {
    if (!block.key) continue;
    switch (block.action.kind) {
      case LegacyKeyKind::type:
      case LegacyKeyKind::tags: {
        auto values = vault::parse_frontmatter_list_value(std::span<const std::string_view>(block.lines));
        auto& into = block.action.kind == LegacyKeyKind::type ? type_values : tag_values;
        into.insert(into.end(), std::make_move_iterator(values.begin()), std::make_move_iterator(values.end()));
        // A tags key alone does not count as a change: a note whose only legacy entries are `tags`
        // comes back as none, even if its tags would normalise differently.
        changed = changed || block.action.kind == LegacyKeyKind::type;
        break;
      }
      case LegacyKeyKind::rename:
      case LegacyKeyKind::drop: changed = true; break;
      case LegacyKeyKind::keep: break;
    }
  }
  if (!changed) return std::nullopt;

  // Type values go after the tag values, so for `tags: [a]` and `type: Book`, normalize_tags
  // receives "a", "Book" in that order.
  tag_values.insert(tag_values.end(), std::make_move_iterator(type_values.begin()),
                    std::make_move_iterator(type_values.end()));
  const std::vector<std::string> merged = vault::normalize_tags(vault::StringOrList(std::move(tag_values)));

  std::vector<std::string> out_lines;
  bool tags_placed = false;
  for (const auto& block : blocks) {
    if (!block.key || block.action.kind == LegacyKeyKind::keep) {
      out_lines.insert(out_lines.end(), block.lines.begin(), block.lines.end());
    } else if (block.action.kind == LegacyKeyKind::rename) {
      const std::string_view first = block.lines.front();
      // Everything after the first colon, spacing and inline value included, follows the new key:
      // "Title: Foo" becomes "_title: Foo". The block's further lines follow untouched.
      out_lines.push_back(std::string(block.action.new_key) + ":" + std::string(first.substr(first.find(':') + 1)));
      out_lines.insert(out_lines.end(), block.lines.begin() + 1, block.lines.end());
    } else if (is_tag_source(block)) {
      // Only the first type or tags block yields the merged line; later ones produce nothing. When
      // the merge is empty, no tags line is written at all.
      if (!tags_placed && !merged.empty()) out_lines.push_back(render_tags_line(merged));
      tags_placed = true;
    }
    // A dropped entry goes with every line that belongs to it.
  }

  // Every line, copied or new, is rejoined with the newline the split reported, so the CRs removed
  // while splitting come back only when that newline carries one.
  const std::string_view newline = found->newline;
  // The opening fence as it stands (a byte-order mark before it included).
  std::string out(text.substr(0, static_cast<std::size_t>(found->yaml.data() - text.data())));
  for (std::size_t i = 0; i < out_lines.size(); ++i) {
    if (i > 0) out += newline;
    out += out_lines[i];
  }
  out += newline;
  out += "---";
  out += found->body;
  return out;
}

Result<FrontmatterMigration> migrate_frontmatter_to_tags(const fs::path& vault) {
  std::error_code error;
  if (!fs::is_directory(vault, error)) {
    return fail("Vault path does not exist or is not a directory: " + vault.string());
  }
  const fs::path canonical_vault = fs::canonical(vault, error);
  if (error) return fail("Vault path does not exist or is not a directory: " + vault.string());

  FrontmatterMigration outcome;
  vault::ScanWarnings warnings;
  vault::walk_vault_files(vault, vault::WalkLinks::follow, [&](const fs::path& file) {
    // The comparison is exact, so only a lower-case `.md` extension is migrated.
    if (file.extension() != ".md") return;
    // Never a write out of the vault, whatever a link or a race left here.
    std::error_code ec;
    const fs::path canonical_file = fs::canonical(file, ec);
    if (ec || !path_inside(canonical_file, canonical_vault)) return;

    auto text = note_file::read_utf8_file(file);
    if (!text) {
      log::warn(kMigrationLog, "Failed to migrate {}: {}", file.string(), text.error());
      return;
    }
    auto rewritten = migrate_note_text(*text);
    if (!rewritten) return;
    if (auto written = note_file::write_note_atomically(file, *rewritten); !written) {
      log::warn(kMigrationLog, "Failed to migrate {}: Failed to write {}: {}", file.string(), file.string(),
                written.error().message());
      return;
    }
    log::info(kMigrationLog, "Migrated frontmatter to the tags contract: {}", file.string());
    // count and rewritten grow together here and nowhere else, so count equals the number of paths
    // listed.
    ++outcome.count;
    outcome.rewritten.push_back(file);
  });
  return outcome;
}

}  // namespace brelto::vault_lifecycle
