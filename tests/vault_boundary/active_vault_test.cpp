// Which vault a command works in: the active vault, a vault the page names,
// the known vaults of the vault list and the vault that holds a note path.

#include "vault_boundary/active_vault.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/registered_vaults.hpp"
#include "vault_boundary/default_vault_path.hpp"
#include "vault_boundary/path_rules.hpp"

namespace brelto::commands {
namespace {

namespace fs = std::filesystem;
using BoundaryTest = test_support::RegisteredVaults;

// Turns each VaultRoot's root into text, in list order, so results compare against plain strings.
std::vector<std::string> roots_of(const std::vector<vault_boundary::VaultRoot>& vaults) {
  std::vector<std::string> roots;
  for (const auto& vault : vaults) roots.push_back(vault.root.string());
  return roots;
}

TEST_F(BoundaryTest, ResolveActiveVaultWithAnActiveVault) {
  fs::create_directories(tmp_ / "hidden");
  fs::create_directories(tmp_ / "stray");
  fs::create_symlink(active_, tmp_ / "active-link");
  // tmp_/hidden is passed only as a hidden default, yet the cases below accept it like a
  // registered vault. stray and outside_ are never registered.
  register_vaults({active_.string(), other_.string()}, active_.string(), {(tmp_ / "hidden").string()});
  struct Case {
    std::optional<std::string> vault_path;
    std::string expected;  // the root handed back, or the error
    bool ok;
  };
  // Blank input, including Unicode spaces, falls back to the active vault. A known vault comes
  // back in the caller's spelling, while canonical_root must equal fs::canonical of that spelling.
  // An existing unregistered folder gives the mismatch error. A missing path, a file, and a path
  // with a leading space (not trimmed, so no such folder) give "not available".
  const std::vector<Case> cases = {
      {std::nullopt, active_.string(), true},
      {"", active_.string(), true},
      {" \t\u3000", active_.string(), true},  // Unicode white space is blank too
      // Same canonical root: the page's own spelling is kept.
      {active_.string() + "/", active_.string() + "/", true},
      {active_.string() + "//.", active_.string() + "//.", true},
      {(tmp_ / "active-link").string(), (tmp_ / "active-link").string(), true},
      {other_.string(), other_.string(), true},
      {(tmp_ / "hidden").string(), (tmp_ / "hidden").string(), true},
      {(tmp_ / "stray").string(), "Vault path must match the active vault", false},
      {outside_.string(), "Vault path must match the active vault", false},
      {(tmp_ / "gone").string(), "Active vault is not available", false},
      {(active_ / "note.md").string(), "Active vault is not available", false},
      {" " + active_.string(), "Active vault is not available", false},  // not trimmed
  };
  // Written before the loop, so the note.md case meets a regular file rather than a missing path.
  test_support::write_text_file(active_ / "note.md", "x");
  for (const auto& c : cases) {
    auto vault = vault_boundary::resolve_active_vault(c.vault_path);
    const std::string label = c.vault_path.value_or("<none>");
    if (c.ok) {
      ASSERT_TRUE(vault) << label << ": " << vault.error();
      EXPECT_EQ(vault->root.string(), c.expected) << label;
      EXPECT_EQ(vault->canonical_root, fs::canonical(c.expected)) << label;
    } else {
      ASSERT_FALSE(vault) << label;
      EXPECT_EQ(vault.error(), c.expected) << label;
    }
  }
}

// Without an active vault, blank input has nothing to fall back to, but a registered vault is
// still accepted. A missing path reports "not available", not a mismatch.
TEST_F(BoundaryTest, ResolveActiveVaultWithoutAnActiveVaultTakesOnlyAKnownVault) {
  register_vaults({other_.string()}, std::nullopt);
  auto none = vault_boundary::resolve_active_vault(std::nullopt);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "No active vault selected");
  EXPECT_EQ(vault_boundary::resolve_active_vault("  ").error(), "No active vault selected");
  auto known = vault_boundary::resolve_active_vault(other_.string());
  ASSERT_TRUE(known) << known.error();
  EXPECT_EQ(known->root, other_);
  EXPECT_EQ(vault_boundary::resolve_active_vault((tmp_ / "gone").string()).error(), "Active vault is not available");
  // A blank active vault counts as none.
  register_vaults({other_.string()}, "   ");
  EXPECT_EQ(vault_boundary::resolve_active_vault(std::nullopt).error(), "No active vault selected");
}

// Reads are held to the vaults as writes are: with no active vault a folder
// the user never registered is not read, nor is "/" or a link that leads out.
TEST_F(BoundaryTest, ReadingCommandsGetOnlyRegisteredVaults) {
  // link-out lies inside registered other_ but leads outside. The inputs below cover an
  // unregistered folder, the filesystem root, that link, the vaults' common parent, and the same
  // parent reached through "..". Both entry points refuse each one.
  fs::create_directory_symlink(outside_, other_ / "link-out");
  register_vaults({other_.string()}, std::nullopt);
  for (const std::string& given : {outside_.string(), std::string("/"), (other_ / "link-out").string(),
                                   tmp_.path().string(), (other_ / "..").string()}) {
    auto vault = vault_boundary::resolve_active_vault(given);
    ASSERT_FALSE(vault) << given;
    EXPECT_EQ(vault.error(), "Vault path must match the active vault") << given;
    EXPECT_EQ(vault_boundary::select_note_vault(given, "a.md").error(), "Vault path must match the active vault") << given;
  }
  // An absolute note path outside the vaults falls back to the active
  // vault, and there is none.
  EXPECT_EQ(vault_boundary::select_note_vault(std::nullopt, (outside_ / "a.md").string()).error(), "No active vault selected");
  EXPECT_EQ(vault_boundary::select_note_vault(std::nullopt, "/etc/passwd").error(), "No active vault selected");
}

// Cut at the NUL, each text would name a vault or a note inside one: every
// entry point refuses the text before it reads the vault list or the disk.
TEST_F(BoundaryTest, EveryVaultCheckRefusesAPathHoldingANul) {
  register_both();
  test_support::write_text_file(active_ / "a.md", "a");
  const std::string nul(1, '\0');
  const std::string kNul = "Path must not contain a NUL character";
  const std::string active_cut = active_.string() + nul + "zzz";
  const std::string note_cut = (active_ / "a.md").string() + nul + "zzz";
  // Folds each result type into a Status, so calls with different value types share one case table
  // and are compared only by their error.
  auto status_of = [](const auto& result) -> Status {
    if (result) return {};
    return fail(result.error());
  };
  struct Case {
    std::string label;
    Status outcome;
  };
  // Every call runs while the table is built, before any assertion and before the vault list is
  // replaced below.
  const std::vector<Case> cases = {
      {"open", status_of(vault_boundary::open_vault_root(active_cut))},
      {"active", status_of(vault_boundary::resolve_active_vault(active_cut))},
      {"active for writing", status_of(vault_boundary::resolve_active_vault(active_cut))},
      {"registered", status_of(vault_boundary::resolve_registered_vault(active_cut))},
      {"registered nul only", status_of(vault_boundary::resolve_registered_vault(nul))},
      {"vault arg", status_of(vault_boundary::resolve_vault_arg(note_cut))},
      {"note vault by vault", status_of(vault_boundary::select_note_vault(active_cut, "a.md"))},
      {"note vault by note", status_of(vault_boundary::select_note_vault(std::nullopt, note_cut))},
      {"note vault by relative note", status_of(vault_boundary::select_note_vault(active_.string(), "a.md" + nul))},
      {"listed", status_of(vault_boundary::resolve_listed_vault(active_cut))},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.outcome) << c.label;
    EXPECT_EQ(c.outcome.error(), kNul) << c.label;
  }
  // Before the vault list: one that cannot be parsed is not even read.
  config_.write("vaults.json", "{not json");
  EXPECT_EQ(vault_boundary::resolve_active_vault(active_cut).error(), kNul);
  EXPECT_EQ(vault_boundary::select_note_vault(std::nullopt, note_cut).error(), kNul);
}

