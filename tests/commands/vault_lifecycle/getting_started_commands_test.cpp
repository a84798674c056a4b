// create_getting_started_vault and import_getting_started_archive through
// their command bodies: where the clone goes (the page's folder, `~`, or
// Documents/Getting Started by default), and the refusals before any work.
// The whole archive import runs in the end-to-end test, where setup has
// registered the app vaults folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app_config/config_roots.hpp"
#include "commands/command_fixture.hpp"
#include "paths/path_forms.hpp"
#include "vault_boundary/i18n_error.hpp"
#include "vault_lifecycle/creation/vault_creation.hpp"
#include "vault_lifecycle/getting_started/getting_started.hpp"

namespace brelto::commands::testing {
namespace {

namespace fs = std::filesystem;
using Json = json::Value;

// Fixture that points the Getting Started template variable at a local bare repository holding one
// commit with Welcome.md, so create_getting_started_vault clones from a file URL and needs no
// network.
class GettingStartedCommands : public CommandTest {
 protected:
  // The author repository commits Welcome.md first. Then a bare repository is initialised on
  // branch main, and HEAD is pushed into it, so a clone of the bare repository finds main with
  // that one file.
  GettingStartedCommands() {
    test_support::GitRepo author(tmp_ / "author");
    author.write("Welcome.md", "# Welcome\n");
    author.commit_all("Template");
    test_support::run_git(tmp_.path(), {"init", "-q", "--bare", "-b", "main", bare_.string()});
    author.git({"push", "-q", bare_.string(), "HEAD:refs/heads/main"});
  }

  // Replies are JSON strings of the canonical path, so expectations canonicalize too and compare
  // the quoted text.
  static std::string quoted(const fs::path& path) { return Json(paths::canonicalize_path(path)).dump(); }

  // bare_ is declared before repo_url_ so it is initialised first; repo_url_ reads bare_.string()
  // while it is being built.
  fs::path bare_ = tmp_ / "template.git";
  test_support::ScopedEnvVar repo_url_{std::string(vault_lifecycle::kGettingStartedRepoUrlVar),
                                       "file://" + bare_.string()};
};

TEST_F(GettingStartedCommands, ClonesIntoTheDefaultFolderWhenNoTargetIsGiven) {
  const fs::path default_target = config_.home() / "Documents" / "Getting Started";
  // An absent key, a null and an empty string all fall back to the default folder. The folder is
  // removed after each pass so the next variant clones into a fresh place.
  for (const Json& args : {Json::object(), Json{{"targetPath", nullptr}}, Json{{"targetPath", ""}}}) {
    EXPECT_EQ(run("create_getting_started_vault", args), Result<std::string>(quoted(default_target))) << args.dump();
    EXPECT_EQ(test_support::read_text_file(default_target / "Welcome.md"), "# Welcome\n");
    fs::remove_all(default_target);
  }
}

TEST_F(GettingStartedCommands, ClonesIntoTheFolderThePageNames) {
  // A leading "~" is expanded against the configured home folder.
  EXPECT_EQ(run("create_getting_started_vault", Json{{"targetPath", "~/Vaults/Start"}}),
            Result<std::string>(quoted(config_.home() / "Vaults" / "Start")));
  const fs::path elsewhere = tmp_ / "elsewhere";
  EXPECT_EQ(run("create_getting_started_vault", Json{{"targetPath", elsewhere.string()}}),
            Result<std::string>(quoted(elsewhere)));
  EXPECT_TRUE(fs::exists(elsewhere / "Welcome.md"));
}

TEST_F(GettingStartedCommands, RefusesBlankInputsAndMalformedArguments) {
  // A target of spaces only counts as blank and gets the required-path error.
  EXPECT_EQ(run("create_getting_started_vault", Json{{"targetPath", "   "}}),
            Result<std::string>(fail(std::string("Target path is required"))));
  // A number in targetPath fails while the arguments are read; only the failure is checked here.
  EXPECT_FALSE(run("create_getting_started_vault", Json{{"targetPath", 7}}));
  const auto before = disk();
  // This override shadows the fixture's file URL for the rest of the test. A URL of blank text
  // counts as not configured. The disk snapshot taken just before shows the refusal writes
  // nothing.
  test_support::ScopedEnvVar blank(std::string(vault_lifecycle::kGettingStartedRepoUrlVar), " ");
  EXPECT_EQ(run("create_getting_started_vault", Json{{"targetPath", (tmp_ / "new").string()}}),
            Result<std::string>(fail(std::string("Getting Started template repository is not configured"))));
  EXPECT_EQ(disk(), before);
}

TEST_F(GettingStartedCommands, AnArchiveImportWithoutAUrlOrAVaultsFolderIsRefused) {
  {
    // The archive URL variable is set to spaces and a slash; the command answers the unset-URL key
    // for it.
    test_support::ScopedEnvVar blank(std::string(vault_lifecycle::kGettingStartedArchiveUrlVar), " / ");
    EXPECT_EQ(run("import_getting_started_archive", Json::object()),
              Result<std::string>(fail(vault_boundary::i18n_error(vault_lifecycle::kArchiveUrlUnsetKey))));
  }
  // This binary's setup never registered an app folder.
  ASSERT_FALSE(app_config::app_vaults_dir());
  // With the archive URL back to its outer value, the next refusal is the missing app vaults
  // folder. The block above also got the URL error while no folder was registered, so the URL is
  // checked first.
  EXPECT_EQ(run("import_getting_started_archive", Json::object()),
            Result<std::string>(fail(vault_boundary::i18n_error(vault_lifecycle::kAppVaultRootUnavailableKey))));
}

}  // namespace
}  // namespace brelto::commands::testing
