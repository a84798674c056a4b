/*
 * Carries out the page's reads of one vault file. Every read first goes through
 * checked_existing_path, which settles the vault with select_note_vault and then resolves the path
 * inside it with no new file allowed, so the file must already exist; only then is the note or
 * text file read. reload_vault_entry adds a step when no vault is named: known_vault_holding picks
 * the deepest listed vault whose canonical root contains the canonical absolute path, and that
 * vault's root is passed on as the chosen vault.
 */
#include "commands/vault/note_io/note_reads.hpp"

#include <filesystem>
#include <system_error>
#include <utility>

#include "note_file/note_read.hpp"
#include "vault/entries/note_entry.hpp"
#include "vault/parsing/content_counts.hpp"
#include "vault/scan/vault_text_file.hpp"
#include "vault_boundary/boundary.hpp"
#include "vault_lifecycle/vault_list.hpp"

namespace brelto::commands {

namespace fs = std::filesystem;

namespace {

// The vault and the checked path of a read: the file must exist inside it.
Result<std::string> checked_existing_path(const std::string& path, const std::optional<std::string>& vault_path) {
  auto vault = vault_boundary::select_note_vault(vault_path, path);
  if (!vault) return fail(std::move(vault).error());
  // The false argument makes a path to a file that does not exist an error, unlike the save, which
  // passes true.
  return vault_boundary::resolve_path_in_active_vault(*vault, path, false);
}

}  // namespace

Result<NoteReadReply> read_note_for_open(const std::string& path, const std::optional<std::string>& vault_path) {
  auto checked = checked_existing_path(path, vault_path);
  if (!checked) return fail(std::move(checked).error());
  auto read = brelto::note_file::read_note_with_stats(
      *checked, [](std::string_view text) { return brelto::vault::count_note_content(text); });
  if (!read) return fail(std::move(read).error());
  return NoteReadReply{std::move(read->content), read->counts, read->read_ms};
}

Result<std::string> get_note_content(const std::string& path, const std::optional<std::string>& vault_path) {
  auto checked = checked_existing_path(path, vault_path);
  if (!checked) return fail(std::move(checked).error());
  return brelto::note_file::read_note_text(*checked);
}

Result<std::string> read_vault_file_text(const std::string& path, const std::optional<std::string>& vault_path) {
  auto checked = checked_existing_path(path, vault_path);
  if (!checked) return fail(std::move(checked).error());
  return brelto::vault::read_vault_text_file(*checked);
}

Result<std::optional<std::string>> known_vault_holding(const std::string& path) {
  if (auto clean = vault_boundary::refuse_nul_path(path); !clean) return fail(std::move(clean).error());
  // The path as sent: a "~" path or a relative one is left to the usual
  // choice of the vault.
  const fs::path note(path);
  if (!note.is_absolute()) return std::optional<std::string>{};
  std::error_code ec;
  // Canonical form resolves links and dots on both sides, so the containment test below compares
  // like with like.
  const fs::path canonical = fs::canonical(note, ec);
  // A path that cannot be canonicalised, for example a missing file, yields no vault rather than
  // an error.
  if (ec) return std::optional<std::string>{};
  auto list = vault_lifecycle::read_vault_list();
  if (!list) return fail(std::move(list).error());
  std::optional<std::string> best;
  std::size_t best_depth = 0;
  for (const auto& known : vault_boundary::known_vault_roots(*list)) {
    if (!path_inside(canonical, known.canonical_root)) continue;
    // A greater depth means a root nested inside another, so a vault inside a vault outranks the
    // one around it.
    const std::size_t depth = path_depth(known.canonical_root);
    // `>=`: among equally deep vaults the one listed last wins.
    if (!best || depth >= best_depth) {
      // The root as the list spells it is returned, not its canonical form, so later checks see
      // the vault under its listed name.
      best = known.root.native();
      best_depth = depth;
    }
  }
  return best;
}

Result<brelto::vault::VaultEntry> reload_vault_entry(const std::string& path,
                                                     const std::optional<std::string>& vault_path) {
  // An explicit vault_path always wins; the lookup runs only without one, and a lookup that finds
  // nothing leaves chosen empty, so the active vault is used.
  std::optional<std::string> chosen = vault_path;
  if (!chosen) {
    auto found = known_vault_holding(path);
    if (!found) return fail(std::move(found).error());
    chosen = std::move(*found);
  }
  auto checked = checked_existing_path(path, chosen);
  if (!checked) return fail(std::move(checked).error());
  return brelto::vault::read_vault_entry(*checked);
}

}  // namespace brelto::commands