// Listings take a registered vault; a path that names no folder is left to
// the listing's own "does not exist" answer, since nothing is there to walk.
TEST_F(BoundaryTest, ResolveListedVault) {
  fs::create_symlink(active_, tmp_ / "active-link");
  fs::create_directory_symlink(outside_, active_ / "link-out");
  test_support::write_text_file(active_ / "note.md", "x");
  register_vaults({active_.string(), other_.string()}, active_.string());
  struct Case {
    std::string path;
    std::string expected;  // the folder handed back, or the error
    bool ok;
  };
  // A leading "\\?\" prefix is stripped from the folder returned. A missing path, a file and the
  // empty string come back unchanged, leaving the listing to report them. Only existing folders
  // that resolve outside the known vaults are refused.
  const std::vector<Case> cases = {
      {active_.string(), active_.string(), true},
      {other_.string(), other_.string(), true},
      {"\\\\?\\" + active_.string(), active_.string(), true},
      {(tmp_ / "active-link").string(), (tmp_ / "active-link").string(), true},
      {(tmp_ / "gone").string(), (tmp_ / "gone").string(), true},
      {(active_ / "note.md").string(), (active_ / "note.md").string(), true},
      {"", "", true},
      {outside_.string(), "Vault path must match the active vault", false},
      {"/", "Vault path must match the active vault", false},
      {tmp_.path().string(), "Vault path must match the active vault", false},
      {(active_ / "link-out").string(), "Vault path must match the active vault", false},
  };
  for (const auto& c : cases) {
    auto folder = vault_boundary::resolve_listed_vault(c.path);
    if (c.ok) {
      ASSERT_TRUE(folder) << c.path << ": " << folder.error();
      EXPECT_EQ(folder->string(), c.expected) << c.path;
    } else {
      ASSERT_FALSE(folder) << c.path;
      EXPECT_EQ(folder.error(), c.expected) << c.path;
    }
  }
  // With no active vault the vault list alone decides.
  register_vaults({other_.string()}, std::nullopt);
  EXPECT_TRUE(vault_boundary::resolve_listed_vault(other_.string()));
  EXPECT_EQ(vault_boundary::resolve_listed_vault(active_.string()).error(), "Vault path must match the active vault");
}

