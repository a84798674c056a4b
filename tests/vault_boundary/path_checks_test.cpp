// Paths from the page kept inside the settled vault, with their log lines;
// the relative join of folder names; the two folder checks of the vault
// browser and the Getting Started vault.

#include "vault_boundary/path_checks.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app_config/environment.hpp"
#include "support/registered_vaults.hpp"
#include "vault_boundary/active_vault.hpp"
#include "vault_boundary/path_rules.hpp"

namespace brelto::commands {
namespace {

namespace fs = std::filesystem;
using BoundaryTest = test_support::RegisteredVaults;
using test_support::LogRecord;

// This is the error text shared by every refusal for leaving the vault: from the read and write
// checks, from the folder join, and from canonicalize_allow_missing.
constexpr const char* kOutside = "Path must stay inside the active vault";

// The active vault holds sub/a.md and links that point outside it; the
// outside folder holds c.md.
class PathCheckTest : public BoundaryTest {
 protected:
  // The final log_lines() call drains whatever setup logged. Each test then compares log_lines()
  // against exactly the lines its own calls produce.
  void SetUp() override {
    register_both();
    test_support::write_text_file(active_ / "sub" / "a.md", "a");
    test_support::write_text_file(outside_ / "c.md", "c");
    // link.md leads to a file outside and out to the outside folder. dangling.md leads to none.md,
    // which is never created, and inner-link.md stays inside the vault.
    fs::create_symlink(outside_ / "c.md", active_ / "link.md");
    fs::create_symlink(outside_, active_ / "out");
    fs::create_symlink(outside_ / "none.md", active_ / "dangling.md");
    fs::create_symlink(active_ / "sub" / "a.md", active_ / "inner-link.md");
    // The ASSERT stops setup when the active folder cannot be opened, so vault_ is only ever set
    // from a success.
    auto opened = vault_boundary::open_vault_root(active_.string());
    ASSERT_TRUE(opened);
    vault_ = *opened;
    log_lines();
  }