// A command that writes or deletes never gets a folder the user did not
// register, with or without an active vault.
TEST_F(BoundaryTest, WritingCommandsGetOnlyRegisteredVaults) {
  fs::create_directory_symlink(outside_, active_ / "link-out");
  struct Case {
    std::optional<std::string> active;
    std::string given;
    std::optional<std::string> root;  // none: refused with `error`
    std::string error;
  };
  // Each case sets its own active vault before resolving. Without one, only the listed other_
  // passes. With one, a spelling through sub/.. is kept as given, a link leading out is refused,
  // and blank or missing input reports "not available".
  const std::vector<Case> cases = {
      {std::nullopt, other_.string(), other_.string(), ""},
      {std::nullopt, outside_.string(), std::nullopt, "Vault path must match the active vault"},
      {std::nullopt, "/", std::nullopt, "Vault path must match the active vault"},
      {active_.string(), active_.string() + "/sub/..", active_.string() + "/sub/..", ""},
      {active_.string(), (active_ / "link-out").string(), std::nullopt, "Vault path must match the active vault"},
      {active_.string(), "  ", std::nullopt, "Active vault is not available"},
      {active_.string(), (tmp_ / "gone").string(), std::nullopt, "Active vault is not available"},
  };
  // sub must exist so that active_/sub/.. names an existing folder.
  fs::create_directories(active_ / "sub");
  for (const auto& c : cases) {
    register_vaults({other_.string()}, c.active);
    auto vault = vault_boundary::resolve_registered_vault(c.given);
    if (c.root) {
      ASSERT_TRUE(vault) << c.given << ": " << vault.error();
      EXPECT_EQ(vault->root.string(), *c.root);
    } else {
      ASSERT_FALSE(vault) << c.given;
      EXPECT_EQ(vault.error(), c.error) << c.given;
    }
  }
  // Reading entry points apply the same rule: with no active vault an unregistered folder is
  // refused.
  register_vaults({other_.string()}, std::nullopt);
  EXPECT_EQ(vault_boundary::resolve_active_vault(outside_.string()).error(),
            "Vault path must match the active vault");
  EXPECT_EQ(vault_boundary::select_note_vault(outside_.string(), "a.md").error(),
            "Vault path must match the active vault");
}

// With the active folder removed, resolve_active_vault fails even when given other_, which exists
// and is registered. Only select_note_vault, given an absolute note inside other_, still settles
// on other_.
TEST_F(BoundaryTest, AnActiveVaultWhoseFolderIsGoneFailsEveryVaultPath) {
  register_both();
  fs::remove_all(active_);
  for (const auto& given : {std::optional<std::string>{}, std::optional<std::string>(other_.string())}) {
    auto vault = vault_boundary::resolve_active_vault(given);
    ASSERT_FALSE(vault);
    EXPECT_EQ(vault.error(), "Active vault is not available");
  }
  // A note path that lies in another known vault still settles there.
  test_support::write_text_file(other_ / "b.md", "b");
  auto note_vault = vault_boundary::select_note_vault(std::nullopt, (other_ / "b.md").string());
  ASSERT_TRUE(note_vault) << note_vault.error();
  EXPECT_EQ(note_vault->root, other_);
  EXPECT_EQ(vault_boundary::read_active_vault().error(), "Active vault is not available");
}

// "~/notes" is stored as the active vault and read back as home()/notes. read_active_vault returns
// an expected holding an optional, so both layers are asserted before the root is compared.
TEST_F(BoundaryTest, TheActiveVaultIsExpandedAgainstTheHomeFolder) {
  fs::create_directories(config_.home() / "notes");
  register_vaults({}, "~/notes");
  auto active = vault_boundary::read_active_vault();
  ASSERT_TRUE(active) << active.error();
  ASSERT_TRUE(*active);
  EXPECT_EQ((*active)->root, config_.home() / "notes");
}

// An unparseable vault list surfaces as a "Failed to parse vault list" error from
// resolve_active_vault and read_active_vault. resolve_vault_arg, in contrast, succeeds and holds
// no vault.
TEST_F(BoundaryTest, AVaultListThatCannotBeParsedIsTheError) {
  config_.write("vaults.json", "{not json");
  auto vault = vault_boundary::resolve_active_vault(active_.string());
  ASSERT_FALSE(vault);
  EXPECT_TRUE(vault.error().starts_with("Failed to parse vault list: ")) << vault.error();
  EXPECT_TRUE(vault_boundary::read_active_vault().error().starts_with("Failed to parse vault list: "));
  // resolve_vault_arg drops that error.
  auto holder = vault_boundary::resolve_vault_arg((active_ / "a.md").string());
  ASSERT_TRUE(holder) << holder.error();
  EXPECT_FALSE(*holder);
}

TEST(AddVaultCandidate, SkipsBlankTextsAndExactRepeats) {
  std::vector<std::string> candidates;
  // Trace: "/a" is added; "" and "  " are skipped as blank; the second "/a" is an exact repeat;
  // "/a " and "/a/" differ in text and are kept; the second "/b" is skipped.
  for (const char* text : {"/a", "", "  ", "/a", "/a ", "/b", "/a/", "/b"}) vault_boundary::add_vault_candidate(candidates, text);
  EXPECT_EQ(candidates, (std::vector<std::string>{"/a", "/a ", "/b", "/a/"}));
}