  // This is the opened active vault that every resolve and join call in these tests is checked
  // against.
  vault_boundary::VaultRoot vault_;
};

// Every refusal is expected to log one record at Warn level under "vault".
LogRecord warn(std::string message) { return {log::Level::Warn, "vault", std::move(message)}; }

TEST_F(PathCheckTest, AcceptedPathsComeBackSpelledOnTheRoot) {
  struct Case {
    std::string path;
    bool writable;
    std::string expected;
  };
  const std::string root = active_.string();
  // An accepted path comes back as the root text joined with the path as sent, not in canonical
  // form. `..` and `.` stay, an absolute path inside the vault returns as given, and inner-link.md
  // keeps its own name, not its target's. The empty path gives root + "/". A writable path may
  // name several missing folders, as in new/deeper/n.md, where only the root exists.
  const std::vector<Case> cases = {
      {"sub/a.md", false, root + "/sub/a.md"},
      {"sub/a.md", true, root + "/sub/a.md"},
      // Into a folder and back out again: the text keeps its `..`.
      {"sub/../sub/a.md", false, root + "/sub/../sub/a.md"},
      {(active_ / "sub" / "a.md").string(), false, root + "/sub/a.md"},
      {"inner-link.md", false, root + "/inner-link.md"},
      // The vault root itself.
      {"", false, root + "/"},
      // Write targets need only an existing ancestor inside the vault.
      {"new.md", true, root + "/new.md"},
      {"new/deeper/n.md", true, root + "/new/deeper/n.md"},
      {"sub/./new.md", true, root + "/sub/./new.md"},
  };
  // The ASSERT stops at the first refusal and prints its error next to the path.
  for (const auto& c : cases) {
    auto checked = vault_boundary::resolve_path_in_active_vault(vault_, c.path, c.writable);
    ASSERT_TRUE(checked) << c.path << ": " << checked.error();
    EXPECT_EQ(*checked, c.expected) << c.path;
  }
  // Accepted paths leave no log line, so success is silent.
  EXPECT_TRUE(log_lines().empty());
}

TEST_F(PathCheckTest, RefusedPathsAreLoggedWithTheTextAsSent) {
  struct Case {
    std::string path;
    bool writable;
    std::string error;
    std::string line;
  };
  const std::string outside_c = (outside_ / "c.md").string();
  // The log line names the kind of refusal in parentheses and then the path as sent. A missing
  // target outside the vault fails the read check as "existing", with the system's message. The
  // same path checked for writing is refused as outside the root, because its existing ancestor
  // lies outside. A dangling link is only missing for a read, but for a write it is a "writable"
  // refusal that appends kOutside.
  const std::vector<Case> cases = {
      {"../outside/c.md", false, kOutside, "path rejected (outside root): ../outside/c.md"},
      {"../outside/c.md", true, kOutside, "path rejected (outside root): ../outside/c.md"},
      {"../outside/missing.md", false, "File does not exist",
       "path rejected (existing): ../outside/missing.md: No such file or directory"},
      {"../outside/missing.md", true, kOutside, "path rejected (outside root): ../outside/missing.md"},
      {outside_c, false, kOutside, "path rejected (outside root): " + outside_c},
      {(other_).string(), false, kOutside, "path rejected (outside root): " + other_.string()},
      // Links are judged by where they lead.
      {"link.md", false, kOutside, "path rejected (outside root): link.md"},
      {"link.md", true, kOutside, "path rejected (outside root): link.md"},
      {"out/c.md", false, kOutside, "path rejected (outside root): out/c.md"},
      {"out/new.md", true, kOutside, "path rejected (outside root): out/new.md"},
      // A dangling link would send a write wherever it points.
      {"dangling.md", true, kOutside, "path rejected (writable): dangling.md: " + std::string(kOutside)},
      {"dangling.md", false, "File does not exist",
       "path rejected (existing): dangling.md: No such file or directory"},
      {"missing.md", false, "File does not exist", "path rejected (existing): missing.md: No such file or directory"},
      // `..` among the missing names cannot be settled without the folder.
      {"new/../../outside/x.md", true, kOutside,
       "path rejected (writable): new/../../outside/x.md: " + std::string(kOutside)},
  };
  // Each case leaves exactly one warning. log_lines() drains it, so the next case starts from an
  // empty log.
  for (const auto& c : cases) {
    auto checked = vault_boundary::resolve_path_in_active_vault(vault_, c.path, c.writable);
    ASSERT_FALSE(checked) << c.path << " writable=" << c.writable;
    EXPECT_EQ(checked.error(), c.error) << c.path << " writable=" << c.writable;
    EXPECT_EQ(log_lines(), std::vector<LogRecord>{warn(c.line)}) << c.path << " writable=" << c.writable;
  }
}

// `~` is expanded against config_.home() both when the vault is opened and in the path. The result
// is the expanded absolute text, not "~/h.md". The home folder is created first, so both the vault
// and h.md exist.
TEST_F(PathCheckTest, AHomePathIsExpandedBeforeTheCheck) {
  fs::create_directories(config_.home());
  auto home_vault = vault_boundary::open_vault_root("~");
  ASSERT_TRUE(home_vault) << home_vault.error();
  test_support::write_text_file(config_.home() / "h.md", "h");
  auto checked = vault_boundary::resolve_path_in_active_vault(*home_vault, "~/h.md", false);
  ASSERT_TRUE(checked) << checked.error();
  EXPECT_EQ(*checked, (config_.home() / "h.md").string());
}

TEST_F(PathCheckTest, ResolvePathsStopsAtTheFirstRefusal) {
  // Results come back in the order given. The relative and the absolute spelling of the same file
  // both give root + /sub/a.md.
  auto all = vault_boundary::resolve_paths_in_active_vault(vault_, {"sub/a.md", (active_ / "sub" / "a.md").string()});
  ASSERT_TRUE(all) << all.error();
  EXPECT_EQ(*all, (std::vector<std::string>{(active_ / "sub/a.md").string(), (active_ / "sub/a.md").string()}));
  // An empty list succeeds with an empty vector.
  auto empty = resolve_paths_in_active_vault(vault_, {});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  // This drains the log, which should be empty, so the next assertion counts only the refused
  // list.
  log_lines();
  // The third path would log a line of its own if it were looked at.
  auto refused = resolve_paths_in_active_vault(vault_, {"sub/a.md", "link.md", "missing.md"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kOutside);
  // Only link.md's line is logged, so missing.md after it was never checked.
  EXPECT_EQ(log_lines(), std::vector<LogRecord>{warn("path rejected (outside root): link.md")});
  // Existing paths only.
  EXPECT_EQ(resolve_paths_in_active_vault(vault_, {"new.md"}).error(), "File does not exist");
}

TEST_F(PathCheckTest, JoinRelativeInVault) {
  // An accepted name is root + "/" + text, kept as sent. This includes a `.` segment in the middle
  // and names that start with dots but are not `..`.
  const std::vector<std::pair<std::string, std::string>> accepted = {
      {".trash", active_.string() + "/.trash"},
      {"new folder", active_.string() + "/new folder"},
      {"sub/new", active_.string() + "/sub/new"},
      {"sub/./new", active_.string() + "/sub/./new"},
      {"sub", active_.string() + "/sub"},
      {"..x", active_.string() + "/..x"},
  };
  for (const auto& [relative, expected] : accepted) {
    auto joined = vault_boundary::join_relative_in_vault(vault_, relative);
    ASSERT_TRUE(joined) << relative << ": " << joined.error();
    EXPECT_EQ(joined->string(), expected);
  }
  // Refused texts are empty or blank text, any `..` segment (even a/../b, which stays inside), "."
  // and "./a", absolute text even when inside, and names whose links lead outside or dangle.
  const std::vector<std::string> refused = {"",        "   ",      "..",      "../x",        "a/../b",
                                            "a/..",    ".",        "./a",     "/abs",        outside_.string(),
                                            "out/new", "link.md", "dangling.md"};
  for (const auto& relative : refused) {
    auto joined = vault_boundary::join_relative_in_vault(vault_, relative);
    ASSERT_FALSE(joined) << relative;
    EXPECT_EQ(joined.error(), kOutside) << relative;
  }
  // Unlike the resolve checks, the join refuses without logging.
  EXPECT_TRUE(log_lines().empty());
}

// A path cut at its NUL would name sub/a.md, sub or the vault: every check
// refuses the text before it looks at the disk, and logs nothing.
TEST_F(PathCheckTest, EveryCheckRefusesAPathHoldingANul) {
  // The NUL is built as a one-character string, because a "\0" literal would end the C string
  // before it.
  const std::string nul(1, '\0');
  const std::string kNul = "Path must not contain a NUL character";
  struct Case {
    std::string label;
    Status outcome;
  };
  // Each entry point returns its own result type. status_of folds them into a Status holding only
  // the error text, so all cases fit one vector.
  auto status_of = [](const auto& result) -> Status {
    if (result) return {};
    return fail(result.error());
  };
  // The cases cover a read, a write, an absolute path, a lone NUL, a list, both join forms,
  // require_absolute_folder, getting_started_target and canonicalize_allow_missing.
  const std::vector<Case> cases = {
      {"existing", status_of(vault_boundary::resolve_path_in_active_vault(vault_, "sub/a.md" + nul + "zzz", false))},
      {"writable", status_of(resolve_path_in_active_vault(vault_, "sub/a.md" + nul + "zzz", true))},
      {"absolute", status_of(resolve_path_in_active_vault(vault_, (active_ / "sub/a.md").string() + nul, false))},
      {"nul only", status_of(resolve_path_in_active_vault(vault_, nul, true))},
      // The first path would be looked up (and logged) if the list were
      // not checked whole first.
      {"list", status_of(vault_boundary::resolve_paths_in_active_vault(vault_, {"link.md", "sub/a.md" + nul + "zzz"}))},
      {"join", status_of(vault_boundary::join_relative_in_vault(vault_, "sub" + nul + "zzz"))},
      {"join name", status_of(join_relative_in_vault(vault_, "sub/new" + nul))},
      {"absolute folder", status_of(vault_boundary::require_absolute_folder(active_.string() + nul + "/sub"))},
      {"getting started", status_of(vault_boundary::getting_started_target(active_.string() + nul))},
      {"canonical", status_of(vault_boundary::canonicalize_allow_missing(active_.string() + nul + "x"))},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.outcome) << c.label;
    EXPECT_EQ(c.outcome.error(), kNul) << c.label;
  }
  // No line is logged, so the NUL refusal comes before any lookup that logs.
  EXPECT_TRUE(log_lines().empty());
  // Clean text passes. refuse_nul_paths skips nullopt entries and accepts empty text. It takes
  // either optional string_views or a string vector, and fails when any entry holds a NUL.
  EXPECT_TRUE(vault_boundary::refuse_nul_path("sub/a.md"));
  EXPECT_TRUE(vault_boundary::refuse_nul_paths({std::nullopt, std::string_view("a"), std::string_view("")}));
  EXPECT_EQ(vault_boundary::refuse_nul_paths({std::string_view("a"), std::string_view(nul)}).error(), kNul);
  EXPECT_EQ(vault_boundary::refuse_nul_paths(std::vector<std::string>{"a", "b" + nul}).error(), kNul);
}

// The longest existing prefix is resolved through links, and the missing names are then appended.
// For example, tmp/alias/a/b.md becomes base/real plus a/b.md. base comes from fs::canonical,
// because the temp folder itself may sit behind a link. A trailing empty name and `.` are dropped,
// and `..` within existing folders is resolved. `..` after a missing name is refused with
// kOutside, as is a relative path whose first name does not exist.
TEST(CanonicalizeAllowMissing, AppendsTheMissingNamesToTheNearestExistingAncestor) {
  test_support::TempFolder tmp;
  fs::create_directories(tmp / "real");
  fs::create_symlink(tmp / "real", tmp / "alias");
  const fs::path base = fs::canonical(tmp.path());
  struct Case {
    fs::path path;
    std::optional<fs::path> expected;
  };
  const std::vector<Case> cases = {
      {tmp / "real", base / "real"},
      {tmp / "alias", base / "real"},
      {tmp / "alias" / "a" / "b.md", base / "real" / "a" / "b.md"},
      {tmp / "alias" / "a" / "", base / "real" / "a"},
      {tmp / "alias" / "." / "a", base / "real" / "a"},
      {tmp / "real" / ".." / "real" / "x", base / "real" / "x"},
      {tmp / "missing" / ".." / "x", std::nullopt},
      {"relative-that-does-not-exist/x", std::nullopt},
  };
  for (const auto& c : cases) {
    auto canonical = vault_boundary::canonicalize_allow_missing(c.path);
    if (c.expected) {
      ASSERT_TRUE(canonical) << c.path << ": " << canonical.error();
      EXPECT_EQ(*canonical, *c.expected) << c.path;
    } else {
      ASSERT_FALSE(canonical) << c.path;
      EXPECT_EQ(canonical.error(), kOutside) << c.path;
    }
  }
}

// The text comes back unchanged as a path, so folder-link is not resolved. Relative text and `~`
// text are both refused, with no home expansion.
TEST(RequireAbsoluteFolder, TakesTheTextAsSent) {
  test_support::TempFolder tmp;
  fs::create_directories(tmp / "folder");
  test_support::write_text_file(tmp / "file", "x");
  fs::create_symlink(tmp / "folder", tmp / "folder-link");
  EXPECT_EQ(*vault_boundary::require_absolute_folder((tmp / "folder").string()), tmp / "folder");
  EXPECT_EQ(*vault_boundary::require_absolute_folder((tmp / "folder-link").string()), tmp / "folder-link");
  EXPECT_EQ(vault_boundary::require_absolute_folder("folder").error(), "Folder path must be absolute");
  EXPECT_EQ(vault_boundary::require_absolute_folder("~/folder").error(), "Folder path must be absolute");
  // A regular file and a missing path both fail with "Not a folder: " plus the text as sent.
  for (const fs::path& path : {tmp / "file", tmp / "missing"}) {
    EXPECT_EQ(vault_boundary::require_absolute_folder(path.string()).error(), "Not a folder: " + path.string());
  }
}

// Null or empty input falls back to Documents/Getting Started under home. Whitespace-only text is
// kept as it is, `~/` is expanded to home, and absolute text is returned unchanged.
TEST_F(BoundaryTest, GettingStartedTarget) {
  const std::string fallback = (config_.home() / "Documents" / "Getting Started").string();
  EXPECT_EQ(*vault_boundary::getting_started_target(std::nullopt), fallback);
  EXPECT_EQ(*vault_boundary::getting_started_target(""), fallback);
  EXPECT_EQ(*vault_boundary::getting_started_target("  "), "  ");
  EXPECT_EQ(*vault_boundary::getting_started_target("~/Vaults/Start"), (config_.home() / "Vaults/Start").string());
  EXPECT_EQ(*vault_boundary::getting_started_target("/x/y"), "/x/y");
  // With an environment where both lookups return nothing, the fallback folder cannot be found and
  // the call fails.
  app_config::ScopedEnvironment homeless{app_config::Environment{
      [](const std::string&) -> std::optional<std::string> { return std::nullopt; },
      []() -> std::optional<fs::path> { return std::nullopt; }}};
  EXPECT_EQ(vault_boundary::getting_started_target(std::nullopt).error(), "Could not determine Documents directory");
}

}  // namespace
}  // namespace brelto::commands