TEST_F(BoundaryTest, KnownVaultRootsComeInCandidateOrder) {
  const fs::path documents_vault = config_.home() / "Documents" / "Getting Started";
  fs::create_directories(documents_vault);
  fs::create_directories(tmp_ / "hidden");
  vault_lifecycle::VaultList list;
  list.vaults = {{"B", other_.string(), {}, {}, {}, {}},
                 {"Gone", (tmp_ / "gone").string(), {}, {}, {}, {}},
                 {"A", active_.string(), {}, {}, {}, {}},
                 {"B again", other_.string(), {}, {}, {}, {}}};
  list.active_vault = active_.string() + "/";
  list.hidden_defaults = {(tmp_ / "hidden").string(), "", documents_vault.string()};
  // Roots follow the list order. The repeated other_ and the entry whose folder does not exist are
  // left out. Next comes the active vault's own spelling with its trailing slash, then the
  // non-blank hidden defaults.
  EXPECT_EQ(roots_of(vault_boundary::known_vault_roots(list)),
            (std::vector<std::string>{other_.string(), active_.string(), active_.string() + "/",
                                      (tmp_ / "hidden").string(), documents_vault.string()}));
  // The default vault joins at the end when nothing else names it.
  list.hidden_defaults.clear();
  EXPECT_EQ(roots_of(vault_boundary::known_vault_roots(list)).back(), documents_vault.string());
  // default_vault_path is the folder under the test home, which is why it can close the list
  // above.
  EXPECT_EQ(*vault_boundary::default_vault_path(), documents_vault);
}

// The default vault folder, once it exists under the test home, resolves as a known vault and is
// returned as given.
TEST_F(BoundaryTest, TheDefaultVaultIsAKnownVault) {
  const fs::path documents_vault = config_.home() / "Documents" / "Getting Started";
  fs::create_directories(documents_vault);
  register_both();
  auto vault = vault_boundary::resolve_active_vault(documents_vault.string());
  ASSERT_TRUE(vault) << vault.error();
  EXPECT_EQ(vault->root, documents_vault);
}

// Trace: a note under inner matches both other_ and inner, and the deeper inner wins. A note
// directly in other_ matches other_ and other-link at equal depth, and other-link, registered
// later, is returned. Outside, relative or empty paths succeed with no vault.
TEST_F(BoundaryTest, ResolveVaultArgFindsTheDeepestKnownVault) {
  const fs::path nested = other_ / "inner";
  fs::create_directories(nested);
  fs::create_symlink(other_, tmp_ / "other-link");
  // `other` twice under two spellings: equally deep, the later one wins.
  register_vaults({other_.string(), nested.string(), (tmp_ / "other-link").string()}, active_.string());
  struct Case {
    std::string path;
    std::optional<std::string> root;
  };
  const std::vector<Case> cases = {
      {(nested / "n.md").string(), nested.string()},
      {(nested / "missing" / "deeper.md").string(), nested.string()},  // need not exist
      {(other_ / "o.md").string(), (tmp_ / "other-link").string()},
      {(other_).string(), (tmp_ / "other-link").string()},
      {(active_ / "a.md").string(), active_.string()},
      {(outside_ / "x.md").string(), std::nullopt},
      {"relative/a.md", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto holder = vault_boundary::resolve_vault_arg(c.path);
    ASSERT_TRUE(holder) << c.path << ": " << holder.error();
    if (!c.root) {
      EXPECT_FALSE(*holder) << c.path;
      continue;
    }
    ASSERT_TRUE(*holder) << c.path;
    EXPECT_EQ((*holder)->root.string(), *c.root) << c.path;
  }
  // "missing/../.." climbs above active_, so this path is refused rather than resolved to no
  // vault, even though "missing" does not exist.
  auto escape = vault_boundary::resolve_vault_arg((active_ / "missing" / ".." / ".." / "x.md").string());
  ASSERT_FALSE(escape);
  EXPECT_EQ(escape.error(), "Path must stay inside the active vault");
}

TEST_F(BoundaryTest, SelectNoteVault) {
  register_both();
  test_support::write_text_file(other_ / "b.md", "b");
  struct Case {
    std::optional<std::string> vault_path;
    std::string note;
    std::string expected;
    bool ok;
  };
  // In the second case a blank vault path picks the active vault although the note lies in other_.
  // The last case climbs out of other_ through a missing folder and is refused instead of falling
  // back.
  const std::vector<Case> cases = {
      // A vault path, even a blank one, decides alone.
      {other_.string(), "b.md", other_.string(), true},
      {"  ", (other_ / "b.md").string(), active_.string(), true},
      {active_.string(), (other_ / "b.md").string(), active_.string(), true},
      {outside_.string(), "b.md", "Vault path must match the active vault", false},
      // Without one: the known vault that holds an absolute path, else the
      // active vault.
      {std::nullopt, (other_ / "b.md").string(), other_.string(), true},
      {std::nullopt, "b.md", active_.string(), true},
      {std::nullopt, (outside_ / "c.md").string(), active_.string(), true},
      {std::nullopt, (other_ / "gone" / ".." / ".." / "x.md").string(), "Path must stay inside the active vault",
       false},
  };
  for (const auto& c : cases) {
    auto vault = vault_boundary::select_note_vault(c.vault_path, c.note);
    const std::string label = c.vault_path.value_or("<none>") + " " + c.note;
    if (c.ok) {
      ASSERT_TRUE(vault) << label << ": " << vault.error();
      EXPECT_EQ(vault->root.string(), c.expected) << label;
    } else {
      ASSERT_FALSE(vault) << label;
      EXPECT_EQ(vault.error(), c.expected) << label;
    }
  }
}

// With no active vault, a relative note has nowhere to go, but an absolute note inside registered
// other_ still selects it.
TEST_F(BoundaryTest, SelectNoteVaultWithoutAnyVault) {
  register_vaults({other_.string()}, std::nullopt);
  EXPECT_EQ(vault_boundary::select_note_vault(std::nullopt, "b.md").error(), "No active vault selected");
  auto known = vault_boundary::select_note_vault(std::nullopt, (other_ / "b.md").string());
  ASSERT_TRUE(known) << known.error();
  EXPECT_EQ(known->root, other_);
}

// A file, a missing path and a dangling link all give "not available". An existing folder is
// returned in its given spelling, while canonical_root drops the "./" parts.
TEST_F(BoundaryTest, OpenVaultRootNeedsAnExistingFolder) {
  test_support::write_text_file(tmp_ / "file", "x");
  fs::create_symlink(tmp_ / "missing", tmp_ / "dangling");
  for (const fs::path& path : {tmp_ / "file", tmp_ / "missing", tmp_ / "dangling"}) {
    auto vault = vault_boundary::open_vault_root(path.string());
    ASSERT_FALSE(vault) << path;
    EXPECT_EQ(vault.error(), "Active vault is not available");
  }
  auto vault = vault_boundary::open_vault_root(active_.string() + "/./");
  ASSERT_TRUE(vault);
  EXPECT_EQ(vault->root.string(), active_.string() + "/./");
  EXPECT_EQ(vault->canonical_root, active_);
}

// Comparison is by component: repeated slashes, "." and a trailing slash are ignored, but case is
// not. "/a/bc" is not inside "/a/b" because "bc" differs from "b" as a whole component, and a path
// counts as inside itself.
TEST(PathRules, ComparePathsComponentByComponent) {
  EXPECT_TRUE(same_path("/a/b", "/a//b/"));
  EXPECT_TRUE(same_path("/a/./b", "/a/b"));
  EXPECT_FALSE(same_path("/a/b", "/a/B"));
  EXPECT_FALSE(same_path("/a/b", "/a/b/c"));
  EXPECT_TRUE(path_inside("/a/b/c", "/a/b"));
  EXPECT_TRUE(path_inside("/a/b", "/a/b/"));
  EXPECT_FALSE(path_inside("/a/bc", "/a/b"));
  EXPECT_FALSE(path_inside("/a", "/a/b"));
  // A backslash is part of a name here, not a separator.
  EXPECT_FALSE(path_inside("/a\\b", "/a"));
  // Depth counts components the same way, so the extra slash, "." and trailing slash add nothing.
  EXPECT_EQ(path_depth("/a//b/./c/"), path_depth("/a/b/c"));
}

}  // namespace
}  // namespace brelto::commands
